// Fake services for the activity model and page: scripted readings, sleeps run by hand,
// recorded quits.
#pragma once

#include "ActivityModel.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace {

constexpr quint32 kUser = 501;

// The default start time of 1000 is half of a process's identity: a test that builds a
// ProcessIdentity for one of these readings must use the same number.
ProcessReading reading(qint32 pid, const QString &path, quint64 cpuNs = 0, quint64 started = 1000)
{
    return ProcessReading{pid, started, path, cpuNs, 1000, 1, kUser};
}

ResourceSample sampleAt(double uptime, QList<ProcessReading> processes, QList<quint32> ticks)
{
    ResourceSample s;
    s.uptime = uptime;
    s.processes = std::move(processes);
    s.cpuTicks = std::move(ticks);
    s.activeMemory = 1'000'000;
    return s;
}

// Scripted readings (none: the list cannot be read), optionally held until released.
struct Script {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::pair<bool, ResourceSample>> readings; // false: the list cannot be read
    bool open = true;
    int calls = 0;

    // Stands in for the model's sampling call and may block its worker thread. The call is counted
    // before the wait, so a test can tell that a reading has begun while the script is still
    // closed.
    ResourceSample next(std::stop_token stop)
    {
        std::unique_lock lock(mutex);
        ++calls;
        // The condition is looked at again only on a wake-up, and setOpen is what notifies; a
        // reading held by a closed script therefore needs setOpen(true) even after a stop request.
        cv.wait(lock, [&] { return open || stop.stop_requested(); });
        if (readings.empty())
            throw std::runtime_error("script ran out");
        auto [readable, sample] = std::move(readings.front());
        readings.pop_front();
        if (!readable)
            throw std::system_error(EIO, std::generic_category());
        return sample;
    }
    // An empty optional is queued as a false flag with a blank sample, which next() turns into an
    // EIO system_error.
    void push(std::optional<ResourceSample> s)
    {
        std::lock_guard lock(mutex);
        readings.emplace_back(s.has_value(), s.value_or(ResourceSample()));
    }
    void setOpen(bool o)
    {
        {
            std::lock_guard lock(mutex);
            open = o;
        }
        cv.notify_all();
    }
};

// Must outlive the work it starts: apart from the sampling one, the service lambdas that keep
// state capture this.
struct Fixture {
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::vector<std::function<void()>> sleeps;
    QList<QPair<QList<ProcessIdentity>, bool>> signalled;
    QList<qint32> signalFailures;
    QHash<qint32, ActivityModel::RunningApplication> apps;
    QList<QPair<qint32, bool>> appQuits;
    bool appAccepts = true;
    // The second step of polite quits: (top, others), and whether each ran off the GUI thread.
    std::mutex leftoversLock;
    QList<QPair<QList<ProcessIdentity>, QList<ProcessIdentity>>> leftovers;
    QList<bool> leftoversOffGuiThread;
    QList<qint32> sessionProcesses;
    ActivityModel *model = nullptr; // owned by ownedModel or, once handed over, by a page
    std::unique_ptr<ActivityModel> ownedModel;

    Fixture()
    {
        ActivityModel::Services s;
        s.sample = [script = script](std::stop_token stop) { return script->next(std::move(stop)); };
        // The duration is ignored and the callback is queued until wake(). The QPointer makes it a
        // no-op once the context object is gone.
        s.sleep = [this](std::chrono::milliseconds, QObject *context, std::function<void()> then) {
            sleeps.push_back([context = QPointer<QObject>(context), then] {
                if (context)
                    then();
            });
        };
        s.now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
        s.frontmostPid = [] { return std::optional<qint32>(7); };
        s.runningApplication = [this](qint32 pid) -> std::optional<ActivityModel::RunningApplication> {
            if (!apps.contains(pid))
                return std::nullopt;
            ActivityModel::RunningApplication app = apps.value(pid);
            // Filled in here, so test tables can leave this callback empty; each quit is recorded
            // with its pid before the scripted answer is returned.
            app.terminate = [this, pid](bool force) {
                appQuits.append({pid, force});
                return appAccepts;
            };
            return app;
        };
        s.terminate = [this](const QList<ProcessIdentity> &p, bool force) {
            signalled.append({p, force});
            return signalFailures;
        };
        // The lock is needed because the model calls this from a pool thread while the test's
        // thread reads the lists.
        s.endLeftovers = [this](const QList<ProcessIdentity> &top, const QList<ProcessIdentity> &others) {
            std::lock_guard lock(leftoversLock);
            leftovers.append({top, others});
            leftoversOffGuiThread.append(QThread::currentThread() != QCoreApplication::instance()->thread());
        };
        s.sessionProcesses = [this] { return sessionProcesses; };
        s.userID = kUser;
        ownedModel = std::make_unique<ActivityModel>(s);
        model = ownedModel.get();
    }
    ~Fixture()
    {
        // The order matters: a held reading must be released first or waitForDone would hang, and
        // the pool must be idle before the members its tasks use are destroyed.
        script->setOpen(true);
        ownedModel.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
    // Waits for the reading under way to be stored (a sleep gets scheduled).
    void awaitReading()
    {
        // Call this right after run() or wake(), since only a sleep added from here on counts. A
        // timeout fails the test but returns only from this method.
        const size_t before = sleeps.size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sleeps.size() > before; }, 5000));
    }
    void wake()
    {
        // The callbacks may queue new sleeps, so the list is moved out first; appending to the
        // vector being walked would invalidate the loop.
        auto due = std::move(sleeps);
        sleeps.clear();
        for (auto &f : due)
            f();
    }
};

// Counters are cumulative, so load comes from differences: from (100, 100) to (150, 150) is 50
// busy ticks out of 100, or 50 %.
QList<quint32> ticks(quint32 busy, quint32 idle) { return {busy, 0, idle, 0}; }

} // namespace
