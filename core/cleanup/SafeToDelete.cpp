/*
 * Judges how risky it is to delete a path, from the path itself, a few gathered facts and the
 * lists of installed and running applications. gatherFacts reads the facts from disk and metadata;
 * a Judge then runs its rules in a fixed order, and the first rule that matches gives the verdict.
 * evaluate builds on classify by raising the level of cloud-only items and adding notes about when
 * an item was last opened. A Judge keeps its applications and folders in a Context made once, so
 * judging many items repeats no preparation. Levels are compared by raw value, a higher one
 * meaning more caution.
 */
#include "SafeToDelete.h"

#include "DisplayText.h"

#include "FileSystem.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <QStringTokenizer>

#include <algorithm>
#include <mutex>

namespace SafeToDelete {

namespace {

struct LevelText {
    const char16_t *title;
    const char16_t *symbol;
};
// Indexed by raw value.
constexpr LevelText kLevelTexts[] = {
    {u"Safe to delete", u"checkmark.shield.fill"},
    {u"Probably safe", u"checkmark.shield"},
    {u"Check first", u"exclamationmark.triangle.fill"},
    {u"Don’t delete", u"xmark.octagon.fill"},
};

// A folder that rule 16 judges safe, together with everything below it.
struct ToolCache {
    // Relative to the home folder with a leading "/", the form Item::relative has.
    QString root;
    QString label;
};

// A folder whose direct children are taken to be named after the application that owns them.
struct AppDataFolder {
    QString root;
    // Follows the owner's name, as in "Photo Box’s settings", or the word "App" when no owner is
    // found.
    QString kind;
    // The reason given when an installed application matches; the other outcomes in appData use
    // reasons of their own.
    QString consequence;
};

// Rule 16 reads this before the general cache rule, so Homebrew's folder gets its own label
// although it lies in /Library/Caches.
const QList<ToolCache> &toolCaches()
{
    static const QList<ToolCache> table = {
        {QStringLiteral("/.npm"), QStringLiteral("npm’s download cache")},
        {QStringLiteral("/.gradle/caches"), QStringLiteral("Gradle’s cache")},
        {QStringLiteral("/.cache"), QStringLiteral("a tool cache")},
        {QStringLiteral("/.cocoapods"), QStringLiteral("CocoaPods’ cache")},
        {QStringLiteral("/.pub-cache"), QStringLiteral("Dart and Flutter packages")},
        {QStringLiteral("/.cargo/registry"), QStringLiteral("Rust’s package cache")},
        {QStringLiteral("/Library/Caches/Homebrew"), QStringLiteral("Homebrew’s downloads")},
    };
    return table;
}

// No root lies inside another, so the order of the rows doesn't affect the verdict. appData
// compares against the Saved Application State root by its text, so the two strings must stay
// equal.
const QList<AppDataFolder> &appDataFolders()
{
    static const QList<AppDataFolder> table = {
        {QStringLiteral("/Library/Application Support"), QStringLiteral("data"),
         QStringLiteral("Its settings, accounts, downloads, or documents may be here; the app may lose them or start "
                        "from scratch.")},
        {QStringLiteral("/Library/Containers"), QStringLiteral("data"),
         QStringLiteral("This is the app’s private storage; the app starts from scratch without it.")},
        {QStringLiteral("/Library/Group Containers"), QStringLiteral("shared data"),
         QStringLiteral("Shared between an app and its extensions or widgets; they may lose data.")},
        {QStringLiteral("/Library/Preferences"), QStringLiteral("settings"),
         QStringLiteral("The app goes back to its default settings.")},
        {QStringLiteral("/Library/Saved Application State"), QStringLiteral("saved windows"),
         QStringLiteral("The app just reopens without its previous windows.")},
        {QStringLiteral("/Library/HTTPStorages"), QStringLiteral("web storage"),
         QStringLiteral("The app may sign you out of web accounts.")},
        {QStringLiteral("/Library/WebKit"), QStringLiteral("web data"),
         QStringLiteral("The app may sign you out of web accounts.")},
    };
    return table;
}

// Where npm, yarn and pnpm install a project's packages.
const QString kProjectPackages = QStringLiteral("node_modules");
// Apple's own bundle identifiers begin with it.
const QString kApplePrefix = QStringLiteral("com.apple.");
const QString kDocumentSummary = QStringLiteral("A document");

// Goes into a verdict's reasons only; a running application doesn't change the level.
QString runningNote(const QString &name)
{
    return DisplayText::isolated(name) + QStringLiteral(" is running; quit it first.");
}

// Compares the identifier exactly as given, case included, unlike the matching below, which works
// on lowercased keys.
bool isRunning(const App &app, const Apps &apps)
{
    return apps.runningBundleIDs.contains(app.bundleID);
}

// An application without a usable name takes no part in matching by name: an empty name
// would match every installer.
bool hasName(const App &app)
{
    return !app.name.trimmed().isEmpty();
}

// An installed application as matching compares it: lowercased once.
struct AppKey {
    QString id;      // the bundle identifier, lowercased
    QString name;    // the name, lowercased
    QString compact; // the lowercased name without spaces
    bool named = false;
};

// Makes one key for each application, in the same order and without skipping unnamed ones.
// matchingKey and installer rely on this: they find a match at index i here and take the
// application at index i of the installed list.
QList<AppKey> appKeys(const QList<App> &installed)
{
    QList<AppKey> keys;
    keys.reserve(installed.size());
    for (const App &app : installed) {
        // An application called "Photo Box" gets the name "photo box" and the compact form
        // "photobox".
        AppKey key{app.bundleID.toLower(), app.name.toLower(), {}, hasName(app)};
        key.compact = key.name;
        key.compact.remove(QLatin1Char(' '));
        keys.append(std::move(key));
    }
    return keys;
}

// key is id, or id followed by "." and more, or more followed by "." and id.
bool namesIdentifier(const QString &key, const QString &id)
{
    if (key == id)
        return true;
    // Past this point key is longer than id, so both positions read below exist. The dot they look
    // for stops partial words: for the id "com.example.app", "com.example.app.helper" and
    // "group.com.example.app" match, but "com.example.apple" doesn't.
    if (key.size() <= id.size())
        return false;
    return (key.startsWith(id) && key.at(id.size()) == QLatin1Char('.'))
        || (key.endsWith(id) && key.at(key.size() - id.size() - 1) == QLatin1Char('.'));
}

// Finds the application a file or folder name belongs to. keys must come from appKeys on the same
// installed list. The first application that matches by identifier or by name wins, so the list
// order decides between several matches.
std::optional<App> matchingKey(const QString &name, const QList<App> &installed, const QList<AppKey> &keys)
{
    QString key = name.toLower();
    // Lowercasing comes first so that these lowercase suffixes are found in any spelling:
    // "com.Example.App.plist" becomes "com.example.app".
    key.remove(QStringLiteral(".plist"));
    key.remove(QStringLiteral(".savedstate"));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const AppKey &app = keys.at(i);
        // Empty identifiers and names would match keys that merely start or end with a dot.
        if (!app.id.isEmpty() && namesIdentifier(key, app.id))
            return installed.at(i);
        // Names must be equal as a whole, unlike identifiers, which may have more parts before or
        // after them.
        if (app.named && app.name == key)
            return installed.at(i);
    }
    return std::nullopt;
}

// The component ends in ".app", in any letter case (only ASCII letters lowercase to "app").
bool endsWithAppExtension(QStringView component)
{
    // The length test protects the four positions read next. Setting bit 0x20 turns an ASCII
    // capital into its small letter, 'A' (0x41) into 'a' (0x61), and leaves small letters as they
    // are, so no lowercased copy is needed for each folder of a path.
    const qsizetype n = component.size();
    return n >= 4 && component.at(n - 4) == QLatin1Char('.') && (component.at(n - 3).unicode() | 0x20) == 'a'
        && (component.at(n - 2).unicode() | 0x20) == 'p' && (component.at(n - 1).unicode() | 0x20) == 'p';
}

// Takes off ext and the dot before it: "Box.dmg" with "dmg" keeps 7 - 3 - 1 = 3 characters, "Box".
// Only the length of ext counts, so the lowercased form also works for "Box.DMG".
QString withoutExtension(const QString &name, const QString &ext)
{
    return ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
}

// Makes a table label fit to open a summary: "a tool cache" becomes "A tool cache". The rest of
// the text keeps its case.
QString uppercasingFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

// The folder the XDG Trash lives in, for callers that give no profile.
QString xdgTrash(const QString &home)
{
    // A value that is unset, empty or relative is passed over in favour of the default, so a home
    // of "/home/me" gives "/home/me/.local/share/Trash".
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    return Paths::standardized(dataHome.startsWith(QLatin1Char('/')) ? dataHome : home + QStringLiteral("/.local/share"))
        + QStringLiteral("/Trash");
}

// What a judge prepares once for all its items. The applications' keys are made on first use:
// most items are decided before any rule compares them with an application.
struct Context {
    // Must not change once keys() has run, since the keys are matched to apps.installed by
    // position.
    Apps apps;
    QString home;       // standardized
    QString homePrefix; // home + "/"
    QString trash;      // the XDG Trash, or the profile's Trash folder

