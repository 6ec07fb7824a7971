/*
 * Checks how applications are found, how their name and identifier are read, and which paths are
 * then proposed as belonging to them. Discovery scans two roots in a temporary tree, and reading
 * is fed property lists in both formats. The candidate tests compare paths, titles, kinds,
 * inferred flags and order. Several of them use a home that doesn't exist, because those paths are
 * formed from names alone; containers, launch agents and per-Mac preferences are looked up on disk
 * and need a real one.
 */
#include "AppFixtures.h"
#include "ApplicationScanner.h"
#include "Cancellation.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>

using AppFixtures::Bundle;
using AppFixtures::Format;
using AppFixtures::makeBundle;
using Kind = ApplicationDataKind;

namespace {

QStringList names(const QList<InstalledApplication> &apps)
{
    QStringList out;
    for (const InstalledApplication &a : apps)
        out.append(a.name);
    return out;
}

// Describes a bundle that always has an identifier. A null display name leaves the key out, while
// an empty one that isn't null would still be written.
Bundle app(const QString &identifier, const QString &displayName = QString(), Format format = Format::xml)
{
    Bundle b;
    b.identifier = identifier;
    if (!displayName.isNull())
        b.displayName = displayName;
    b.format = format;
    return b;
}

// A plain copy of a location that can be compared and printed, so a whole list is checked in one
// expectation, order included.
struct Expected {
    QString path;
    QString title;
    Kind kind;
    // True where the folder was matched by a name and not by the identifier.
    bool inferred;
    bool operator==(const Expected &) const = default;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay in the same
// namespace as Expected.
void PrintTo(const Expected &e, std::ostream *os)
{
    *os << e.path.toStdString() << " | " << e.title.toStdString() << " | " << int(e.kind) << " | " << e.inferred;
}

std::vector<Expected> described(const QList<ApplicationLocation> &locations)
{
    std::vector<Expected> out;
    for (const ApplicationLocation &l : locations)
        out.push_back({l.path, l.title, l.kind, l.inferred});
    return out;
}

// For tests that only ask whether a path is present or where it stands; titles and kinds are
// dropped.
QStringList paths(const QList<ApplicationLocation> &locations)
{
    QStringList out;
    for (const ApplicationLocation &l : locations)
        out.append(l.path);
    return out;
}

} // namespace

// Two roots as on a Mac: the system's applications folder and the user's own.
class Discovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system = tree.mkdir("Applications");
        user = tree.mkdir("home/Applications");
    }
    // The system's root is passed first, which decides the order of applications with equal names.
    QList<InstalledApplication> discover() { return ApplicationScanner::installedApplications({system, user}); }

    FixtureTree tree;
    QString system;
    QString user;
};

TEST_F(Discovery, ListsBundlesWhereverTheyLieOutsideBundles)
{
    // The ending is matched without regard to case, so .APP and .aPp count as well.
    makeBundle(tree, "Applications/Upper.APP", app("com.example.upper", "Upper"));
    makeBundle(tree, "Applications/Mixed.aPp", app("com.example.mixed", "Mixed", Format::binary));
    // Ordinary subfolders are searched too.
    makeBundle(tree, "Applications/Utilities/Terminal.app", app("com.example.terminal", "Terminal"));
    makeBundle(tree, "Applications/Host.app", app("com.example.host", "Host"));
    // The search doesn't go into a bundle: a helper inside an application isn't listed, nor is one
    // inside another kind of bundle such as Kit.bundle.
    makeBundle(tree, "Applications/Host.app/Contents/Helpers/Nested.app", app("com.example.nested", "Nested"));
    makeBundle(tree, "Applications/Kit.bundle/Inner.app", app("com.example.inner", "Inner"));
    // Hidden entries are left out, both a hidden bundle and a visible one inside a hidden folder.
    makeBundle(tree, "Applications/.Hidden.app", app("com.example.hidden", "Hidden"));
    makeBundle(tree, "Applications/.hidden/Inside.app", app("com.example.inside", "Inside"));
    // Links are not followed, neither to a bundle nor to a folder of bundles.
    const QString elsewhere = makeBundle(tree, "elsewhere/Linked.app", app("com.example.linked", "Linked"));
    makeBundle(tree, "elsewhere/more/Behind.app", app("com.example.behind", "Behind"));
    tree.symlink("Applications/Linked.app", elsewhere);
    tree.symlink("Applications/More", tree.path("elsewhere/more"));
    // Not applications: no bundle folder, no identifier, a number for identifier.
    tree.mkdir("Applications/Broken.app");
    // This list holds nothing but the executable's name, so there is no identifier to read.
    makeBundle(tree, "Applications/NoId.app", Bundle{});
    tree.file("Applications/Number.app/Contents/Info.plist",
              AppFixtures::plist({{"CFBundleIdentifier", 42}, {"CFBundleName", QStringLiteral("Number")}}, Format::binary));
    tree.file("Applications/Text.app", QByteArray("a file, not a bundle"));

    // Exact equality matters here: each of the other entries made above would show up as an extra
    // name.
    EXPECT_EQ(names(discover()), (QStringList{"Host", "Mixed", "Terminal", "Upper"}));
}

