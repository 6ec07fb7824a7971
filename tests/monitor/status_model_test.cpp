// The status model over fake services and a clock the tests advance by hand.
#include "LoginItem.h"
#include "StatusModel.h"

#include "../app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Every reading built by app() carries this id and services() passes the same one as userID, so
// the scripted processes belong to the user the model runs for.
constexpr quint32 kUser = 501;

// Sleeps are recorded; elapse() runs the ones of a given length.
struct ManualClock {
    // One requested sleep. The QPointer turns null when its context is destroyed, which lets
    // elapse() skip a continuation whose owner is gone.
    struct Sleep {
        std::chrono::milliseconds interval;
        QPointer<QObject> context;
        std::function<void()> then;
    };
    // Appended to by the sleep service and emptied by elapse(). No lock guards it, so it relies on
    // being used from one thread.
    std::vector<Sleep> pending;

    int count(std::chrono::milliseconds interval) const
    {
        return int(std::count_if(pending.begin(), pending.end(), [&](const Sleep &s) { return s.interval == interval; }));
    }
    // Fires each sleep of exactly this length once. The due ones are moved out of pending first,
    // because a continuation may ask for a new sleep of the same length: run in place, that would
    // invalidate the iterator, and the new sleep could fire in the same call. So after elapse(60s)
    // the ticker's next 60 s sleep is left waiting, and count(60s) is 1 again.
    void elapse(std::chrono::milliseconds interval)
    {
        std::vector<Sleep> due;
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->interval == interval) {
                due.push_back(std::move(*it));
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        for (Sleep &s : due)
            if (s.context)
                s.then();
    }
};

// Hands out scripted samples on the worker thread; can hold them back until released.
struct FakeSampler {
    // Guards all the fields below, which the worker threads use in next() while the test thread
    // scripts samples and reads the counters.
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::optional<ResourceSample>> script; // none: the list cannot be read
    // Counted on entry, before the gate, while finished is counted after it. With the gate closed,
    // calls at 1 and finished at 0 means a worker is held inside the sample.
    int calls = 0;
    int finished = 0;
    bool open = true;

    // Takes one script entry per call, and only after the gate has opened, so two calls held
    // together may take their entries in either order. An empty script throws, and an empty entry
    // throws a system error; both still count as finished.
    ResourceSample next()
    {
        std::unique_lock lock(mutex);
        ++calls;
        // Waiting gives up the mutex, so the test can still push samples, read the counters and
        // open the gate. The predicate lets a call straight through when the gate is already open
        // and ignores spurious wake-ups.
        cv.wait(lock, [this] { return open; });
        ++finished;
        if (script.empty())
            throw std::runtime_error("no sample scripted");
        auto s = script.front();
        // The entry is removed before the failure below is thrown, so the call after a failed one
        // moves on to the next entry instead of failing forever.
        script.pop_front();
        if (!s)
            throw std::system_error(EIO, std::generic_category());
        return *s;
    }
    void push(std::optional<ResourceSample> s)
    {
        std::lock_guard lock(mutex);
        script.push_back(std::move(s));
    }
    void setOpen(bool value)
    {
        {
            std::lock_guard lock(mutex);
            open = value;
        }
        // Wakes every waiter, since a stopped sampler and its successor can both be held at the
        // gate. The lock is released first so that a woken thread does not block on it at once.
        cv.notify_all();
    }
    int callCount()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    int finishedCount()
    {
        std::lock_guard lock(mutex);
        return finished;
    }
};

// A login service whose answer and resulting status are scripted separately. setEnabled() records
// the request but takes the new status from statusAfter, not from the value asked for, so a test
// can have a call fail and still leave the item registered.
struct FakeLogin final : LoginItemService {
    bool enabled = false;
    bool succeed = true;
    bool statusAfter = false;
    QList<bool> requests;
    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool value) override
    {
        requests.append(value);
        enabled = statusAfter;
        return succeed;
    }
};