    // call_once lets several threads use one const Judge: the first caller builds the keys while
    // others wait, and later calls return the same list.
    const QList<AppKey> &keys() const
    {
        std::call_once(keysMade, [this] { madeKeys = appKeys(apps.installed); });
        return madeKeys;
    }
    std::optional<App> matchingApp(const QString &name) const { return matchingKey(name, apps.installed, keys()); }

private:
    // Mutable because const methods fill the keys. The flag also makes a Context impossible to
    // copy or move, so it has to be built where it will stay.
    mutable std::once_flag keysMade;
    mutable QList<AppKey> madeKeys;
};

// The path values every rule reads.
struct Item {
    QString path;     // standardized
    // A path outside the home folder keeps its full form here. The rules for "/Library/..."
    // therefore match both the home folder's Library and the one at the top of the disk.
    QString relative; // home-relative, keeping its leading "/"
    QString name;
    // Lowercased, so the extension lists and the literals compared with it must be lowercase too.
    QString ext;
    // The folders above the item, without the item's own name, taken from the path as given.
    QString rawParent;

    bool under(const QString &root) const { return Paths::isAtOrUnder(relative, root); }
};

Verdict verdict(Level level, const QString &summary, QStringList reasons)
{
    return Verdict{level, summary, std::move(reasons)};
}

// Judges an entry of an application data folder by first, the name directly below the root. It
// tries an installed application, then Apple's prefix, then the look of an identifier, and
// otherwise admits that the owner is unknown.
Verdict appData(const AppDataFolder &folder, const QString &first, const Context &context)
{
    const Apps &apps = context.apps;
    if (const std::optional<App> app = context.matchingApp(first)) {
        // Losing saved windows costs little, so this folder alone gets the milder level when its
        // application is installed.
        const bool savedState = folder.root == QLatin1String("/Library/Saved Application State");
        QStringList reasons{folder.consequence};
        if (isRunning(*app, apps))
            reasons.append(runningNote(app->name));
        return verdict(savedState ? Level::likelySafe : Level::review, DisplayText::isolated(app->name) + QStringLiteral("’s ") + folder.kind,
                       reasons);
    }
    // Has to stay ahead of the next test: "com.apple.something" has three parts and would be
    // reported there as left behind by a removed application.
    if (first.toLower().startsWith(kApplePrefix))
        return verdict(Level::review, QStringLiteral("Data for an Apple app or service"),
                       {QStringLiteral("macOS or an Apple app uses it; removing it can reset that app’s settings or data.")});
    // Three or more parts are taken as a bundle identifier whose application is gone.
    // "com.example.app" has three; "Photo Box" has one and falls through to the cautious verdict.
    // An extension counts as a part, and empty parts between dots don't.
    if (first.split(QLatin1Char('.'), Qt::SkipEmptyParts).size() >= 3)
        return verdict(Level::likelySafe, QStringLiteral("Left behind by an app that’s no longer installed"),
                       {QStringLiteral("No installed app matches “") + DisplayText::isolated(first)
                        + QStringLiteral("”. If you uninstalled that app and don’t plan to reinstall it, this is "
                                         "leftover data.")});
    return verdict(Level::review, QStringLiteral("App ") + folder.kind,
                   {QStringLiteral("Couldn’t tell which app uses “") + DisplayText::isolated(first)
                    + QStringLiteral("”. Keep it unless you know the app is gone.")});
}

// Looks for an installed application that the installer's file name points to. Finding none
// doesn't prove that the application is missing, so the level drops only to likelySafe and the
// advice turns conditional.
Verdict installer(const Item &item, const Context &context)
{
    const QString base = withoutExtension(item.name, item.ext).toLower();
    const QList<AppKey> &keys = context.keys();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const AppKey &app = keys.at(i);
        if (!app.named)
            continue;
        // The full name must open the file name, while the compact form may stand anywhere in it.
        // For "Photo Box", "Photo Box 2.pkg" passes the first test and "Get-PhotoBox.dmg" the
        // second.
        if (base.startsWith(app.name) || (!app.compact.isEmpty() && base.contains(app.compact)))
            return verdict(Level::safe, QStringLiteral("An installer"),
                           {DisplayText::isolated(context.apps.installed.at(i).name)
                            + QStringLiteral(" is already installed, so this installer isn’t needed. You can "
                                             "download it again from the developer.")});
    }
    return verdict(Level::likelySafe, QStringLiteral("An installer"),
                   {QStringLiteral("Once the app is installed you don’t need it. You can usually download it again "
                                   "from the developer’s website.")});
}

