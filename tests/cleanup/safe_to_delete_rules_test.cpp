/*
 * Pins the rules that turn a path into a verdict, and the small functions around them. A table
 * sends paths through classifyPath() and compares the whole Verdict: level, summary and ordered
 * reasons. The same rows then go through evaluate(), which must add nothing when the facts carry
 * no date or cloud flag. The rules form a cascade in which the first that applies decides, so
 * several rows are paths that two rules would claim. Other tests take matchingApp(),
 * firstComponent(), the level functions and Apps::from() by themselves.
 */
#include "SafeToDelete.h"

#include "Printing.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace SafeToDelete;

// Names placed in the verdicts' sentences are isolated, as every view draws them.
#define FSI "\u2068"
#define PDI "\u2069"

namespace {

const QString kHome = QStringLiteral("/Users/u");

// Lets the table write the home folder as a tilde: "~/.Trash" becomes "/Users/u/.Trash". Just a
// leading tilde is replaced, so those inside com~apple~CloudDocs stay. A path without one is
// returned unchanged, as the /Library and /Users/u2 rows need.
QString expand(const char *path)
{
    const QString p = QString::fromUtf8(path);
    return p.startsWith(QLatin1Char('~')) ? kHome + p.mid(1) : p;
}

// Editor is the one installed application that is running, which is why its cache, data and bundle
// rows carry a running note and those of Notes and Photo Tool don't.
Apps testApps()
{
    Apps apps;
    apps.installed = {
        {QString(), QString()},           // unnamed: must never match
        {QStringLiteral("  "), QString()}, // blank name
        {QStringLiteral("Safari"), QStringLiteral("com.apple.Safari")},
        {QStringLiteral("Editor"), QStringLiteral("com.example.editor")},
        {QStringLiteral("Photo Tool"), QStringLiteral("com.example.phototool")},
        {QStringLiteral("Notes"), QStringLiteral("com.example.notes")},
    };
    apps.runningBundleIDs = {QStringLiteral("com.example.editor"), QString()};
    return apps;
}

// Built once and passed by address. Its data home makes ~/.local/share/Trash the Trash in these
// rows, whatever XDG_DATA_HOME says.
const PlatformProfile &linuxProfile()
{
    static const PlatformProfile profile = PlatformProfile::linux(kHome, kHome + QStringLiteral("/.local/share"));
    return profile;
}

// Reasons as the rules write them.
const char *const kSystem = "macOS needs it to run, and System Integrity Protection guards most of it.";
const char *const kInsideApp = "Removing part of an app breaks it. Use Applications › Uninstall to remove the whole app.";
// Stands before kUninstall when the bundle's application is running, so the more urgent step is
// read first.
const char *const kAppRunning = "It’s running right now; quit it first.";
const char *const kUninstall = "Use Applications › Uninstall instead, which also finds the app’s leftover files.";
const char *const kPhotos = "Your photos and edits. Only delete it if you’re sure every photo is backed up or in iCloud Photos.";
const char *const kMail = "Delete mail in the Mail app instead, so it stays in sync with your accounts.";
const char *const kMessages = "Delete conversations in Messages instead.";
const char *const kKeychain = "Deleting it loses saved passwords and certificates.";
const char *const kBackup = "A local backup can’t be recreated. Keep it unless the device backs up to iCloud or you have a newer backup.";
const char *const kICloudDrive = "Deleting it removes it from iCloud and all your devices.";
const char *const kTrash = "Emptying the Trash removes it for good.";
const char *const kDerived = "Xcode rebuilds it the next time you build. Quit Xcode first.";
const char *const kArchives = "Archives hold the symbols for builds you shipped. Keep the ones for app versions people still use, to read their crash reports.";
const char *const kDeviceSupport = "Xcode downloads them again when you connect that device.";
const char *const kSimCaches = "Rebuilt automatically.";
const char *const kSimDevices = "Apps and data installed in simulators. Removing them resets those simulators; use Xcode › Devices to delete unused ones cleanly.";
const char *const kToolCache = "Downloaded again when a project needs it.";
const char *const kNodeModules = "Run npm install (or yarn, pnpm) in the project to get them back.";
const char *const kCaches = "Apps keep caches to load faster and rebuild them when they’re gone.";
// Follows the rule's own reason. It doesn't change the level: Editor's cache stays safe while
// Editor runs.
const char *const kEditorRunning = FSI "Editor" PDI " is running; quit it first.";
const char *const kLogs = "Records of what apps did, useful only for troubleshooting. Apps start new ones.";
const char *const kSupport = "Its settings, accounts, downloads, or documents may be here; the app may lose them or start from scratch.";
const char *const kContainers = "This is the app’s private storage; the app starts from scratch without it.";
const char *const kGroupContainers = "Shared between an app and its extensions or widgets; they may lose data.";
const char *const kPreferences = "The app goes back to its default settings.";
const char *const kSavedState = "The app just reopens without its previous windows.";
const char *const kWeb = "The app may sign you out of web accounts.";
// Chosen by the com.apple. prefix whatever its letter case, as the COM.APPLE.mail row shows. It
// takes the place of the left-behind verdict that an unmatched identifier would otherwise get.
const char *const kApple = "macOS or an Apple app uses it; removing it can reset that app’s settings or data.";
const char *const kGit = "Unpushed commits and uncommitted changes exist only here. Push or back it up first.";
// Goes with Level::safe, because the application is already there. An installer that matches no
// installed application gets kInstaller and Level::likelySafe instead.
const char *const kEditorInstalled = FSI "Editor" PDI " is already installed, so this installer isn’t needed. You can download it again from the developer.";
const char *const kPhotoToolInstalled = FSI "Photo Tool" PDI " is already installed, so this installer isn’t needed. You can download it again from the developer.";
const char *const kInstaller = "Once the app is installed you don’t need it. You can usually download it again from the developer’s website.";
const char *const kArchive = "If you’ve already opened it and kept what was inside, the archive itself isn’t needed.";
const char *const kIpsw = "Finder downloads it again when it needs it.";
// Comes before kPersonal for items in Downloads that no earlier rule claimed. A file there is
// likelySafe, but a folder stays at review.
const char *const kInDownloads = "It’s in Downloads, where most things are temporary.";
const char *const kPersonal = "Personal files can’t be recreated. Make sure you have a copy or no longer need it.";

struct RuleCase {
    // A Verdict doesn't carry the number of its rule, so this label is not compared with anything
    // the rules return. It names the rule in failure messages and feeds the count in CascadeTable;
    // keep it in step when a rule is added or moved.
    int rule; // the rule expected to decide
    const char *path;
    const char *facts; // "D" folder, "G" Git repository
    Level level;
    const char *summary;
    // Listed in the order the rules must give them, since string lists compare in sequence.
    std::vector<const char *> reasons;
};

// Every rule at least once, in cascade order, with items that an earlier rule must catch first.
const std::vector<RuleCase> &ruleCases()
{
    // Some rows show where a rule ends. A .zip in Downloads is a download archive, but on the
    // Desktop it falls through to rule 25 and is just a file. node_modules counts as installed
    // packages when it is a folder, not when it is a file. Studio.APP/Contents/Apps/Viewer.app/x
    // is reported as inside the outer bundle. com.example.notes/x belongs to Notes because the
    // owner is read from the first component under Caches, while Application Support itself has no
    // component below it and ends as a plain folder. PhotoTool.dmg matches Photo Tool although the
    // space is missing.
    static const std::vector<RuleCase> cases = {
        {1, "/usr/local/bin/tool", "", Level::keep, "Part of macOS", {kSystem}},
        {1, "/System", "D", Level::keep, "Part of macOS", {kSystem}},
        {1, "/Library/Apple/System/x", "", Level::keep, "Part of macOS", {kSystem}},
        {1, "/private/var/Foo.app/x", "", Level::keep, "Part of macOS", {kSystem}}, // before rule 2
        {1, "/usr/../bin/sh", "", Level::keep, "Part of macOS", {kSystem}},           // standardized first
        {2, "/Applications/Safari.app/Contents/Resources", "D", Level::keep, "Inside Safari.app", {kInsideApp}},
        {2, "/Applications/Studio.APP/Contents/Apps/Viewer.app/x", "", Level::keep, "Inside Studio.APP", {kInsideApp}},
        {2, "~/.Trash/Old.app/Contents", "D", Level::keep, "Inside Old.app", {kInsideApp}}, // before rule 10
        {3, "/Applications/Safari.app", "", Level::review, "An app", {kUninstall}},
        {3, "~/Applications/Editor.app", "", Level::review, "An app", {kAppRunning, kUninstall}},
        {3, "~/Downloads/Editor.APP", "", Level::review, "An app", {kAppRunning, kUninstall}},
        {3, "~/Downloads/editor.app", "", Level::review, "An app", {kUninstall}}, // names compared exactly
        {4, "~/Pictures/Photos Library.photoslibrary", "", Level::keep, "A Photos library", {kPhotos}},
        {5, "~/Library/Mail/V10/INBOX.mbox", "D", Level::keep, "Mail’s messages and attachments", {kMail}},
        {5, "/Library/Mail", "D", Level::keep, "Mail’s messages and attachments", {kMail}},
        {6, "~/Library/Messages/chat.db", "", Level::keep, "Messages history", {kMessages}},
        {7, "~/Library/Keychains/login.keychain-db", "", Level::keep, "Your passwords (Keychain)", {kKeychain}},
        {8, "~/Library/Application Support/MobileSync/Backup/0000-abc", "D", Level::review, "An iPhone or iPad backup", {kBackup}},
        {9, "~/Library/Mobile Documents/com~apple~CloudDocs/Report.pdf", "", Level::review, "In iCloud Drive", {kICloudDrive}},
        {10, "~/.Trash/report.pdf", "", Level::safe, "Already in the Trash", {kTrash}},
        {10, "~/.Trash", "D", Level::safe, "Already in the Trash", {kTrash}},
        {10, "~/.local/share/Trash/files/report.pdf", "", Level::safe, "Already in the Trash", {kTrash}},
        {11, "~/Library/Developer/Xcode/DerivedData/App-abc", "D", Level::safe, "Xcode build data", {kDerived}},
        {12, "~/Library/Developer/Xcode/Archives/2024-01-01", "D", Level::review, "Xcode archives", {kArchives}},
        {13, "~/Library/Developer/Xcode/iOS DeviceSupport/17.0", "D", Level::safe, "Device support files", {kDeviceSupport}},
        {13, "~/Library/Developer/Xcode/watchOS DeviceSupport/10.0", "D", Level::safe, "Device support files", {kDeviceSupport}},
        {14, "~/Library/Developer/CoreSimulator/Caches/dyld", "D", Level::safe, "Simulator caches", {kSimCaches}},
        {15, "~/Library/Developer/CoreSimulator/Devices/ABC", "D", Level::likelySafe, "Simulator devices", {kSimDevices}},
        {16, "~/.npm/_cacache", "D", Level::safe, "Npm’s download cache", {kToolCache}},
        {16, "~/.gradle/caches", "D", Level::safe, "Gradle’s cache", {kToolCache}},
        {16, "~/.cache/pip", "D", Level::safe, "A tool cache", {kToolCache}},
        {16, "~/.cocoapods/repos", "D", Level::safe, "CocoaPods’ cache", {kToolCache}},
        {16, "~/.pub-cache/hosted", "D", Level::safe, "Dart and Flutter packages", {kToolCache}},
        {16, "~/.cargo/registry/cache", "D", Level::safe, "Rust’s package cache", {kToolCache}},
        {16, "~/Library/Caches/Homebrew/downloads", "D", Level::safe, "Homebrew’s downloads", {kToolCache}}, // before 18
        {17, "~/Projects/web/node_modules", "DG", Level::safe, "A project’s installed packages", {kNodeModules}},
        {17, "~/Library/Caches/node_modules", "D", Level::safe, "A project’s installed packages", {kNodeModules}}, // before 18
        {18, "~/Library/Caches", "D", Level::safe, "A cache", {kCaches}},
        {18, "~/Library/Caches/com.example.editor", "D", Level::safe, FSI "Editor" PDI "’s cache", {kCaches, kEditorRunning}},
        {18, "~/Library/Caches/com.example.notes/x", "", Level::safe, FSI "Notes" PDI "’s cache", {kCaches}},
        {18, "~/Library/Caches/Installer.dmg", "", Level::safe, "A cache", {kCaches}}, // before 22
        {18, "~/Library/Caches/repo", "DG", Level::safe, "A cache", {kCaches}},         // before 21
        {18, "/Library/Caches/com.example", "D", Level::safe, "A cache", {kCaches}},
        {19, "~/Library/Logs/app.log", "", Level::safe, "Log files", {kLogs}},
        {19, "/Library/Logs", "D", Level::safe, "Log files", {kLogs}},
        {20, "~/Library/Preferences/com.example.editor.plist", "", Level::review, FSI "Editor" PDI "’s settings", {kPreferences, kEditorRunning}},
        {20, "~/Library/Containers/com.example.editor.agent", "D", Level::review, FSI "Editor" PDI "’s data", {kContainers, kEditorRunning}},
        {20, "~/Library/Group Containers/group.com.example.editor", "D", Level::review, FSI "Editor" PDI "’s shared data", {kGroupContainers, kEditorRunning}},
        {20, "~/Library/Saved Application State/com.example.editor.savedState", "D", Level::likelySafe, FSI "Editor" PDI "’s saved windows", {kSavedState, kEditorRunning}},
        {20, "~/Library/Application Support/Photo Tool/db", "", Level::review, FSI "Photo Tool" PDI "’s data", {kSupport}},
        {20, "~/Library/HTTPStorages/com.example.notes", "", Level::review, FSI "Notes" PDI "’s web storage", {kWeb}},
        {20, "~/Library/WebKit/com.example.notes", "D", Level::review, FSI "Notes" PDI "’s web data", {kWeb}},
        {20, "~/Library/Preferences/com.apple.finder.plist", "", Level::review, "Data for an Apple app or service", {kApple}},
        {20, "~/Library/Containers/COM.APPLE.mail", "D", Level::review, "Data for an Apple app or service", {kApple}},
        {20, "~/Library/Containers/com.gone.tool", "D", Level::likelySafe, "Left behind by an app that’s no longer installed",
         {"No installed app matches “" FSI "com.gone.tool" PDI "”. If you uninstalled that app and don’t plan to reinstall it, this is leftover data."}},
        {20, "~/Library/Application Support/Foo", "D", Level::review, "App data",
         {"Couldn’t tell which app uses “" FSI "Foo" PDI "”. Keep it unless you know the app is gone."}},
        {20, "~/Library/Application Support/.hidden", "DG", Level::review, "App data", // before 21
         {"Couldn’t tell which app uses “" FSI ".hidden" PDI "”. Keep it unless you know the app is gone."}},
        {20, "~/Library/Application Support/a..b", "D", Level::review, "App data",
         {"Couldn’t tell which app uses “" FSI "a..b" PDI "”. Keep it unless you know the app is gone."}},
        {21, "~/Projects/app", "DG", Level::review, "A code project with Git history", {kGit}},
        {22, "~/Downloads/Editor 2.1.dmg", "", Level::safe, "An installer", {kEditorInstalled}},
        {22, "~/Desktop/PhotoTool.dmg", "", Level::safe, "An installer", {kPhotoToolInstalled}},
        {22, "~/Downloads/Unknown-3.0.pkg", "", Level::likelySafe, "An installer", {kInstaller}},
        {22, "~/Downloads/Setup.ISO", "", Level::likelySafe, "An installer", {kInstaller}},
        {23, "~/Downloads/report.ZIP", "", Level::likelySafe, "A download archive", {kArchive}},
        {23, "~/Downloads/sub/src.tar", "", Level::likelySafe, "A download archive", {kArchive}},
        {24, "~/Desktop/iPhone_17.0_Restore.ipsw", "", Level::safe, "An iPhone or iPad software update", {kIpsw}},
        {25, "~/Downloads/notes.pdf", "", Level::likelySafe, "A document", {kInDownloads, kPersonal}},
        {25, "~/Desktop/notes.pdf", "", Level::review, "A document", {kPersonal}},
        {25, "~/Downloads/holiday", "D", Level::review, "A folder", {kInDownloads, kPersonal}},
        {25, "~/Downloads", "D", Level::review, "A folder", {kInDownloads, kPersonal}},
        {25, "~/Pictures/IMG_1.HEIC", "", Level::review, "A photo, video, or audio file", {kPersonal}},
        {25, "~/Desktop/report.zip", "", Level::review, "A file", {kPersonal}},
        {25, "~/Library/Developer/Xcode/tvOS DeviceSupport/17.0", "D", Level::review, "A folder", {kPersonal}},
        {25, "~/Library/Developer/Xcode/visionOS DeviceSupport/1.0", "D", Level::review, "A folder", {kPersonal}},
        {25, "~/Projects/web/node_modules", "", Level::review, "A file", {kPersonal}}, // not a folder
        {25, "~/Library/Application Support", "D", Level::review, "A folder", {kPersonal}},
        {25, "~/Library/Mailbox", "", Level::review, "A file", {kPersonal}},
        {25, "/usrlocal/tool", "", Level::review, "A file", {kPersonal}},
        {25, "/Users/u2/Downloads/notes.pdf", "", Level::review, "A document", {kPersonal}}, // another home
    };
    return cases;
}

// Sets the folder and Git flags from the letters and leaves the date last opened and the cloud
// flag at their defaults. EvaluateWithNeutralFactsEqualsClassifyPath depends on that.
Facts factsOf(const RuleCase &c)
{
    Facts facts;
    facts.isDirectory = QByteArray(c.facts).contains('D');
    facts.isGitRepository = QByteArray(c.facts).contains('G');
    return facts;
}

// Turns a row into a real Verdict, so that one comparison covers level, summary and reasons. The
// literals have to be decoded as UTF-8, because they hold curly apostrophes, the › sign and the
// isolation marks.
Verdict expectedOf(const RuleCase &c)
{
    QStringList reasons;
    for (const char *r : c.reasons)
        reasons.append(QString::fromUtf8(r));
    return Verdict{c.level, QString::fromUtf8(c.summary), reasons};
}

} // namespace

