/*
 * Runs the overview page, its storage header and the access banner on models whose outside inputs
 * are replaced by closures, and checks the resulting texts, colours, clicks and page changes.
 * Fixture builds the two models, and page() puts a view on top of them. Data reaches the page
 * through setters on the app model, through the alert rule, or through readings and files that the
 * status model fetches once the page is shown. Readings and files are therefore queued before
 * show(), and flush() comes after a change and before a card is read. Sampling advances one step
 * at a time through nextSample(), so no test sits through a real sampling pause.
 */
#include "AccessBanner.h"
#include "ChartPalette.h"
#include "FittingLabel.h"
#include "Style.h"
#include "DashboardCard.h"
#include "DisplayText.h"
#include "DonutChart.h"
#include "DrawnText.h"
#include "HoverTip.h"
#include "LargeFileSetting.h"
#include "Model.h"
#include "OverviewCards.h"
#include "OverviewView.h"
#include "PillButton.h"
#include "RingGauge.h"
#include "SettingsStore.h"
#include "StatusModel.h"
#include "StorageHeader.h"
#include "TipOverlay.h"
#include "UrlOpener.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <memory>
#include <vector>

namespace {

// Decimal, to match the sizes the page prints: 12 * GB is expected to read "12 GB". Installed
// memory is given in binary units instead (16ull << 30).
constexpr qint64 GB = 1'000'000'000;

void processEvents()
{
    // Repeated so that events posted while one pass is being handled get a further pass before the
    // test looks at the result.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// A leaf entry: the child list is empty, and the third argument is false where the tests pass true
// for folders.
DiskEntry file(const QString &path, qint64 bytes)
{
    return DiskEntry(path, bytes, false, false, std::nullopt, {}, false);
}

// An app model, a status model and the page's sources that read nothing from this machine.
struct Fixture {
    // Declared before the model because the model is constructed with a reference to it. Members
    // are destroyed in reverse order, so the settings also outlive the model.
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<StatusModel> status;
    // Counts calls of the large-file query. It is atomic because the worker increments it while
    // the test reads it, and shared so that a search still running after the fixture is gone has
    // something valid to increment.
    std::shared_ptr<std::atomic<int>> searches = std::make_shared<std::atomic<int>>(0);
    // Read by the search on a worker thread, which may outlive a test: shared, set before showing.
    std::shared_ptr<QList<DiskEntry>> found = std::make_shared<QList<DiskEntry>>();
    // Handed out through sources(), whose closure reads this member at the time of each call.
    // Change it with setRule(), since a plain assignment tells no observer.
    StorageAlertRule rule;
    // The QPointer becomes null when its receiver is destroyed, which lets setRule() skip the
    // slots of pages that no longer exist.
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> ruleObservers;
    QStringList revealed;
    // The answer the access probe gives. Changing it has no effect on the model until the model
    // probes again, for example through refreshAccess().
    bool access = true;
    // Samples handed out in order (the last one repeats), and the sampler's pending sleeps.
    struct Samples {
        // Guards the queue, which the test fills and the sampling closure drains. Hold it only
        // briefly: a reading cannot finish while the test has it.
        std::mutex lock;
        QList<ResourceSample> queue;
    };
    std::shared_ptr<Samples> samples = std::make_shared<Samples>();
    // Continuations of the sampler, one for each pause it has asked for. Nothing runs them except
    // nextSample().
    std::vector<std::function<void()>> sleeps;

    Fixture()
    {
        AppModel::Environment env;
        env.home = QStringLiteral("/home/test");
        env.trashFilesFolder = QStringLiteral("/home/test/.local/share/Trash/files");
        env.readHomeVolumeCapacity = [] { return std::pair<qint64, qint64>(500 * GB, 200 * GB); };
        // This closure and several below capture the fixture's address, so a Fixture has to stay
        // where it was constructed and must not be moved.
        env.hasFullDiskAccess = [this](const QString &) { return access; };
        env.largeFileThresholdBytes = [] { return qint64(100'000'000); };
        env.scanTrash = [](const QString &path, std::stop_token) { return DiskEntry(path, 0, true, false, std::nullopt, {}, false); };
        model = std::make_unique<AppModel>([](const QString &) {}, [](const QString &) {}, *settings, std::move(env));

        StatusModel::Services s;
        // Captures a copy of the shared pointer instead of the fixture, so a reading in progress
        // keeps the queue and its lock alive by itself.
        s.sample = [samples = samples](std::stop_token) {
            std::lock_guard guard(samples->lock);
            // An unfilled queue yields a default reading, so tests that don't care about activity
            // can show the page without preparing samples.
            if (samples->queue.isEmpty())
                return ResourceSample{};
            // With {first, second} queued, successive calls return first, second, second and so
            // on. Keeping the last element means that an extra reading sees unchanged counters and
            // not an empty sample.
            return samples->queue.size() > 1 ? samples->queue.takeFirst() : samples->queue.first();
        };
        s.readVolume = [] { return VolumeCapacity{500 * GB, 200 * GB}; };
        // The folder, threshold and limit passed in are ignored: the query returns the whole
        // prepared list. A cap on the number of rows must therefore come from the code that shows
        // them.
        s.largeFileQuery = [searches = searches, found = found](const QString &, qint64, int) {
            ++*searches;
            return *found;
        };
        s.largeFileThreshold = [] { return qint64(100'000'000); };
        s.evaluateAlerts = [](qint64, qint64) {};
        s.isAlertTriggered = [](qint64, qint64) { return false; };
        // Only the process sampler's pauses are kept; the 60 s volume ticker never fires.
        s.sleep = [this](std::chrono::milliseconds interval, QObject *, std::function<void()> then) {
            if (interval == std::chrono::milliseconds(2000))
                sleeps.push_back(std::move(then));
        };
        // 17,179,869,184 bytes, the total behind the memory percentages and the "16 GB" texts.
        s.physicalMemory = 16ull << 30;
        s.home = QStringLiteral("/home/test");
        status = std::make_unique<StatusModel>(std::move(s));
    }

    // The closures and the status pointer refer to this fixture, so a page must be destroyed
    // before it. The tests get this by declaring the page, or the window that owns it, after the
    // fixture.
    OverviewView::Sources sources()
    {
        OverviewView::Sources s;
        s.status = status.get();
        s.alertRule = [this] { return rule; };
        s.observeAlertRule = [this](QObject *receiver, std::function<void()> slot) { ruleObservers.push_back({receiver, slot}); };
        s.revealFile = [this](const QString &path) { revealed << path; };
        return s;
    }
    void setRule(const StorageAlertRule &r)
    {
        // Stored before the observers are called, because they take no argument and have to fetch
        // the new rule through alertRule.
        rule = r;
        for (auto &[receiver, slot] : ruleObservers)
            if (receiver)
                slot();
    }
    // Queues two readings whose processors were busy for the given percentage in between.
    void queueCPU(quint32 busyPermille, quint64 activeMemory)
    {
        // Usage comes from the difference between two tick readings, so one reading is not enough.
        // For 374 the second holds {374, 0, 626, 0}: 1000 ticks passed, 374 of them busy, which is
        // 37.4%. The argument is in thousandths and must not exceed 1000, or the unsigned
        // subtraction wraps.
        ResourceSample first, second;
        first.cpuTicks = {0, 0, 0, 0};
        second.cpuTicks = {busyPermille, 0, 1000 - busyPermille, 0};
        first.activeMemory = second.activeMemory = activeMemory;
        std::lock_guard guard(samples->lock);
        samples->queue = {first, second};
    }
    // Lets the sampler take its next reading and waits for it.
    bool nextSample()
    {
        // With no pause pending, the sampler has not finished its first reading, so the call just
        // waits for one pause to appear. With one pending, the count drops to 0, the continuation
        // runs, and the wait ends when the next pause brings it back to 1. The result is false if
        // that takes more than five seconds.
        const size_t before = sleeps.size();
        if (before > 0) {
            // Moved out and removed before it is called, because the continuation may append the
            // next pause to the same vector while it is running.
            auto then = std::move(sleeps.back());
            sleeps.pop_back();
            then();
        }
        return QTest::qWaitFor([&] { return sleeps.size() >= std::max<size_t>(before, 1); }, 5000);
    }

    // Returned unshown, since showing it is what starts the sampler and the file search. The fixed
    // size keeps click positions and bar widths comparable between runs.
    std::unique_ptr<OverviewView> page()
    {
        auto view = std::make_unique<OverviewView>(*model, sources());
        view->resize(1000, 1100);
        return view;
    }
};

} // namespace

// The viewer count decides whether the sampler exists, so a show that counts twice or a hide that
// goes missing would leave sampling running with nobody watching.
TEST(OverviewView, ViewerCountStaysBalancedAcrossShowsHidesAndDestruction)
{
    Fixture f;
    {
        auto page = f.page();
        EXPECT_EQ(f.status->viewers(), 0) << "not counted before it is on screen";
        page->show();
        EXPECT_EQ(f.status->viewers(), 1);
        // A second show() on a visible page must not add a viewer, or the single hide() below
        // would leave the count at 1.
        page->show();
        EXPECT_EQ(f.status->viewers(), 1);
        page->hide();
        EXPECT_EQ(f.status->viewers(), 0);
        page->show();
        page->hide();
        page->show();
        EXPECT_EQ(f.status->viewers(), 1);
        EXPECT_TRUE(f.status->sampler());
    }
    // The block above ended with the page still visible, so the destructor has to give up the
    // viewer that no hide event took back.
    EXPECT_EQ(f.status->viewers(), 0) << "destroyed while shown";
    EXPECT_FALSE(f.status->sampler());

    // Minimising the window leaves the page off screen until it is restored.
    QWidget window;
    // Owned by the window, which is declared after the fixture and so takes the page down while
    // the status model still exists.
    auto *page = new OverviewView(*f.model, f.sources(), &window);
    page->resize(900, 900);
    window.show();
    processEvents();
    EXPECT_EQ(f.status->viewers(), 1);
    window.setWindowState(Qt::WindowMinimized);
    // The page learns of the new window state through events, so the count is only meaningful once
    // they have been handled.
    processEvents();
    EXPECT_EQ(f.status->viewers(), 0);
    window.setWindowState(Qt::WindowNoState);
    window.show();
    processEvents();
    EXPECT_EQ(f.status->viewers(), 1);
}

TEST(OverviewView, LargestFilesLoadOnFirstAppearanceAndOnThresholdChangesWhileShown)
{
    Fixture f;
    auto page = f.page();
    page->show();
    // Waits for the result to arrive and not merely for the query to be called, because the check
    // below is about showing the page after a search has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.status->largestLoaded(); }, 5000));
    EXPECT_EQ(f.searches->load(), 1);

    page->hide();
    page->show();
    processEvents();
    EXPECT_EQ(f.searches->load(), 1) << "no new search once one has finished";

    // Only the change notification matters here. The fixture's threshold closures keep returning
    // 100'000'000 whatever is stored, so the test recognises a reload by the search counter alone.
    f.settings->setInteger(LargeFileSetting::key, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.searches->load() == 2; }, 5000));
    // Sent only after the previous reload has been counted, so that each change has to account for
    // a search of its own.
    f.settings->setInteger(LargeFileSetting::key, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.searches->load() == 3; }, 5000));

    page->hide();
    f.settings->setInteger(LargeFileSetting::key, 1000);
    page->show();
    // There is no event to wait for when nothing should happen, so the page gets a short time in
    // which an unwanted search would show up in the counter.
    QTest::qWait(50);
    EXPECT_EQ(f.searches->load(), 3) << "a change made while hidden does not reload";
}