// The folder names a to d run against the expected order, which shows that sorting uses the name
// read from the list. Case is ignored, so "alpha" precedes "App", and digits compare as numbers,
// so "App 2" precedes "App 10".
TEST_F(Discovery, SortsByNameInFinderOrderAndKeepsDuplicates)
{
    makeBundle(tree, "Applications/a.app", app("com.example.app10", "App 10"));
    makeBundle(tree, "Applications/b.app", app("com.example.app2", "App 2", Format::binary));
    makeBundle(tree, "Applications/c.app", app("com.example.beta", "Beta"));
    makeBundle(tree, "Applications/d.app", app("com.example.alpha", "alpha"));
    // The same application in both roots is listed twice, the system's root first.
    makeBundle(tree, "Applications/Same.app", app("com.example.same.system", "Same"));
    makeBundle(tree, "home/Applications/Same.app", app("com.example.same.user", "Same"));

    const QList<InstalledApplication> apps = discover();
    EXPECT_EQ(names(apps), (QStringList{"alpha", "App 2", "App 10", "Beta", "Same", "Same"}));
    // Equal names can only be told apart by path, so the order of the two is checked here.
    EXPECT_EQ(apps[4].path, tree.path("Applications/Same.app"));
    EXPECT_EQ(apps[5].path, tree.path("home/Applications/Same.app"));
}

// One unreadable or missing folder must not cost the user the rest of the list.
TEST_F(Discovery, PassesOverWhatCannotBeReadAndStopsWhenCancelled)
{
    makeBundle(tree, "Applications/System.app", app("com.example.system", "System"));
    makeBundle(tree, "home/Applications/Mine.app", app("com.example.mine", "Mine"));
    makeBundle(tree, "home/Applications/Games/Chess.app", app("com.example.chess", "Chess"));
    const QString flagless = makeBundle(tree, "home/Applications/Flagless.app", app("com.example.flagless", "Flagless"));
    {
        // The failures are confined to this block, so the cancellation check after it runs without
        // them.
        FileSystem::FaultScope faults;
        faults.fail(system, EACCES, FileSystem::OpenDir);
        faults.fail(tree.path("home/Applications/Games"), EACCES, FileSystem::OpenDir);
        // An entry whose flags cannot be read counts as no link.
        faults.fail(flagless, EIO, FileSystem::Stat);
        // The unreadable system root, the root that doesn't exist and the unreadable Games folder
        // each add nothing, and what lies beside them is still listed.
        EXPECT_EQ(names(ApplicationScanner::installedApplications({system, tree.path("missing"), user})),
                  (QStringList{"Flagless", "Mine"}));
    }

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(ApplicationScanner::installedApplications({system, user}, stop.get_token()), Cancelled);
}