// Each row gets a fresh list of applications and the Linux profile. A mismatch doesn't stop the
// loop, so one run reports all the rows that a changed rule affects.
TEST(SafeToDeleteRules, CascadeTable)
{
    std::set<int> rulesHit;
    for (const RuleCase &c : ruleCases()) {
        const Verdict v = classifyPath(expand(c.path), factsOf(c), testApps(), kHome, &linuxProfile());
        EXPECT_EQ(v, expectedOf(c)) << "rule " << c.rule << ": " << c.path;
        rulesHit.insert(c.rule);
    }
    // The set keeps a number once, so this counts distinct rules: the many rows for rule 25 add
    // one. A new rule needs a row of its own and a higher count here; a rule that loses its last
    // row fails this line.
    EXPECT_EQ(rulesHit.size(), 25u);
}

// evaluate() is classifyPath() plus what the date and the cloud flag add. These facts have
// neither, so the two must agree for each row; a note or a raised level that appeared without its
// cause would show up here.
TEST(SafeToDeleteRules, EvaluateWithNeutralFactsEqualsClassifyPath)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (const RuleCase &c : ruleCases()) {
        const QString path = expand(c.path);
        const Facts facts = factsOf(c);
        EXPECT_EQ(evaluate(path, facts, testApps(), kHome, now, &linuxProfile()),
                  classifyPath(path, facts, testApps(), kHome, &linuxProfile()))
            << c.path;
    }
}