// The page is never shown here, so no reading is taken and no search starts. What the cards say
// comes from untouched models.
TEST(OverviewView, PlaceholdersBeforeData)
{
    Fixture f;
    auto page = f.page();
    page->flush();
    CleanupCardContent *cleanup = page->cleanupCard();
    EXPECT_EQ(cleanup->centreText(), QStringLiteral("—"));
    EXPECT_EQ(cleanup->legendTexts(), QStringList{QStringLiteral("Caches, logs, developer data, backups, and old installers.")});
    EXPECT_EQ(cleanup->footerText(), QStringLiteral("Nothing is removed without your review."));
    EXPECT_EQ(cleanup->button()->text(), QStringLiteral("Scan now"));

    ActivityCardContent *activity = page->activityCard();
    EXPECT_EQ(activity->cpuGauge()->labelWidget()->text(), QStringLiteral("…"));
    // Before the first reading the two gauges differ: the processor has no value at all and shows
    // an ellipsis, while memory shows a plain zero. The tips below say "Measuring…" for both.
    EXPECT_EQ(activity->memoryGauge()->labelWidget()->text(), QStringLiteral("0%"));
    EXPECT_EQ(activity->busiestTexts(), QStringList{QStringLiteral("Measuring…")});
    EXPECT_EQ(activity->summaryText(), QStringLiteral("Live readings"));
    EXPECT_EQ(activity->cpuTipContent().lines, QStringList{QStringLiteral("Measuring…")});
    // The installed amount comes from the physicalMemory setting and not from a reading, which is
    // why it is known already.
    EXPECT_EQ(activity->memoryTipContent().lines, (QStringList{QStringLiteral("Measuring…"), QStringLiteral("16 GB installed")}));

    ApplicationsCardContent *apps = page->applicationsCard();
    EXPECT_EQ(apps->centreText(), QStringLiteral("—"));
    EXPECT_EQ(apps->captionText(), QStringLiteral("apps"));
    EXPECT_EQ(apps->footerText(), QStringLiteral("Installed apps in /Applications"));
    EXPECT_EQ(apps->legendTexts(),
              QStringList{QStringLiteral("See what each app, its extensions, and its data take up, and uninstall apps cleanly.")});

    // "Not loaded yet" reads as searching. An empty result that has arrived gets a different line,
    // checked in NoFilesFoundLine.
    EXPECT_EQ(page->largestFilesCard()->statusText(), QStringLiteral("Searching with Spotlight…"));
    EXPECT_TRUE(page->largestFilesCard()->rows().isEmpty());

    ExplorerCardContent *explorer = page->explorerCard();
    EXPECT_EQ(explorer->centreText(), QStringLiteral("—"));
    EXPECT_EQ(explorer->captionText(), QStringLiteral("files"));
    EXPECT_EQ(explorer->legendTexts(), QStringList{QStringLiteral("Choose any folder to see what fills it, sorted by size.")});
    EXPECT_EQ(explorer->footerText(), QStringLiteral("Only folders you choose are scanned."));
    EXPECT_EQ(explorer->button()->text(), QStringLiteral("Choose a folder"));
}

