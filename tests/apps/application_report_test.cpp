/*
 * Checks the report of what an application keeps on disk: which areas are measured and in what
 * order, what is warned about, what is preselected, and how a path is traced back to its area. The
 * fixture tests install a small bundle in a temporary home and run the scanner on real files, with
 * injected failures where access should be refused. The query tests build reports by hand from
 * entries in memory, so they can assert exact byte counts. A final table covers the applications
 * the uninstaller refuses.
 */
#include "AppFixtures.h"
#include "ApplicationScanner.h"
#include "Cancellation.h"
#include "FileSystem.h"
#include "Uninstaller.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

using AppFixtures::Bundle;
using AppFixtures::makeBundle;
using Kind = ApplicationDataKind;

namespace {

// Keeps the order of the areas, so a test can compare the sorting as well as the content.
QStringList areaPaths(const QList<ApplicationArea> &areas)
{
    QStringList out;
    for (const ApplicationArea &a : areas)
        out.append(a.tree.path());
    return out;
}

// A fixture home with the application Notes (com.example.notes) installed in it.
class Report : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = tree.mkdir("home");
        Bundle bundle;
        bundle.identifier = QStringLiteral("com.example.notes");
        bundle.displayName = QStringLiteral("Notes");
        // The result is dereferenced at once, which relies on the bundle having an identifier: the
        // reader returns nothing without one.
        notes = *ApplicationScanner::readApplication(makeBundle(tree, "home/Applications/Notes.app", bundle));
        profile = PlatformProfile::macOS(home);
    }
    QString at(const QString &relative) const { return home + '/' + relative; }
    // Runs the scanner on the fixture's application and home. The default token has no stop source
    // behind it, so such a run can't be cancelled; no progress is counted.
    ApplicationReport make(bool includeContainers = false, std::stop_token stop = {})
    {
        return ApplicationScanner::report(notes, home, includeContainers, nullptr, stop, &profile);
    }

    FixtureTree tree;
    QString home;
    InstalledApplication notes;
    PlatformProfile profile;
};

// A leaf held in memory: no children, and the size is taken as given instead of being read from
// disk.
DiskEntry file(const QString &path, qint64 bytes)
{
    return DiskEntry(path, bytes, false, false, std::nullopt, {}, false);
}

// Derives the folder's size from its children, so files of 700 and 300 bytes give a folder of
// 1000. Setting incomplete marks the tree as not fully read, which is enough to make a report
// partial.
DiskEntry folder(const QString &path, QList<DiskEntry> children, bool incomplete = false)
{
    qint64 total = 0;
    for (const DiskEntry &c : children)
        total += c.bytes();
    DiskEntry::sortBySizeThenName(children);
    return DiskEntry(path, total, true, false, std::nullopt, children, incomplete);
}

// Takes the path twice, for the location and through the tree. Callers give both the same value,
// because areaPaths reads the tree's. Inferred stands for a match by name alone, which keeps an
// area out of the default selection.
ApplicationArea area(const QString &path, Kind kind, DiskEntry tree, bool inferred = false)
{
    return ApplicationArea{ApplicationLocation{path, ApplicationDataKinds::title(kind), kind, inferred}, tree};
}

} // namespace

// The locations that don't exist leave neither an area nor a warning, so the bundle stands alone
// and is preselected.
TEST_F(Report, OfAnApplicationWithNothingButItsBundle)
{
    const ApplicationReport report = make();
    ASSERT_EQ(report.areas.size(), 1);
    EXPECT_EQ(report.areas[0].location.kind, Kind::bundle);
    EXPECT_EQ(report.areas[0].tree.path(), notes.path);
    // The measured size depends on how the file system allocates blocks, so no exact number is
    // expected.
    EXPECT_GT(report.areas[0].tree.bytes(), 0);
    EXPECT_TRUE(report.warnings.isEmpty());
    EXPECT_TRUE(report.extensionNames.isEmpty());
    EXPECT_FALSE(report.isPartial());
    EXPECT_EQ(report.totalBytes(), report.areas[0].tree.bytes());
    EXPECT_EQ(report.defaultSelection(), QSet<QString>{notes.path});
}

