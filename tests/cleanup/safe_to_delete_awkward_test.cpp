// The verdicts of awkward paths and names, pinned: slashes and dots to standardize, letter
// cases that lowercase to more letters, names that are not UTF-8, identifiers and names that
// merely resemble an application's. The expected verdicts are those the rules gave when each
// item was judged on its own, lowercasing and splitting afresh; a judge reused over a batch
// must give the very same.
#include "SafeToDelete.h"

#include "Printing.h"

#include <QtConcurrent/QtConcurrentMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

// U+2068 and U+2069 isolate a run of text for bidirectional layout. As macros they can be spliced
// into neighbouring string literals in the table. A name in an expected verdict stands between the
// two, so losing either mark, here or in the sentence the rules build, fails the comparison even
// though the printed text may look the same.
#define FSI "\u2068"
#define PDI "\u2069"
// These sentences are macros for the same reason: adjacent literals join into a single expected
// string at compile time. The comparison is exact, down to the curly apostrophe, so a change to
// the rules' wording has to be made here as well.
#define CACHES "Apps keep caches to load faster and rebuild them when they’re gone."
#define PERSONAL "Personal files can’t be recreated. Make sure you have a copy or no longer need it."
// Ends the reasons of a cache or app-data verdict that matched Editor, because awkwardApps() lists
// com.example.editor as running.
#define EDITOR_RUNNING FSI "Editor" PDI " is running; quit it first."

using namespace SafeToDelete;

