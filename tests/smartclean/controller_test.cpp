// The Smart Clean controller's state table over fakes: scanner, catalogue, running
// applications, remover, scheduler, presenter and telemetry.
#include "ByteCountFormatter.h"
#include "DiskScanner.h"
#include "Fixtures.h"
#include "Model.h"
#include "Paths.h"
#include "RemovalError.h"
#include "Remover.h"
#include "SettingsStore.h"
#include "SmartCleanTestSupport.h"
#include "Trash.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QMutex>
#include <QSemaphore>
#include <QTimer>

#include <atomic>

#include <sys/stat.h>

namespace {

using Kind = SmartCleaner::State::Kind;
// A home whose cache folders exist, since every item is examined again before it goes. The
// fake remover leaves them in place.
const QString &homeFolder()
{
    // Both statics last until the process ends, so the tests share one home and must clear away
    // what they add to it. The tree comes first because the next initialiser builds folders in it.
    static FixtureTree tree;
    static const QString home = [] {
        for (const char *name : {"a", "b", "c", "com.busy"})
            tree.mkdir(QStringLiteral("home/Library/Caches/") + QLatin1String(name));
        // The path has no trailing slash; callers append theirs with a leading one.
        return tree.path(QStringLiteral("home"));
    }();
    return home;
}

// The size is a claim, not a measurement: the folders are empty. Totals in these tests are sums of
// such claims, as in 300 + 200 + 100 = 600.
DiskEntry cache(const QString &name, qint64 bytes)
{
    return listedNow(DiskEntry(homeFolder() + QStringLiteral("/Library/Caches/") + name, bytes, true, false, std::nullopt, {}, false));
}

// Builds a controller over fakes and keeps what they record. State used by the scanner and remover
// is held by shared pointers that the lambdas copy, while the scheduler, events and refresh count
// are reached through this, so a harness must stay where it was made.
struct Harness {
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    FakeScheduler scheduler;
    // The scan lambda copies this list in make(), so a test that changes it has to call make()
    // again.
    QList<DiskEntry> found = {cache(QStringLiteral("a"), 300), cache(QStringLiteral("b"), 200), cache(QStringLiteral("c"), 100)};
    // Shared with the scan lambda, so flipping it works without another make().
    std::shared_ptr<std::atomic<bool>> scanThrows = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> scans = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> runningReads = std::make_shared<std::atomic<int>>(0);
    // What the remover did, in order, and which paths it fails.
    std::shared_ptr<QMutex> lock = std::make_shared<QMutex>();
    // Holds successful removals; a path that fails is left out.
    std::shared_ptr<QStringList> removed = std::make_shared<QStringList>();
    // Looked up at the moment of removal, so paths can be added after the review is open.
    std::shared_ptr<QSet<QString>> failing = std::make_shared<QSet<QString>>();
    std::shared_ptr<QList<bool>> choices = std::make_shared<QList<bool>>();
    QList<std::pair<qint64, qint64>> events;
    int storageRefreshes = 0;
    std::unique_ptr<SmartCleaner> cleaner;
    // The app's own removal instead of the fake, when set.
    std::function<void(AppModel::RemovalRequest &request, bool toTrash)> remover;

    Harness() { make(); }

    // Replaces the controller with one built from the present fields. Call it after changing found
    // or remover, and before setModel, because the new controller knows nothing of a model given
    // to the old one.
    void make()
    {
        SmartCleaner::Services s;
        s.home = homeFolder();
        s.profile = PlatformProfile::linux(homeFolder());
        s.ownBundleID = QStringLiteral("app.vellumo.Vellumo");
        s.scan = [found = found, throws = scanThrows, scans = scans](const QString &, const QList<CleanupCategory> &categories,
                                                                     const QDateTime &) {
            ++*scans;
            if (*throws)
                throw std::runtime_error("cancelled");
            CleanupResult r;
            // Returns one group for each category asked for, but puts the entries in a single one,
            // so no item is counted twice.
            for (const CleanupCategory &c : categories)
                r.groups.append(JunkGroup{c.name, c.icon, c.note, c.name == QStringLiteral("Application caches") ? found : QList<DiskEntry>{}});
            return r;
        };
        s.installedApplications = [] {
            return QList<InstalledApplication>{{QStringLiteral("Busy"), QStringLiteral("com.busy"), QStringLiteral("/Applications/Busy.app")}};
        };
        // Names the bundle whose cache folder is com.busy. The read count shows how often the
        // controller asks.
        s.runningBundleIDs = [reads = runningReads] {
            ++*reads;
            return QSet<QString>{QStringLiteral("com.busy")};
        };
        s.heldFiles = [] { return HeldFiles(); };
        // Takes a path although the service hands over a removal request, which converts to one.
        // The lock is there because removals run on a worker, away from the test's thread.
        s.remove = [lock = lock, removed = removed, failing = failing, choices = choices](const QString &path, bool toTrash) {
            QMutexLocker locked(lock.get());
            // Recorded before the failure check, so a failing item still leaves its choice here.
            choices->append(toTrash);
            if (failing->contains(path))
                throw std::runtime_error("busy");
            removed->append(path);
        };
        if (remover)
            s.remove = remover;
        // Nothing waits for real: the callback is queued with its delay, and a test runs it by
        // hand when it wants the time to have passed.
        s.sleep = [this](std::chrono::milliseconds delay, QObject *context, std::function<void()> then) {
            scheduler.pending.push_back({delay, context, std::move(then)});
        };
        s.trackCleanedUp = [this](qint64 bytes, qint64 items) { events.append({bytes, items}); };
        s.refreshStorage = [this] { ++storageRefreshes; };
        s.settings = settings.get();
        s.presenter = presenter;
        cleaner = std::make_unique<SmartCleaner>(std::move(s));
    }