// The last rule, for whatever no earlier one claimed. The extension picks the wording before
// isDirectory is looked at, and the level depends only on whether the item is in Downloads and is
// a folder.
Verdict personal(const Item &item, const Facts &facts)
{
    QString summary;
    if (documentExtensions().contains(item.ext))
        summary = kDocumentSummary;
    else if (mediaExtensions().contains(item.ext))
        summary = QStringLiteral("A photo, video, or audio file");
    else
        summary = facts.isDirectory ? QStringLiteral("A folder") : QStringLiteral("A file");
    QStringList reasons{QStringLiteral("Personal files can’t be recreated. Make sure you have a copy or no longer need it.")};
    if (item.under(QStringLiteral("/Downloads"))) {
        // Put first so that the list opens with why the item may be expendable and the warning
        // about copies follows it.
        reasons.prepend(QStringLiteral("It’s in Downloads, where most things are temporary."));
        // A folder can hold many things that its name doesn't reveal, so it stays at review even
        // in Downloads.
        return verdict(facts.isDirectory ? Level::review : Level::likelySafe, summary, reasons);
    }
    return verdict(Level::review, summary, reasons);
}

// A date as the user's locale writes it with an abbreviated month and no weekday ("Jan 5, 2024").
QString abbreviatedDate(const QDateTime &date)
{
    const QLocale locale;
    // In US English the long format is "dddd, MMMM d, yyyy". Removing the four d's with their
    // comma and space leaves "MMMM d, yyyy", and the replacement gives "MMM d, yyyy". A lone "d"
    // is the day number and stays, because the pattern needs four.
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // The date is taken in the local time zone, so it is the day the user saw. Trimming removes
    // the space left where a locale writes the weekday last.
    return locale.toString(date.toLocalTime().date(), format.trimmed());
}