// Builds a reading whose executable lies inside an application bundle named after it. The fields
// not passed in are the same for every reading, so two readings with one pid and name differ only
// in CPU time and memory.
ProcessReading app(qint32 pid, const QString &name, quint64 cpuNs, quint64 rss)
{
    return ProcessReading{pid, 1000, "/Applications/" + name + ".app/Contents/MacOS/" + name, cpuNs, rss, 1, kUser};
}

// Uptime is in seconds and process CPU time in nanoseconds: samples at 100 and 102 are 2 s apart,
// over which 1'000'000'000 ns comes to 50 %.
ResourceSample sample(double uptime, QList<ProcessReading> processes, QList<quint32> ticks,
                      std::optional<quint64> active = 4'000'000'000)
{
    ResourceSample s;
    s.uptime = uptime;
    s.processes = std::move(processes);
    s.cpuTicks = std::move(ticks);
    s.activeMemory = active;
    return s;
}

QStringList names(const QList<ResourceRow> &rows)
{
    QStringList out;
    for (const ResourceRow &r : rows)
        out.append(r.name);
    return out;
}

// Wires a StatusModel to the fakes. What services() copies (login, sampler, largeFileQuery) has to
// be set before make(), while volume and alertLimit are read through this at each call and may
// change at any time. The callbacks hold a plain pointer to the harness, so it must stay where it
// is for as long as the model lives.
class Harness
{
public:
    ManualClock clock;
    std::shared_ptr<FakeSampler> sampler = std::make_shared<FakeSampler>();
    std::shared_ptr<FakeLogin> login = std::make_shared<FakeLogin>();
    VolumeCapacity volume{500'000'000'000, 120'000'000'000};
    QList<VolumeCapacity> evaluations;
    qint64 alertLimit = 0; // the fake rule fires below this many bytes free
    std::function<QList<DiskEntry>(const QString &, qint64, int)> largeFileQuery;
    // Declared last so that it is destroyed first, while the clock, the volume and the evaluations
    // its callbacks refer to still exist.
    std::unique_ptr<StatusModel> model;

    StatusModel::Services services()
    {
        StatusModel::Services s;
        // The lambda owns a share of the sampler, so a worker still inside next() keeps it alive
        // after the harness is gone. The stop token is ignored: a held sample ends only when the
        // gate opens.
        s.sample = [sampler = sampler](std::stop_token) { return sampler->next(); };
        s.readVolume = [this] { return volume; };
        s.loginItem = login;
        s.largeFileQuery = largeFileQuery;
        s.largeFileThreshold = [] { return qint64(250'000'000); };
        s.evaluateAlerts = [this](qint64 c, qint64 a) { evaluations.append({c, a}); };
        // The capacity check matters for an unreadable volume: with 0 bytes available and a limit
        // of 100 GB, 0 < 100 GB alone would fire the rule.
        s.isAlertTriggered = [this](qint64 c, qint64 a) { return c > 0 && a < alertLimit; };
        s.sleep = [this](std::chrono::milliseconds i, QObject *context, std::function<void()> then) {
            clock.pending.push_back({i, context, std::move(then)});
        };
        s.userID = kUser;
        s.physicalMemory = 16ull << 30;
        s.home = "/home/me";
        return s;
    }
    StatusModel &make()
    {
        model = std::make_unique<StatusModel>(services());
        return *model;
    }
    // Runs one sampler tick to its end (the result applied and the next sleep set).
    void waitForTick(int sleepsBefore)
    {
        // qWaitFor runs the event loop, so results handed over from the worker can arrive
        // meanwhile. The 2 s sleep is the last step of a tick, which makes a new one the sign that
        // the tick is complete. Since elapse(2s) removes the pending sleeps, callers can pass 0
        // for each further tick. A timeout leaves only this helper; the test itself goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock.count(2s) > sleepsBefore; }, 5000));
    }
};

} // namespace