// Fills the app model through its setters, without running a scan, and reads the cards after a
// single flush.
TEST(OverviewView, CardsFollowTheModel)
{
    Fixture f;
    auto page = f.page();
    JunkGroup caches{QStringLiteral("Caches"), QString(), QString(), {file(QStringLiteral("/c/a"), 2 * GB), file(QStringLiteral("/c/b"), GB)}};
    f.model->setGroups({caches});
    f.model->setJunkScanned(true);
    // Set along with the data so that the cards show finished results while their buttons are
    // disabled.
    f.model->setBusy(true);
    QList<InstalledApplication> apps;
    // More than a thousand, so that the grouping separator in "1,204" is exercised. The "1100
    // analyzed" footer is expected without one.
    for (int i = 0; i < 1204; ++i)
        apps << InstalledApplication{QStringLiteral("App %1").arg(i), QString(), QStringLiteral("/Applications/App%1.app").arg(i)};
    f.model->setApplications(apps);
    f.model->setApplicationsLoaded(true);
    QHash<QString, ApplicationReport> reports;
    // Leaves 104 applications without a report, the state in which the button still offers
    // "Analyze".
    for (int i = 0; i < 1100; ++i) {
        ApplicationReport r;
        r.application = apps[i];
        reports.insert(apps[i].path, r);
    }
    f.model->setApplicationReports(reports);
    const QString home = QStringLiteral("/home/test/Projects");
    // One file inside one subfolder. The centre counts the file, the footer counts "a" but not the
    // root itself, and both legend lines show 12 GB because the file fills the whole tree.
    f.model->setRoot(DiskEntry(home, 12 * GB, true, false, std::nullopt,
                               {DiskEntry(home + QStringLiteral("/a"), 12 * GB, true, false, std::nullopt,
                                          {file(home + QStringLiteral("/a/x"), 12 * GB)}, false)},
                               false));
    page->flush();

    // The sum of the two cache files, 2 GB and 1 GB. The footer counts the files and not the
    // single group they belong to.
    EXPECT_EQ(page->cleanupCard()->centreText(), QStringLiteral("3 GB"));
    EXPECT_EQ(page->cleanupCard()->legendTexts(), QStringList{QStringLiteral("Caches | 3 GB")});
    EXPECT_EQ(page->cleanupCard()->footerText(), QStringLiteral("2 items found"));
    EXPECT_EQ(page->cleanupCard()->button()->text(), QStringLiteral("Review"));
    EXPECT_FALSE(page->cleanupCard()->button()->isEnabled());

    EXPECT_EQ(page->applicationsCard()->centreText(), QStringLiteral("1,204"));
    EXPECT_EQ(page->applicationsCard()->footerText(), QStringLiteral("1100 analyzed"));
    EXPECT_EQ(page->applicationsCard()->button()->text(), QStringLiteral("Analyze"));

    EXPECT_EQ(page->explorerCard()->centreText(), QStringLiteral("1"));
    // The heading puts the folder name between the isolate characters U+2068 and U+2069, so a name
    // with its own text direction cannot reorder the size after it. The row for "a" is listed
    // without them.
    EXPECT_EQ(page->explorerCard()->legendTexts(), (QStringList{QStringLiteral("\u2068Projects\u2069 · 12 GB"), QStringLiteral("a | 12 GB")}));
    EXPECT_EQ(page->explorerCard()->footerText(), QStringLiteral("1 folder"));
    EXPECT_EQ(page->explorerCard()->button()->text(), QStringLiteral("Rescan"));
    EXPECT_FALSE(page->explorerCard()->button()->isEnabled());

    // "Review" opens the clean-up page without scanning again.
    f.model->setBusy(false);
    // The button has to be enabled again before the click, because a disabled button ignores
    // click().
    page->flush();
    page->cleanupCard()->button()->click();
    EXPECT_EQ(f.model->page(), Page::cleanup);
}