// The name comes from the display name, then the short name, then the folder's name without its
// last ending, so "My.Tool.app" gives "My.Tool". A value that isn't text is passed over, but an
// empty text counts as present and is kept. Without a text identifier or the .app ending there is
// no application.
TEST(ReadApplication, TakesNameAndIdentifierFromTheInformationList)
{
    const struct {
        const char *bundle;
        AppFixtures::Entries info;
        std::optional<InstalledApplication> expected; // path filled in below
    } cases[] = {
        {"Display.app", {{"CFBundleIdentifier", "com.example.d"}, {"CFBundleDisplayName", "Shown"}, {"CFBundleName", "Short"}},
         InstalledApplication{"Shown", "com.example.d", {}}},
        {"Short.app", {{"CFBundleIdentifier", "com.example.s"}, {"CFBundleDisplayName", 7}, {"CFBundleName", "Short"}},
         InstalledApplication{"Short", "com.example.s", {}}},
        {"My.Tool.app", {{"CFBundleIdentifier", "com.example.t"}, {"CFBundleName", true}},
         InstalledApplication{"My.Tool", "com.example.t", {}}},
        {"Empty.app", {{"CFBundleIdentifier", ""}, {"CFBundleDisplayName", ""}}, InstalledApplication{"", "", {}}},
        {"NoId.app", {{"CFBundleName", "NoId"}}, std::nullopt},
        {"ListId.app", {{"CFBundleIdentifier", QVariantList{"com.example.l"}}}, std::nullopt},
        {"Wrong.bundle", {{"CFBundleIdentifier", "com.example.w"}}, std::nullopt},
    };
    // Both formats must read alike. The tree is made anew for each, so no file from the first
    // round is left for the second.
    for (Format format : {Format::xml, Format::binary}) {
        FixtureTree tree;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.bundle);
            const QString path = tree.path(c.bundle);
            tree.file(QString::fromLatin1(c.bundle) + "/Contents/Info.plist", AppFixtures::plist(c.info, format));
            const std::optional<InstalledApplication> read = ApplicationScanner::readApplication(path);
            ASSERT_EQ(read.has_value(), c.expected.has_value());
            // The values are compared only if there was a result, since some cases expect none.
            if (read) {
                EXPECT_EQ(read->name, c.expected->name);
                EXPECT_EQ(read->bundleID, c.expected->bundleID);
                EXPECT_EQ(read->path, path);
            }
        }
        EXPECT_FALSE(ApplicationScanner::readApplication(tree.mkdir("Bare.app")));
        // Well-formed, but its top level is a list and not a dictionary, so no key can be looked
        // up.
        tree.file("Array.app/Contents/Info.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
        EXPECT_FALSE(ApplicationScanner::readApplication(tree.path("Array.app")));
    }
}

// A component becomes one folder name inside a path, so it must not be empty, climb, split in two
// or carry control characters.
TEST(CandidateNames, RefuseWhatCannotBeOneFolderName)
{
    EXPECT_TRUE(ApplicationScanner::isSafeComponent("Notes"));
    // Only one or two dots have a special meaning in a path; three are an ordinary name.
    EXPECT_TRUE(ApplicationScanner::isSafeComponent("..."));
    EXPECT_TRUE(ApplicationScanner::isSafeComponent("Café ’n’ Co"));
    // The text with the zero character is given its length, 11, because otherwise it would end
    // after the 5 characters of "com.a". U+007F and U+0085 are control characters outside the
    // familiar range below the space.
    for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                               QStringLiteral("com.example.notes\u0007"), QString::fromLatin1("com.a\0/../b", 11),
                               QStringLiteral("line\nbreak"), QStringLiteral("del\u007F"), QStringLiteral("c1\u0085")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(ApplicationScanner::isSafeComponent(bad));
    }
}

