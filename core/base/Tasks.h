#pragma once

#include "Cancellation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <system_error>

// A cancellable job: a stop source plus an identity, so a finisher can tell whether it is
// still the job its owner holds.
class TaskHandle
{
public:
    TaskHandle() : m_state(std::make_shared<State>()) {}

    quint64 id() const { return m_state->id; }
    std::stop_token token() const { return m_state->source.get_token(); }
    void cancel() const { m_state->source.request_stop(); }
    bool isCancelled() const { return m_state->source.stop_requested(); }
    bool operator==(const TaskHandle &other) const { return m_state == other.m_state; }

private:
    struct State {
        std::stop_source source;
        quint64 id = nextId();
    };
    static quint64 nextId()
    {
        static std::atomic<quint64> counter{0};
        return ++counter;
    }
    std::shared_ptr<State> m_state;
};

// What a detached job hands back: its value, or that it was cancelled, or an error text.
template <typename T>
struct TaskResult {
    std::optional<T> value;
    bool cancelled = false;
    QString error;
    int errorCode = 0; // the POSIX error, when the failure was one

    bool succeeded() const { return value.has_value(); }
};

namespace Tasks {

// The error text of an exception, as shown to the user.
inline QString describe(const std::exception &e)
{
    if (auto *se = dynamic_cast<const std::system_error *>(&e))
        return QString::fromLocal8Bit(std::generic_category().message(se->code().value()).c_str());
    return QString::fromUtf8(e.what());
}

namespace detail {
// Memory a worker frees must go back to the system, or every rescan grows the process: the
// allocator's thresholds are fixed once the work pool is made, and after a burst of releases
// that took long (a tree of many entries was among them) the arenas are trimmed.
void keepAllocatorThresholds();
// The release pool's bookkeeping: a release is queued; one ran for freeingNs.
void releaseQueued();
void releaseDone(qint64 freeingNs);
} // namespace detail

// The pool of the app's own background work: scans, removals, filters. Apart from Qt's global
// pool, which Qt itself uses for short parallel work such as filling large areas while painting:
// a scan holding those threads for seconds would keep the window waiting to paint. Lives as long
// as the application object, whose end waits for the work under way.
inline QThreadPool &workPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        detail::keepAllocatorThresholds();
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(std::max(QThread::idealThreadCount(), 2));
    }
    return *pool;
}

// The pool that frees what releaseLater hands it: one thread, apart from the scans' pool.
inline QThreadPool &releasePool()
{
    // Never destroyed: a release still running at exit must not be waited for.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// Lets go of a value off the GUI thread: when it holds the last reference to a large tree or
// list, the entries are freed on a worker, and after a large release the freed memory goes
// back to the system. Held until the current event is handled, so that the caller's own
// short-lived copies are gone first. Only for values whose destruction is thread-safe
// (entries, lists and maps of them).
template <typename T>
void releaseLater(T value)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    auto held = std::make_shared<T>(std::move(value));
    QTimer::singleShot(0, app, [held]() mutable {
        detail::releaseQueued();
        releasePool().start([held = std::move(held)]() mutable {
            QElapsedTimer timer;
            timer.start();
            held.reset();
            detail::releaseDone(timer.nsecsElapsed());
        });
    });
}

// Deletes a finished watcher on a later turn, and lets go of its result off the GUI thread only
// once the watcher is gone: otherwise the watcher's own copy may be the last hold on a large
// tree or list when it is deleted, and free it on the GUI thread.
template <typename T>
void deleteLater(QFutureWatcher<T> *watcher)
{
    QObject::connect(watcher, &QObject::destroyed, [future = watcher->future()] { releaseLater(future); });
    watcher->deleteLater();
}

// Runs work(token) on the shared pool and calls done(result) on receiver's thread (the GUI
// thread) unless receiver is gone by then. Errors and cancellation come back as values.
// work captures values only, never the receiver.
template <typename T>
void runDetached(QObject *receiver, TaskHandle handle, std::function<T(std::stop_token)> work,
                 std::function<void(TaskResult<T>)> done, QThreadPool *pool = &workPool())
{
    auto *watcher = new QFutureWatcher<TaskResult<T>>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done = std::move(done)] {
        TaskResult<T> result = watcher->result();
        // The future's own copy, and what done leaves of the result, may be the last hold on a
        // large tree or list: let go of off the GUI thread.
        deleteLater(watcher);
        done(std::move(result));
    });
    watcher->setFuture(QtConcurrent::run(pool, [handle, work = std::move(work)]() -> TaskResult<T> {
        TaskResult<T> r;
        try {
            throwIfStopped(handle.token());
            r.value = work(handle.token());
        } catch (const Cancelled &) {
            r.cancelled = true;
        } catch (const std::system_error &e) {
            r.errorCode = e.code().value();
            r.error = describe(e);
        } catch (const std::exception &e) {
            r.error = describe(e);
        } catch (...) {
            r.error = QStringLiteral("Unknown error");
        }
        if (!r.value && !r.cancelled && r.error.isEmpty() && handle.isCancelled())
            r.cancelled = true;
        return r;
    }));
}

} // namespace Tasks