    const SmartCleaner::State &state() const { return cleaner->state(); }

    // Takes the controller from any state that allows a scan to an open review. The assertions
    // leave this helper and not the calling test, which goes on after a failure.
    void scanToReview()
    {
        cleaner->start();
        ASSERT_EQ(state().kind, Kind::scanning);
        // Waits for the end of scanning rather than for the review, so a failed scan shows up at
        // once as a wrong state and not as a timeout.
        ASSERT_TRUE(pumpUntil([this] { return state().kind != Kind::scanning; }));
        ASSERT_EQ(state().kind, Kind::reviewing);
    }

    // Confirming an empty list goes straight to idle, in which case the wait ends at once.
    void confirmAndWait(const QList<DiskEntry> &entries, bool toTrash)
    {
        cleaner->confirm(entries, toTrash);
        ASSERT_TRUE(pumpUntil([this] { return state().kind != Kind::cleaning; }));
    }
};

} // namespace

TEST(SmartCleaner, ScanWithItemsOpensTheReview)
{
    Harness h;
    h.scanToReview();
    ASSERT_TRUE(h.cleaner->review().has_value());
    EXPECT_EQ(h.cleaner->review()->plan.items.size(), 3);
    EXPECT_EQ(h.presenter->shows, 1);
    // The presenter and the controller must hold the same review, which the id proves.
    EXPECT_EQ(h.presenter->shown->id, h.cleaner->review()->id);
    EXPECT_EQ(*h.runningReads, 1);
    // A review stays open until it is answered, so no reset is scheduled for it.
    EXPECT_TRUE(h.scheduler.pending.empty());
    EXPECT_EQ(h.cleaner->statusText(), QStringLiteral("Review what Smart Clean found"));
}

TEST(SmartCleaner, RunningApplicationsCacheIsSkipped)
{
    Harness h;
    h.found.append(cache(QStringLiteral("com.busy"), 999));
    // The controller made by the constructor still scans the old list; this one sees the fourth
    // entry.
    h.make();
    h.scanToReview();
    // Four entries were found; the running application's 999 bytes are left out of the plan and
    // counted as skipped.
    EXPECT_EQ(h.cleaner->review()->plan.items.size(), 3);
    EXPECT_EQ(h.cleaner->review()->plan.skippedRunning, 1);
}

TEST(SmartCleaner, ScanFailureAndEmptyPlan)
{
    Harness h;
    *h.scanThrows = true;
    h.cleaner->start();
    ASSERT_TRUE(pumpUntil([&] { return h.state().kind != Kind::scanning; }));
    // The scan threw "cancelled", yet the state carries the fixed text: the exception's own words
    // are not shown.
    EXPECT_EQ(h.state(), SmartCleaner::State::failed(QStringLiteral("Couldn’t read your Library. Grant Full Disk Access in Settings.")));
    EXPECT_EQ(h.cleaner->statusText(), QStringLiteral("Couldn’t read your Library. Grant Full Disk Access in Settings."));
    EXPECT_TRUE(h.scheduler.pending.empty()); // a failure stays until the next tap
    EXPECT_EQ(h.presenter->shows, 0);

    Harness empty;
    empty.found.clear();
    // Rebuilds the controller so that its scan returns the emptied list.
    empty.make();
    empty.cleaner->start();
    ASSERT_TRUE(pumpUntil([&] { return empty.state().kind != Kind::scanning; }));
    EXPECT_EQ(empty.state().kind, Kind::nothing);
    EXPECT_EQ(empty.cleaner->statusText(), QStringLiteral("Nothing to clean right now"));
    ASSERT_EQ(empty.scheduler.pending.size(), 1u);
    // "Nothing to clean" is a passing message: the controller asks for a reset after 30 seconds,
    // and firing the queue stands for that wait.
    EXPECT_EQ(empty.scheduler.pending[0].delay, std::chrono::seconds(30));
    empty.scheduler.fireAll();
    EXPECT_EQ(empty.state().kind, Kind::idle);
}

TEST(SmartCleaner, StartWhileBusyOrReviewing)
{
    Harness h;
    h.cleaner->start();
    h.cleaner->start(); // scanning: ignored
    ASSERT_TRUE(pumpUntil([&] { return h.state().kind != Kind::scanning; }));
    EXPECT_EQ(*h.scans, 1);
    // Kept to tell the same review shown again from a new one with equal contents.
    const QUuid id = h.cleaner->review()->id;
    h.cleaner->start(); // reviewing: the same review comes back, no new scan
    EXPECT_EQ(h.state().kind, Kind::reviewing);
    EXPECT_EQ(h.presenter->shows, 2);
    EXPECT_EQ(h.cleaner->review()->id, id);
    // Gives anything the last start may have queued a chance to run before the scans are counted
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(*h.scans, 1);
}