bool underAny(const QString &path, const QStringList &roots)
{
    return std::any_of(roots.begin(), roots.end(), [&](const QString &root) { return Paths::isAtOrUnder(path, root); });
}

} // namespace

// Listed from least to most caution, the same order as the raw values.
const QList<Level> &allLevels()
{
    static const QList<Level> levels = {Level::safe, Level::likelySafe, Level::review, Level::keep};
    return levels;
}

// Turns a plain number into a Level only when it has a row in kLevelTexts. title and symbol index
// that table without a check, so the bound here, the table and the levels must change together.
std::optional<Level> levelFromRawValue(int raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return Level(raw);
}

QString title(Level level)
{
    return QString::fromUtf16(kLevelTexts[int(level)].title);
}

QString symbol(Level level)
{
    return QString::fromUtf16(kLevelTexts[int(level)].symbol);
}

// Keeps the order of the applications, which matters because the first match wins in matchingKey.
// The running identifiers are stored unchanged for the exact comparison in isRunning.
Apps Apps::from(const QList<InstalledApplication> &applications, const QSet<QString> &running)
{
    Apps apps;
    for (const InstalledApplication &app : applications)
        apps.installed.append(App{app.name, app.bundleID});
    apps.runningBundleIDs = running;
    return apps;
}