TEST(CandidateLocations, FollowTheTableThenPathLength)
{
    FixtureTree tree;
    const QString home = tree.mkdir("h");
    const InstalledApplication notes{"Notes", "com.example.notes", "/Applications/Notes.app"};
    // The sandbox row appears only if this folder exists, so it has to be made before the
    // candidates are asked for.
    tree.mkdir("h/Library/Containers/com.example.notes");
    const auto at = [&](const QString &relative) { return home + '/' + relative; };

    // Rows for "Notes" come before those for "com.example.notes": capitals sort first. Then
    // the shortest path leads; equal lengths keep the table's order.
    std::vector<Expected> generated = {
        {"/Applications/Notes.app", "Application bundle", Kind::bundle, false},
        {at("Library/Application Support/Notes"), "Application support · Notes", Kind::support, true},
        {at("Library/Caches/Notes"), "Caches · Notes", Kind::cache, true},
        {at("Library/Logs/Notes"), "Logs · Notes", Kind::logs, true},
        {at("Library/Application Support/com.example.notes"), "Application support · com.example.notes", Kind::support, false},
        {at("Library/Caches/com.example.notes"), "Caches · com.example.notes", Kind::cache, false},
        {at("Library/Logs/com.example.notes"), "Logs · com.example.notes", Kind::logs, false},
        {at("Library/Containers/com.example.notes"), "Sandbox data", Kind::support, false},
        {at("Library/Preferences/com.example.notes.plist"), "Preferences", Kind::settings, false},
        {at("Library/Saved Application State/com.example.notes.savedState"), "Saved application state", Kind::settings, false},
        {at("Library/HTTPStorages/com.example.notes"), "HTTP storage", Kind::support, false},
        {at("Library/WebKit/com.example.notes"), "WebKit data", Kind::support, false},
        {at("Library/Application Scripts/com.example.notes"), "Application scripts", Kind::support, false},
        {at("Library/Cookies/com.example.notes.binarycookies"), "Cookies", Kind::settings, false},
    };
    // The sort must be stable, or rows of equal length would lose the table's order. Counting
    // UTF-16 units is enough for these plain names, where each character is one unit.
    std::stable_sort(generated.begin(), generated.end(),
                     [](const Expected &a, const Expected &b) { return a.path.size() < b.path.size(); });
    const std::vector<Expected> actual = described(ApplicationScanner::candidateLocations(notes, home));
    EXPECT_EQ(actual, generated);
    EXPECT_EQ(described(ApplicationScanner::locations(notes, home)), actual);

    // The bundle leads only where its path is the shortest.
    const QList<ApplicationLocation> shortHome = ApplicationScanner::candidateLocations(notes, QStringLiteral("/h"));
    // With the home "/h" the Logs folder has 21 characters and "/Applications/Notes.app" has 23,
    // so the bundle no longer comes first.
    EXPECT_EQ(shortHome.first().path, QStringLiteral("/h/Library/Logs/Notes"));
    EXPECT_NE(shortHome.first().kind, Kind::bundle);
}

TEST(CandidateLocations, LeaveOutUnusableNames)
{
    const QString home = QStringLiteral("/home/u");
    // A name with "/" gets no folders of its own; the identifier's rows stay.
    const QList<ApplicationLocation> slash =
        ApplicationScanner::candidateLocations({"AC/DC", "com.example.acdc", "/Applications/ACDC.app"}, home);
    // The bundle's file name is a second source of names, so ACDC still gets its folders although
    // "AC/DC" can't be one.
    EXPECT_TRUE(paths(slash).contains(home + "/Library/Caches/ACDC"));
    EXPECT_FALSE(paths(slash).join('|').contains("AC/DC"));
    EXPECT_TRUE(paths(slash).contains(home + "/Library/Preferences/com.example.acdc.plist"));

    // An empty identifier: the bundle and name-matched folders only, all inferred.
    const QList<ApplicationLocation> empty = ApplicationScanner::candidateLocations({"Tool", "", "/Applications/Tool.app"}, home);
    // The bundle plus the name-matched folders in Application Support, Caches and Logs. The
    // bundle's file name is the same as the application's, so it adds no second set.
    EXPECT_EQ(empty.size(), 4);
    for (const ApplicationLocation &l : empty)
        EXPECT_EQ(l.inferred, l.kind != Kind::bundle) << l.path.toStdString();

    // Control characters (a NUL above all) keep a name or identifier out of every path.
    const QString nulId = QString::fromLatin1("com.example.a\0../../b", 21);
    // The identifier keeps its zero character because its length is given: 13 characters before
    // it, the zero itself and 7 after it make 21.
    const QList<ApplicationLocation> hostile =
        ApplicationScanner::candidateLocations({QStringLiteral("Bell\u0007"), nulId, "/Applications/Plain.app"}, home);
    // Only the bundle's file name is usable, so its three folders follow the bundle, shortest path
    // first. The whole list is compared to show that no cut or cleaned form of the bad names
    // slipped in.
    EXPECT_EQ(paths(hostile), (QStringList{"/Applications/Plain.app", home + "/Library/Logs/Plain",
                                          home + "/Library/Caches/Plain", home + "/Library/Application Support/Plain"}));
}