TEST(SmartCleaner, CancelAndEmptyConfirmReturnToIdle)
{
    // Both ways out of a review must leave the same state, so they share the checks.
    for (bool viaConfirm : {false, true}) {
        Harness h;
        h.scanToReview();
        if (viaConfirm)
            h.cleaner->confirm({}, true);
        else
            h.cleaner->cancel();
        // Checked without pumping events: the return to idle happens within the call.
        EXPECT_EQ(h.state().kind, Kind::idle);
        EXPECT_FALSE(h.cleaner->review().has_value());
        EXPECT_FALSE(h.presenter->visible);
        EXPECT_TRUE(h.removed->isEmpty());
        // The next tap scans afresh.
        h.scanToReview();
        // One scan for the review that was dropped and one for the new review.
        EXPECT_EQ(*h.scans, 2);
    }
    // Outside reviewing, cancel only clears the review and confirm acts as cancel.
    Harness h;
    h.cleaner->cancel();
    // The list holds a real item, so the empty removal record shows that confirm was turned away
    // for the state and not for want of work.
    h.cleaner->confirm({cache(QStringLiteral("a"), 1)}, true);
    EXPECT_EQ(h.state().kind, Kind::idle);
    EXPECT_TRUE(h.removed->isEmpty());
}

TEST(SmartCleaner, CleanRemovesInOrderAndReports)
{
    struct Case {
        bool toTrash;
        QString title;
        QString detail;
        QString status;
    };
    const Case cases[] = {
        {false, QStringLiteral("Smart Clean freed 500 bytes"), QStringLiteral("2 items deleted."), QStringLiteral("500 bytes freed")},
        {true, QStringLiteral("Moved 2 items to Trash · 500 bytes"), QStringLiteral("Empty the Trash to free the space."),
         QStringLiteral("500 bytes moved to Trash · empty it to free the space")},
    };
    for (const Case &c : cases) {
        Harness h;
        // Both callbacks do nothing. The model is declared after the harness because it uses the
        // harness's settings, and so it also goes first.
        AppModel model([](const QString &) {}, [](const QString &) {}, *h.settings);
        h.cleaner->setModel(&model);
        h.scanToReview();
        const QList<DiskEntry> items = h.cleaner->review()->plan.items;
        h.settings->setBool(SmartClean::movesToTrashKey(), c.toTrash);
        // Confirms the 200 bytes of b before the 300 of a, the reverse of the plan, and leaves out
        // c. The remover must follow the order given here, and the total must be 500 rather than
        // the plan's 600.
        h.cleaner->confirm({items.at(1), items.at(0)}, c.toTrash);
        EXPECT_EQ(h.state().kind, Kind::cleaning);
        EXPECT_EQ(h.cleaner->statusText(), c.toTrash ? QStringLiteral("Moving to Trash…") : QStringLiteral("Deleting…"));
        EXPECT_FALSE(h.presenter->visible);
        ASSERT_TRUE(pumpUntil([&] { return h.state().kind != Kind::cleaning; }));
        EXPECT_EQ(*h.removed, (QStringList{items.at(1).path(), items.at(0).path()}));
        // Two items, so the remover was told the mode twice.
        EXPECT_EQ(*h.choices, (QList<bool>{c.toTrash, c.toTrash}));
        EXPECT_EQ(h.state(), SmartCleaner::State::done(500, 2, c.toTrash));
        EXPECT_EQ(h.cleaner->statusText(), c.status);
        // One event for the whole clean, not one per item.
        EXPECT_EQ(h.events, (QList<std::pair<qint64, qint64>>{{500, 2}}));
        EXPECT_EQ(h.storageRefreshes, 1);
        ASSERT_TRUE(model.toast().has_value());
        EXPECT_EQ(model.toast()->title, c.title);
        EXPECT_EQ(model.toast()->detail, c.detail);
        // Only a move to the Trash offers an action here; a complete deletion has nothing more to
        // offer.
        EXPECT_EQ(model.toast()->action.has_value(), c.toTrash);
        ASSERT_EQ(h.scheduler.pending.size(), 1u);
        // Fires the single reset that the finished state scheduled.
        h.scheduler.fireAll();
        EXPECT_EQ(h.state().kind, Kind::idle);
    }
}