TEST(SafeToDeleteRules, RunningAppNoteComesFirstForAnAppBundle)
{
    Apps apps = testApps();
    // Safari is installed but not running in testApps(). Adding its identifier, spelt exactly as
    // in the installed list, is what brings in the running note.
    apps.runningBundleIDs.insert(QStringLiteral("com.apple.Safari"));
    const Verdict v = classifyPath(QStringLiteral("/Applications/Safari.app"), {}, apps, kHome, &linuxProfile());
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(v, (Verdict{Level::review, "An app", {kAppRunning, kUninstall}}));
    // Running identifiers are compared exactly.
    apps.runningBundleIDs = {QStringLiteral("com.apple.safari")};
    // One letter's case differs from the installed identifier, so the running note disappears and
    // kUninstall is the single reason left.
    EXPECT_EQ(classifyPath(QStringLiteral("/Applications/Safari.app"), {}, apps, kHome, &linuxProfile()).reasons.size(), 1);
}

TEST(SafeToDeleteRules, XdgTrashWithoutAProfileComesFromTheEnvironment)
{
    // With no profile given, the Trash is looked for under XDG_DATA_HOME, so this test needs the
    // variable set in its own process.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable reads as an empty string, and the checks below would then be about /Trash.
    // ASSERT ends the test here instead.
    ASSERT_TRUE(dataHome.startsWith('/'));
    const Verdict v = classifyPath(dataHome + QStringLiteral("/Trash/files/a.bin"), {}, {}, kHome);
    EXPECT_EQ(v.summary, "Already in the Trash");
    // A folder merely named like it elsewhere is not the Trash.
    EXPECT_EQ(classifyPath(dataHome + QStringLiteral("/Trashcan/a.bin"), {}, {}, kHome).summary, "A file");
    // The macOS profile keeps only ~/.Trash.
    const PlatformProfile mac = PlatformProfile::macOS(kHome);
    // The same path is in the Trash under linuxProfile(), so this result shows that the profile
    // passed in decides, not the path alone.
    EXPECT_EQ(classifyPath(kHome + QStringLiteral("/.local/share/Trash/files/a.bin"), {}, {}, kHome, &mac).summary, "A file");
}