// Covers both sides of the 85% limit, and shows that the colour follows the exact share and not
// the rounded label.
TEST(OverviewView, ActivityReadingsAndThresholdColours)
{
    const QColor orange = Style::color(Style::Color::orange);
    const quint64 physical = 16ull << 30;
    struct Case {
        // In thousandths. 850 is exactly 85% and keeps the normal colour, while 851 turns orange
        // although both are labelled "85%", so the limit itself does not count as over.
        quint32 busyPermille;
        // physical / 8 * 5 is 62.5%, rounded up to "63%". physical / 100 * 85 + 1 gives
        // 14,602,888,736 bytes because the division drops its remainder. That is just under 85%
        // (14,602,888,806.4), so the gauge is not orange. The 86% row is clearly over.
        quint64 active;
        bool cpuOrange, memoryOrange;
        const char *cpuLabel, *memoryLabel, *cpuLine;
    } cases[] = {
        {850, physical / 8 * 5, false, false, "85%", "63%", "85.0% across all cores"},
        {851, physical / 100 * 85 + 1, true, false, "85%", "85%", "85.1% across all cores"},
        {374, physical / 100 * 86, false, true, "37%", "86%", "37.4% across all cores"},
    };
    for (const Case &c : cases) {
        // A new fixture for each row, so that no processor reading from the previous row takes
        // part in the difference.
        Fixture f;
        // Must come before show(), which starts the sampler: on an empty queue its first reading
        // would be a default one.
        f.queueCPU(c.busyPermille, c.active);
        auto page = f.page();
        page->show();
        ASSERT_TRUE(f.nextSample());
        // The second reading completes the pair from which the processor share is calculated.
        ASSERT_TRUE(f.nextSample());
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.status->cpu().has_value(); }, 5000));
        page->flush();
        ActivityCardContent *activity = page->activityCard();
        // Compares two booleans, so the check fails both when orange is missing and when it
        // appears without cause.
        EXPECT_EQ(activity->cpuGauge()->color() == orange, c.cpuOrange) << c.busyPermille;
        EXPECT_EQ(activity->memoryGauge()->color() == orange, c.memoryOrange) << c.active;
        EXPECT_EQ(activity->cpuGauge()->labelWidget()->text(), QString::fromUtf8(c.cpuLabel));
        EXPECT_EQ(activity->memoryGauge()->labelWidget()->text(), QString::fromUtf8(c.memoryLabel));
        const ChartTipContent tip = activity->cpuTipContent();
        EXPECT_EQ(tip.lines.value(0), QString::fromUtf8(c.cpuLine));
        EXPECT_EQ(tip.color, Dashboard::accent()) << "the tip keeps its colour";
        EXPECT_EQ(activity->memoryTipContent().color, Style::color(Style::Color::cyan));
        EXPECT_TRUE(activity->summaryText().endsWith(QStringLiteral(" of 16 GB memory in use · live"))) << activity->summaryText().toStdString();
    }
    // The two figures use different units: 9'870'000'000 bytes is shown in decimal as 9.87 GB,
    // while the 16 GB total stands for 16 × 2^30 bytes.
    EXPECT_EQ(ActivityCardContent::memorySummary(9'870'000'000, physical), QStringLiteral("9.87 GB of 16 GB memory in use · live"));
}

TEST(OverviewView, StorageHeaderAlertLookFlipsWithTheRule)
{
    Fixture f;
    f.model->setCapacity(500 * GB);
    // 40 GB free of 500 GB leaves 460 GB used, and 460 / 500 gives the 92% expected below.
    f.model->setAvailable(40 * GB);
    auto page = f.page();
    page->flush();
    StorageHeader *header = page->header();
    EXPECT_FALSE(header->isPastAlertLimit());
    // isHidden() is used because the page is never shown: isVisible() would be false for each
    // child, whereas isHidden() reports only what was hidden explicitly. The parent is asked
    // because it is the widget being switched, together with the text inside it.
    EXPECT_TRUE(header->alertLine()->parentWidget()->isHidden());
    EXPECT_EQ(header->percentText(), QStringLiteral("92%"));
    EXPECT_EQ(header->usedText(), QStringLiteral("460 GB"));
    EXPECT_EQ(header->capacityText(), QStringLiteral("500 GB"));
    EXPECT_FALSE(header->gauge()->pastLimit());

    StorageAlertRule rule;
    rule.enabled = true;
    rule.kind = StorageAlertRule::Kind::freeBelow;
    rule.freeGigabytes = 50;
    // The 40 GB free is below the rule's 50 GB. No figure changes here, so the new look must come
    // from the rule's observers.
    f.setRule(rule);
    page->flush();
    EXPECT_TRUE(header->isPastAlertLimit());
    EXPECT_TRUE(header->gauge()->pastLimit());
    EXPECT_FALSE(header->alertLine()->parentWidget()->isHidden());
    EXPECT_EQ(header->alertLine()->text(), QStringLiteral("Past your alert limit: storage is below 50 GB free."));

    rule.enabled = false;
    f.setRule(rule);
    page->flush();
    EXPECT_FALSE(header->gauge()->pastLimit());
    EXPECT_TRUE(header->alertLine()->parentWidget()->isHidden());

    // No figures: 0%, the formatter's zero, no alert even with an enabled rule.
    rule.enabled = true;
    f.setRule(rule);
    f.model->setCapacity(0);
    f.model->setAvailable(0);
    page->flush();
    EXPECT_EQ(header->percentText(), QStringLiteral("0%"));
    // Zero bytes free would be below the 50 GB limit, so this shows that a missing capacity keeps
    // the rule from being applied at all.
    EXPECT_FALSE(header->isPastAlertLimit());
}

TEST(OverviewView, CardClicksOpenTheirPages)
{
    Fixture f;
    auto page = f.page();
    page->show();
    // Lets the layout give the cards their real sizes, from which the click positions are
    // calculated.
    processEvents();
    const QList<DashboardCard *> cards = page->cards();
    ASSERT_EQ(cards.size(), 5);
    // Aims at the card's own surface, halfway across and 40 pixels down, so that the card handles
    // the click and not its button.
    const auto clickEmpty = [](DashboardCard *card) { QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 40)); };

    // The order in cards() is clean-up, activity, applications, largest files, explorer, and the
    // indices here rely on it.
    clickEmpty(cards[3]);
    EXPECT_EQ(f.model->page(), Page::explorer) << "Largest files before any folder scan";
    // An empty root of zero bytes is enough: the card's target depends on whether a folder has
    // been scanned, not on what was found.
    f.model->setRoot(DiskEntry(QStringLiteral("/home/test"), 0, true, false, std::nullopt, {}, false));
    clickEmpty(cards[3]);
    EXPECT_EQ(f.model->page(), Page::large);
    clickEmpty(cards[0]);
    EXPECT_EQ(f.model->page(), Page::cleanup);
    clickEmpty(cards[1]);
    EXPECT_EQ(f.model->page(), Page::activity);
    clickEmpty(cards[2]);
    EXPECT_EQ(f.model->page(), Page::applications);
    // The page was applications just before, so this result cannot be left over from the explorer
    // click at the start.
    clickEmpty(cards[4]);
    EXPECT_EQ(f.model->page(), Page::explorer);
}