TEST_F(Report, MeasuresEachLocationThatExistsLargestFirst)
{
    const QString preferences = tree.file("home/Library/Preferences/com.example.notes.plist", qint64(3000));
    tree.file("home/Library/Caches/com.example.notes/blob", qint64(200000));
    tree.file("home/Library/Logs/com.example.notes/a.log", qint64(40000));
    tree.file("home/Library/Application Support/Notes/db", qint64(40000)); // same size, found by name
    // Calls the scanner directly because make() passes no progress object.
    ScanProgress progress;
    const ApplicationReport report = ApplicationScanner::report(notes, home, false, &progress, {}, &profile);

    // Equal sizes keep the order in which the locations were visited (shorter path first).
    EXPECT_EQ(areaPaths(report.areas).mid(0, 3),
              (QStringList{at("Library/Caches/com.example.notes"), at("Library/Logs/com.example.notes"),
                           at("Library/Application Support/Notes")}));
    // The two areas after the first three are the preferences file and the bundle. Both are small,
    // and their order depends on block allocation, so it isn't asserted.
    ASSERT_EQ(report.areas.size(), 5);
    // An area can be a single file; asking for its own path finds it.
    const auto prefs = report.areaContaining(preferences);
    ASSERT_TRUE(prefs);
    EXPECT_FALSE(prefs->tree.isDirectory());
    EXPECT_EQ(prefs->tree.bytes(), FixtureTree::allocated(preferences));
    EXPECT_EQ(prefs->location.title, "Preferences");
    EXPECT_TRUE(report.warnings.isEmpty());

    qint64 sum = 0;
    for (const ApplicationArea &a : report.areas)
        sum += a.tree.bytes();
    EXPECT_EQ(report.totalBytes(), sum);
    EXPECT_GT(progress.items(), 0);
    // Everything but the folder matched by name is preselected.
    EXPECT_EQ(report.defaultSelection().size(), 4);
    EXPECT_FALSE(report.defaultSelection().contains(at("Library/Application Support/Notes")));
}

// Tells three cases apart. A location whose own entry can't be read gets a warning and no area.
// One that can be seen but not fully listed keeps its area, with a size marked incomplete. One
// that is missing stays silent.
TEST_F(Report, WarnsAboutWhatExistsButCannotBeReadAndIsSilentAboutWhatIsMissing)
{
    tree.file("home/Library/Caches/com.example.notes/blob", qint64(5000));
    tree.file("home/Library/Logs/com.example.notes/sub/a.log", qint64(5000));
    tree.file("home/Library/WebKit/com.example.notes/data", qint64(5000));
    // Injected failures work for root as well, whom file modes would not stop.
    FileSystem::FaultScope faults;
    faults.fail(at("Library/Caches/com.example.notes"), EACCES, FileSystem::Stat);
    faults.fail(at("Library/Logs/com.example.notes/sub"), EACCES, FileSystem::OpenDir);
    // Behind a folder that cannot be searched: the probe itself is refused.
    faults.fail(at("Library/HTTPStorages/com.example.notes"), EACCES, FileSystem::Stat);
    faults.fail(at("Library/WebKit/com.example.notes"), EIO, FileSystem::OpenDir);

    const ApplicationReport report = make();
    // Warnings follow the order of the visits, shortest path first: Logs, then Caches and WebKit,
    // which are equally long and keep the table's order, then HTTPStorages. The reason for a
    // failed listing isn't given: EACCES and EIO both read "incomplete size".
    EXPECT_EQ(report.warnings,
              (QStringList{at("Library/Logs/com.example.notes") + ": incomplete size",
                           at("Library/Caches/com.example.notes") + ": Permission denied",
                           at("Library/WebKit/com.example.notes") + ": incomplete size",
                           at("Library/HTTPStorages/com.example.notes") + ": Permission denied"}));
    const QStringList measured = areaPaths(report.areas);
    EXPECT_FALSE(measured.contains(at("Library/Caches/com.example.notes")));
    EXPECT_TRUE(measured.contains(at("Library/Logs/com.example.notes")));
    EXPECT_TRUE(measured.contains(at("Library/WebKit/com.example.notes")));
    EXPECT_TRUE(measured.contains(notes.path));
    EXPECT_TRUE(report.isPartial());
}