namespace {

// Passed to the rules explicitly, so the verdicts don't depend on the account that runs the tests.
// The table also has a path under /Users/uu, which must count as outside this home.
const QString kHome = QStringLiteral("/Users/u");

// The order of the list is part of the test, because the first application that matches wins. The
// folder com.example.editor.pro equals Editor Pro's identifier once lowercased, yet it is pinned
// as Editor's: Editor stands earlier, and its identifier followed by a dot is a prefix of the
// name. Moving Editor Pro up would change that verdict.
Apps awkwardApps()
{
    Apps apps;
    // The null and blank entries must not claim a path. Notes has no identifier, so it can be
    // found by name alone; com.example.nameless is the reverse, and its verdicts hold an empty
    // pair of isolation marks where the name would be. The lowercase form of İstanbul has nine
    // code units where the name has eight, because İ becomes i followed by U+0307, so a match that
    // assumed equal lengths would go wrong.
    apps.installed = {
        {QString(), QString()},
        {QStringLiteral("  "), QString()},
        {QStringLiteral("Editor"), QStringLiteral("com.example.editor")},
        {QStringLiteral("Editor Pro"), QStringLiteral("com.example.Editor.pro")},
        {QStringLiteral("Photo Tool"), QStringLiteral("com.example.phototool")},
        {QStringLiteral("\u0130stanbul"), QStringLiteral("org.\u0130st.App")}, // İ lowercases to two letters
        {QStringLiteral("\u039F\u0394\u039F\u03A3"), QStringLiteral("gr.odos")}, // ΟΔΟΣ
        {QStringLiteral("\u212A9"), QStringLiteral("com.example.kelvin")},       // Kelvin sign
        {QStringLiteral("Notes"), QString()},
        {QString(), QStringLiteral("com.example.nameless")},
        {QStringLiteral("Safari"), QStringLiteral("com.apple.Safari")},
        {QStringLiteral("Stra\u00DFe"), QStringLiteral("de.strasse")},
    };
    // Running identifiers are compared exactly, unlike names in a path. com.apple.safari differs
    // in case from the installed com.apple.Safari, so Safari.app gets no running note, while
    // org.İst.App is spelt as in the list and does. The set also holds an empty identifier, which
    // is what Notes has, and the pinned verdict for its cache carries the note.
    apps.runningBundleIDs = {QStringLiteral("com.example.editor"), QString(), QStringLiteral("com.example.nameless"),
                             QStringLiteral("gr.odos"), QStringLiteral("org.\u0130st.App"), QStringLiteral("com.apple.safari")};
    return apps;
}

// Gives both tests the same Linux profile, whose data home puts the Trash at
// /Users/u/.local/share/Trash whatever the environment says. The rules receive its address, which
// stays valid because a function-local static lives until the program ends.
const PlatformProfile &profile()
{
    static const PlatformProfile p = PlatformProfile::linux(kHome, kHome + QStringLiteral("/.local/share"));
    return p;
}

struct Case {
    QString path;
    // An empty string describes a file, or an item about which nothing is known. The letters may
    // stand together: "DG" is a folder that is also a repository.
    const char *facts; // "D" folder, "G" Git repository
    // The level is its raw number: 0 safe, 1 probably safe, 2 check first, 3 don't delete. The
    // order of the reasons counts, since described() joins them in sequence.
    const char *expected; // level, summary and reasons, " | " between them
};

// Gives an expression such as "/opt/" + text(...) a QString operand; two plain character literals
// cannot be added.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// A lone surrogate stands for a byte that is not UTF-8.
const QString kNotUtf8 = QString(QChar(char16_t(0xDC80 + 0x7F)));

// Builds the table anew at each call, so a test may reorder its own copy. Many rows sit just on
// one side of a boundary. com.example.editorx is nobody's cache, because an identifier inside a
// longer name must border on a dot, while x.com.example.editor and com.example.editor. still
// belong to Editor. An unmatched container counts as left behind with three non-empty parts
// between the dots, as in a..b.c, but not with two, as in .a.b.
QList<Case> cases()
{
    // Paths are standardized before the rules judge them. Library/Logs/../Caches/x in the home
    // becomes Library/Caches/x and is a cache, not a log; Library/Caches/.. becomes Library, a
    // plain folder; /usr/../usrx/y becomes /usrx/y, which merely resembles a system path. Folder
    // names must match whole, so CachesX, .cachex, Trash2 and Downloadsx get none of the treatment
    // of the names they begin with.
    const QString h = kHome;
    // Lowercasing is not full case folding. ΟΔΟΣ becomes οδοσ with the ordinary sigma, so a folder
    // that ends in the final sigma stays unmatched; Straße keeps its ß, so STRASSE is a different
    // name; the Kelvin sign becomes a plain k, so k9 matches. Some names do respect case: .NPM and
    // Node_Modules are ordinary folders, while .APP, .DMG and COM.APPLE are recognized.
    return {
        {h + "//Library/Caches/com.example.editor/", "D",
         "0 | " FSI "Editor" PDI "’s cache | " CACHES " | " EDITOR_RUNNING},
        {h + "/./Library/Caches/../Caches/COM.EXAMPLE.EDITOR", "D",
         "0 | " FSI "Editor" PDI "’s cache | " CACHES " | " EDITOR_RUNNING},
        {h + "/Library/Caches//com.example.editor.PLIST", "",
         "0 | " FSI "Editor" PDI "’s cache | " CACHES " | " EDITOR_RUNNING},
        {h + "/Library/Caches/com.example.editor.plist.plist", "",
         "0 | " FSI "Editor" PDI "’s cache | " CACHES " | " EDITOR_RUNNING},
        {h + "/Library/Caches/com.example.EDITOR.savedState", "D",
         "0 | " FSI "Editor" PDI "’s cache | " CACHES " | " EDITOR_RUNNING},
        {h + "/Library/Caches/x.com.example.editor", "D",
         "0 | " FSI "Editor" PDI "’s cache | " CACHES " | " EDITOR_RUNNING},
        {h + "/Library/Caches/com.example.editorx", "D",
         "0 | A cache | " CACHES},
        {h + "/Library/Caches/com.example.editor.", "D",
         "0 | " FSI "Editor" PDI "’s cache | " CACHES " | " EDITOR_RUNNING},
        {h + "/Library/Caches/.com.example.editor", "D",
         "0 | " FSI "Editor" PDI "’s cache | " CACHES " | " EDITOR_RUNNING},
        {h + "/Library/Caches/com.example.editor.pro", "D",
         "0 | " FSI "Editor" PDI "’s cache | " CACHES " | " EDITOR_RUNNING},
        {h + "/Library/Caches/Photo Tool", "D",
         "0 | " FSI "Photo Tool" PDI "’s cache | " CACHES},
        {h + "/Library/Caches/PHOTO TOOL.plist", "D",
         "0 | " FSI "Photo Tool" PDI "’s cache | " CACHES},
        {h + "/Library/Caches/phototool", "D",
         "0 | A cache | " CACHES},
        {h + "/Library/Caches/" + text("i\u0307stanbul"), "D",
         "0 | " FSI "İstanbul" PDI "’s cache | " CACHES " | " FSI "İstanbul" PDI " is running; quit it first."},
        {h + "/Library/Caches/" + text("\u0130STANBUL"), "D",
         "0 | " FSI "İstanbul" PDI "’s cache | " CACHES " | " FSI "İstanbul" PDI " is running; quit it first."},
        {h + "/Library/Caches/" + text("org.i\u0307st.app.helper"), "D",
         "0 | " FSI "İstanbul" PDI "’s cache | " CACHES " | " FSI "İstanbul" PDI " is running; quit it first."},
        {h + "/Library/Caches/" + text("\u03BF\u03B4\u03BF\u03C3"), "D",
         "0 | " FSI "ΟΔΟΣ" PDI "’s cache | " CACHES " | " FSI "ΟΔΟΣ" PDI " is running; quit it first."},
        {h + "/Library/Caches/" + text("\u03BF\u03B4\u03BF\u03C2"), "D",
         "0 | A cache | " CACHES}, // final sigma
        {h + "/Library/Caches/k9", "D",
         "0 | " FSI "K9" PDI "’s cache | " CACHES},
        {h + "/Library/Caches/K9", "D",
         "0 | " FSI "K9" PDI "’s cache | " CACHES},
        {h + "/Library/Caches/" + text("stra\u00DFe"), "D",
         "0 | " FSI "Straße" PDI "’s cache | " CACHES},
        {h + "/Library/Caches/STRASSE", "D",
         "0 | A cache | " CACHES},
        {h + "/Library/Caches/notes", "D",
         "0 | " FSI "Notes" PDI "’s cache | " CACHES " | " FSI "Notes" PDI " is running; quit it first."},
        {h + "/Library/Caches/com.example.nameless.agent", "D",
         "0 | " FSI PDI "’s cache | " CACHES " | " FSI PDI " is running; quit it first."},
        {h + "/Library/Caches/com.example.editor" + kNotUtf8, "D",
         "0 | A cache | " CACHES},
        {h + "/Library/Caches/" + kNotUtf8 + "/x", "",
         "0 | A cache | " CACHES},
        {h + "/Library/Caches", "D",
         "0 | A cache | " CACHES},
        {h + "/Library/Caches/", "D",
         "0 | A cache | " CACHES},
        {h + "/Library/Caches/.", "D",
         "0 | A cache | " CACHES},
        {h + "/Library/Caches/..", "D",
         "2 | A folder | " PERSONAL},
        {h + "/Library/CachesX/a", "D",
         "2 | A folder | " PERSONAL},
        {h + "/Library/Logs//app.log", "",
         "0 | Log files | Records of what apps did, useful only for troubleshooting. Apps start new ones."},
        {h + "/Library/Logs/../Caches/x", "",
         "0 | A cache | " CACHES},
        {"/Library/Caches/com.example.editor", "D",
         "0 | " FSI "Editor" PDI "’s cache | " CACHES " | " EDITOR_RUNNING},
        {"/Library/Caches//COM.EXAMPLE.EDITOR.plist", "",
         "0 | " FSI "Editor" PDI "’s cache | " CACHES " | " EDITOR_RUNNING},
        {"/Library/Logs/x", "",
         "0 | Log files | Records of what apps did, useful only for troubleshooting. Apps start new ones."},
        {h, "D",
         "2 | A folder | " PERSONAL},
        {h + "/", "D",
         "2 | A folder | " PERSONAL},
        {"/Users/uu/Library/Caches/x", "D",
         "2 | A folder | " PERSONAL},
        {"/", "D",
         "2 | A folder | " PERSONAL},
        {"", "",
         "2 | A file | " PERSONAL},
        {"Library/Caches/x", "",
         "2 | A file | " PERSONAL},
        {"relative/../x.dmg", "",
         "1 | An installer | Once the app is installed you don’t need it. You can usually download it again from the developer’s website."},
        {"//usr//bin/", "D",
         "3 | Part of macOS | macOS needs it to run, and System Integrity Protection guards most of it."},
        {"/usr/../usrx/y", "",
         "2 | A file | " PERSONAL},
        {"/Applications/Foo.APP/x", "",
         "3 | Inside Foo.APP | Removing part of an app breaks it. Use Applications › Uninstall to remove the whole app."},
        {"/opt/Foo.app.bak/x", "",
         "2 | A file | " PERSONAL},
        {"/opt/.app/x", "",
         "3 | Inside .app | Removing part of an app breaks it. Use Applications › Uninstall to remove the whole app."},
        {"/opt/.APP/x", "",
         "3 | Inside .APP | Removing part of an app breaks it. Use Applications › Uninstall to remove the whole app."},
        {"/opt/app/x", "",
         "2 | A file | " PERSONAL},
        {"/opt/" + text("Foo.\u00C1pp") + "/x", "",
         "2 | A file | " PERSONAL},
        {"/opt/Foo.ap" + kNotUtf8 + "/x", "",
         "2 | A file | " PERSONAL},
        {h + "/Applications/Safari.app", "D",
         "2 | An app | Use Applications › Uninstall instead, which also finds the app’s leftover files."},
        {h + "/Applications/Safari.APP", "D",
         "2 | An app | Use Applications › Uninstall instead, which also finds the app’s leftover files."},
        {h + "/Applications/safari.app", "D",
         "2 | An app | Use Applications › Uninstall instead, which also finds the app’s leftover files."},
        {h + "/Applications/" + text("\u0130stanbul.app"), "D",
         "2 | An app | It’s running right now; quit it first. | Use Applications › Uninstall instead, which also finds the app’s leftover files."},
        {h + "/Applications/.app", "D",
         "2 | A folder | " PERSONAL},
        {h + "/Pictures/x.PhotosLibrary", "D",
         "3 | A Photos library | Your photos and edits. Only delete it if you’re sure every photo is backed up or in iCloud Photos."},
        {h + "/Library/Mail", "D",
         "3 | Mail’s messages and attachments | Delete mail in the Mail app instead, so it stays in sync with your accounts."},
        {h + "/Library//Mail/x", "",
         "3 | Mail’s messages and attachments | Delete mail in the Mail app instead, so it stays in sync with your accounts."},
        {h + "/.local/share/Trash/files/x", "",
         "0 | Already in the Trash | Emptying the Trash removes it for good."},
        {h + "/.local/share/Trash2", "",
         "2 | A file | " PERSONAL},
        {h + "/.local/share/./Trash", "D",
         "0 | Already in the Trash | Emptying the Trash removes it for good."},
        {h + "/.Trash/x", "",
         "0 | Already in the Trash | Emptying the Trash removes it for good."},
        {h + "/.npm", "D",
         "0 | Npm’s download cache | Downloaded again when a project needs it."},
        {h + "/.NPM/x", "D",
         "2 | A folder | " PERSONAL},
        {h + "/.cache/../.npm/x", "D",
         "0 | Npm’s download cache | Downloaded again when a project needs it."},
        {h + "/.cache", "D",
         "0 | A tool cache | Downloaded again when a project needs it."},
        {h + "/.cachex", "D",
         "2 | A folder | " PERSONAL},
        {h + "/src/node_modules/", "D",
         "0 | A project’s installed packages | Run npm install (or yarn, pnpm) in the project to get them back."},
        {h + "/src/Node_Modules", "D",
         "2 | A folder | " PERSONAL},
        {h + "/Library/Application Support//com.apple.x", "D",
         "2 | Data for an Apple app or service | macOS or an Apple app uses it; removing it can reset that app’s settings or data."},
        {h + "/Library/Preferences/COM.APPLE.finder.plist", "",
         "2 | Data for an Apple app or service | macOS or an Apple app uses it; removing it can reset that app’s settings or data."},
        {h + "/Library/Preferences/com.applex.finder.plist", "",
         "1 | Left behind by an app that’s no longer installed | No installed app matches “" FSI "com.applex.finder.plist" PDI "”. If you uninstalled that app and don’t plan to reinstall it, this is leftover data."},
        {h + "/Library/Containers/a.b.c", "D",
         "1 | Left behind by an app that’s no longer installed | No installed app matches “" FSI "a.b.c" PDI "”. If you uninstalled that app and don’t plan to reinstall it, this is leftover data."},
        {h + "/Library/Containers/a..b.c", "D",
         "1 | Left behind by an app that’s no longer installed | No installed app matches “" FSI "a..b.c" PDI "”. If you uninstalled that app and don’t plan to reinstall it, this is leftover data."},
        {h + "/Library/Containers/.a.b.", "D",
         "2 | App data | Couldn’t tell which app uses “" FSI ".a.b." PDI "”. Keep it unless you know the app is gone."},
        {h + "/Library/Containers/a.b", "D",
         "2 | App data | Couldn’t tell which app uses “" FSI "a.b" PDI "”. Keep it unless you know the app is gone."},
        {h + "/Library/Containers/gr.odos.widget", "D",
         "2 | " FSI "ΟΔΟΣ" PDI "’s data | This is the app’s private storage; the app starts from scratch without it. | " FSI "ΟΔΟΣ" PDI " is running; quit it first."},
        {h + "/Library/Containers/" + text("\u039F\u0394\u039F\u03A3"), "D",
         "2 | " FSI "ΟΔΟΣ" PDI "’s data | This is the app’s private storage; the app starts from scratch without it. | " FSI "ΟΔΟΣ" PDI " is running; quit it first."},
        {h + "/Library/Saved Application State/com.example.editor.savedState", "D",
         "1 | " FSI "Editor" PDI "’s saved windows | The app just reopens without its previous windows. | " EDITOR_RUNNING},
        {h + "/Library/Saved Application State/COM.EXAMPLE.KELVIN.SAVEDSTATE", "D",
         "1 | " FSI "K9" PDI "’s saved windows | The app just reopens without its previous windows."},
        {h + "/Library/Group Containers/group.com.example.editor", "D",
         "2 | " FSI "Editor" PDI "’s shared data | Shared between an app and its extensions or widgets; they may lose data. | " EDITOR_RUNNING},
        {h + "/Library/WebKit", "D",
         "2 | A folder | " PERSONAL},
        {h + "/Library/WebKit/", "D",
         "2 | A folder | " PERSONAL},
        {h + "/Library/Application Support/Foo", "DG",
         "2 | App data | Couldn’t tell which app uses “" FSI "Foo" PDI "”. Keep it unless you know the app is gone."},
        {h + "/Downloads/EDITOR.DMG", "",
         "0 | An installer | " FSI "Editor" PDI " is already installed, so this installer isn’t needed. You can download it again from the developer."},
        {h + "/Downloads/phototool-2.dmg", "",
         "0 | An installer | " FSI "Photo Tool" PDI " is already installed, so this installer isn’t needed. You can download it again from the developer."},
        {h + "/Downloads/my" + text("\u0130stanbul") + ".iso", "",
         "0 | An installer | " FSI "İstanbul" PDI " is already installed, so this installer isn’t needed. You can download it again from the developer."},
        {h + "/Downloads/" + text("stra\u00DFe") + ".pkg", "",
         "0 | An installer | " FSI "Straße" PDI " is already installed, so this installer isn’t needed. You can download it again from the developer."},
        {h + "/Downloads/strasse.pkg", "",
         "1 | An installer | Once the app is installed you don’t need it. You can usually download it again from the developer’s website."},
        {h + "/Downloads/notes setup.xip", "",
         "0 | An installer | " FSI "Notes" PDI " is already installed, so this installer isn’t needed. You can download it again from the developer."},
        {h + "/Downloads/.dmg", "",
         "1 | A file | It’s in Downloads, where most things are temporary. | " PERSONAL},
        {h + "/Downloads/x.dmg/", "",
         "1 | An installer | Once the app is installed you don’t need it. You can usually download it again from the developer’s website."},
        {h + "/Downloads/x.DMG.zip", "",
         "1 | A download archive | If you’ve already opened it and kept what was inside, the archive itself isn’t needed."},
        {h + "/Downloads/deep/er/x.7Z", "",
         "1 | A download archive | If you’ve already opened it and kept what was inside, the archive itself isn’t needed."},
        {h + "/Downloadsx/x.zip", "",
         "2 | A file | " PERSONAL},
        {h + "/Desktop/x.IPSW", "",
         "0 | An iPhone or iPad software update | Finder downloads it again when it needs it."},
        {h + "/Desktop/x." + kNotUtf8, "",
         "2 | A file | " PERSONAL},
        {h + "/Desktop/REPORT.PDF", "",
         "2 | A document | " PERSONAL},
        {h + "/Desktop/movie.MKV", "D",
         "2 | A photo, video, or audio file | " PERSONAL},
        {h + "/Downloads", "D",
         "2 | A folder | It’s in Downloads, where most things are temporary. | " PERSONAL},
        {h + "/Downloads/", "",
         "1 | A file | It’s in Downloads, where most things are temporary. | " PERSONAL},
    };
}

// Turns the letters into the facts that classifyPath() and evaluate() take. The date last opened
// and the cloud flag keep their defaults, so evaluate() gets nothing to add a note about.
Facts factsOf(const Case &c)
{
    Facts facts;
    facts.isDirectory = QByteArray(c.facts).contains('D');
    facts.isGitRepository = QByteArray(c.facts).contains('G');
    return facts;
}

// Bytes that are not UTF-8 written as <xx>, so that the table can hold them.
QString described(const Verdict &v)
{
    QStringList parts{QString::number(int(v.level)), v.summary};
    parts += v.reasons;
    QString out;
    for (QChar c : parts.join(QStringLiteral(" | "))) {
        // A unit in this range gives back its byte when 0xDC00 is subtracted: 0xDCFF leaves 0xFF
        // and is written <ff>. Bytes from 0x80 up need two hexadecimal digits, so the field width
        // of 2 never has to pad.
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            out += QStringLiteral("<%1>").arg(c.unicode() - 0xDC00, 2, 16);
        else
            out += c;
    }
    return out;
}

} // namespace

