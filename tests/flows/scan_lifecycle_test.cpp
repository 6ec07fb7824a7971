#include "FlowSupport.h"

#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

const QString kCancelled = QStringLiteral("Scan cancelled. Previous results are preserved.");

// A fake engine for every scan: the n-th call waits at gates[n], then answers with a value
// or an error, or stops as if cancelled. Counts its calls.
struct FakeEngines {
    enum class Answer { value, error, stopped };
    QList<std::shared_ptr<Gate>> gates{std::make_shared<Gate>(), std::make_shared<Gate>()};
    std::shared_ptr<Gate> gate = gates.first();
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> returned = std::make_shared<std::atomic<int>>(0);
    Answer answer = Answer::value;

    void install(AppModel::Environment &env) const
    {
        auto gates = this->gates;
        auto calls = this->calls;
        auto returned = this->returned;
        const Answer answer = this->answer;
        // Ignores stop on purpose: the result arrives late, after a cancel.
        auto finish = [gates, calls, returned, answer] {
            const int n = (*calls)++;
            gates.at(qMin(n, int(gates.size()) - 1))->wait();
            ++*returned;
            if (answer == Answer::error)
                throw std::runtime_error("disk on fire");
            if (answer == Answer::stopped)
                throw Cancelled{};
        };
        env.scanFolder = [finish](const QString &path, ScanProgress *, std::stop_token) {
            finish();
            return folderEntry(path, {fileEntry(path + QStringLiteral("/new.bin"), 10)});
        };
        env.scanCleanup = [finish](const QString &, const QDateTime &, ScanProgress *, std::stop_token) {
            finish();
            return CleanupResult{{JunkGroup{QStringLiteral("New group"), {}, {}, {}}}, {}};
        };
        env.installedApplications = [finish](std::stop_token) {
            finish();
            return QList<InstalledApplication>{application(QStringLiteral("New"), QStringLiteral("org.new"),
                                                            QStringLiteral("/Applications/New.app"))};
        };
        env.applicationReport = [finish](const InstalledApplication &app, const QString &, bool, ScanProgress *,
                                         std::stop_token) {
            finish();
            ApplicationReport report;
            report.application = app;
            report.warnings = {QStringLiteral("late")};
            return report;
        };
    }
};

enum class Scan { folder, cleanup, discovery, analysis };

struct ScanCase {
    const char *name;
    Scan scan;
};

const ScanCase kScans[] = {
    {"folder", Scan::folder},
    {"clean-up", Scan::cleanup},
    {"discovery", Scan::discovery},
    {"analysis", Scan::analysis},
};

const InstalledApplication kOld = application(QStringLiteral("Old"), QStringLiteral("org.old"), QStringLiteral("/Applications/Old.app"));

struct EnginesHolder {
    FakeEngines engines;
};

AppModel::Environment withEngines(FakeEngines &engines, FakeEngines::Answer answer)
{
    engines.answer = answer;
    AppModel::Environment env = fakeEnvironment();
    engines.install(env);
    return env;
}

// A model holding results of earlier scans of every kind. The engines are a base, built
// before the model that uses them.
struct ScanFixture : EnginesHolder, ModelFixture {
    explicit ScanFixture(FakeEngines::Answer answer = FakeEngines::Answer::value)
        : ModelFixture(withEngines(engines, answer))
    {
        model->setRoot(folderEntry(QStringLiteral("/old"), {fileEntry(QStringLiteral("/old/a"), 5)}));
        model->setGroups({JunkGroup{QStringLiteral("Old group"), {}, {}, {}}});
        model->setApplications({kOld});
        model->setApplicationID(kOld.path);
        ApplicationReport report;
        report.application = kOld;
        model->setApplicationReports({{kOld.path, report}});
    }

    void start(Scan scan)
    {
        switch (scan) {
        case Scan::folder:
            model->scanFolder(QStringLiteral("/new"));
            break;
        case Scan::cleanup:
            model->scanJunk();
            break;
        case Scan::discovery:
            model->discoverApplications();
            break;
        case Scan::analysis:
            model->analyzeSelectedApplication();
            break;
        }
    }