TEST(SmartCleaner, PartialFailuresReportExactlyTheRemoved)
{
    Harness h;
    AppModel model([](const QString &) {}, [](const QString &) {}, *h.settings);
    h.cleaner->setModel(&model);
    h.scanToReview();
    const QList<DiskEntry> items = h.cleaner->review()->plan.items;
    // With a failing, 200 + 100 = 300 bytes and two items remain to be reported.
    h.failing->insert(items.at(0).path());
    h.confirmAndWait(items, false);
    EXPECT_EQ(h.state(), SmartCleaner::State::done(300, 2, false));
    EXPECT_EQ(h.events, (QList<std::pair<qint64, qint64>>{{300, 2}}));
    // The ticked item that stayed is named: the failure line, its count and the details.
    EXPECT_EQ(model.toast()->kind, Toast::Kind::warning);
    EXPECT_EQ(model.toast()->title, QStringLiteral("Smart Clean freed 300 bytes"));
    EXPECT_EQ(model.toast()->detail, QStringLiteral("1 item couldn’t be deleted."));
    ASSERT_TRUE(model.toast()->action.has_value());
    // The toast gives just a count; its action puts the reason for each failure in the model's
    // message.
    model.toast()->action->perform();
    // The name sits between the Unicode isolate marks U+2068 and U+2069, which keep a
    // right-to-left name from reordering the text around it.
    EXPECT_EQ(model.message(), QStringLiteral("\u2068a\u2069: busy"));
    // The model is used again below, so what the first clean left in it is cleared.
    model.setMessage(std::nullopt);
    model.setToast(std::nullopt);

    // One removed: the count text is "1 item".
    Harness one;
    one.cleaner->setModel(&model);
    one.scanToReview();
    // The third item is c, with 100 bytes.
    one.confirmAndWait({one.cleaner->review()->plan.items.at(2)}, false);
    EXPECT_EQ(model.toast()->detail, QStringLiteral("1 item deleted."));
    // A finished clean does not block a new scan. The fake remover left c in place, so it can be
    // found and ticked again.
    one.cleaner->start();
    ASSERT_TRUE(pumpUntil([&] { return one.state().kind == Kind::reviewing; }));
    one.confirmAndWait({one.cleaner->review()->plan.items.at(2)}, true);
    EXPECT_EQ(model.toast()->title, QStringLiteral("Moved 1 item to Trash · 100 bytes"));
}

// A folder whose deletion stops part way (a file in it cannot go) freed what went: the result,
// the toast and the usage event say so, beside the failure, alone or with items that went whole.
TEST(SmartCleaner, APartlyDeletedFolderReportsWhatWentAndWhatFailed)
{
    for (const bool withOthers : {false, true}) {
        SCOPED_TRACE(withOthers ? "with items that went whole" : "alone");
        FixtureTree tree;
        const QString folder = homeFolder() + QStringLiteral("/Library/Caches/partly");
        ASSERT_TRUE(QDir().mkpath(folder));
        // The files are made in the fixture tree and copied, because the folder under test has to
        // lie in the shared home.
        QFile::copy(tree.file(QStringLiteral("gone"), 64 * 1024), folder + QStringLiteral("/gone"));
        QFile::copy(tree.file(QStringLiteral("stays"), 16 * 1024), folder + QStringLiteral("/stays"));
        // The size planned for the folder covers both files, so reporting it as freed would be too
        // much.
        const qint64 planned = DiskScanner::scan(folder).bytes();
        // Measured now, while the file still exists; afterwards there is nothing to measure.
        const qint64 gone = FixtureTree::allocated(folder + QStringLiteral("/gone"));
        ASSERT_GT(gone, 0);

        Harness h;
        h.found = {listedNow(DiskEntry(folder, planned, true, false, std::nullopt, {}, false))};
        if (withOthers)
            h.found.append(cache(QStringLiteral("b"), 200));
        // Deletes what it can of the folder, as the remover does, and reports the rest.
        h.remover = [folder](const QString &path, bool) {
            // Any other item returns without a throw and so counts as gone whole, with its claimed
            // 200 bytes.
            if (path != folder)
                return;
            QFile::remove(folder + QStringLiteral("/gone"));
            // This type tells the controller that part of the item went, unlike the plain
            // exceptions of the other tests. It is given no size here, and the checks still expect
            // exactly what the deleted file took up.
            throw SmartCleaner::PartlyRemoved{RemovalError(QStringLiteral("stays: Operation not permitted"), EPERM)};
        };
        h.make();
        AppModel model([](const QString &) {}, [](const QString &) {}, *h.settings);
        h.cleaner->setModel(&model);
        h.scanToReview();
        h.confirmAndWait(h.cleaner->review()->plan.items, false);

        const qint64 freed = gone + (withOthers ? 200 : 0);
        // The bytes of the partly deleted folder count but the folder does not: alone it gives 0
        // items, with b beside it 1.
        EXPECT_EQ(h.state(), SmartCleaner::State::done(freed, withOthers ? 1 : 0, false));
        EXPECT_EQ(h.cleaner->statusText(), ByteCountFormatter::file(freed) + QStringLiteral(" freed"));
        EXPECT_EQ(h.events, (QList<std::pair<qint64, qint64>>{{freed, withOthers ? 1 : 0}}));
        ASSERT_TRUE(model.toast().has_value());
        EXPECT_EQ(model.toast()->kind, Toast::Kind::warning);
        EXPECT_EQ(model.toast()->title, QStringLiteral("Smart Clean freed ") + ByteCountFormatter::file(freed));
        EXPECT_EQ(model.toast()->detail, QStringLiteral("1 item couldn’t be deleted."));
        // Details wait for the toast's action and do not open as an alert by themselves.
        EXPECT_FALSE(model.message().has_value());
        ASSERT_TRUE(model.toast()->action.has_value());
        model.toast()->action->perform();
        EXPECT_EQ(model.message(), QStringLiteral("\u2068partly\u2069: stays: Operation not permitted"));
        // Removes the rest from the shared home, so that the next pass plans and measures a fresh
        // folder.
        EXPECT_TRUE(Remover::remove(folder).ok());
    }
}