// Judges each path through the free function with a newly made list of applications, so nothing
// carries over from one row to the next. This is the reference the batch test has to equal.
TEST(SafeToDeleteAwkward, VerdictsArePinned)
{
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the streamed path tells
    // which row failed.
    for (const Case &c : cases())
        EXPECT_EQ(described(classifyPath(c.path, factsOf(c), awkwardApps(), kHome, &profile())), QString::fromUtf8(c.expected))
            << c.path.toStdString();
}

// One judge over the whole table, in another order and from several threads at once (its
// applications' keys are made by whichever item needs them first): the same verdicts.
TEST(SafeToDeleteAwkward, OneJudgeForABatchGivesTheSame)
{
    // The threads share this one object by reference, so whatever it prepares on first use must
    // stand several of them asking at once. It outlives their work, since blockingMapped returns
    // after the last item is done.
    const Judge judge(awkwardApps(), kHome, &profile());
    QList<Case> batch = cases();
    // The fixed seed makes the order repeatable with a given standard library, so a failure can be
    // reproduced.
    std::shuffle(batch.begin(), batch.end(), std::mt19937(7));
    // Results come back in the order of the input, whichever thread finishes first, so verdict i
    // belongs to row i.
    const QList<QString> verdicts = QtConcurrent::blockingMapped(batch, [&judge](const Case &c) {
        return described(judge.classify(c.path, factsOf(c)));
    });
    // Expected values must come from the shuffled batch; a fresh cases() would be in table order
    // and pair verdicts with the wrong rows.
    for (qsizetype i = 0; i < batch.size(); ++i)
        EXPECT_EQ(verdicts.at(i), QString::fromUtf8(batch.at(i).expected)) << batch.at(i).path.toStdString();
    // One moment serves both calls below, so no difference can come from the clock.
    const QDateTime now = QDateTime::currentDateTime();
    // Goes over the batch again with the judge already used, now through evaluate(), and compares
    // whole verdicts rather than their flattened text.
    for (const Case &c : batch)
        EXPECT_EQ(judge.evaluate(c.path, factsOf(c), now), evaluate(c.path, factsOf(c), awkwardApps(), kHome, now, &profile()))
            << c.path.toStdString();
}
