#pragma once

#include "Tasks.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

// One job at a time off the GUI thread for a view that only wants the newest answer (a filter
// as the user types, the summary of the folder shown): starting a job cancels the one before,
// and only the newest job's value reaches done, on the GUI thread. A member of its owner: the
// owner's end drops every pending answer.
template <typename T>
class LatestTask final
{
public:
    explicit LatestTask(QObject *owner) : m_owner(owner) {}
    LatestTask(const LatestTask &) = delete;
    LatestTask &operator=(const LatestTask &) = delete;
    ~LatestTask() { cancel(); }

    // work runs on the app's work pool with a stop token (it may throw Cancelled); done gets its value.
    void start(std::function<T(std::stop_token)> work, std::function<void(T)> done)
    {
        cancel();
        m_done = std::move(done);
        auto *watcher = new QFutureWatcher<std::optional<T>>(m_owner);
        m_watcher = watcher;
        QObject::connect(watcher, &QFutureWatcherBase::finished, m_owner, [this, watcher] {
            if (watcher == m_watcher)
                finish();
            // The answer may hold the last reference to a large list: let it go off this thread.
            Tasks::deleteLater(watcher);
        });
        watcher->setFuture(QtConcurrent::run(&Tasks::workPool(), [task = m_task, work = std::move(work)]() -> std::optional<T> {
            try {
                throwIfStopped(task.token());
                return work(task.token());
            } catch (...) {
                // Cancelled, or a failure: there is no newer answer to give.
                return std::nullopt;
            }
        }));
    }

    // The running job's answer is dropped.
    void cancel()
    {
        m_task.cancel();
        m_task = TaskHandle();
        m_watcher = nullptr;
    }

    bool running() const { return m_watcher != nullptr; }

    // Waits for the running job and hands its answer over now (tests, snapshots, benchmarks).
    void wait()
    {
        if (!m_watcher)
            return;
        m_watcher->waitForFinished();
        finish();
    }

private:
    void finish()
    {
        QFutureWatcher<std::optional<T>> *watcher = std::exchange(m_watcher, nullptr);
        std::optional<T> value = watcher->result();
        if (value)
            m_done(std::move(*value));
    }

    QObject *m_owner;
    TaskHandle m_task;
    QFutureWatcher<std::optional<T>> *m_watcher = nullptr;
    std::function<void(T)> m_done;
};