Facts gatherFacts(const QString &path, const MetadataSource &metadata)
{
    Facts facts;
    struct stat st;
    // lstat doesn't follow a symbolic link, so a link to a folder isn't a directory here. Packages
    // are left out as well, since the user sees them as single files.
    if (FileSystem::lstat(Paths::encoded(path), &st) == 0)
        facts.isDirectory = S_ISDIR(st.st_mode) && !metadata.isPackage(path);
    facts.cloudOnly = metadata.isCloudOnly(path);
    facts.lastUsed = metadata.lastUsed(path);
    if (facts.isDirectory) {
        struct stat git;
        // Any entry named ".git" counts, because Git uses a plain file instead of a folder in
        // linked worktrees and submodules. Only directories are asked.
        facts.isGitRepository = FileSystem::stat(Paths::encoded(Paths::appending(path, QStringLiteral(".git"))), &git) == 0;
    }
    return facts;
}

// The most cautious verdict decides for the whole group: safe, review and likelySafe together give
// review. An empty list gives safe, so a caller with nothing judged can't read that as a finding.
Level overallLevel(const QList<Verdict> &verdicts)
{
    Level level = Level::safe;
    for (const Verdict &v : verdicts)
        level = std::max(level, v.level);
    return level;
}

// Builds the keys again on each call. Inside a Judge, Context::matchingApp does the same search
// with keys it keeps.
std::optional<App> matchingApp(const QString &name, const QList<App> &installed)
{
    return matchingKey(name, installed, appKeys(installed));
}

// Returns the name directly below root: for "/Library/Caches" and
// "/Library/Caches/com.example.app/x" that is "com.example.app". The root itself gives nothing,
// and neither does "/Library/CachesOld/x", which has no slash where the root ends.
std::optional<QString> firstComponent(const QString &root, const QString &path)
{
    if (path.size() <= root.size() || !path.startsWith(root) || path.at(root.size()) != QLatin1Char('/'))
        return std::nullopt;
    // Skips repeated slashes, so "/Library/Caches//a" gives "a" rather than an empty name, and a
    // path with only slashes after the root gives nothing.
    qsizetype start = root.size() + 1;
    while (start < path.size() && path.at(start) == QLatin1Char('/'))
        ++start;
    if (start == path.size())
        return std::nullopt;
    const qsizetype end = path.indexOf(QLatin1Char('/'), start);
    return path.mid(start, end < 0 ? -1 : end - start);
}

// Compared with the full path, not the home-relative one, so a folder named "usr" in the home
// folder isn't caught.
const QStringList &systemPrefixes()
{
    static const QStringList list = {"/System", "/usr", "/bin", "/sbin", "/private", "/Library/Apple", "/Library/Extensions"};
    return list;
}

// Wider than CleanupScanner::isInstaller, which accepts only "dmg", "pkg" and "mpkg".
const QStringList &installerExtensions()
{
    static const QStringList list = {"dmg", "pkg", "mpkg", "xip", "iso"};
    return list;
}

// These lead to a verdict of their own only in Downloads; elsewhere an archive is judged as a
// personal file.
const QStringList &archiveExtensions()
{
    static const QStringList list = {"zip", "tar", "gz", "tgz", "rar", "7z"};
    return list;
}

// Like the media list, this only chooses the wording in personal and has no effect on the level.
const QStringList &documentExtensions()
{
    static const QStringList list = {"pdf", "doc",  "docx", "pages", "key", "keynote", "numbers", "xls",
                                     "xlsx", "ppt", "pptx", "txt", "md", "rtf", "csv", "odt"};
    return list;
}

