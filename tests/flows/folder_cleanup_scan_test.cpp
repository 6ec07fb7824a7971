/*
 * Runs the model's folder scan and clean-up scan from the call to the final state, partly on real
 * trees and partly with fake engines put into the environment. A scan changes some state before
 * the call returns and the rest when its worker is done, so the tests check busy, page or text
 * first, then settle and check the result. Gates hold a fake scan open while something else
 * changes, and captured variables carry back what the fakes saw. The last test runs one rescan per
 * page and compares which engine answered.
 */
#include "FlowSupport.h"

#include "DisplayText.h"
#include "FileSystem.h"
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <atomic>
#include <memory>

namespace {

// A group with just an id that matters. The entries can stay empty where a test looks at ids,
// counts of groups or texts.
JunkGroup group(const QString &id, QList<DiskEntry> entries = {})
{
    return JunkGroup{id, QStringLiteral("folder"), QString(), std::move(entries)};
}

TEST(FolderScan, ScansARealFolderAndReportsTheWalk)
{
    FixtureTree tree;
    tree.file(QStringLiteral("a/one.bin"), 5000);
    tree.file(QStringLiteral("a/two.bin"), 3000);
    tree.file(QStringLiteral("b.txt"), 10);
    ModelFixture f;
    f.model->setPage(Page::explorer);
    // An older trail and selection are set so that the test can see them cleared by the new scan.
    f.model->setTrail({folderEntry(QStringLiteral("/old/x"), {})});
    f.model->setSelected({QStringLiteral("/old/x/y")});

    // The trailing slash is added on purpose: the status text and the path of the result must both
    // come out without it.
    f.model->scanFolder(tree.root() + QStringLiteral("/"));
    // State set by the call itself, before the worker's result can be applied.
    EXPECT_TRUE(f.model->busy());
    EXPECT_TRUE(f.model->selected().isEmpty());
    EXPECT_EQ(f.model->page(), Page::explorer);
    EXPECT_EQ(f.model->status(), QStringLiteral("Analyzing ") + DisplayText::isolated(tree.root()) + QStringLiteral("…"));
    settle();

    EXPECT_FALSE(f.model->busy());
    ASSERT_TRUE(f.model->root());
    EXPECT_EQ(f.model->root()->path(), tree.root());
    EXPECT_EQ(f.model->root()->children().size(), 2);
    // Three files and one folder: a, with its two files, and b.txt. The scanned root is not
    // counted, and its direct children are two.
    EXPECT_EQ(f.model->rootCounts(), (AppModel::RootCounts{3, 1}));
    EXPECT_TRUE(f.model->trail().isEmpty());
    EXPECT_TRUE(f.model->status().startsWith(QStringLiteral("Scan complete · ")));
    // The start and the end of the text are checked and the number between them is left open,
    // since it comes from the walk's own count.
    EXPECT_TRUE(f.model->status().endsWith(QStringLiteral(" items · ") + DisplayText::isolated(tree.root()))) << qPrintable(f.model->status());
    EXPECT_FALSE(f.model->progressTicker());
    EXPECT_FALSE(f.model->message());
}

TEST(FolderScan, CompletionTextsCountWhatTheWalkCounted)
{
    struct Case {
        const char *name;
        bool incomplete;
        const char *status;
    };
    const Case cases[] = {
        {"complete", false, "Scan complete · 1,234 items · \u2068/data/photos\u2069"},
        {"incomplete", true, "Scan complete with inaccessible items. Sizes may be incomplete."},
    };
    for (const Case &c : cases) {
        AppModel::Environment env = fakeEnvironment();
        const bool incomplete = c.incomplete;
        env.scanFolder = [incomplete](const QString &path, ScanProgress *progress, std::stop_token) {
            // Reports 1234 items although the returned tree holds one file. The text must show
            // 1,234, which proves that the count comes from the progress and not from the tree.
            progress->add(1234, 99);
            return folderEntry(path, {fileEntry(path + QStringLiteral("/a"), 1)}, incomplete);
        };
        ModelFixture f(env);
        f.model->scanFolder(QStringLiteral("/data/photos"));
        settle();
        // The expected texts are narrow literals with characters outside ASCII, so they are read
        // as UTF-8.
        EXPECT_EQ(f.model->status(), QString::fromUtf8(c.status)) << c.name;
        EXPECT_EQ(f.model->root()->incomplete(), c.incomplete) << c.name;
    }
}

TEST(FolderScan, BadFoldersGiveThePlainTexts)
{
    FixtureTree tree;
    const QString file = tree.file(QStringLiteral("notes.txt"), 100);
    ModelFixture f;
    // An earlier result that a failed scan has to leave in place.
    f.model->setRoot(folderEntry(QStringLiteral("/previous"), {}));

    // A folder that vanished: the error, the failure line, the earlier tree.
    f.model->scanFolder(tree.path(QStringLiteral("gone")));
    settle();
    EXPECT_EQ(f.model->message(), QStringLiteral("No such file or directory"));
    EXPECT_EQ(f.model->status(), QStringLiteral("Could not scan this folder."));
    EXPECT_EQ(f.model->root()->path(), QStringLiteral("/previous"));
    EXPECT_FALSE(f.model->busy());

    // A file is measured as it is; nothing fails.
    f.model->setMessage(std::nullopt);
    // A plain file is a valid target: it becomes the root itself, without children, and replaces
    // the earlier tree.
    f.model->scanFolder(file);
    settle();
    EXPECT_FALSE(f.model->message());
    EXPECT_EQ(f.model->root()->path(), file);
    EXPECT_TRUE(f.model->root()->children().isEmpty());
    EXPECT_TRUE(f.model->status().startsWith(QStringLiteral("Scan complete · ")));
}

TEST(FolderScan, ScanOfTheWholeDiskShowsProgressAndStopsAtOnce)
{
    ModelFixture f;
    // Scans the real disk, because the walk must last long enough to be seen at work and
    // cancelled. The wait gets 20 seconds, as the first progress text may be slow to come.
    f.model->scanFolder(QStringLiteral("/"));
    // The line moves while the walk runs: the GUI thread is free.
    ASSERT_TRUE(waitUntil([&] { return f.model->status().contains(QStringLiteral(" items · ")); }, 20000))
        << qPrintable(f.model->status());
    EXPECT_TRUE(f.model->status().startsWith(QStringLiteral("Analyzing \u2068/\u2069 · ")));

    f.model->cancelScan();
    // The model is free again as soon as cancelScan returns, without waiting for the worker.
    EXPECT_FALSE(f.model->busy());
    EXPECT_EQ(f.model->status(), QStringLiteral("Scan cancelled. Previous results are preserved."));
    // Blocks this thread until the pool is idle, or fails after ten seconds. Results the worker
    // had already queued are handled in settle, and must then change neither the root nor the
    // text.
    EXPECT_TRUE(Tasks::workPool().waitForDone(10000)) << "the walk did not stop";
    settle();
    EXPECT_FALSE(f.model->root());
    EXPECT_EQ(f.model->status(), QStringLiteral("Scan cancelled. Previous results are preserved."));
}

TEST(FolderScan, ChoosingAFolder)
{
    struct Case {
        const char *name;
        // No value stands for a panel that was closed without a choice.
        std::optional<QString> chosen;
        bool busy;
        Page page;         // afterwards
        bool scanStarted;
    };
    const Case cases[] = {
        {"cancelled", std::nullopt, false, Page::overview, false},
        {"chosen", QStringLiteral("/data"), false, Page::explorer, true},
        {"chosen while busy", QStringLiteral("/data"), true, Page::explorer, false},
    };
    for (const Case &c : cases) {
        AppModel::Environment env = fakeEnvironment();
        // Stays empty unless the engine runs, which is how the checks below tell whether a scan
        // was started.
        auto scanned = std::make_shared<QString>();
        auto panels = std::make_shared<int>(0);
        const std::optional<QString> chosen = c.chosen;
        env.chooseFolderPanel = [panels, chosen] {
            ++*panels;
            return chosen;
        };
        env.scanFolder = [scanned](const QString &path, ScanProgress *, std::stop_token) {
            *scanned = path;
            return folderEntry(path, {});
        };
        ModelFixture f(env);
        // Sets the flag without a real scan behind it, which is enough to see that the choice
        // still opens the explorer page but starts nothing.
        f.model->setBusy(c.busy);
        f.model->chooseFolder();
        settle();
        // The panel is shown once in each case, even while the model is busy.
        EXPECT_EQ(*panels, 1) << c.name;
        EXPECT_EQ(f.model->page(), c.page) << c.name;
        EXPECT_EQ(!scanned->isEmpty(), c.scanStarted) << c.name;
        EXPECT_EQ(f.model->root().has_value(), c.scanStarted) << c.name;
    }
}

TEST(FolderScan, ChoosingALinkToAFolderMeasuresTheFolder)
{
    // The panel hands back the link as chosen; the folder it points to is what gets measured.
    FixtureTree tree;
    tree.file(QStringLiteral("Real/one.bin"), 5000);
    tree.file(QStringLiteral("Real/two.bin"), 3000);
    tree.symlink(QStringLiteral("Shortcut"), tree.path(QStringLiteral("Real")));
    // A relative link to the first link, so resolving a single step would end at Shortcut and not
    // at the folder.
    tree.symlink(QStringLiteral("Again"), QStringLiteral("Shortcut"));
    for (const char *chosen : {"Shortcut", "Again"}) {
        AppModel::Environment env = fakeEnvironment();
        const QString link = tree.path(QString::fromUtf8(chosen));
        env.chooseFolderPanel = [link] { return std::optional<QString>(link); };
        ModelFixture f(env);
        {
            // Resolved by the scan's worker: on the GUI thread a link on a stalled disk would freeze the window.
            FileSystem::ThreadWatch watch;
            f.model->chooseFolder();
            settle();
            // Read before the test resolves Real itself further down, so that lookup cannot be
            // among the recorded calls.
            const QByteArrayList calls = watch.calls();
            EXPECT_TRUE(calls.isEmpty()) << chosen << ": the GUI thread resolved " << calls.value(0).constData();
        }
        ASSERT_TRUE(f.model->root()) << chosen;
        // The canonical path is compared because the fixture's own folder may lie behind a link
        // too, in which case the plain path would differ from the resolved one.
        const QString real = QFileInfo(tree.path(QStringLiteral("Real"))).canonicalFilePath();
        EXPECT_EQ(f.model->root()->path(), real) << chosen;
        EXPECT_EQ(f.model->root()->children().size(), 2) << chosen;
        EXPECT_TRUE(f.model->status().endsWith(QStringLiteral(" items · ") + DisplayText::isolated(real))) << qPrintable(f.model->status());
    }
}

TEST(FolderScan, ChoosingAFolderDuringACleanupScanLetsThatScanFinish)
{
    AppModel::Environment env = fakeEnvironment();
    auto gate = std::make_shared<Gate>();
    env.scanCleanup = [gate](const QString &, const QDateTime &, ScanProgress *, std::stop_token) {
        gate->wait();
        return CleanupResult{{group(QStringLiteral("Application caches"))}, {}};
    };
    env.chooseFolderPanel = [] { return std::optional<QString>(QStringLiteral("/data")); };
    // Captured by reference, which works because it is declared before the fixture and so outlives
    // it.
    std::atomic<int> folderScans{0};
    env.scanFolder = [&folderScans](const QString &path, ScanProgress *, std::stop_token) {
        ++folderScans;
        return folderEntry(path, {});
    };
    ModelFixture f(env);
    // The gate keeps this scan running while the folder is chosen. The page changes at once, no
    // folder scan starts, and the clean-up scan still delivers its group.
    f.model->scanJunk();
    f.model->chooseFolder();
    EXPECT_EQ(f.model->page(), Page::explorer);
    gate->open();
    settle();
    EXPECT_EQ(folderScans.load(), 0);
    EXPECT_EQ(f.model->groups().size(), 1);
    EXPECT_TRUE(f.model->junkScanned());
}

TEST(CleanupScan, StartsOnTheCleanupPageAndAppliesTheGroups)
{
    AppModel::Environment env = fakeEnvironment();
    auto gate = std::make_shared<Gate>();
    env.scanCleanup = [gate](const QString &home, const QDateTime &, ScanProgress *progress, std::stop_token) {
        gate->wait();
        progress->add(3, 300);
        return CleanupResult{{group(QStringLiteral("Application caches"), {fileEntry(home + QStringLiteral("/a"), 300)}),
                              group(QStringLiteral("Application logs"), {fileEntry(home + QStringLiteral("/b"), 200)})},
                             {}};
    };
    std::vector<std::pair<int, qint64>> events;
    // Records the arguments of each event, so that both their number and their values can be
    // checked at the end.
    env.trackJunkScanned = [&events](int categories, qint64 reclaimable) { events.emplace_back(categories, reclaimable); };
    ModelFixture f(env);
    f.model->setSelected({QStringLiteral("/x")});
    f.model->setCleanupTrail({folderEntry(QStringLiteral("/x"), {})});

    f.model->scanJunk();
    EXPECT_EQ(f.model->page(), Page::cleanup);
    EXPECT_TRUE(f.model->selected().isEmpty());
    // The scan is held at the gate, so this text and the cleared selection come from the start of
    // the scan and cannot be the work of its end.
    EXPECT_EQ(f.model->status(), QStringLiteral("Looking for cleanup candidates…"));
    gate->open();
    settle();

    EXPECT_EQ(f.model->groups().size(), 2);
    EXPECT_TRUE(f.model->cleanupTrail().isEmpty());
    EXPECT_TRUE(f.model->junkScanned());
    EXPECT_EQ(f.model->status(), QStringLiteral("Scan complete. Select only the files you want to remove."));
    EXPECT_FALSE(f.model->busy());
    ASSERT_EQ(events.size(), 1u);
    // Two groups and 300 + 200 = 500 bytes. The sum comes from the entries, as the progress
    // reported just 300.
    EXPECT_EQ(events[0], (std::pair<int, qint64>(2, 500)));
}

TEST(CleanupScan, ChosenGroupStaysWhenItIsStillThere)
{
    struct Case {
        const char *name;
        QStringList found;
        // The chosen group before the scan and after it. A choice that is found again stays, one
        // that is gone gives way to the first group, and with no groups the choice becomes empty.
        const char *before;
        const char *after;
    };
    const Case cases[] = {
        {"still there", {QStringLiteral("Application caches"), QStringLiteral("Application logs")}, "Application logs",
         "Application logs"},
        {"gone", {QStringLiteral("Application caches"), QStringLiteral("Application logs")}, "Old installers",
         "Application caches"},
        {"nothing found", {}, "Application logs", ""},
    };
    for (const Case &c : cases) {
        AppModel::Environment env = fakeEnvironment();
        const QStringList found = c.found;
        env.scanCleanup = [found](const QString &, const QDateTime &, ScanProgress *, std::stop_token) {
            CleanupResult result;
            for (const QString &id : found)
                result.groups.append(group(id));
            return result;
        };
        ModelFixture f(env);
        f.model->setGroupID(QString::fromUtf8(c.before));
        f.model->scanJunk();
        settle();
        EXPECT_EQ(f.model->groupID(), QString::fromUtf8(c.after)) << c.name;
    }
}

TEST(CleanupScan, PartialScanTextFollowsTheAccessProbedAtTheEnd)
{
    struct Case {
        // The probe starts out with the opposite answer and is flipped to this one while the scan
        // runs.
        bool accessAtEnd;
        const char *status;
    };
    const Case cases[] = {
        {false, "Partial scan: some items in A, B could not be read. Grant Full Disk Access for complete results."},
        {true, "Partial scan: some items in A, B could not be read."},
    };
    for (const Case &c : cases) {
        AppModel::Environment env = fakeEnvironment();
        auto gate = std::make_shared<Gate>();
        auto access = std::make_shared<std::atomic<bool>>(!c.accessAtEnd);
        env.hasFullDiskAccess = [access](const QString &) { return access->load(); };
        env.scanCleanup = [gate](const QString &, const QDateTime &, ScanProgress *, std::stop_token) {
            gate->wait();
            // The second list names the groups with unreadable items, and the text joins them as
            // “A, B”.
            return CleanupResult{{group(QStringLiteral("A")), group(QStringLiteral("B"))}, {QStringLiteral("A"), QStringLiteral("B")}};
        };
        ModelFixture f(env);
        // Stores the starting answer in the model. A text based on that stored value would be
        // wrong in both cases, so the scan has to probe again when it ends.
        f.model->refreshAccess();
        f.model->scanJunk();
        *access = c.accessAtEnd; // the access changes while the scan runs
        gate->open();
        settle();
        EXPECT_EQ(f.model->status(), QString::fromUtf8(c.status));
        EXPECT_EQ(f.model->hasFullDiskAccess(), c.accessAtEnd);
    }
}

TEST(CleanupScan, FailedScanKeepsTheDoneMarkAndSendsNoEvent)
{
    AppModel::Environment env = fakeEnvironment();
    // Lets the same engine succeed the first time and fail the second, so the failure meets a
    // model that already has a result.
    auto fail = std::make_shared<std::atomic<bool>>(false);
    env.scanCleanup = [fail](const QString &, const QDateTime &, ScanProgress *, std::stop_token) {
        if (fail->load())
            throw std::system_error(EIO, std::generic_category());
        return CleanupResult{{group(QStringLiteral("Application caches"))}, {}};
    };
    int events = 0;
    env.trackJunkScanned = [&events](int, qint64) { ++events; };
    ModelFixture f(env);
    f.model->scanJunk();
    settle();
    ASSERT_TRUE(f.model->junkScanned());
    *fail = true;
    f.model->scanJunk();
    settle();
    EXPECT_TRUE(f.model->junkScanned());
    // The message is the one the generic category gives for EIO. The groups of the first scan
    // stay, and the event count stays at 1 because the failed scan sends none.
    EXPECT_EQ(f.model->message(), QStringLiteral("Input/output error"));
    EXPECT_EQ(f.model->groups().size(), 1);
    EXPECT_EQ(events, 1);
}

TEST(CleanupScan, RealScanOfAFixtureHome)
{
    FixtureTree home;
    home.file(QStringLiteral("Library/Caches/com.example.app/blob"), 40000);
    AppModel::Environment env = fakeEnvironment();
    // The clean-up engine is not replaced here, so pointing home at the fixture tree decides what
    // it reads.
    env.home = home.root();
    ModelFixture f(env);
    f.model->scanJunk();
    settle();
    EXPECT_FALSE(f.model->busy());
    EXPECT_FALSE(f.model->message());
    // Each category has a group even though the tree holds files for just one of them.
    ASSERT_EQ(f.model->groups().size(), CleanupCategory::all().size());
    EXPECT_EQ(f.model->groups().first().id, QStringLiteral("Application caches"));
    ASSERT_EQ(f.model->groups().first().entries.size(), 1);
    // The entry is the folder directly below Caches, not the blob inside it.
    EXPECT_EQ(f.model->groups().first().entries.first().path(), home.path(QStringLiteral("Library/Caches/com.example.app")));
    EXPECT_EQ(f.model->groupID(), QStringLiteral("Application caches"));
}

TEST(Rescan, RepeatsTheScanOfThePage)
{
    struct Case {
        const char *name;
        Page page;
        bool hasRoot;
        const char *expected; // which engine ran, or "" for none
    };
    const Case cases[] = {
        {"clean-up", Page::cleanup, true, "cleanup"},
        {"applications", Page::applications, true, "analysis"},
        {"explorer", Page::explorer, true, "folder /root"},
        {"find", Page::find, true, "folder /root"},
        {"overview", Page::overview, true, "folder /root"},
        {"large, no root", Page::large, false, ""},
    };
    for (const Case &c : cases) {
        AppModel::Environment env = fakeEnvironment();
        // The engines write their name here. It stays empty when none of them runs, as expected
        // for a page that has no root to scan again.
        auto ran = std::make_shared<QString>();
        env.scanFolder = [ran](const QString &path, ScanProgress *, std::stop_token) {
            *ran = QStringLiteral("folder ") + path;
            return folderEntry(path, {});
        };
        env.scanCleanup = [ran](const QString &, const QDateTime &, ScanProgress *, std::stop_token) {
            *ran = QStringLiteral("cleanup");
            return CleanupResult{};
        };
        env.applicationReport = [ran](const InstalledApplication &app, const QString &, bool, ScanProgress *, std::stop_token) {
            *ran = QStringLiteral("analysis");
            return ApplicationReport{app, {}, {}, {}};
        };
        ModelFixture f(env);
        const InstalledApplication app = application(QStringLiteral("App"), QStringLiteral("org.app"), QStringLiteral("/Applications/App.app"));
        // An application is selected in all cases, so the analysis runs because of the page and
        // not because there happens to be something to analyse.
        f.model->setApplications({app});
        f.model->setApplicationID(app.path);
        if (c.hasRoot)
            f.model->setRoot(folderEntry(QStringLiteral("/root"), {}));
        f.model->setPage(c.page);
        f.model->rescan();
        settle();
        EXPECT_EQ(*ran, QString::fromUtf8(c.expected)) << c.name;
        EXPECT_FALSE(f.model->busy()) << c.name;
    }
}

} // namespace