// An empty name is contained in any file name, and a blank one becomes empty once its spaces are
// dropped. If either were allowed to match, Anything.dmg would pass for the installer of an
// installed application and be called safe instead of likelySafe.
TEST(SafeToDeleteRules, UnnamedApplicationsMatchNoInstaller)
{
    Apps apps;
    apps.installed = {{QString(), QStringLiteral("com.example.x")}, {QStringLiteral(" "), QStringLiteral("com.example.y")}};
    const Verdict v = classifyPath(kHome + QStringLiteral("/Downloads/Anything.dmg"), {}, apps, kHome, &linuxProfile());
    EXPECT_EQ(v.level, Level::likelySafe);
    EXPECT_EQ(v.reasons, QStringList{QString::fromUtf8(kInstaller)});
}

// The lowercased name is tried against each application in turn, by identifier and by name. Where
// the identifier is just part of the name, a dot must separate it from the rest:
// group.com.example.editor matches because a dot precedes the identifier, while
// com.example.editorial goes on with a letter and doesn't.
TEST(SafeToDeleteRules, MatchingApp)
{
    // The null entry stands first, so a careless match would reach it before the right
    // application. An empty identifier followed by a dot would fit .hidden as a prefix, and a dot
    // followed by an empty identifier would fit trailing. as a suffix. Editor stands before Editor
    // Pro to show that an earlier prefix match beats a later exact one.
    const QList<App> installed = {
        {QString(), QString()},
        {QStringLiteral("Editor"), QStringLiteral("com.example.editor")},
        {QStringLiteral("Editor Pro"), QStringLiteral("com.example.Editor.pro")},
        {QStringLiteral("Viewer"), QStringLiteral("com.example.viewer")},
    };
    const struct {
        const char *name;
        const char *match; // "" for none
    } cases[] = {
        {"com.example.editor", "Editor"},
        {"COM.EXAMPLE.EDITOR.plist", "Editor"},       // lowercased, ".plist" removed
        {"com.example.editor.savedState", "Editor"},  // ".savedstate" removed
        {"com.example.editor.agent", "Editor"},       // prefix
        {"group.com.example.editor", "Editor"},       // suffix
        {"com.example.editor.pro", "Editor"},         // the first match wins, in list order
        {"editor pro", "Editor Pro"},                 // the name
        {"com.example.editorial", ""},
        {"xcom.example.viewer", ""},
        {"viewer.plist", "Viewer"},
        {".hidden", ""},                              // an empty identifier matches nothing
        {"trailing.", ""},
        {"", ""},                                     // nor does an empty name
    };
    for (const auto &c : cases) {
        const std::optional<App> app = matchingApp(QString::fromUtf8(c.name), installed);
        // No match is compared as an empty string, which is how the table writes it.
        EXPECT_EQ(app ? app->name.toStdString() : std::string(), c.match) << c.name;
    }
}