TEST_F(Report, ReadsSandboxContainersOnlyWhenAllowed)
{
    tree.file("home/Library/Containers/com.example.notes/Data/file", qint64(8000));
    const QString container = at("Library/Containers/com.example.notes");
    FileSystem::FaultScope faults;
    // Makes any attempt to read the container visible: entering it would leave a warning. The
    // first report has none, which shows that it stayed out, not merely that it dropped the area.
    faults.fail(container + "/Data", EACCES, FileSystem::OpenDir);

    const ApplicationReport without = make(false);
    EXPECT_FALSE(areaPaths(without.areas).contains(container));
    EXPECT_TRUE(without.warnings.isEmpty());

    const ApplicationReport with = make(true);
    const auto sandbox = with.areaContaining(container);
    ASSERT_TRUE(sandbox);
    EXPECT_EQ(sandbox->location.title, "Sandbox data");
    EXPECT_EQ(with.warnings, QStringList{container + ": incomplete size"});
}

// An extension is named by its package.json. The display name is preferred, then the name, and the
// version is appended if it is a text that isn't empty. Anything unusable leaves the folder
// without an entry in the map.
TEST_F(Report, NamesTheCodeEditorsExtensions)
{
    Bundle bundle;
    bundle.identifier = QStringLiteral("com.microsoft.VSCode");
    bundle.name = QStringLiteral("Code");
    const InstalledApplication code = *ApplicationScanner::readApplication(makeBundle(tree, "Applications/Code.app", bundle));
    const auto manifest = [&](const QString &folder, const QJsonObject &object) {
        tree.file(".vscode/extensions/" + folder + "/package.json", QJsonDocument(object).toJson());
    };
    // Builds a valid manifest of an exact size by filling the empty "pad" text, just before the
    // closing quote and brace. For "at-limit" the bare JSON has 28 bytes, so size - 28 letters go
    // in at index 26.
    const auto padded = [&](const QString &folder, qsizetype size) {
        QByteArray json = "{\"name\":\"" + folder.toUtf8() + "\",\"pad\":\"\"}";
        json.insert(json.size() - 2, QByteArray(size - json.size(), 'x'));
        // Inside a lambda a failed ASSERT leaves only the lambda, so the test itself goes on.
        ASSERT_EQ(json.size(), size);
        tree.file(".vscode/extensions/" + folder + "/package.json", json);
    };
    manifest("both", {{"displayName", "Python"}, {"name", "python"}, {"version", "2024.1.0"}});
    // A display name that isn't text is passed over in favour of the name.
    manifest("numeric-display", {{"displayName", 5}, {"name", "gitlens"}, {"version", "15.0.0"}});
    manifest("empty-version", {{"name", "emptyver"}, {"version", ""}});
    manifest("number-version", {{"name", "numver"}, {"version", 3}});
    // A version and a publisher don't make a name, so this folder gets no entry.
    manifest("nameless", {{"version", "1.0.0"}, {"publisher", "someone"}});
    // The limit is inclusive: a manifest of exactly the maximum size is read, and one byte more is
    // too much.
    padded("at-limit", ApplicationScanner::maximumManifestBytes);
    padded("over-limit", ApplicationScanner::maximumManifestBytes + 1);
    tree.file(".vscode/extensions/not-json/package.json", QByteArray("{ this is not json"));
    tree.file(".vscode/extensions/array/package.json", QByteArray("[\"name\"]"));
    tree.mkdir(".vscode/extensions/no-manifest");
    tree.file(".vscode/extensions/real/package.json", QByteArray("{\"name\":\"linked\"}"));
    // A manifest that is a link isn't followed. The name "linked" must therefore appear under the
    // folder "real" and not under the folder "linked".
    tree.symlink(".vscode/extensions/linked/package.json", tree.path(".vscode/extensions/real/package.json"));
    tree.file(".vscode/extensions/.obsolete", QByteArray("{\"name\":\"a file\"}"));
    // Opening a pipe that has no writer normally blocks, so a reader that opened this manifest
    // like a plain file could hang the test.
    const QString fifo = tree.mkdir(".vscode/extensions/fifo") + "/package.json";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The tree's root serves as the home here, because .vscode was created directly below it.
    const ApplicationReport report = ApplicationScanner::report(code, tree.root(), false, nullptr, {}, &profile);
    const QString ext = tree.path(".vscode/extensions/");
    const QHash<QString, QString> expected = {
        {ext + "both", "Python · 2024.1.0"},
        {ext + "numeric-display", "gitlens · 15.0.0"},
        {ext + "empty-version", "emptyver"},
        {ext + "number-version", "numver"},
        {ext + "at-limit", "at-limit"},
        {ext + "real", "linked"},
    };
    // Comparing the whole map also proves that the folders not listed above got no name.
    EXPECT_EQ(report.extensionNames, expected);
    EXPECT_TRUE(report.areaContaining(ext + "both"));
    EXPECT_EQ(report.dataKind(ext + "both/package.json"), Kind::extensions);
}