// Follows the storage ticker from creation through three periods: unchanged figures, less free
// space, and a volume that cannot be read.
TEST(StatusModel, CreationReadsTheVolumeEvaluatesAndStartsTheTicker)
{
    Harness h;
    h.login->enabled = true;
    StatusModel &m = h.make();
    EXPECT_EQ(m.capacity(), 500'000'000'000);
    EXPECT_EQ(m.available(), 120'000'000'000);
    EXPECT_EQ(h.evaluations, (QList<VolumeCapacity>{{500'000'000'000, 120'000'000'000}}));
    EXPECT_TRUE(m.storageTicker());
    EXPECT_FALSE(m.sampler());
    EXPECT_TRUE(m.launchAtLogin());
    EXPECT_EQ(m.physicalMemory(), 16ull << 30);
    EXPECT_EQ(m.viewers(), 0);
    EXPECT_FALSE(m.cpu());
    EXPECT_FALSE(m.largestLoaded());
    EXPECT_EQ(h.clock.count(60s), 1);
    EXPECT_EQ(h.sampler->callCount(), 0); // no sampling without a viewer

    // Every 60 s: the volume again, then the alerts, even when nothing changed.
    QSignalSpy capacity(&m, &StatusModel::capacityChanged), available(&m, &StatusModel::availableChanged);
    QSignalSpy fraction(&m, &StatusModel::usedFractionChanged), title(&m, &StatusModel::freeSpaceTitleChanged);
    h.clock.elapse(60s);
    EXPECT_EQ(h.evaluations.size(), 2);
    // The sum is 0 only if none of the four signals was sent, although the alerts were evaluated a
    // second time.
    EXPECT_EQ(capacity.count() + available.count() + fraction.count() + title.count(), 0);
    EXPECT_EQ(h.clock.count(60s), 1);

    // Free space halves from 120 to 60 GB: the used share goes from 0.76 to 0.88 and the title
    // changes with it, while the capacity stays and must not notify.
    h.volume.available = 60'000'000'000;
    h.clock.elapse(60s);
    EXPECT_EQ(m.available(), 60'000'000'000);
    EXPECT_EQ(capacity.count(), 0);
    EXPECT_EQ(available.count(), 1);
    EXPECT_EQ(fraction.count(), 1);
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(h.evaluations.last(), (VolumeCapacity{500'000'000'000, 60'000'000'000}));
    EXPECT_EQ(h.clock.count(60s), 1);

    // An unreadable volume reads as zero: nothing used, never past the limit.
    h.alertLimit = 100'000'000'000;
    h.volume = {};
    h.clock.elapse(60s);
    EXPECT_EQ(m.capacity(), 0);
    EXPECT_EQ(m.usedFraction(), 0);
    EXPECT_FALSE(m.isPastAlertLimit());
}

// Rates need two samples, so the first tick can fill only the memory figures. The gate is used to
// look at the model while the first sample is still being taken.
TEST(StatusModel, FirstTickHasNoRatesTheSecondHasThem)
{
    Harness h;
    StatusModel &m = h.make();
    // The daemon uses the most memory by far but lies outside any application bundle, and Delta
    // comes fourth, so neither reaches the memory list.
    h.sampler->push(sample(100, {app(10, "Alpha", 0, 300), app(11, "Beta", 0, 200), app(12, "Gamma", 0, 100),
                                 app(13, "Delta", 0, 50), {14, 1000, "/usr/bin/daemon", 0, 999'999, 1, kUser}},
                           {0, 0, 0, 0}));
    h.sampler->push(sample(102, {app(10, "Alpha", 1'000'000'000, 300), app(11, "Beta", 0, 200),
                                 app(12, "Gamma", 4'000'000'000, 100), app(13, "Delta", 0, 50)},
                           {100, 100, 200, 0}, 5'000'000'000));

    // The sleep starts only after the tick's work.
    h.sampler->setOpen(false);
    m.addViewer();
    EXPECT_TRUE(m.sampler());
    EXPECT_EQ(m.viewers(), 1);
    // Once the call is counted, the worker is waiting at the closed gate. A 2 s sleep found now
    // would mean the pause had begun before the sample was done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.sampler->callCount() == 1; }, 5000));
    EXPECT_EQ(h.clock.count(2s), 0);
    h.sampler->setOpen(true);
    h.waitForTick(0);

    ASSERT_TRUE(m.latest());
    EXPECT_EQ(m.latest()->uptime, 100);
    EXPECT_FALSE(m.cpu());
    EXPECT_TRUE(m.topCPU().isEmpty());
    EXPECT_EQ(names(m.topMemory()), (QStringList{"Alpha", "Beta", "Gamma"})); // outside bundles: never listed
    EXPECT_EQ(m.activeMemory(), std::optional<quint64>(4'000'000'000));
    EXPECT_EQ(h.evaluations.size(), 2); // creation, then the tick

    h.clock.elapse(2s);
    h.waitForTick(0);
    ASSERT_TRUE(m.cpu());
    // The ticks grow by 100, 100, 200 and 0, which is 400 in all. The third slot is the idle one,
    // so 200 of 400 were busy.
    EXPECT_DOUBLE_EQ(*m.cpu(), 50.0);
    // Over 2 s Gamma used 4 s of CPU time, 200 %, and Alpha 1 s, 50 %: an application is measured
    // against one core and can pass 100 %. Beta and Delta used none and are left out.
    EXPECT_EQ(names(m.topCPU()), (QStringList{"Gamma", "Alpha"}));
    EXPECT_EQ(m.activeMemory(), std::optional<quint64>(5'000'000'000));
    EXPECT_EQ(h.evaluations.size(), 3);
    EXPECT_EQ(h.sampler->callCount(), 2);
}

// Covers both limits of the list: the smallest share that counts and the number of rows. In the
// second case the shares are 100, 20, 50 and 10 %, so D is dropped for being fourth, not for being
// too small.
TEST(StatusModel, TopCPUKeepsTheThreeBusiestFromATenthOfAPercent)
{
    // CPU nanoseconds used over 2 s by each application → the expected busiest.
    const struct {
        const char *what;
        QList<std::pair<const char *, quint64>> used;
        QStringList top;
    } cases[] = {
        {"0.05 % is left out, 0.1 % is in", {{"Slow", 1'000'000}, {"Tenth", 2'000'000}}, {"Tenth"}},
        {"four active", {{"A", 2'000'000'000}, {"B", 400'000'000}, {"C", 1'000'000'000}, {"D", 200'000'000}}, {"A", "C", "B"}},
        {"all idle", {{"A", 0}, {"B", 0}}, {}},
    };
    for (const auto &c : cases) {
        Harness h;
        StatusModel &m = h.make();
        QList<ProcessReading> before, after;
        qint32 pid = 100;
        // Each application keeps its pid in both samples, so that its CPU time can be compared
        // between them.
        for (const auto &[name, ns] : c.used) {
            before.append(app(pid, name, 0, 10));
            after.append(app(pid, name, ns, 10));
            ++pid;
        }
        // No processor ticks are given, because only the applications' own CPU time matters here.
        h.sampler->push(sample(100, before, {}));
        h.sampler->push(sample(102, after, {}));
        m.addViewer();
        h.waitForTick(0);
        h.clock.elapse(2s);
        h.waitForTick(0);
        EXPECT_EQ(names(m.topCPU()), c.top) << c.what;
    }
}

// Counts viewers up and down. The sampler runs from the first viewer to the last, and stopping it
// clears the figures that depend on a previous sample.
TEST(StatusModel, ViewersStartAndStopTheSampler)
{
    Harness h;
    StatusModel &m = h.make();
    // The samples have uptimes 100, 102 and 104. The first two are used before the stop; the third
    // must still be there for the restart at the end.
    for (int i = 0; i < 3; ++i)
        h.sampler->push(sample(100 + 2 * i, {app(10, "Alpha", quint64(i) * 1000, 300)}, {0, 0, quint32(i), 0}));

    QSignalSpy viewers(&m, &StatusModel::viewersChanged), samplerSpy(&m, &StatusModel::samplerChanged);
    m.addViewer();
    m.addViewer(); // a second surface never starts a second sampler
    h.waitForTick(0);
    h.clock.elapse(2s);
    h.waitForTick(0);
    EXPECT_EQ(h.sampler->callCount(), 2);
    EXPECT_EQ(samplerSpy.count(), 1);

    m.removeViewer();
    EXPECT_EQ(m.viewers(), 1);
    EXPECT_TRUE(m.sampler());
    EXPECT_TRUE(m.latest());
    // Between the first two samples only the idle slot grew, so the figure is 0 %. The check asks
    // whether there is a figure, not whether it is above zero.
    EXPECT_TRUE(m.cpu());

    m.removeViewer();
    EXPECT_EQ(m.viewers(), 0);
    EXPECT_FALSE(m.sampler());
    EXPECT_FALSE(m.latest());
    EXPECT_FALSE(m.cpu());
    EXPECT_FALSE(m.topMemory().isEmpty()); // kept from the last sample
    EXPECT_EQ(samplerSpy.count(), 2);

    // The stopped sampler's pending sleep ends without sampling again.
    h.clock.elapse(2s);
    // Gives a worker started by mistake the time to reach the sampler, where it would raise the
    // call count.
    QTest::qWait(20);
    EXPECT_EQ(h.sampler->callCount(), 2);

    // One removal too many leaves the count at 0 and sends no signal.
    const int told = viewers.count();
    m.removeViewer();
    EXPECT_EQ(m.viewers(), 0);
    EXPECT_EQ(viewers.count(), told);

    // Starting again begins without a previous sample.
    m.addViewer();
    h.waitForTick(0);
    // Had the sample from uptime 102 been kept, this one at 104 would have produced a CPU figure
    // straight away.
    EXPECT_FALSE(m.cpu());
    EXPECT_EQ(m.latest()->uptime, 104);
}

// Stopping cannot interrupt a sample being taken, so its result arrives when another sampler is
// already running. It must neither be applied nor start a second chain of sleeps.
TEST(StatusModel, ASampleArrivingAfterTheLastViewerLeftIsDropped)
{
    Harness h;
    StatusModel &m = h.make();
    h.sampler->push(sample(100, {app(10, "Alpha", 0, 300)}, {0, 0, 0, 0}));
    h.sampler->push(sample(200, {app(10, "Alpha", 0, 300)}, {0, 0, 0, 0}));
    h.sampler->setOpen(false);
    m.addViewer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.sampler->callCount() == 1; }, 5000));
    m.removeViewer();
    m.addViewer(); // a new sampler while the old sample is still on its way
    h.sampler->setOpen(true);
    // Both calls have to be through the gate before the outcome is judged. Which worker took which
    // script entry is open, so the checks below do not look at the uptime.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.sampler->finishedCount() == 2; }, 5000));
    h.waitForTick(0);
    // Runs the event loop a little longer, so that a late result from the stopped sampler would
    // show up in the counts below.
    QTest::qWait(20);
    EXPECT_EQ(h.clock.count(2s), 1); // only the live sampler sleeps
    ASSERT_TRUE(m.latest());
    // One evaluation comes from creation and one from the live sampler's tick; applying the
    // dropped sample would have made it three.
    EXPECT_EQ(h.evaluations.size(), 2);
}

// A sample that cannot be read leaves the figures and the previous sample alone, evaluates no
// alerts and still sets the next sleep.
TEST(StatusModel, AFailedSampleChangesNothingAndIsTriedAgain)
{
    Harness h;
    StatusModel &m = h.make();
    h.sampler->push(sample(100, {app(10, "Alpha", 0, 300)}, {0, 0, 0, 0}));
    h.sampler->push(std::nullopt);
    h.sampler->push(sample(104, {app(10, "Alpha", 400'000'000, 300)}, {0, 0, 4, 4}));
    m.addViewer();
    h.waitForTick(0);
    // Created after the first good tick, so the spies count only what the failed one sends.
    QSignalSpy latest(&m, &StatusModel::latestChanged), top(&m, &StatusModel::topMemoryChanged);
    h.clock.elapse(2s);
    h.waitForTick(0);
    EXPECT_EQ(latest.count(), 0);
    EXPECT_EQ(top.count(), 0);
    EXPECT_EQ(m.latest()->uptime, 100);
    EXPECT_EQ(h.evaluations.size(), 2);

    h.clock.elapse(2s);
    h.waitForTick(0);
    EXPECT_EQ(m.latest()->uptime, 104);
    ASSERT_TRUE(m.cpu());
    // The rates span the failed tick, from uptime 100 to 104. Four of the eight new ticks were
    // idle, which gives 50 %, and 400'000'000 ns over 4 s is 10 % for Alpha. Dividing by the usual
    // 2 s would give 20 %.
    EXPECT_DOUBLE_EQ(*m.cpu(), 50.0);
    ASSERT_EQ(m.topCPU().size(), 1);
    EXPECT_DOUBLE_EQ(*m.topCPU()[0].cpu, 10.0);
}

// Single values notify only when they differ, while the latest sample and the two lists notify on
// each successful tick, even with equal content.
TEST(StatusModel, ValuesNotifyOnChangeListsOnEveryTick)
{
    Harness h;
    StatusModel &m = h.make();
    h.sampler->push(sample(100, {app(10, "Alpha", 0, 300)}, {0, 0, 0, 0}));
    h.sampler->push(sample(102, {app(10, "Alpha", 0, 300)}, {10, 0, 10, 0}));
    h.sampler->push(sample(104, {app(10, "Alpha", 0, 300)}, {20, 0, 20, 0}));
    // Two ticks come before the spies: the CPU figure first appears with the second, and that
    // change would be counted otherwise. Both later steps add 10 busy and 10 idle ticks, so the
    // figure stays at 50 %.
    m.addViewer();
    h.waitForTick(0);
    h.clock.elapse(2s);
    h.waitForTick(0);

    QSignalSpy cpu(&m, &StatusModel::cpuChanged), memory(&m, &StatusModel::activeMemoryChanged);
    QSignalSpy latest(&m, &StatusModel::latestChanged), topCPU(&m, &StatusModel::topCPUChanged),
        topMemory(&m, &StatusModel::topMemoryChanged), available(&m, &StatusModel::availableChanged);
    h.clock.elapse(2s); // same CPU figure, same memory, same volume
    h.waitForTick(0);
    EXPECT_EQ(cpu.count(), 0);
    EXPECT_EQ(memory.count(), 0);
    EXPECT_EQ(available.count(), 0);
    EXPECT_EQ(latest.count(), 1);
    EXPECT_EQ(topCPU.count(), 1);
    EXPECT_EQ(topMemory.count(), 1);

    QSignalSpy floating(&m, &StatusModel::floatingChanged);
    m.setFloating(true);
    m.setFloating(true);
    m.setFloating(false);
    // Three calls make two changes, as the repeated true is no change.
    EXPECT_EQ(floating.count(), 2);
}

// The choice between whole gigabytes and one decimal is made before rounding: 9'990'000'000 is
// below 10 GB, so it gets a decimal and reads "10.0 GB", while exactly 10 GB reads "10 GB".
// Impossible figures give a used share of 0, not a negative one.
TEST(StatusModel, DerivedVolumeValues)
{
    const struct {
        qint64 capacity;
        qint64 available;
        double used;
        const char *title;
    } cases[] = {
        {500'000'000'000, 12'400'000'000, 0.9752, "12 GB"},
        {500'000'000'000, 10'000'000'000, 0.98, "10 GB"},
        {500'000'000'000, 9'990'000'000, 0.98002, "10.0 GB"}, // below 10 GB: one decimal
        {500'000'000'000, 9'500'000'000, 0.981, "9.5 GB"},
        {500'000'000'000, 0, 1.0, "0.0 GB"},
        {1'000'000'000'000, 999'400'000'000, 0.0006, "999 GB"},
        {0, 0, 0, "0.0 GB"},
        {100, 200, 0, "0.0 GB"}, // more available than capacity
        {-5, 0, 0, "0.0 GB"},
    };
    for (const auto &c : cases) {
        Harness h;
        // Set before make(), because the model reads the volume on creation.
        h.volume = {c.capacity, c.available};
        StatusModel &m = h.make();
        EXPECT_NEAR(m.usedFraction(), c.used, 1e-12) << c.capacity << " " << c.available;
        EXPECT_EQ(m.freeSpaceTitle(), c.title) << c.available;
    }
}

// The state can change from either side: new figures through refreshStorage(), or a new rule
// through alertRuleChanged(). It notifies only when the answer flips.
TEST(StatusModel, AlertLimitFollowsTheRuleAndTheFigures)
{
    Harness h;
    h.alertLimit = 50'000'000'000;
    StatusModel &m = h.make();
    EXPECT_FALSE(m.isPastAlertLimit());
    QSignalSpy past(&m, &StatusModel::isPastAlertLimitChanged);
    h.volume.available = 30'000'000'000;
    m.refreshStorage();
    EXPECT_TRUE(m.isPastAlertLimit());
    EXPECT_EQ(past.count(), 1);
    m.refreshStorage();
    EXPECT_EQ(past.count(), 1);
    h.alertLimit = 10'000'000'000; // the rule was changed elsewhere
    m.alertRuleChanged();
    // Free space is still 30 GB. Against the lowered limit of 10 GB that is no longer past it, so
    // the rule alone clears the state.
    EXPECT_FALSE(m.isPastAlertLimit());
    EXPECT_EQ(past.count(), 2);
}

// Whatever the search does (finds files, finds too many, throws or does not exist), loading must
// end with largestLoaded() true, so that waiting for it cannot hang.
TEST(StatusModel, LargestFiles)
{
    // Sizes fall as the index rises, so the entries come in order from the largest down.
    const auto entry = [](int i) {
        return DiskEntry("/home/me/big" + QString::number(i), 1'000'000'000 - i, false, false, std::nullopt, {}, false);
    };
    struct Call {
        QString folder;
        qint64 minimum = 0;
        int limit = 0;
    };
    const struct {
        const char *what;
        bool wired;
        bool fails;
        int found;
        int kept;
    } cases[] = {
        {"found", true, false, 3, 3},
        {"more than five", true, false, 7, 5},
        {"search fails", true, true, 0, 0},
        {"no search wired", false, false, 0, 0},
    };
    for (const auto &c : cases) {
        Harness h;
        auto call = std::make_shared<Call>();
        if (c.wired) {
            // Everything is captured by value because the query runs on another thread. The fake
            // records the limit it is given but does not obey it, so with seven entries returned
            // the model has to cut the list to five itself.
            h.largeFileQuery = [c, call, entry](const QString &folder, qint64 minimum, int limit) {
                *call = {folder, minimum, limit};
                if (c.fails)
                    throw std::runtime_error("cannot start the search");
                QList<DiskEntry> out;
                for (int i = 0; i < c.found; ++i)
                    out.append(entry(i));
                return out;
            };
        }
        StatusModel &m = h.make();
        QSignalSpy loaded(&m, &StatusModel::largestLoadedChanged), files(&m, &StatusModel::largestFilesChanged);
        m.loadLargestFiles();
        EXPECT_FALSE(m.largestLoaded()) << c.what; // the search runs off the GUI thread
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.largestLoaded(); }, 5000)) << c.what;
        EXPECT_EQ(m.largestFiles().size(), c.kept) << c.what;
        EXPECT_EQ(loaded.count(), 1) << c.what;
        // The list notifies even when it is empty before and after, as with a failed or unwired
        // search.
        EXPECT_EQ(files.count(), 1) << c.what;
        if (c.wired) {
            EXPECT_EQ(call->folder, "/home/me");
            EXPECT_EQ(call->minimum, 250'000'000);
            EXPECT_EQ(call->limit, 5);
        }
        // A later search replaces the list; loaded stays true without telling again.
        m.loadLargestFiles();
        // Waits for the list's second signal, because largestLoaded() is already true and would
        // end the wait at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return files.count() == 2; }, 5000)) << c.what;
        EXPECT_EQ(loaded.count(), 1) << c.what;
    }
}

// What the app removed leaves the largest files as the removal ends, with whatever lay inside a
// removed folder, also from the results of a search under way meanwhile; a later search lists
// whatever is there again.
TEST(StatusModel, RemovedFilesLeaveTheLargestAtOnce)
{
    const auto file = [](const char *path) { return fileEntry(QString::fromUtf8(path), 300'000'000); };
    // /home/me/workshop begins with the same letters as /home/me/work but is not inside it, which
    // catches a comparison by bare text prefix.
    const QList<DiskEntry> found = {file("/home/me/Movies/big.mov"), file("/home/me/work/a.iso"),
                                    file("/home/me/work/deep/b.img"), file("/home/me/workshop/c.bin")};
    const auto paths = [](const QList<DiskEntry> &files) {
        QStringList out;
        for (const DiskEntry &f : files)
            out.append(f.path());
        return out;
    };
    Harness h;
    // The gate for the fake search, which polls it on its own thread; shared so that it lasts as
    // long as the query does.
    auto open = std::make_shared<std::atomic<bool>>(true);
    h.largeFileQuery = [found, open](const QString &, qint64, int) {
        while (!open->load())
            std::this_thread::sleep_for(1ms);
        return found;
    };
    StatusModel &m = h.make();
    ModelFixture app;
    m.followRemovals(*app.model);
    m.loadLargestFiles();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.largestLoaded(); }, 5000));
    QSignalSpy files(&m, &StatusModel::largestFilesChanged);

    // The steps build on each other, and told is the running total of signals. The last one
    // removes a path that is only the beginning of c.bin's name, so nothing leaves the list and no
    // signal is sent.
    const struct {
        QSet<QString> removed;
        QStringList left;
        int told;
    } steps[] = {
        {{"/home/me/Movies/big.mov"}, {"/home/me/work/a.iso", "/home/me/work/deep/b.img", "/home/me/workshop/c.bin"}, 1},
        {{"/home/me/work"}, {"/home/me/workshop/c.bin"}, 2},
        {{"/home/me/other", "/home/me/workshop/c"}, {"/home/me/workshop/c.bin"}, 2},
    };
    for (const auto &step : steps) {
        app.model->applyRemoval(step.removed, 0, true);
        EXPECT_EQ(paths(m.largestFiles()), step.left);
        EXPECT_EQ(files.count(), step.told);
    }

    // Removed while a search runs: its results come without them.
    open->store(false);
    // The gate is closed before the search starts, so the removal below is certain to fall within
    // it.
    m.loadLargestFiles();
    app.model->applyRemoval({"/home/me/Movies", "/home/me/work/a.iso"}, 0, false);
    open->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.count() == 3; }, 5000));
    // Of the four files found, big.mov goes with its folder and a.iso by its own path. b.img is
    // listed although the second step removed /home/me/work: a removal from before the search does
    // not filter its results.
    EXPECT_EQ(paths(m.largestFiles()), (QStringList{"/home/me/work/deep/b.img", "/home/me/workshop/c.bin"}));

    // The files came back: the next search lists them.
    m.loadLargestFiles();
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.count() == 4; }, 5000));
    EXPECT_EQ(paths(m.largestFiles()), paths(found));
    settle();
}

// The steps share one model, so each starts from the error and status the one before left. After
// each request the status shown is the one the service reports, whether or not the call succeeded,
// and a failure gives the same message for switching on and off.
TEST(StatusModel, LaunchAtLogin)
{
    const QString message = "Launch at login works only for the installed app (dist/Vellumo.app or a signed build).";
    Harness h;
    StatusModel &m = h.make();
    EXPECT_FALSE(m.launchAtLogin());
    const struct {
        bool request;
        bool succeed;
        bool statusAfter;
        std::optional<QString> error;
    } steps[] = {
        {true, false, false, message}, // failed: the message, and the status read afterwards
        {true, true, true, std::nullopt}, // the next success clears it
        {false, false, true, message},
        {false, true, false, std::nullopt},
        {true, false, true, message}, // failure that still left it registered
    };
    for (const auto &s : steps) {
        h.login->succeed = s.succeed;
        h.login->statusAfter = s.statusAfter;
        m.registerLaunchAtLogin(s.request);
        EXPECT_EQ(h.login->requests.last(), s.request);
        EXPECT_EQ(m.loginError(), s.error);
        EXPECT_EQ(m.launchAtLogin(), s.statusAfter);
    }
}