// Nothing went because every ticked item failed: a failure, never "nothing to clean". No usage
// event and no success toast; the alert names each item, and the state stays until the next tap.
TEST(SmartCleaner, EveryRemovalFailingEndsInFailed)
{
    const struct {
        bool toTrash;
        qsizetype ticked;
        QString status;
        QString alert;
    } cases[] = {
        {true, 3, QStringLiteral("3 items couldn’t be moved."),
         QStringLiteral("\u2068a\u2069: busy\n\u2068b\u2069: busy\n\u2068c\u2069: busy")},
        {false, 3, QStringLiteral("3 items couldn’t be deleted."),
         QStringLiteral("\u2068a\u2069: busy\n\u2068b\u2069: busy\n\u2068c\u2069: busy")},
        {false, 1, QStringLiteral("1 item couldn’t be deleted."), QStringLiteral("\u2068a\u2069: busy")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        Harness h;
        AppModel model([](const QString &) {}, [](const QString &) {}, *h.settings);
        h.cleaner->setModel(&model);
        h.scanToReview();
        // Ticks the first items of the plan; with one ticked that is a.
        const QList<DiskEntry> ticked = h.cleaner->review()->plan.items.mid(0, c.ticked);
        // Every planned item is set to fail, ticked or not, so the alert in the last case shows
        // that the two unticked ones were not tried.
        for (const DiskEntry &e : h.cleaner->review()->plan.items)
            h.failing->insert(e.path());
        h.confirmAndWait(ticked, c.toTrash);
        EXPECT_EQ(h.state(), SmartCleaner::State::failed(c.status));
        EXPECT_EQ(h.cleaner->statusText(), c.status);
        EXPECT_TRUE(h.events.isEmpty());
        EXPECT_FALSE(model.toast().has_value());
        // With no toast to carry an action, the reasons go straight to the message, one line for
        // each ticked item in order.
        EXPECT_EQ(model.message(), c.alert);
        // The storage figures are read again even when nothing was reported as removed.
        EXPECT_EQ(h.storageRefreshes, 1);
        EXPECT_TRUE(h.scheduler.pending.empty());
        // The next tap scans afresh.
        h.failing->clear();
        h.scanToReview();
    }
    // Without a model the state says so all the same.
    Harness alone;
    // No setModel call here: the state alone has to carry the failure.
    alone.scanToReview();
    for (const DiskEntry &e : alone.cleaner->review()->plan.items)
        alone.failing->insert(e.path());
    alone.confirmAndWait(alone.cleaner->review()->plan.items, false);
    EXPECT_EQ(alone.state(), SmartCleaner::State::failed(QStringLiteral("3 items couldn’t be deleted.")));
}

TEST(SmartCleaner, WithoutAModelTheCleanStillRuns)
{
    Harness h;
    {
        // The inner scope destroys the model while the controller still refers to it.
        auto model = std::make_unique<AppModel>([](const QString &) {}, [](const QString &) {}, *h.settings);
        h.cleaner->setModel(model.get());
    } // the model is gone: the weak reference clears
    EXPECT_EQ(h.cleaner->model(), nullptr);
    h.scanToReview();
    h.confirmAndWait(h.cleaner->review()->plan.items, false);
    // All three items went: 300 + 200 + 100 = 600 bytes.
    EXPECT_EQ(h.state(), SmartCleaner::State::done(600, 3, false));
}

TEST(SmartCleaner, ResetTimerComparesTheRecordedState)
{
    Harness h;
    h.found.clear();
    h.make();
    h.cleaner->start();
    ASSERT_TRUE(pumpUntil([&] { return h.state().kind == Kind::nothing; }));
    // A new run started before the old timer fires is not disturbed by it...
    h.cleaner->start();
    EXPECT_EQ(h.state().kind, Kind::scanning);
    // Takes the queue out before running it, so that callbacks are not called from a list that
    // could grow meanwhile. The clear puts the moved-from container back in a known state.
    auto first = std::move(h.scheduler.pending);
    h.scheduler.pending.clear();
    for (auto &p : first)
        p.then();
    // The old timer recorded "nothing" but finds "scanning", so it leaves the state alone.
    EXPECT_EQ(h.state().kind, Kind::scanning);
    // ...unless it ends in an equal state first: then the old timer returns it to idle early.
    ASSERT_TRUE(pumpUntil([&] { return h.state().kind == Kind::nothing; }));
    h.cleaner->start();
    ASSERT_TRUE(pumpUntil([&] { return h.state().kind == Kind::nothing; }));
    // The second and third scans each left a timer, and neither has run.
    ASSERT_EQ(h.scheduler.pending.size(), 2u);
    // The older timer belongs to the second scan, yet the third ended in an equal state. Values
    // are compared and not runs, so it resets the newer result.
    h.scheduler.pending[0].then();
    EXPECT_EQ(h.state().kind, Kind::idle);
}

TEST(SmartCleaner, SlowRemoverLeavesTheGuiThreadResponsive)
{
    const QList<DiskEntry> items = {cache(QStringLiteral("a"), 300), cache(QStringLiteral("b"), 200), cache(QStringLiteral("c"), 100)};
    // Starts with no permits, so the remover stops at its first item until the test releases it.
    auto gate = std::make_shared<QSemaphore>(0);
    auto entered = std::make_shared<QSemaphore>(0);
    auto removedCount = std::make_shared<std::atomic<int>>(0);
    SmartCleaner::Services gated;
    gated.home = homeFolder();
    gated.profile = PlatformProfile::linux(homeFolder());
    gated.scan = [items](const QString &, const QList<CleanupCategory> &, const QDateTime &) {
        CleanupResult r;
        r.groups.append(JunkGroup{QStringLiteral("Application caches"), {}, {}, items});
        return r;
    };
    // Blocks until the test lets it go.
    gated.remove = [gate, entered, removedCount](const QString &, bool) {
        // Signals first and blocks afterwards, so the test knows that a removal is really under
        // way.
        entered->release();
        gate->acquire();
        ++*removedCount;
    };
    gated.presenter = std::make_shared<FakePresenter>();
    SmartCleaner cleaner(std::move(gated));
    cleaner.start();
    ASSERT_TRUE(pumpUntil([&] { return cleaner.state().kind == Kind::reviewing; }));
    cleaner.confirm(cleaner.review()->plan.items, false);
    // This wait blocks the test's thread without running events, so it can succeed only if the
    // removal runs on another thread.
    ASSERT_TRUE(entered->tryAcquire(1, 5000));
    // The removal is stuck on its worker; the GUI thread still runs its events.
    bool ticked = false;
    // A zero timer fires from the event loop, so its flag shows that the loop is turning.
    QTimer::singleShot(0, &cleaner, [&] { ticked = true; });
    EXPECT_TRUE(pumpUntil([&] { return ticked; }, 2000));
    EXPECT_EQ(cleaner.state().kind, Kind::cleaning);
    EXPECT_EQ(*removedCount, 0);
    // One permit for each of the three items, so the later ones pass without stopping.
    gate->release(3);
    ASSERT_TRUE(pumpUntil([&] { return cleaner.state().kind != Kind::cleaning; }));
    EXPECT_EQ(*removedCount, 3);
    EXPECT_EQ(cleaner.state(), SmartCleaner::State::done(600, 3, false));
}

// An item whose name is not UTF-8 is removed by its own bytes, in both modes.
TEST(SmartCleaner, NamesThatAreNotUtf8AreRemovedInBothModes)
{
    for (const bool toTrash : {false, true}) {
        SCOPED_TRACE(toTrash ? "to the Trash" : "for good");
        FixtureTree trashHome;
        // The bytes ff and fe occur in no valid UTF-8 text. The last letter is joined separately
        // because d is a hex digit and would be read as part of the escape before it.
        const QByteArray raw = Paths::encoded(homeFolder() + QStringLiteral("/Library/Caches")) + "/odd\xff\xfe" + (toTrash ? "t" : "d");
        // Made with the system call, which takes the bytes exactly as they are.
        ASSERT_EQ(::mkdir(raw.constData(), 0700), 0);
        Harness h;
        // The entry carries the name as a QString, so decoding and later encoding must give back
        // the same bytes for the removal to find the folder.
        h.found = {listedNow(DiskEntry(Paths::decoded(raw), 100, true, false, std::nullopt, {}, false))};
        const QString trash = trashHome.path(QStringLiteral("Trash"));
        // Uses the real removal code, with a Trash inside the fixture so that the user's own is
        // not touched.
        h.remover = [trash](const QString &path, bool moveToTrash) {
            if (moveToTrash)
                Trash(trash).moveToTrash(path);
            else
                Remover::deletePermanently(path);
        };
        h.make();
        AppModel model([](const QString &) {}, [](const QString &) {}, *h.settings);
        h.cleaner->setModel(&model);
        h.scanToReview();
        ASSERT_EQ(h.cleaner->review()->plan.items.size(), 1);
        h.confirmAndWait(h.cleaner->review()->plan.items, toTrash);
        EXPECT_EQ(h.state(), SmartCleaner::State::done(100, 1, toTrash));
        struct stat st;
        EXPECT_NE(::lstat(raw.constData(), &st), 0);
        EXPECT_FALSE(model.message().has_value());
        if (toTrash) {
            // The Trash keeps items in its files folder, and the name must arrive there byte for
            // byte. Here t can follow the escape directly, as it is no hex digit.
            const QByteArray trashed = Paths::encoded(trash) + "/files/odd\xff\xfet";
            EXPECT_EQ(::lstat(trashed.constData(), &st), 0);
        }
    }
}

// Quitting during a clean step that deletes a large cache stops it between two files: the rest
// of the cache stays, the items after it are not touched, and the step, were it to end, names
// the cache as partly deleted and counts what went.
TEST(SmartCleaner, QuittingStopsADeletionUnderWay)
{
    // Enough files that the deletion is still going when the quit arrives after about 50 of them.
    constexpr int kFiles = 20'000;
    const QString big = homeFolder() + QStringLiteral("/Library/Caches/big");
    makeManyFiles(big, kFiles);
    // Also runs when an assertion leaves the test early. Declared before the harness, so the files
    // are cleared after the controller is gone.
    const auto cleanUp = qScopeGuard([&] { removeTree(Paths::encoded(big)); });
    Harness h;
    h.found = {listedNow(DiskEntry(big, kFiles * 4096, true, false, std::nullopt, {}, false)), cache(QStringLiteral("a"), 300)};
    auto seen = std::make_shared<std::atomic<qint64>>(0);
    auto calls = std::make_shared<std::atomic<int>>(0);
    h.remover = [seen, calls](AppModel::RemovalRequest &request, bool toTrash) {
        ++*calls;
        // The removal counts deleted files here. The lambda holds the shared pointer, which keeps
        // the counter alive for as long as the remover exists.
        request.filesDone = seen.get();
        SmartCleaner::removeItem(request, toTrash);
    };
    h.make();
    AppModel model([](const QString &) {}, [](const QString &) {}, *h.settings);
    h.cleaner->setModel(&model);
    h.scanToReview();
    QList<DiskEntry> items = h.cleaner->review()->plan.items;
    ASSERT_EQ(items.size(), 2);
    // The big folder must go first; otherwise the small item would be removed before the stop and
    // prove nothing.
    if (items.at(0).path() != big)
        items.swapItemsAt(0, 1);

    // Queued so that it runs inside exec() below: exit() has an effect only on a loop that is
    // already running.
    QTimer::singleShot(0, h.cleaner.get(), [&] {
        h.cleaner->confirm(items, false);
        // Waits until files have really gone, so the stop lands in the middle of the deletion and
        // not before it.
        ASSERT_TRUE(pumpUntil([&] { return *seen >= 50; }, 30000));
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec(); // its end is the app's quitting
    // The loop has ended but the step's result still has to arrive, so events are pumped by hand.
    ASSERT_TRUE(pumpUntil([&] { return h.state().kind != Kind::cleaning; }, 30000));

    const qint64 left = FixtureTree::fileCount(big);
    EXPECT_GT(left, 0) << "the deletion went on to the end";
    // Each file is either still there or counted as deleted, so a stop after 60 would leave
    // 19,940.
    EXPECT_EQ(left + *seen, kFiles);
    EXPECT_EQ(*calls, 1) << "the step went on after its stop";
    EXPECT_TRUE(QFileInfo::exists(items.at(1).path()));
    FixtureTree other;
    // Measures what a one-byte file takes on this file system instead of assuming a block size,
    // then multiplies by the files deleted.
    const qint64 went = *seen * FixtureTree::allocated(other.file(QStringLiteral("one-block"), 1));
    EXPECT_EQ(h.state(), SmartCleaner::State::done(went, 0, false));
    ASSERT_TRUE(model.toast() && model.toast()->action);
    model.toast()->action->perform();
    // What stayed is the planned size less what went. With blocks of 4096 and 60 files gone, that
    // is 81,920,000 − 245,760 = 81,674,240 bytes.
    EXPECT_EQ(model.message(), QStringLiteral("\u2068big\u2069: partly deleted when stopped (%1 files deleted; %2 stayed)")
                                   .arg(QLocale().toString(*seen), ByteCountFormatter::file(kFiles * 4096 - went)));
}

// A folder above a reviewed item swapped for a link between the review and the confirm (the
// folder moved away, or removed and its inode number taken by a new folder the link leads to):
// the item is refused as changed since the review, and nothing under the link's target is touched.
TEST(SmartCleaner, AFolderSwappedForALinkAfterTheReviewIsRefused)
{
    for (const bool reused : {false, true}) {
        for (const bool toTrash : {false, true}) {
            SCOPED_TRACE(std::string(reused ? "a new folder with its number" : "moved away")
                         + (toTrash ? ", to the Trash" : ", for good"));
            FixtureTree outside;
            // Has the same file name as the reviewed item but is filled with o instead of r, so
            // following the link would find a plausible file and its contents tell which one was
            // touched.
            outside.file(QStringLiteral("elsewhere/run.cache"), QByteArray(4096, 'o'));
            const QString race = homeFolder() + QStringLiteral("/Library/Caches/race");
            ASSERT_TRUE(QDir().mkpath(race + QStringLiteral("/dir3")));
            const QString item = race + QStringLiteral("/dir3/run.cache");
            QFile file(item);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'r'));
            // Closed before the entry is listed, so its contents are written out by then.
            file.close();
            Harness h;
            h.found = {listedNow(DiskEntry(item, 4096, false, false, std::nullopt, {}, false))};
            const QString trash = outside.path(QStringLiteral("Trash"));
            // Both branches pass on more than the path: the request also carries the parent
            // recorded for the item, which a bare path could not show to have changed.
            h.remover = [trash](AppModel::RemovalRequest &request, bool moveToTrash) {
                if (moveToTrash)
                    Trash(trash).moveToTrash(request.path, request.parent, &request.removedBytes);
                else
                    SmartCleaner::removeItem(request, false);
            };
            h.make();
            AppModel model([](const QString &) {}, [](const QString &) {}, *h.settings);
            h.cleaner->setModel(&model);
            h.scanToReview();
            QList<DiskEntry> items = h.cleaner->review()->plan.items;
            ASSERT_EQ(items.size(), 1);

            QString target = outside.path(QStringLiteral("elsewhere"));
            if (reused) {
                // Read before the folder is deleted, since its device and inode number are what
                // the new folder has to match.
                const FolderIdentity listed = items[0].parentIdentity().value();
                ASSERT_TRUE(QDir(race + QStringLiteral("/dir3")).removeRecursively());
                outside.mkdir(QStringLiteral("new"));
                // Whether a freed inode number is given out again depends on the file system, so
                // the attempt may come back empty.
                if (const std::optional<QString> taken =
                        folderTakingTheNumber(listed.device, listed.inode, outside.path(QStringLiteral("new")))) {
                    target = *taken;
                    // The folder that took the number gets a file of the same name, so that by
                    // path, device and inode alone the item would still seem to be there.
                    QFile copy(target + QStringLiteral("/run.cache"));
                    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
                    copy.write(QByteArray(4096, 'o'));
                } else {
                    // Not on this file system: the folder the link leads to, recorded with another birth time.
                    FolderIdentity other = FolderIdentity::at(target).value();
                    // Device and inode now match the link's target, and a birth time one
                    // nanosecond off is all that tells the two folders apart.
                    other.bornNs += 1;
                    items[0] = items[0].withParentIdentity(other);
                }
            } else {
                // Moving keeps the reviewed file intact under another name, which lets the test
                // check later that it survived.
                ASSERT_EQ(::rename(Paths::encoded(race + QStringLiteral("/dir3")).constData(),
                                   Paths::encoded(race + QStringLiteral("/dir3.moved")).constData()),
                          0);
            }
            const QByteArray link = Paths::encoded(race + QStringLiteral("/dir3"));
            // The item's path now resolves through the link to the file outside.
            ASSERT_EQ(::symlink(Paths::encoded(target).constData(), link.constData()), 0);
            h.confirmAndWait(items, toTrash);

            EXPECT_EQ(h.state(), SmartCleaner::State::failed(AppModel::notRemovedText(1, toTrash)));
            QFile kept(target + QStringLiteral("/run.cache"));
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            // Still all o: neither deleted nor replaced.
            EXPECT_EQ(kept.readAll(), QByteArray(4096, 'o'));
            // The original survives where the folder was moved away; in the other cases the test
            // deleted it itself.
            EXPECT_EQ(QFile::exists(race + QStringLiteral("/dir3.moved/run.cache")), !reused);
            // The Trash folder was not even created, so the refusal came before anything was
            // moved.
            EXPECT_FALSE(QFile::exists(trash));
            EXPECT_EQ(model.message(), AppModel::removalFailureLine(item, RemovalError::changedSinceReview().description()));
            // Clears the shared home, link included, so that the next pass can make race/dir3 as a
            // real folder.
            EXPECT_TRUE(Remover::remove(race).ok());
        }
    }
}

// A reviewed folder replaced by a link after the review is refused for what happened to it,
// not as a protected location, and nothing the link leads to is touched.
TEST(SmartCleaner, AnItemReplacedByALinkIsRefusedForThat)
{
    for (const bool toTrash : {false, true}) {
        SCOPED_TRACE(toTrash ? "to the Trash" : "for good");
        FixtureTree outside;
        outside.file(QStringLiteral("elsewhere/data"), QByteArray("outside"));
        const QString item = homeFolder() + QStringLiteral("/Library/Caches/swapped");
        ASSERT_TRUE(QDir().mkpath(item));
        Harness h;
        h.found = {listedNow(DiskEntry(item, 4096, true, false, std::nullopt, {}, false))};
        // Passes false whatever the mode, so no Trash is needed; the mode given to confirm still
        // decides the wording checked below.
        h.remover = [](AppModel::RemovalRequest &request, bool) { SmartCleaner::removeItem(request, false); };
        h.make();
        AppModel model([](const QString &) {}, [](const QString &) {}, *h.settings);
        h.cleaner->setModel(&model);
        h.scanToReview();

        // The link takes the very path that was reviewed, unlike the test above, where a parent
        // folder was swapped.
        ASSERT_TRUE(QDir(item).removeRecursively());
        const QByteArray target = Paths::encoded(outside.path(QStringLiteral("elsewhere")));
        ASSERT_EQ(::symlink(target.constData(), Paths::encoded(item).constData()), 0);
        h.confirmAndWait(h.cleaner->review()->plan.items, toTrash);

        EXPECT_EQ(h.state(), SmartCleaner::State::failed(AppModel::notRemovedText(1, toTrash)));
        EXPECT_TRUE(QFile::exists(outside.path(QStringLiteral("elsewhere/data"))));
        // The reason names the replacement by a link, a different error from the one for a changed
        // parent folder.
        EXPECT_EQ(model.message(), AppModel::removalFailureLine(item, RemovalError::replacedByLink().description()));
        // unlink takes away the link and not what it leads to. Without it the next pass would find
        // a link where it needs a real folder.
        EXPECT_EQ(::unlink(Paths::encoded(item).constData()), 0);
    }
}
