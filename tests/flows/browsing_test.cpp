/*
 * Checks what the model offers on each page over hand-built folder trees: rows, titles, totals,
 * summaries, captions, hints and which rows may be removed. A test feeds the model a root, groups,
 * reports or find results, picks a page, then reads answers derived from that state. The page
 * decides which of the stored data counts, so setPage() comes before the reads that depend on it.
 * One fixture supplies most of the data, and changing a size or an order there shifts the expected
 * values of several tests.
 */
#include "FlowSupport.h"

#include "Fixtures.h"
#include "FileKind.h"

#include <gtest/gtest.h>

namespace {

// A scanned folder, two clean-up groups and one analysed application, under /data and /home/test.
struct BrowsingFixture : ModelFixture {
    const DiskEntry photos = folderEntry(QStringLiteral("/data/Photos"), {fileEntry(QStringLiteral("/data/Photos/cat.jpg"), 700)});
    // The stored order is not the order by size: Photos comes first with just 700 bytes. Two of
    // the six children start with a dot and count as hidden, while my.folder has its dot in the
    // middle and stays visible.
    const DiskEntry root = folderEntry(QStringLiteral("/data"), {
        photos,
        fileEntry(QStringLiteral("/data/movie.mov"), 300'000'000),
        fileEntry(QStringLiteral("/data/backup.zip"), 200'000'000),
        folderEntry(QStringLiteral("/data/.git"), {}),
        fileEntry(QStringLiteral("/data/.DS_Store"), 6),
        folderEntry(QStringLiteral("/data/my.folder"), {}),
    });
    const DiskEntry cacheFolder = folderEntry(QStringLiteral("/home/test/Library/Caches/org.a"),
                                              {fileEntry(QStringLiteral("/home/test/Library/Caches/org.a/blob"), 4000)});
    const InstalledApplication app = application(QStringLiteral("Alpha"), QStringLiteral("org.alpha"), QStringLiteral("/Applications/Alpha.app"));
    ApplicationReport report;