// Two overlapping locations would have the same bytes counted twice in a total, so the outer one
// stands for both.
TEST(CandidateLocations, DropLocationsInsideOthers)
{
    const QString home = QStringLiteral("/Users/u");
    // A tool kept inside its own support folder is measured with that folder.
    const InstalledApplication tool{"Tool", "com.example.tool", home + "/Library/Application Support/Tool/Tool.app"};
    const QStringList toolPaths = paths(ApplicationScanner::candidateLocations(tool, home));
    EXPECT_TRUE(toolPaths.contains(home + "/Library/Application Support/Tool"));
    // Even the bundle gives way when it lies inside another location.
    EXPECT_FALSE(toolPaths.contains(tool.path));

    // The code editor's data folder wins over the folder its name "Code" would match.
    const InstalledApplication code{"Code", "com.microsoft.VSCode", "/Applications/Visual Studio Code.app"};
    const std::vector<Expected> editor = described(ApplicationScanner::candidateLocations(code, home));
    // Returns the end iterator when the path is absent, so each lookup is asserted before its
    // result is dereferenced.
    const auto find = [&](const QString &path) {
        return std::find_if(editor.begin(), editor.end(), [&](const Expected &e) { return e.path == path; });
    };
    ASSERT_NE(find(home + "/Library/Application Support/Code"), editor.end());
    EXPECT_EQ(find(home + "/Library/Application Support/Code")->title, "VS Code data");
    // The same path could also come from the name "Code" as an inferred match. The row tied to the
    // identifier must win, since inferred areas aren't preselected in a report.
    EXPECT_FALSE(find(home + "/Library/Application Support/Code")->inferred);
    ASSERT_NE(find(home + "/.vscode/extensions"), editor.end());
    EXPECT_EQ(find(home + "/.vscode/extensions")->kind, Kind::extensions);
    // The two editions keep separate extension folders, and neither may claim the other's.
    EXPECT_EQ(find(home + "/.vscode-insiders/extensions"), editor.end());

    const InstalledApplication insiders{"Code - Insiders", "com.microsoft.VSCodeInsiders", "/Applications/Insiders.app"};
    const QStringList insiderPaths = paths(ApplicationScanner::candidateLocations(insiders, home));
    EXPECT_TRUE(insiderPaths.contains(home + "/.vscode-insiders/extensions"));
    EXPECT_TRUE(insiderPaths.contains(home + "/Library/Application Support/Code - Insiders"));
    // Another identifier that merely begins like the editor's gets neither.
    const InstalledApplication lookalike{"Lookalike", "com.microsoft.VSCodeX", "/Applications/Lookalike.app"};
    EXPECT_FALSE(paths(ApplicationScanner::candidateLocations(lookalike, home)).join('|').contains("vscode"));
}

// These files have names that can't be predicted in full, so the folders are listed and each name
// is matched against the identifier.
TEST(CandidateLocations, MatchLaunchAgentsAndPerMacPreferencesByIdentifier)
{
    FixtureTree tree;
    const QString home = tree.mkdir("home");
    // Only the first name fits. The others fail in turn: no dot after the identifier, different
    // case, an ending other than .plist, a leading dot, and a different identifier.
    for (const char *name : {"com.example.notes.agent.plist", "com.example.notesync.plist", "COM.example.notes.x.plist",
                             "com.example.notes.plist.bak", ".com.example.notes.hidden.plist", "com.other.helper.plist"}) {
        tree.file(QStringLiteral("home/Library/LaunchAgents/") + name, qint64(10));
        tree.file(QStringLiteral("home/Library/Preferences/ByHost/") + name, qint64(10));
    }
    // Stands in for a per-Mac file with a machine-specific part. It exists only in ByHost, so it
    // must not turn up among the launch agents.
    tree.file("home/Library/Preferences/ByHost/com.example.notes.0F1E.plist", qint64(10));

    const InstalledApplication notes{"Notes", "com.example.notes", "/Applications/Notes.app"};
    std::vector<Expected> agents;
    for (const Expected &e : described(ApplicationScanner::candidateLocations(notes, home))) {
        // The fixed locations are filtered out, since another test covers them.
        if (e.path.contains("LaunchAgents") || e.path.contains("ByHost"))
            agents.push_back(e);
    }
    // Again ordered by path length: the LaunchAgents folder is the shorter one, and within ByHost
    // "0F1E" is one character shorter than "agent".
    const std::vector<Expected> expected = {
        {home + "/Library/LaunchAgents/com.example.notes.agent.plist", "Launch agent · com.example.notes.agent.plist", Kind::settings, false},
        {home + "/Library/Preferences/ByHost/com.example.notes.0F1E.plist", "Per-Mac preferences · com.example.notes.0F1E.plist", Kind::settings, false},
        {home + "/Library/Preferences/ByHost/com.example.notes.agent.plist", "Per-Mac preferences · com.example.notes.agent.plist", Kind::settings, false},
    };
    EXPECT_EQ(agents, expected);

    // A one-word identifier would claim every vendor's agents; it gets none.
    const QStringList oneWord = paths(ApplicationScanner::candidateLocations({"Com", "com", "/Applications/Com.app"}, home));
    EXPECT_FALSE(oneWord.join('|').contains("LaunchAgents"));
    EXPECT_FALSE(oneWord.join('|').contains("ByHost"));
    // The preferences file is formed from the whole identifier and not by a prefix match, so even
    // a one-word identifier keeps it.
    EXPECT_TRUE(oneWord.contains(home + "/Library/Preferences/com.plist"));

    // A folder that cannot be listed contributes nothing.
    FileSystem::FaultScope faults;
    // The matching agent file is still there; only the listing is refused, and the other
    // candidates are formed as usual.
    faults.fail(home + "/Library/LaunchAgents", EACCES, FileSystem::OpenDir);
    EXPECT_FALSE(paths(ApplicationScanner::candidateLocations(notes, home)).join('|').contains("LaunchAgents"));
}