// Gives the part of a path directly below a root. A slash must follow the root, so CachesX is not
// inside Caches, and repeated slashes are skipped. A path that ends at the root, with or without a
// slash, has no component and gives nullopt rather than an empty string.
TEST(SafeToDeleteRules, FirstComponent)
{
    const QString root = QStringLiteral("/Library/Caches");
    EXPECT_EQ(firstComponent(root, "/Library/Caches/com.x/y"), "com.x");
    EXPECT_EQ(firstComponent(root, "/Library/Caches//com.x"), "com.x");
    EXPECT_EQ(firstComponent(root, "/Library/Caches/"), std::nullopt);
    EXPECT_EQ(firstComponent(root, "/Library/Caches"), std::nullopt);
    EXPECT_EQ(firstComponent(root, "/Library/CachesX/y"), std::nullopt);
    EXPECT_EQ(firstComponent(root, "/Users/u/Library/Caches/x"), std::nullopt);
}

// The raw number rises with the caution a level asks for. Taking the higher of two levels, as
// overallLevel() does, makes sense only while this order holds, so a new level has to be placed by
// its severity.
TEST(SafeToDeleteLevels, TitlesSymbolsAndOrder)
{
    const struct {
        Level level;
        int raw;
        const char *title;
        const char *symbol;
    } cases[] = {
        {Level::safe, 0, "Safe to delete", "checkmark.shield.fill"},
        {Level::likelySafe, 1, "Probably safe", "checkmark.shield"},
        {Level::review, 2, "Check first", "exclamationmark.triangle.fill"},
        {Level::keep, 3, "Don’t delete", "xmark.octagon.fill"},
    };
    // The loop reads four entries, so a shorter list must stop the test before an index runs past
    // its end.
    ASSERT_EQ(allLevels().size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(allLevels()[i], cases[i].level);
        EXPECT_EQ(levelFromRawValue(cases[i].raw), cases[i].level);
        EXPECT_EQ(title(cases[i].level), QString::fromUtf8(cases[i].title));
        EXPECT_EQ(symbol(cases[i].level), QString::fromUtf8(cases[i].symbol));
    }
    // One step beyond each end of the range: an unknown number gives no level, and is not clamped
    // to the nearest one.
    EXPECT_EQ(levelFromRawValue(4), std::nullopt);
    EXPECT_EQ(levelFromRawValue(-1), std::nullopt);
    EXPECT_LT(Level::review, Level::keep);
}