    BrowsingFixture()
    {
        model->setRoot(root);
        model->setGroups({JunkGroup{QStringLiteral("Application caches"), {}, {}, {cacheFolder}},
                          JunkGroup{QStringLiteral("Application logs"), {}, {}, {fileEntry(QStringLiteral("/home/test/Library/Logs/x.log"), 10)}}});
        report.application = app;
        // The three trees add up to 10 + 30 + 5000 = 5040 bytes, the total expected for the
        // application. The closing true marks the support area as matched by name, which adds the
        // wording about ownership to its captions.
        report.areas = {
            area(QStringLiteral("/home/test/Library/Caches/org.alpha"), ApplicationDataKind::cache, QStringLiteral("Caches"),
                 {fileEntry(QStringLiteral("/home/test/Library/Caches/org.alpha/c.db"), 10)}),
            area(QStringLiteral("/home/test/Library/Application Support/Alpha"), ApplicationDataKind::support,
                 QStringLiteral("Application Support"),
                 {folderEntry(QStringLiteral("/home/test/Library/Application Support/Alpha/Profiles"),
                              {fileEntry(QStringLiteral("/home/test/Library/Application Support/Alpha/Profiles/p"), 30)})},
                 true),
            area(QStringLiteral("/Applications/Alpha.app"), ApplicationDataKind::bundle, QStringLiteral("Application"),
                 {fileEntry(QStringLiteral("/Applications/Alpha.app/Contents"), 5000)}),
        };
        report.extensionNames.insert(QStringLiteral("/home/test/Library/Caches/org.alpha"), QStringLiteral("Alpha Helper"));
        model->setApplications({app});
        // The bundle path serves as the application's id and must equal the key of its report
        // below, or the page finds no report.
        model->setApplicationID(app.path);
        model->setApplicationReports({{app.path, report}});
    }
};

TEST(Browsing, BeforeAnyScanEverythingIsEmpty)
{
    ModelFixture f;
    for (Page page : Pages::all()) {
        f.model->setPage(page);
        EXPECT_TRUE(f.model->visibleEntries().isEmpty()) << qPrintable(Pages::title(page));
        // Asks for no value at all: a total of 0 bytes would fail here, since an optional holding
        // 0 still converts to true.
        EXPECT_FALSE(f.model->viewBytes()) << qPrintable(Pages::title(page));
        EXPECT_FALSE(f.model->viewSummary()) << qPrintable(Pages::title(page));
    }
    f.model->setPage(Page::explorer);
    EXPECT_EQ(f.model->viewTitle(), QStringLiteral("Folder"));
    EXPECT_FALSE(f.model->currentFolder());
    EXPECT_EQ(f.model->applicationHint(),
              QStringLiteral("Choose an app and analyze its local disk usage. This measures storage, not memory or CPU."));
}

TEST(Browsing, VisibleEntriesOfEachPage)
{
    struct Case {
        Page page;
        QStringList expected;
    };
    // Hidden names are off by default, so explorer and overview drop .git and .DS_Store. The other
    // four follow by size: 300,000,000, 200,000,000, 700 and 0 bytes.
    const Case cases[] = {
        {Page::explorer, {QStringLiteral("movie.mov"), QStringLiteral("backup.zip"), QStringLiteral("Photos"), QStringLiteral("my.folder")}},
        {Page::overview, {QStringLiteral("movie.mov"), QStringLiteral("backup.zip"), QStringLiteral("Photos"), QStringLiteral("my.folder")}},
        {Page::cleanup, {QStringLiteral("org.a")}},
        // The report's own order, not the bundle first.
        {Page::applications, {QStringLiteral("org.alpha"), QStringLiteral("Alpha"), QStringLiteral("Alpha.app")}},
        {Page::large, {QStringLiteral("movie.mov"), QStringLiteral("backup.zip")}},
    };
    BrowsingFixture f;
    // The root's children as the scanner sorts them.
    QList<DiskEntry> children = f.root.children();
    // The model shows children in the order it gets them. Unsorted, Photos would come before
    // movie.mov and the explorer case would fail.
    DiskEntry::sortBySizeThenName(children);
    f.model->setRoot(folderEntry(QStringLiteral("/data"), children));
    for (const Case &c : cases) {
        f.model->setPage(c.page);
        EXPECT_EQ(names(f.model->visibleEntries()), c.expected) << qPrintable(Pages::title(c.page));
    }
}

TEST(Browsing, HiddenRuleAndNameFilter)
{
    BrowsingFixture f;
    f.model->setPage(Page::explorer);
    f.model->setShowHidden(true);
    EXPECT_EQ(f.model->visibleEntries().size(), 6);

    f.model->setShowHidden(false);
    f.model->setSearch(QStringLiteral("PHOTO"));
    EXPECT_EQ(names(f.model->visibleEntries()), QStringList{QStringLiteral("Photos")});
    // Used as typed: a leading space finds nothing here.
    f.model->setSearch(QStringLiteral(" photo"));
    EXPECT_TRUE(f.model->visibleEntries().isEmpty());

    // On the applications page an area root matches by its location's title too.
    f.model->setPage(Page::applications);
    f.model->setSearch(QStringLiteral("support"));
    // The folder itself is called Alpha; it matches through the title Application Support.
    EXPECT_EQ(names(f.model->visibleEntries()), QStringList{QStringLiteral("Alpha")});
    // Matches through the extension name Alpha Helper, as neither org.alpha nor the title Caches
    // contains the word.
    f.model->setSearch(QStringLiteral("helper"));
    EXPECT_EQ(names(f.model->visibleEntries()), QStringList{QStringLiteral("org.alpha")});

    // Find results are shown as stored, hidden names and filter notwithstanding.
    const QList<DiskEntry> found = {fileEntry(QStringLiteral("/x/.env"), 5), fileEntry(QStringLiteral("/x/env.txt"), 1)};
    f.model->setFindResults(found);
    f.model->setPage(Page::find);
    f.model->setSearch(QStringLiteral("zzz"));
    EXPECT_EQ(names(f.model->visibleEntries()), (QStringList{QStringLiteral(".env"), QStringLiteral("env.txt")}));
}

TEST(Browsing, SelectedEntriesAreTheVisibleTickedOnes)
{
    BrowsingFixture f;
    f.model->setPage(Page::explorer);
    // The selection holds paths and may include ones without a row, such as /elsewhere; those are
    // dropped when it is turned into entries.
    f.model->setSelected({QStringLiteral("/data/movie.mov"), QStringLiteral("/data/Photos"), QStringLiteral("/elsewhere")});
    // The result follows the list, not the order of ticking: movie.mov is ticked first, but Photos
    // comes first in the root.
    EXPECT_EQ(names(f.model->selectedEntries()), (QStringList{QStringLiteral("Photos"), QStringLiteral("movie.mov")}));
    f.model->setSearch(QStringLiteral("movie"));
    EXPECT_EQ(names(f.model->selectedEntries()), QStringList{QStringLiteral("movie.mov")});
}

TEST(Browsing, OpenAndGoBackWorkOnThePagesOwnTrail)
{
    BrowsingFixture f;
    // A file is not opened; nothing is cleared.
    f.model->setPage(Page::explorer);
    f.model->setSelected({QStringLiteral("/data/movie.mov")});
    f.model->setSearch(QStringLiteral("mov"));
    f.model->open(fileEntry(QStringLiteral("/data/movie.mov"), 1));
    EXPECT_TRUE(f.model->trail().isEmpty());
    EXPECT_EQ(f.model->selected().size(), 1);
    EXPECT_EQ(f.model->search(), QStringLiteral("mov"));

    // Opening a folder extends the trail and clears selection and search together. The old filter
    // mov would otherwise hide cat.jpg, the folder's one file.
    f.model->open(f.photos);
    EXPECT_EQ(f.model->trail().size(), 1);
    EXPECT_EQ(f.model->currentFolder()->path(), QStringLiteral("/data/Photos"));
    EXPECT_TRUE(f.model->selected().isEmpty());
    EXPECT_TRUE(f.model->search().isEmpty());
    EXPECT_EQ(names(f.model->visibleEntries()), QStringList{QStringLiteral("cat.jpg")});
    // The title stays that of the root while the total follows the opened folder: 700 bytes for
    // cat.jpg.
    EXPECT_EQ(f.model->viewTitle(), QStringLiteral("data"));
    EXPECT_EQ(f.model->viewBytes(), 700);

    // A clean-up folder opens in the clean-up trail only.
    f.model->setPage(Page::cleanup);
    // open() picks the trail by the current page, so the explorer's trail keeps its one folder and
    // the applications trail stays empty.
    f.model->open(f.cacheFolder);
    EXPECT_EQ(f.model->cleanupTrail().size(), 1);
    EXPECT_EQ(f.model->trail().size(), 1);
    EXPECT_TRUE(f.model->applicationTrail().isEmpty());
    EXPECT_EQ(f.model->viewTitle(), QStringLiteral("Application caches"));
    EXPECT_EQ(f.model->viewBytes(), 4000); // the folder, not the group

    // Going back: a count beyond the trail keeps it, 0 returns to the top.
    f.model->setSearch(QStringLiteral("b"));
    // The argument is how many trail folders to keep, not how many steps to go back. With one
    // folder in the trail, 5 changes nothing there, yet the search is still cleared.
    f.model->goBack(5);
    EXPECT_EQ(f.model->cleanupTrail().size(), 1);
    EXPECT_TRUE(f.model->search().isEmpty());
    f.model->setPage(Page::explorer);
    f.model->goBack(0);
    EXPECT_TRUE(f.model->trail().isEmpty());
    // With an empty trail the current folder is the root itself.
    EXPECT_EQ(f.model->currentFolder()->path(), QStringLiteral("/data"));
    EXPECT_EQ(f.model->cleanupTrail().size(), 1);
}

TEST(Browsing, TitlesAndSizes)
{
    struct Case {
        const char *name;
        Page page;
        QString applicationID;
        QString groupID;
        QString title;
        std::optional<qint64> bytes;
    };
    BrowsingFixture f;
    // Explorer and large ignore the chosen application and group and describe the root. An unknown
    // group still lends its id as the title, whereas an unknown application gives a general one;
    // neither has a total.
    const Case cases[] = {
        {"explorer", Page::explorer, f.app.path, QStringLiteral("Application caches"), QStringLiteral("data"), f.root.bytes()},
        {"large", Page::large, f.app.path, QStringLiteral("Application caches"), QStringLiteral("data"), f.root.bytes()},
        {"clean-up", Page::cleanup, f.app.path, QStringLiteral("Application logs"), QStringLiteral("Application logs"), 10},
        {"clean-up, no such group", Page::cleanup, f.app.path, QStringLiteral("Nope"), QStringLiteral("Nope"), std::nullopt},
        {"applications", Page::applications, f.app.path, QString(), QStringLiteral("Alpha"), 5040},
        {"applications, unknown id", Page::applications, QStringLiteral("/nope"), QString(), QStringLiteral("Application data"),
         std::nullopt},
    };
    for (const Case &c : cases) {
        f.model->setPage(c.page);
        f.model->setApplicationID(c.applicationID);
        f.model->setGroupID(c.groupID);
        EXPECT_EQ(f.model->viewTitle(), c.title) << c.name;
        EXPECT_EQ(f.model->viewBytes(), c.bytes) << c.name;
    }
}

TEST(Browsing, SummariesOfEachPage)
{
    BrowsingFixture f;
    f.model->setPage(Page::explorer);
    ASSERT_TRUE(f.model->viewSummary());
    // Items are identified by path. The largest one leads, although Photos is first in the root's
    // stored order.
    EXPECT_EQ(f.model->viewSummary()->items.first().id, QStringLiteral("/data/movie.mov"));

    // The kind filter narrows the list, not the summary.
    f.model->setPage(Page::large);
    f.model->setLargeKind(FileKind::videos);
    EXPECT_EQ(names(f.model->visibleEntries()), QStringList{QStringLiteral("movie.mov")});
    ASSERT_TRUE(f.model->viewSummary());
    EXPECT_EQ(f.model->viewSummary()->items.size(), 2);

    f.model->setPage(Page::applications);
    EXPECT_TRUE(f.model->viewSummary());
    f.model->setApplicationID(QStringLiteral("/nope"));
    EXPECT_FALSE(f.model->viewSummary());

    for (Page page : {Page::cleanup, Page::find, Page::overview, Page::activity}) {
        f.model->setPage(page);
        EXPECT_FALSE(f.model->viewSummary()) << qPrintable(Pages::title(page));
    }
}

TEST(Browsing, NamesAndCaptionsOfRows)
{
    struct Case {
        const char *name;
        Page page;
        QString path;
        QString displayName;
        QString caption;
    };
    // Inside an area the caption joins the area's kind, the note on name matches where it applies,
    // and the last part of the path; elsewhere it is the parent folder. U+2068 and U+2069 isolate
    // the name's text direction, so a right-to-left name cannot reorder the words around it. The
    // last row repeats the first path on the explorer page, where the report's names have no
    // effect.
    const Case cases[] = {
        {"extension name", Page::applications, QStringLiteral("/home/test/Library/Caches/org.alpha"), QStringLiteral("Alpha Helper"),
         QStringLiteral("Cache · \u2068org.alpha\u2069")},
        {"area root by title", Page::applications, QStringLiteral("/home/test/Library/Application Support/Alpha"),
         QStringLiteral("Application Support"), QStringLiteral("App data · name match; verify ownership · \u2068Alpha\u2069")},
        {"inside a name-matched area", Page::applications,
         QStringLiteral("/home/test/Library/Application Support/Alpha/Profiles/p"), QStringLiteral("p"),
         QStringLiteral("App data · name match; verify ownership · \u2068p\u2069")},
        {"bundle", Page::applications, QStringLiteral("/Applications/Alpha.app/Contents"), QStringLiteral("Contents"),
         QStringLiteral("Application bundle · \u2068Contents\u2069")},
        {"outside every area", Page::applications, QStringLiteral("/data/movie.mov"), QStringLiteral("movie.mov"),
         QStringLiteral("/data")},
        {"explorer", Page::explorer, QStringLiteral("/home/test/Library/Caches/org.alpha"), QStringLiteral("org.alpha"),
         QStringLiteral("/home/test/Library/Caches")},
    };
    BrowsingFixture f;
    for (const Case &c : cases) {
        f.model->setPage(c.page);
        EXPECT_EQ(f.model->displayName(c.path), c.displayName) << c.name;
        EXPECT_EQ(f.model->areaTitle(c.path), c.caption) << c.name;
    }
}

TEST(Browsing, ApplicationHintFollowsTheOpenedFolder)
{
    BrowsingFixture f;
    f.model->setPage(Page::applications);
    EXPECT_EQ(f.model->applicationHint(), QStringLiteral("Open a folder to inspect individual files. Totals cover detected "
                                                         "locations only; name-matched folders need review."));
    // The first area is the cache one, and the hint now follows its kind, so the order of areas in
    // the fixture matters here.
    f.model->open(f.report.areas[0].tree);
    EXPECT_EQ(f.model->applicationHint(),
              QStringLiteral("Generated cache files may be recreated. Quit the app before removing selected items."));
    // This folder lies in no area of the report, which brings back the general hint.
    f.model->setApplicationTrail({folderEntry(QStringLiteral("/elsewhere"), {})});
    EXPECT_EQ(f.model->applicationHint(), QStringLiteral("Open a folder to inspect individual files. Totals cover detected "
                                                         "locations only; name-matched folders need review."));
    f.model->setApplicationID(QStringLiteral("/nope"));
    EXPECT_EQ(f.model->applicationHint(),
              QStringLiteral("Choose an app and analyze its local disk usage. This measures storage, not memory or CPU."));
}

TEST(Browsing, AreaRootsAreNeverOfferedForRemoval)
{
    FixtureTree home;
    const QString areaRoot = home.mkdir(QStringLiteral("Library/Caches/org.alpha"));
    const QString inside = home.file(QStringLiteral("Library/Caches/org.alpha/c.db"), 10);
    const QString loose = home.mkdir(QStringLiteral("Projects/old"));
    AppModel::Environment env = fakeEnvironment();
    env.home = home.root();
    ModelFixture f(env);
    const InstalledApplication app = application(QStringLiteral("Alpha"), QStringLiteral("org.alpha"), QStringLiteral("/Applications/Alpha.app"));
    f.model->setApplicationReports(
        {{app.path, ApplicationReport{app, {area(areaRoot, ApplicationDataKind::cache, QStringLiteral("Caches"), {fileEntry(inside, 10)})}, {}, {}}}});
    // Selects another application: the report must protect its area root even when its own
    // application is not the chosen one.
    f.model->setApplicationID(QStringLiteral("/somebody/else"));

    struct Case {
        const char *name;
        DiskEntry entry;
        bool removable;
    };
    // The first two rows share a path but not a kind: the folder is refused and the file allowed,
    // so a verdict cannot hang on the path alone. Likewise .ssh is refused while a file inside it
    // is allowed. The area root must stay at index 0, as the last check uses it.
    const Case cases[] = {
        {"area root", folderEntry(areaRoot, {}), false},
        {"file at an area root's path", fileEntry(areaRoot, 10), true},
        {"inside the area", fileEntry(inside, 10), true},
        {"another folder", folderEntry(loose, {}), true},
        {"the home folder", folderEntry(home.root(), {}), false},
        {"a system folder", folderEntry(QStringLiteral("/usr"), {}), false},
        {"Linux's private folder", folderEntry(home.root() + QStringLiteral("/.ssh"), {}), false},
        {"inside it", fileEntry(home.root() + QStringLiteral("/.ssh/known_hosts.old"), 10), true},
    };
    // Judged when listed: before, no row may be removed.
    f.model->setPage(Page::find);
    for (const Case &c : cases)
        EXPECT_FALSE(f.model->canRemove(c.entry)) << c.name;
    QList<DiskEntry> listed;
    for (const Case &c : cases)
        listed.append(c.entry);
    f.model->setFindResults(listed);
    // Brings the verdicts up to date before they are read. An entry without one is answered with
    // false, as the loop above shows, so the removable rows would fail.
    f.model->flushVerdicts();
    for (const Case &c : cases)
        EXPECT_EQ(f.model->canRemove(c.entry), c.removable) << c.name;
    // The areas' own folders are part of the rules: without the report, its root is one more folder.
    f.model->setApplicationReports({});
    // The listed rows are judged again after the reports change, with no new setFindResults()
    // call, so the flush is needed here too.
    f.model->flushVerdicts();
    EXPECT_TRUE(f.model->canRemove(cases[0].entry));
}

} // namespace