TEST(OverviewView, FileRowClickRevealsAndStaysOnTheOverview)
{
    // Five files from 4 GB down to 5 MB, in descending order and one more than the card shows.
    Fixture f;
    *f.found = {file(QStringLiteral("/home/test/a.iso"), 4 * GB), file(QStringLiteral("/home/test/b.mov"), 2 * GB),
               file(QStringLiteral("/home/test/c"), GB), file(QStringLiteral("/home/test/d"), GB / 100),
               file(QStringLiteral("/home/test/e"), GB / 200)};
    auto page = f.page();
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.status->largestLoaded(); }, 5000));
    page->flush();
    // flush() fills in the rows, and the events that follow lay them out. Their widths mean
    // nothing before that.
    processEvents();
    const QList<QWidget *> rows = page->largestFilesCard()->rows();
    ASSERT_EQ(rows.size(), 4) << "a fifth file is not shown";
    EXPECT_EQ(page->largestFilesCard()->statusText(), QString());
    auto *first = static_cast<LargestFileRow *>(rows[0]);
    // Bars are scaled to the largest file, so the first one fills its row.
    EXPECT_EQ(first->barWidth(), first->width());
    // 10 MB is 0.25% of 4 GB, which is at most 2.5 pixels on a page 1000 wide. The expected 4 is
    // therefore a minimum that keeps small files visible.
    EXPECT_EQ(static_cast<LargestFileRow *>(rows[3])->barWidth(), 4);

    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(rows[1]->width() / 2, rows[1]->height() - 6));
    EXPECT_EQ(f.revealed, QStringList{QStringLiteral("/home/test/b.mov")});
    // With no folder scanned, a click on the card itself would open the explorer. Staying here
    // proves that the row kept the click to itself.
    EXPECT_EQ(f.model->page(), Page::overview);
}