TEST(SafeToDeleteLevels, OverallLevelIsTheHighest)
{
    // With no verdicts at all the result is the lowest level, so an empty selection gives no
    // warning.
    EXPECT_EQ(overallLevel({}), Level::safe);
    // One risky item decides for the whole list, wherever it stands: here the highest level comes
    // last, in the next check first.
    EXPECT_EQ(overallLevel({{Level::likelySafe, "a", {}}, {Level::review, "b", {}}}), Level::review);
    EXPECT_EQ(overallLevel({{Level::keep, "a", {}}, {Level::safe, "b", {}}}), Level::keep);
}

TEST(SafeToDeleteLevels, AppsFromInstalledApplicationsKeepTheirOrder)
{
    // Zed is given before Atom, so sorting by name would be noticed. The order has to survive
    // because matchingApp() returns the first match. The third value, the bundle's path, has no
    // counterpart in App, which is compared below by name and identifier.
    const Apps apps = Apps::from({{"Zed", "dev.zed", "/Applications/Zed.app"}, {"Atom", "io.atom", "/Applications/Atom.app"}},
                                 {QStringLiteral("io.atom")});
    EXPECT_EQ(apps.installed, (QList<App>{{"Zed", "dev.zed"}, {"Atom", "io.atom"}}));
    EXPECT_TRUE(apps.runningBundleIDs.contains("io.atom"));
}