const QStringList &mediaExtensions()
{
    static const QStringList list = {"jpg", "jpeg", "png", "heic", "gif", "tiff", "raw", "dng", "cr2", "nef", "arw",
                                     "psd", "mov", "mp4", "m4v", "avi", "mkv", "mp3", "m4a", "wav", "aiff", "flac"};
    return list;
}

// Wraps the Context so that its type, local to this source file, stays out of the class
// declaration.
struct Judge::Prepared {
    Context context;
};

Judge::Judge(const Apps &apps, const QString &home, const PlatformProfile *profile)
{
    // Created in place and filled through a reference, because a Context can't be copied or moved.
    auto prepared = std::make_shared<Prepared>();
    Context &c = prepared->context;
    c.apps = apps;
    c.home = Paths::standardized(home);
    // With the closing slash, "/Users/me2" isn't mistaken for a path inside "/Users/me".
    c.homePrefix = c.home + QLatin1Char('/');
    c.trash = profile ? profile->trashFolder : xdgTrash(c.home);
    m_prepared = std::move(prepared);
}

// Prepares a whole Judge, including a copy of the application lists, for a single path. Code with
// many paths does better to keep one Judge, which makes its keys only once.
Verdict classifyPath(const QString &path, const Facts &facts, const Apps &apps, const QString &home,
                     const PlatformProfile *profile)
{
    return Judge(apps, home, profile).classify(path, facts);
}