// The stop is requested before the scan begins, and the caller gets an exception instead of a
// report cut short.
TEST_F(Report, StopsWhenCancelled)
{
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(make(false, stop.get_token()), Cancelled);
}

// Uses real file modes. With mode 0 the Caches folder can still be looked at through its parent
// but not listed, so its size is incomplete. Mode 0 on Logs itself hides everything below it, so
// even the probes for its two candidates are refused.
TEST_F(Report, WarnsAboutAFolderTheUserCannotReadUnprivileged)
{
    tree.file("home/Library/Caches/com.example.notes/blob", qint64(5000));
    tree.chmod("home/Library/Caches/com.example.notes", 0);
    tree.file("home/Library/Logs/com.example.notes/a.log", qint64(5000));
    tree.chmod("home/Library/Logs", 0);
    // The warnings below depend on the mode bits holding for the current user, which they don't
    // for root.
    requireUnreadable(at("Library/Caches/com.example.notes"));

    const ApplicationReport report = make();
    // Behind the unreadable Logs folder even the folder matched by name cannot be looked at.
    EXPECT_EQ(report.warnings, (QStringList{at("Library/Logs/Notes") + ": Permission denied",
                                            at("Library/Logs/com.example.notes") + ": Permission denied",
                                            at("Library/Caches/com.example.notes") + ": incomplete size"}));
    EXPECT_TRUE(report.areaContaining(at("Library/Caches/com.example.notes")));
}