TEST(OverviewView, NoFilesFoundLine)
{
    Fixture f;
    auto page = f.page();
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.status->largestLoaded(); }, 5000));
    page->flush();
    // The search has finished with an empty list. The 100 MB in the text matches the threshold of
    // 100'000'000 bytes that the fixture supplies.
    EXPECT_EQ(page->largestFilesCard()->statusText(), QStringLiteral("No files of 100 MB or more found in your home folder."));
}

TEST(AccessBanner, ShowsAndHidesWithTheAccessFlagOnEveryHost)
{
    Fixture f;
    // Two separate hosts, each owning a banner, with nothing in common but the model. What one
    // banner does can reach the other only through it.
    QWidget overview, cleanup;
    auto *a = new AccessBanner(*f.model, &overview);
    auto *b = new AccessBanner(*f.model, &cleanup);
    overview.show();
    cleanup.show();
    EXPECT_TRUE(a->isHidden()) << "access is granted until a probe says otherwise";

    f.access = false;
    // Changing the fixture's flag is silent. This call makes the model probe again and tell both
    // banners.
    f.model->refreshAccess();
    EXPECT_FALSE(a->isHidden());
    EXPECT_FALSE(b->isHidden());

    // "Check again" while access is still missing changes nothing; once granted it hides.
    a->checkAgainButton()->click();
    EXPECT_FALSE(a->isHidden());
    f.access = true;
    // Pressed on one host only. The other banner hides as well because the button makes the shared
    // model probe again.
    a->checkAgainButton()->click();
    EXPECT_TRUE(a->isHidden());
    EXPECT_TRUE(b->isHidden());

    // "Not now" on one host hides both, and they stay hidden even if access is lost again.
    f.access = false;
    f.model->refreshAccess();
    // Confirms that the banner is back before "Not now" is pressed, since otherwise the checks
    // below would pass without the button doing anything.
    ASSERT_FALSE(b->isHidden());
    a->notNowButton()->click();
    EXPECT_TRUE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    EXPECT_TRUE(f.model->accessBannerDismissed());
    // The dismissal is held by the model and not written to the settings, so a new model starts
    // without it.
    EXPECT_FALSE(f.settings->contains(QStringLiteral("accessBannerDismissed")));
}