// Runs the numbered rules from top to bottom and returns at the first match, so narrow places must
// come before the broad ones that contain them. Only rules 17, 21 and 25 look at facts; the others
// go by path, name, extension and applications. Age and cloud storage are left to evaluate.
Verdict Judge::classify(const QString &rawPath, const Facts &facts) const
{
    const Context &context = m_prepared->context;
    const Apps &apps = context.apps;
    Item item;
    item.path = Paths::standardized(rawPath);
    // With the home "/Users/me", 9 characters long, "/Users/me/Library/Logs/a.log" becomes
    // "/Library/Logs/a.log". Cutting at the home's length rather than the prefix's keeps the
    // leading slash that the rules expect.
    item.relative = item.path.startsWith(context.homePrefix) ? item.path.mid(context.home.size()) : item.path;
    item.name = Paths::lastComponent(rawPath);
    item.ext = Paths::extension(item.name).toLower();
    item.rawParent = Paths::parent(rawPath);

    // 1
    if (underAny(item.path, systemPrefixes()))
        return verdict(Level::keep, QStringLiteral("Part of macOS"),
                       {QStringLiteral("macOS needs it to run, and System Integrity Protection guards most of it.")});
    // 2
    for (const QStringView component : QStringTokenizer(item.rawParent, QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // The item's own name isn't among these components, so an application bundle passes on to
        // rule 3 and only what lies inside it is kept. For nested bundles the outermost one is
        // named.
        if (endsWithAppExtension(component))
            return verdict(Level::keep, QStringLiteral("Inside ") + component.toString(),
                           {QStringLiteral("Removing part of an app breaks it. Use Applications › Uninstall to remove "
                                           "the whole app.")});
    }
    // 3
    if (item.ext == QLatin1String("app")) {
        QStringList reasons;
        const QString base = withoutExtension(item.name, item.ext);
        // The base name must equal an installed name exactly, case included. Without a match only
        // the note about running is missing; the level is the same.
        const auto app = std::find_if(apps.installed.begin(), apps.installed.end(),
                                      [&](const App &a) { return hasName(a) && a.name == base; });
        if (app != apps.installed.end() && isRunning(*app, apps))
            reasons.append(QStringLiteral("It’s running right now; quit it first."));
        reasons.append(QStringLiteral("Use Applications › Uninstall instead, which also finds the app’s leftover files."));
        return verdict(Level::review, QStringLiteral("An app"), reasons);
    }
    // 4
    if (item.ext == QLatin1String("photoslibrary"))
        return verdict(Level::keep, QStringLiteral("A Photos library"),
                       {QStringLiteral("Your photos and edits. Only delete it if you’re sure every photo is backed up "
                                       "or in iCloud Photos.")});
    // 5 to 9
    if (item.under(QStringLiteral("/Library/Mail")))
        return verdict(Level::keep, QStringLiteral("Mail’s messages and attachments"),
                       {QStringLiteral("Delete mail in the Mail app instead, so it stays in sync with your accounts.")});
    if (item.under(QStringLiteral("/Library/Messages")))
        return verdict(Level::keep, QStringLiteral("Messages history"),
                       {QStringLiteral("Delete conversations in Messages instead.")});
    if (item.under(QStringLiteral("/Library/Keychains")))
        return verdict(Level::keep, QStringLiteral("Your passwords (Keychain)"),
                       {QStringLiteral("Deleting it loses saved passwords and certificates.")});
    // Must come before rule 20, where Application Support would claim this path and treat
    // "MobileSync" as the name of an application.
    if (item.under(QStringLiteral("/Library/Application Support/MobileSync/Backup")))
        return verdict(Level::review, QStringLiteral("An iPhone or iPad backup"),
                       {QStringLiteral("A local backup can’t be recreated. Keep it unless the device backs up to "
                                       "iCloud or you have a newer backup.")});
    if (item.under(QStringLiteral("/Library/Mobile Documents")))
        return verdict(Level::review, QStringLiteral("In iCloud Drive"),
                       {QStringLiteral("Deleting it removes it from iCloud and all your devices.")});
    // 10: the macOS Trash, and the XDG Trash where Linux keeps it
    if (item.under(QStringLiteral("/.Trash")) || Paths::isAtOrUnder(item.path, context.trash))
        return verdict(Level::safe, QStringLiteral("Already in the Trash"),
                       {QStringLiteral("Emptying the Trash removes it for good.")});
    // 11 to 15
    if (item.under(QStringLiteral("/Library/Developer/Xcode/DerivedData")))
        return verdict(Level::safe, QStringLiteral("Xcode build data"),
                       {QStringLiteral("Xcode rebuilds it the next time you build. Quit Xcode first.")});
    if (item.under(QStringLiteral("/Library/Developer/Xcode/Archives")))
        return verdict(Level::review, QStringLiteral("Xcode archives"),
                       {QStringLiteral("Archives hold the symbols for builds you shipped. Keep the ones for app "
                                       "versions people still use, to read their crash reports.")});
    if (item.under(QStringLiteral("/Library/Developer/Xcode/iOS DeviceSupport"))
        || item.under(QStringLiteral("/Library/Developer/Xcode/watchOS DeviceSupport")))
        return verdict(Level::safe, QStringLiteral("Device support files"),
                       {QStringLiteral("Xcode downloads them again when you connect that device.")});
    if (item.under(QStringLiteral("/Library/Developer/CoreSimulator/Caches")))
        return verdict(Level::safe, QStringLiteral("Simulator caches"), {QStringLiteral("Rebuilt automatically.")});
    if (item.under(QStringLiteral("/Library/Developer/CoreSimulator/Devices")))
        return verdict(Level::likelySafe, QStringLiteral("Simulator devices"),
                       {QStringLiteral("Apps and data installed in simulators. Removing them resets those simulators; "
                                       "use Xcode › Devices to delete unused ones cleanly.")});
    // 16
    for (const ToolCache &cache : toolCaches()) {
        // The folder itself counts as well as its contents, so deleting the whole of "/.npm" is
        // judged like deleting one file in it.
        if (item.under(cache.root))
            return verdict(Level::safe, uppercasingFirst(cache.label),
                           {QStringLiteral("Downloaded again when a project needs it.")});
    }
    // 17
    if (item.name == kProjectPackages && facts.isDirectory)
        return verdict(Level::safe, QStringLiteral("A project’s installed packages"),
                       {QStringLiteral("Run npm install (or yarn, pnpm) in the project to get them back.")});
    // 18
    const QString caches = QStringLiteral("/Library/Caches");
    // Covers the home folder's caches and those in the disk's own /Library.
    if (item.relative == caches || item.relative.startsWith(QLatin1String("/Library/Caches/"))
        || item.path.startsWith(QLatin1String("/Library/Caches/"))) {
        std::optional<App> app;
        // The Caches folder itself has no first component, so app stays empty and the summary is
        // the general "A cache". An entry that no installed application matches ends the same way.
        if (const std::optional<QString> first = firstComponent(caches, item.relative))
            app = context.matchingApp(*first);
        QStringList reasons{QStringLiteral("Apps keep caches to load faster and rebuild them when they’re gone.")};
        if (app && isRunning(*app, apps))
            reasons.append(runningNote(app->name));
        return verdict(Level::safe, app ? DisplayText::isolated(app->name) + QStringLiteral("’s cache") : QStringLiteral("A cache"), reasons);
    }
    // 19
    if (item.relative == QLatin1String("/Library/Logs") || item.relative.startsWith(QLatin1String("/Library/Logs/"))
        || item.path.startsWith(QLatin1String("/Library/Logs/")))
        return verdict(Level::safe, QStringLiteral("Log files"),
                       {QStringLiteral("Records of what apps did, useful only for troubleshooting. Apps start new ones.")});
    // 20
    for (const AppDataFolder &folder : appDataFolders()) {
        // Only entries below a root match. The root folder itself, such as "/Library/Preferences",
        // goes on to the later rules, as it belongs to no single application.
        if (const std::optional<QString> first = firstComponent(folder.root, item.relative))
            return appData(folder, *first, context);
    }
    // 21
    if (facts.isGitRepository)
        return verdict(Level::review, QStringLiteral("A code project with Git history"),
                       {QStringLiteral("Unpushed commits and uncommitted changes exist only here. Push or back it up "
                                       "first.")});
    // 22
    if (installerExtensions().contains(item.ext))
        return installer(item, context);
    // 23
    if (archiveExtensions().contains(item.ext) && item.under(QStringLiteral("/Downloads")))
        return verdict(Level::likelySafe, QStringLiteral("A download archive"),
                       {QStringLiteral("If you’ve already opened it and kept what was inside, the archive itself "
                                       "isn’t needed.")});
    // 24: such a file can sit in any folder of any computer, so its reason, which names Finder,
    // goes through the translators (the places of the rules above are a Mac's own)
    if (item.ext == QLatin1String("ipsw"))
        return verdict(Level::safe, QStringLiteral("An iPhone or iPad software update"),
                       {QCoreApplication::translate("SafeToDelete", "Finder downloads it again when it needs it.")});
    // 25
    return personal(item, facts);
}

// Uses a Judge for this one call, as classifyPath does.
Verdict evaluate(const QString &path, const Facts &facts, const Apps &apps, const QString &home, const QDateTime &now,
                 const PlatformProfile *profile)
{
    return Judge(apps, home, profile).evaluate(path, facts, now);
}

// Takes the verdict of classify and adjusts it for this item's storage and age. Cloud storage can
// raise the level, while age adds a reason and leaves the level alone.
Verdict Judge::evaluate(const QString &path, const Facts &facts, const QDateTime &now) const
{
    Verdict result = classify(path, facts);
    if (facts.cloudOnly) {
        // The larger value wins, so safe and likelySafe rise to review while keep stays keep.
        result.level = std::max(result.level, Level::review);
        result.reasons.append(QStringLiteral("It’s stored only in iCloud. Deleting it removes it from all your devices."));
    } else if (result.level == Level::safe || result.level == Level::likelySafe) {
        // The two mild levels need no hint about age, so they return as classify made them. A
        // cloud-only item doesn't come through here, since it is at review or above by now and its
        // age matters.
        return result;
    }
    if (facts.lastUsed) {
        // Kept as a fraction so that the limits are exact: 365.5 days is over a year, where whole
        // days would stop at 365. From 7 to 365 days nothing is added. A date later than now gives
        // a negative number and counts as opened in the last week.
        const double days = double(facts.lastUsed->msecsTo(now)) / 86'400'000.0;
        if (days > 365) {
            result.reasons.append(QStringLiteral("Last opened ") + abbreviatedDate(*facts.lastUsed)
                                  + QStringLiteral(", over a year ago."));
        } else if (days < 7) {
            result.reasons.append(QStringLiteral("Opened in the last week, so it’s probably still in use."));
        }
    }
    return result;
}

} // namespace SafeToDelete