// The bundle leads although its 10 bytes make it the smallest; the others follow by size, and the
// two of 50 bytes keep the order they were given in.
TEST(ReportQueries, SortForDisplayWithTheBundleFirst)
{
    ApplicationReport report;
    report.areas = {
        area("/h/Library/Caches/x", Kind::cache, folder("/h/Library/Caches/x", {file("/h/Library/Caches/x/a", 900)})),
        area("/h/Library/Logs/x", Kind::logs, folder("/h/Library/Logs/x", {file("/h/Library/Logs/x/a", 50)})),
        area("/h/Library/WebKit/x", Kind::support, folder("/h/Library/WebKit/x", {file("/h/Library/WebKit/x/a", 50)})),
        area("/A/X.app", Kind::bundle, folder("/A/X.app", {file("/A/X.app/a", 10)})),
    };
    EXPECT_EQ(areaPaths(report.sortedAreas()),
              (QStringList{"/A/X.app", "/h/Library/Caches/x", "/h/Library/Logs/x", "/h/Library/WebKit/x"}));
    // 900 + 50 + 50 + 10.
    EXPECT_EQ(report.totalBytes(), 1010);
    EXPECT_EQ(ApplicationReport().totalBytes(), 0);

    // Sizes near the limit do not wrap around.
    ApplicationReport huge;
    const qint64 max = std::numeric_limits<qint64>::max();
    // The true sum would be 5 above the largest qint64; the total stops at that limit instead.
    huge.areas = {area("/a", Kind::cache, file("/a", max - 5)), area("/b", Kind::cache, file("/b", 10))};
    EXPECT_EQ(huge.totalBytes(), max);
}

// Either cause is enough on its own: a tree marked incomplete, or a warning about something that
// has no area at all. The incomplete area is taken away again so that the warning is tested alone.
TEST(ReportQueries, TellPartialReports)
{
    ApplicationReport report;
    report.areas = {area("/h/a", Kind::cache, folder("/h/a", {file("/h/a/f", 10)}))};
    EXPECT_FALSE(report.isPartial());
    report.areas.append(area("/h/b", Kind::cache, folder("/h/b", {}, true)));
    EXPECT_TRUE(report.isPartial());
    report.areas.removeLast();
    report.warnings = {"/h/c: Permission denied"};
    EXPECT_TRUE(report.isPartial());
}