TEST(AccessBanner, OpensThePrivacySettingsLink)
{
    Fixture f;
    QList<QUrl> opened;
    // Replaces the opener for the whole process, so nothing is launched. The closure refers to a
    // local list and must not stay installed after this test.
    UrlOpener::setForTesting([&](const QUrl &url) {
        opened << url;
        return true;
    });
    AccessBanner banner(*f.model);
    banner.openSettingsButton()->click();
    // Restored before the ASSERT, because a failing ASSERT returns from the test at once and would
    // leave the closure pointing at a list that is gone.
    UrlOpener::setForTesting({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"));
    // Opening the settings page is not taken as a sign that access has changed. That takes another
    // probe.
    EXPECT_TRUE(f.model->hasFullDiskAccess());
}

// Feeds the same difficult names through four routes: folder children, largest files, installed
// applications with reports, and running programs. It then inspects what the page paints and what
// it holds as text.
TEST(OverviewView, HostileNamesNeverActInLegendsFilesOrBusiestApps)
{
    Fixture f;
    const QString home = QStringLiteral("/home/test");
    QList<DiskEntry> children;
    QList<InstalledApplication> apps;
    QHash<QString, ApplicationReport> reports;
    qint64 bytes = 100 * GB;
    for (const QString &name : DrawnText::hostileNames()) {
        // Gives each name a size of its own, starting at 99 GB and falling by 1 GB, so that
        // sorting by size keeps the order of the list.
        bytes -= GB;
        children.append(file(home + QLatin1Char('/') + name, bytes));
        f.found->append(file(home + QLatin1Char('/') + name, bytes));
        const InstalledApplication app{name, QString(), QStringLiteral("/Applications/") + name + QStringLiteral(".app")};
        apps.append(app);
        ApplicationReport report;
        report.application = app;
        report.areas = {{{app.path, QStringLiteral("Application"), ApplicationDataKind::bundle, false}, file(app.path, bytes)}};
        reports.insert(app.path, report);
    }
    f.model->setRoot(DiskEntry(home + QStringLiteral("/\u202Egpj.exe folder"), 1000 * GB, true, false, std::nullopt, children, false));
    f.model->setApplications(apps);
    f.model->setApplicationsLoaded(true);
    f.model->setApplicationReports(reports);
    // The busiest programs: two readings with time spent between them.
    ResourceSample first, second;
    first.cpuTicks = {0, 0, 0, 0};
    second.cpuTicks = {500, 0, 500, 0};
    first.uptime = 1;
    second.uptime = 3;
    qint32 pid = 10;
    for (const QString &name : DrawnText::hostileNames()) {
        const QString program = "/Applications/" + name + ".app/Contents/MacOS/x";
        first.processes.append({pid, 1, program, 0, 1'000'000, 1, 0, 0});
        // The second reading differs from the first by an amount that grows with the pid, so no
        // two programs tie and there is a definite busiest one for the tip.
        second.processes.append({pid, 1, program, quint64(pid) * 10'000'000, 1'000'000, 1, 0, 0});
        ++pid;
    }
    {
        // The extra block releases the lock before sampling starts. Holding it across nextSample()
        // would block the reading that call waits for.
        std::lock_guard guard(f.samples->lock);
        f.samples->queue = {first, second};
    }
    auto page = f.page();
    page->resize(1400, 1100);
    page->show();
    ASSERT_TRUE(f.nextSample());
    ASSERT_TRUE(f.nextSample());
    // Files and processor ranking arrive independently, so the test waits for both before checking
    // the texts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.status->largestLoaded() && !f.status->topCPU().isEmpty(); }, 5000));
    page->flush();

    const DrawnText::Painted painted = DrawnText::painted(page.get());
    EXPECT_EQ(DrawnText::acting(painted), QStringList());
    EXPECT_EQ(DrawnText::acting(DrawnText::held(page.get())), QStringList());
    // Also proves that difficult names really were drawn. Without it, the empty results above
    // could come from a page with nothing on it. The direction character is expected as U+FFFD,
    // with the rest of the name intact.
    EXPECT_TRUE(painted.hasLine({QStringLiteral("\uFFFD"), QStringLiteral("gnp.exe")})) << painted.lines.join(QLatin1Char('|')).toStdString();
    // The tips: a file's and the processor's, which names the busiest program.
    ChartTipContent cpu = page->activityCard()->cpuTipContent();
    EXPECT_EQ(DrawnText::acting(cpu.lines), QStringList());
    EXPECT_TRUE(cpu.lines.last().contains(DisplayText::isolated(f.status->topCPU().first().name)));
    // The legend's heading names the folder inside a sentence of its own.
    EXPECT_TRUE(page->explorerCard()->legendTexts().value(0).startsWith(DisplayText::isolated(QStringLiteral("\u202Egpj.exe folder"))));
}