    void expectEarlierResults(const char *name) const
    {
        ASSERT_TRUE(model->root()) << name;
        EXPECT_EQ(model->root()->path(), QStringLiteral("/old")) << name;
        ASSERT_EQ(model->groups().size(), 1) << name;
        EXPECT_EQ(model->groups().first().id, QStringLiteral("Old group")) << name;
        ASSERT_EQ(model->applications().size(), 1) << name;
        EXPECT_EQ(model->applications().first().path, kOld.path) << name;
        ASSERT_TRUE(model->applicationReports().contains(kOld.path)) << name;
        EXPECT_TRUE(model->applicationReports().value(kOld.path).warnings.isEmpty()) << name;
    }
};

TEST(ScanLifecycle, TickerShowsTheLabelThenTheCounts)
{
    ModelFixture f;
    auto progress = std::make_shared<ScanProgress>();
    f.model->startProgressTicker(progress, QStringLiteral("Analyzing /data"));
    EXPECT_EQ(f.model->status(), QStringLiteral("Analyzing /data…"));
    ASSERT_TRUE(f.model->progressTicker());

    // Nothing counted yet: the label stays.
    QTest::qWait(600);
    EXPECT_EQ(f.model->status(), QStringLiteral("Analyzing /data…"));

    progress->add(12345, 1'200'000'000);
    EXPECT_TRUE(waitUntil([&] { return f.model->status() == QStringLiteral("Analyzing /data · 12,345 items · 1.2 GB"); }));

    // The same counts tick by without notifying again.
    QSignalSpy changes(f.model.get(), &AppModel::statusChanged);
    QTest::qWait(600);
    EXPECT_EQ(changes.count(), 0);
}

TEST(ScanLifecycle, SecondTickerStopsTheFirst)
{
    ModelFixture f;
    auto first = std::make_shared<ScanProgress>();
    auto second = std::make_shared<ScanProgress>();
    f.model->startProgressTicker(first, QStringLiteral("One"));
    const TaskHandle firstTicker = *f.model->progressTicker();
    f.model->startProgressTicker(second, QStringLiteral("Two"));
    EXPECT_TRUE(firstTicker.isCancelled());
    EXPECT_FALSE(f.model->progressTicker()->isCancelled());
    EXPECT_EQ(f.model->status(), QStringLiteral("Two…"));

    first->add(7, 7000);
    QTest::qWait(700);
    EXPECT_EQ(f.model->status(), QStringLiteral("Two…"));
    second->add(1, 1000);
    EXPECT_TRUE(waitUntil([&] { return f.model->status() == QStringLiteral("Two · 1 item · 1 KB"); }));
}

TEST(ScanLifecycle, StartersDoNothingWhileBusy)
{
    for (const ScanCase &c : kScans) {
        ScanFixture f;
        f.engines.gate->open();
        f.model->setBusy(true);
        f.model->setStatus(QStringLiteral("Running"));
        f.model->setSelected({QStringLiteral("/old/a")});
        f.start(c.scan);
        EXPECT_TRUE(f.model->busy()) << c.name;
        EXPECT_EQ(f.model->status(), QStringLiteral("Running")) << c.name;
        EXPECT_EQ(f.model->page(), Page::overview) << c.name;
        EXPECT_EQ(f.model->selected().size(), 1) << c.name;
        EXPECT_FALSE(f.model->worker()) << c.name;
        EXPECT_FALSE(f.model->progressTicker()) << c.name;
        settle();
        EXPECT_EQ(f.engines.calls->load(), 0) << c.name;
        f.expectEarlierResults(c.name);
    }
}

TEST(ScanLifecycle, CancelledScanWritesNothingWhenItsResultOrErrorArrivesLate)
{
    for (auto answer : {FakeEngines::Answer::value, FakeEngines::Answer::error}) {
        for (const ScanCase &c : kScans) {
            ScanFixture f(answer);
            f.start(c.scan);
            EXPECT_TRUE(f.model->busy()) << c.name;
            EXPECT_TRUE(f.model->worker()) << c.name;
            ASSERT_TRUE(waitUntil([&] { return f.engines.calls->load() == 1; })) << c.name;

            f.model->cancelScan();
            EXPECT_FALSE(f.model->busy()) << c.name;
            EXPECT_EQ(f.model->status(), kCancelled) << c.name;
            EXPECT_FALSE(f.model->progressTicker()) << c.name;
            EXPECT_TRUE(f.model->worker()->isCancelled()) << c.name;

            f.engines.gate->open();
            settle();
            EXPECT_EQ(f.engines.returned->load(), 1) << c.name;
            EXPECT_FALSE(f.model->busy()) << c.name;
            EXPECT_EQ(f.model->status(), kCancelled) << c.name;
            EXPECT_FALSE(f.model->message()) << c.name;
            EXPECT_FALSE(f.model->junkScanned()) << c.name;
            f.expectEarlierResults(c.name);
        }
    }
}

TEST(ScanLifecycle, ScanStartedAfterACancelKeepsItsBusyStateAndTicker)
{
    ScanFixture f;
    f.model->scanFolder(QStringLiteral("/first"));
    ASSERT_TRUE(waitUntil([&] { return f.engines.calls->load() == 1; }));
    f.model->cancelScan();
    f.model->scanJunk();
    EXPECT_TRUE(f.model->busy());
    const std::optional<TaskHandle> ticker = f.model->progressTicker();
    ASSERT_TRUE(ticker);

    // The cancelled folder scan delivers its tree while the clean-up scan still runs.
    f.engines.gates[0]->open();
    ASSERT_TRUE(waitUntil([&] { return f.engines.returned->load() == 1; }));
    QTest::qWait(100);
    EXPECT_TRUE(f.model->busy());
    EXPECT_EQ(f.model->progressTicker(), ticker);
    EXPECT_FALSE(ticker->isCancelled());
    EXPECT_EQ(f.model->status(), QStringLiteral("Looking for cleanup candidates…"));
    EXPECT_EQ(f.model->root()->path(), QStringLiteral("/old"));

    f.engines.gates[1]->open();
    settle();
    EXPECT_EQ(f.model->groups().first().id, QStringLiteral("New group"));
    EXPECT_TRUE(f.model->junkScanned());
    EXPECT_FALSE(f.model->busy());
    EXPECT_TRUE(ticker->isCancelled());
    EXPECT_FALSE(f.model->progressTicker());
}

TEST(ScanLifecycle, CancelWithoutAScanStillSaysSo)
{
    ModelFixture f;
    QSignalSpy busy(f.model.get(), &AppModel::busyChanged);
    f.model->cancelScan();
    EXPECT_FALSE(f.model->busy());
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(f.model->status(), kCancelled);
}

// The status line speaks of the work on the page shown: a running scan on every page (beside
// its spinner and Cancel), its last text afterwards only where its results show and where it
// was asked from; elsewhere the start hint.
TEST(ScanLifecycle, StatusLineTellsOfTheWorkOnThePageShown)
{
    const QString hint = QStringLiteral("Choose a folder to see what’s taking up space.");
    struct Case {
        Scan scan;
        Page askedFrom;
        const char *running;
        QList<Page> keptOn;
        const char *done;
    };
    const Case cases[] = {
        {Scan::folder, Page::overview, "Analyzing \u2068/new\u2069…", {Page::overview, Page::explorer, Page::large},
         "Scan complete · 0 items · \u2068/new\u2069"},
        {Scan::folder, Page::explorer, "Analyzing \u2068/new\u2069…", {Page::explorer, Page::large},
         "Scan complete · 0 items · \u2068/new\u2069"},
        {Scan::cleanup, Page::overview, "Looking for cleanup candidates…", {Page::cleanup},
         "Scan complete. Select only the files you want to remove."},
        {Scan::discovery, Page::find, "Finding installed applications…", {Page::applications},
         "Found 1 app. Choose one and analyze its storage."},
        {Scan::analysis, Page::applications, "Analyzing \u2068Old\u2069, extensions, and related data…", {Page::applications},
         "Partial app scan. Some locations could not be fully read."},
    };
    for (const Case &c : cases) {
        ScanFixture f;
        f.model->setPage(c.askedFrom);
        f.start(c.scan);
        const QString running = QString::fromUtf8(c.running), done = QString::fromUtf8(c.done);
        const Page at = f.model->page();
        for (Page page : Pages::all()) {
            f.model->setPage(page);
            EXPECT_EQ(f.model->status(), running) << qPrintable(Pages::title(page) + QStringLiteral(" while ") + running);
        }
        f.model->setPage(at);
        f.engines.gate->open();
        ASSERT_TRUE(waitUntil([&] { return !f.model->busy(); })) << c.running;
        for (Page page : Pages::all()) {
            f.model->setPage(page);
            EXPECT_EQ(f.model->status(), c.keptOn.contains(page) ? done : hint)
                << qPrintable(Pages::title(page) + QStringLiteral(" after ") + done);
        }
    }
}

TEST(ScanLifecycle, CancelIsToldWhereItWasClickedAndWhereTheScanShows)
{
    ScanFixture f;
    f.model->setPage(Page::explorer);
    f.model->scanFolder(QStringLiteral("/new"));
    f.model->setPage(Page::overview);
    f.model->cancelScan();
    for (Page page : Pages::all()) {
        f.model->setPage(page);
        const bool told = page == Page::overview || page == Page::explorer || page == Page::large;
        EXPECT_EQ(f.model->status(), told ? kCancelled : QStringLiteral("Choose a folder to see what’s taking up space."))
            << qPrintable(Pages::title(page));
    }
    f.engines.gate->open();
    settle();
}

TEST(ScanLifecycle, FailuresShowTheErrorAndKeepEarlierResults)
{
    struct Case {
        Scan scan;
        const char *status; // the line after the failure
    };
    const Case cases[] = {
        {Scan::folder, "Could not scan this folder."},
        {Scan::cleanup, "Looking for cleanup candidates…"},
        {Scan::discovery, "Finding installed applications…"},
        {Scan::analysis, "Analyzing \u2068Old\u2069, extensions, and related data…"},
    };
    for (const Case &c : cases) {
        ScanFixture f(FakeEngines::Answer::error);
        f.engines.gate->open();
        f.start(c.scan);
        settle();
        const QString name = QString::fromUtf8(c.status);
        EXPECT_FALSE(f.model->busy()) << qPrintable(name);
        EXPECT_EQ(f.model->message(), QStringLiteral("disk on fire")) << qPrintable(name);
        EXPECT_EQ(f.model->status(), name);
        EXPECT_FALSE(f.model->progressTicker()) << qPrintable(name);
        EXPECT_FALSE(f.model->junkScanned()) << qPrintable(name);
        f.expectEarlierResults(c.status);
    }
}

TEST(ScanLifecycle, WorkerThatStopsOnItsOwnNeverLeavesTheModelBusy)
{
    for (const ScanCase &c : kScans) {
        ScanFixture f(FakeEngines::Answer::stopped);
        f.engines.gate->open();
        f.start(c.scan);
        settle();
        EXPECT_FALSE(f.model->busy()) << c.name;
        EXPECT_FALSE(f.model->message()) << c.name;
        EXPECT_FALSE(f.model->progressTicker()) << c.name;
        f.expectEarlierResults(c.name);
    }
}

TEST(ScanLifecycle, ModelGoingAwayStopsItsWorker)
{
    auto settings = SettingsStore::inMemory();
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto sawStop = std::make_shared<std::atomic<bool>>(false);
    AppModel::Environment env = fakeEnvironment();
    env.scanFolder = [started, sawStop](const QString &path, ScanProgress *, std::stop_token stop) {
        *started = true;
        for (int i = 0; i < 1000 && !stop.stop_requested(); ++i)
            QTest::qSleep(10);
        *sawStop = stop.stop_requested();
        return folderEntry(path, {});
    };
    {
        AppModel model([](const QString &) {}, [](const QString &) {}, *settings, env);
        model.scanFolder(QStringLiteral("/big"));
        ASSERT_TRUE(waitUntil([&] { return started->load(); }));
    }
    settle();
    EXPECT_TRUE(sawStop->load());
}

} // namespace