// Both editions of the code editor get a finer kind inside their data folder, while any other
// identifier with the same areas keeps the kind of the area.
TEST(ReportQueries, FindTheAreaAndKindOfAPath)
{
    const QString data = "/h/Library/Application Support/Code";
    ApplicationReport editor;
    editor.application = {"Code", "com.microsoft.VSCode", "/Applications/Code.app"};
    editor.areas = {area(data, Kind::support, folder(data, {})),
                    area("/h/Library/Caches/x", Kind::cache, folder("/h/Library/Caches/x", {}))};
    ApplicationReport insiders = editor;
    insiders.application.bundleID = "com.microsoft.VSCodeInsiders";
    ApplicationReport other = editor;
    other.application.bundleID = "com.example.code";

    // Below the data folder whole component names decide: "User" means settings, but "Users" keeps
    // the area's kind. Trailing and doubled slashes change nothing. A folder called User inside
    // the Caches area stays cache, since the finer kinds belong to the data folder alone.
    const struct {
        QString path;
        // Expected for both editor identifiers; no value means that the path lies in no area.
        std::optional<Kind> editorKind;
        std::optional<Kind> otherKind;
    } cases[] = {
        {data, Kind::support, Kind::support},
        {data + "/", Kind::support, Kind::support},
        {data + "/CachedData/x/y", Kind::cache, Kind::support},
        {data + "/Code Cache", Kind::cache, Kind::support},
        {data + "/GPUCache/data_0", Kind::cache, Kind::support},
        {data + "//logs/main.log", Kind::logs, Kind::support},
        {data + "/User/settings.json", Kind::settings, Kind::support},
        {data + "/Backups", Kind::settings, Kind::support},
        {data + "/cache/x", Kind::support, Kind::support},
        {data + "/Users", Kind::support, Kind::support},
        {"/h/Library/Caches/x/User", Kind::cache, Kind::cache},
        {data + " - Insiders/User", std::nullopt, std::nullopt}, // shares only a prefix of characters
        {"/h/Library/Caches/xy", std::nullopt, std::nullopt},
        {"/elsewhere", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(editor.dataKind(c.path), c.editorKind);
        EXPECT_EQ(insiders.dataKind(c.path), c.editorKind);
        EXPECT_EQ(other.dataKind(c.path), c.otherKind);
        // A path has a kind exactly when some area contains it.
        EXPECT_EQ(editor.areaContaining(c.path).has_value(), c.editorKind.has_value());
    }
}

// Removing paths gives a new report and leaves the source as it was, which is why the same report
// can be pruned three times here.
TEST(ReportQueries, PruneRemovedPaths)
{
    ApplicationReport report;
    report.application = {"X", "com.example.x", "/A/X.app"};
    report.areas = {
        area("/h/c", Kind::cache, folder("/h/c", {file("/h/c/a", 700), file("/h/c/b", 300)})),
        area("/h/l", Kind::logs, folder("/h/l", {file("/h/l/a", 200)})),
        area("/h/s", Kind::support, folder("/h/s", {file("/h/s/a", 100)}), true),
    };
    report.warnings = {"/h/w: Permission denied"};
    report.extensionNames = {{"/h/e/one", "One"}};

    // Removing "/h/l" drops that area, and removing "/h/c/a" takes 700 of 1000 bytes and leaves
    // 300. "/h/sx" only shares its first characters with "/h/s", so it removes nothing.
    const ApplicationReport pruned = report.removing({"/h/l", "/h/c/a", "/h/sx"});
    EXPECT_EQ(areaPaths(pruned.areas), (QStringList{"/h/c", "/h/s"}));
    EXPECT_EQ(pruned.areas[0].tree.bytes(), 300);
    EXPECT_EQ(pruned.areas[1].location.inferred, true);
    EXPECT_EQ(pruned.warnings, report.warnings);
    EXPECT_EQ(pruned.extensionNames, report.extensionNames);
    EXPECT_EQ(pruned.application.path, report.application.path);
    // "/h/s" survives but was inferred, so it must stay unselected after the pruning too.
    EXPECT_EQ(pruned.defaultSelection(), QSet<QString>{"/h/c"});

    const ApplicationReport same = report.removing({});
    ASSERT_EQ(same.areas.size(), report.areas.size());
    for (qsizetype i = 0; i < same.areas.size(); ++i)
        EXPECT_TRUE(DiskEntry::identical(same.areas[i].tree, report.areas[i].tree));
    // Removing a folder that holds an area's root drops the area too.
    EXPECT_TRUE(report.removing({"/h"}).areas.isEmpty());
}

// Two grounds for refusal: the path lies below /System/, or the identifier equals the running
// application's own.
TEST(Uninstaller, RefusesSystemApplicationsAndItself)
{
    // The near misses matter as much as the refusals. "/SystemTools" and the bare "/System" aren't
    // below the system folder, and an identifier that only starts with the own one is another
    // application.
    const struct {
        InstalledApplication app;
        // The identifier of the running application. Without it nothing is recognised as itself,
        // but system applications are still refused.
        std::optional<QString> own;
        std::optional<QString> refusal;
    } cases[] = {
        {{"Safari", "com.apple.Safari", "/System/Applications/Safari.app"}, "com.vellumo.app",
         "Safari is part of macOS and can't be removed."},
        {{"Chess", "com.apple.Chess", "/System/Applications/Chess.app"}, std::nullopt,
         "Chess is part of macOS and can't be removed."},
        {{"Vellumo", "com.vellumo.app", "/Users/u/Downloads/Vellumo.app"}, "com.vellumo.app",
         "Vellumo can't uninstall itself. Drag it to the Trash in Finder instead."},
        {{"Helper", "com.vellumo.app.helper", "/Applications/Helper.app"}, "com.vellumo.app", std::nullopt},
        {{"Vellumo", "com.vellumo.app", "/Applications/Vellumo.app"}, std::nullopt, std::nullopt},
        {{"Other", "com.example.other", "/SystemTools/Other.app"}, "com.vellumo.app", std::nullopt},
        {{"Root", "com.example.root", "/System"}, "com.vellumo.app", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.app.path.toStdString());
        EXPECT_EQ(Uninstaller::refusal(c.app, c.own), c.refusal);
    }
}