// An identifier must equal the name of a folder in Containers. Merely leading to an existing
// folder when used as a path isn't enough.
TEST(ContainerExists, LooksForTheExactIdentifier)
{
    FixtureTree tree;
    const QString home = tree.mkdir("home");
    tree.mkdir("home/Library/Containers/com.example.notes");
    // Bait for the identifier with a zero character below: cut at the zero, it would name this
    // folder and be found.
    tree.mkdir("home/Library/Containers/com.example.a");
    const auto exists = [&](const QString &id) {
        return ApplicationScanner::containerExists({"X", id, "/Applications/X.app"}, home);
    };
    EXPECT_TRUE(exists("com.example.notes"));
    EXPECT_TRUE(ApplicationScanner::hasContainer({"X", "com.example.notes", "/Applications/X.app"}, home));
    // Must be false even on a file system that ignores case, where probing the path would find the
    // folder.
    EXPECT_FALSE(exists("com.example.Notes"));
    EXPECT_FALSE(exists("com.example.other"));
    EXPECT_FALSE(exists(""));
    // As a path this would lead to the Containers folder itself, which exists.
    EXPECT_FALSE(exists("."));
    // As a path the trailing slash would still lead to the existing folder.
    EXPECT_FALSE(exists("com.example.notes/"));
    EXPECT_FALSE(exists(QString::fromLatin1("com.example.a\0x", 15)));

    const InstalledApplication notes{"Notes", "com.example.notes", "/Applications/Notes.app"};
    EXPECT_TRUE(paths(ApplicationScanner::candidateLocations(notes, home)).contains(home + "/Library/Containers/com.example.notes"));
    FileSystem::FaultScope faults;
    // Existence is learned by listing the parent folder. When that is refused the container counts
    // as absent, and its row disappears from the candidates as well.
    faults.fail(home + "/Library/Containers", EACCES, FileSystem::OpenDir);
    EXPECT_FALSE(exists("com.example.notes"));
    EXPECT_FALSE(paths(ApplicationScanner::candidateLocations(notes, home)).join('|').contains("Containers"));
}

TEST(CandidateLocations, MeasurePathsInCharactersAsTheUserSeesThem)
{
    // Four accented letters written decomposed: 8 UTF-16 units, 4 characters, so its folders
    // come before those of the 6-letter bundle name although the table lists them later.
    const QString decomposed = QStringLiteral("e\u0301e\u0301e\u0301e\u0301");
    const QStringList found =
        paths(ApplicationScanner::candidateLocations({decomposed, "", "/Applications/abcdef.app"}, QStringLiteral("/h")));
    // Gives -1 for a path that isn't in the list.
    const auto position = [&](const QString &path) { return found.indexOf(path); };
    // Both must be present first, as a missing decomposed path would give -1 and satisfy the
    // comparison below.
    ASSERT_GE(position("/h/Library/Logs/abcdef"), 0);
    ASSERT_GE(position("/h/Library/Logs/" + decomposed), 0);
    // Counted as characters the names have 4 against 6, so the accented one leads; counted as
    // UTF-16 units it would be 8 against 6 and come second.
    EXPECT_LT(position("/h/Library/Logs/" + decomposed), position("/h/Library/Logs/abcdef"));
}
