#pragma once

#include "ResourceMonitor.h"
#include "Tasks.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

class QThreadPool;

// The state of the activity page: the two latest process readings, the machine's CPU history,
// the user's view choices, the last failure text and a quit awaiting confirmation. It runs the
// page's own sampling loop (independent of the status model's) and quits or force quits rows.
//
// Created by the activity page each time the page is built and owned by it (Qt parent); it
// lives while the page is shown. GUI thread only; readings run on the shared sampling worker.
class ActivityModel final : public QObject
{
    Q_OBJECT

public:
    // One point of the chart: the share of all processor time busy between two readings.
    struct CPUPoint {
        QUuid id;
        QDateTime time;
        double value = 0; // 0…100
    };

    // A quit or force quit awaiting the user's confirmation.
    struct QuitRequest {
        QUuid id;
        ResourceRow row; // as it was when the user asked
        bool force = false;
        bool isApp = false; // asked in applications mode: the row stands for an application
    };

    // An application the desktop can ask to quit as a whole, found by one of its processes.
    struct RunningApplication {
        qint32 pid = 0;
        quint64 started = 0;          // start time of that process, to tell a reused pid
        std::optional<QString> bundle; // its bundle's path, when it has one
        // Asks it to quit (force: at once); false when it refuses.
        std::function<bool(bool force)> terminate;
    };

    // Everything the model reads or waits on, so tests run it without /proc, a desktop or time.
    struct Services {
        // Runs on a worker thread; throws when the process list cannot be read.
        std::function<ResourceSample(std::stop_token)> sample;
        ApplicationLookup applications;
        // The process id of the frontmost application, when the desktop tells it.
        std::function<std::optional<qint32>()> frontmostPid;
        // The running application of a pid, when the desktop knows one.
        std::function<std::optional<RunningApplication>(qint32 pid)> runningApplication;
        // Signals the processes; returns the pids whose signal failed.
        std::function<QList<qint32>(const QList<ProcessIdentity> &, bool force)> terminate;
        // Worker, after a polite quit of top: once those have exited (bounded wait), the same
        // polite signal to the others still running.
        std::function<void(const QList<ProcessIdentity> &top, const QList<ProcessIdentity> &others)> endLeftovers;
        // Worker: the pids of the processes the app's session stands on, never to be quit: the
        // servers behind the app's own display and the session's window manager.
        std::function<QList<qint32>()> sessionProcesses;
        // The clock: calls then() after the interval unless context is gone by then.
        std::function<void(std::chrono::milliseconds, QObject *context, std::function<void()> then)> sleep;
        std::function<QDateTime()> now;
        std::chrono::milliseconds interval{2000};
        quint32 userID = 0;
        QThreadPool *pool = nullptr; // the worker readings run on; null: the global pool
    };
    // /proc, the application catalogue, signals, timers and the shared sampling worker.
    static Services defaultServices();

    static constexpr int kHistoryLimit = 60;

    explicit ActivityModel(Services services, QObject *parent = nullptr);
    explicit ActivityModel(QObject *parent = nullptr);
    ~ActivityModel() override;

    std::optional<ResourceSample> latest() const { return m_latest; }
    std::optional<ResourceSample> previous() const { return m_previous; }
    QList<CPUPoint> history() const { return m_history; }
    bool paused() const { return m_paused; }
    bool appsOnly() const { return m_appsOnly; }
    QString search() const { return m_search; }
    ResourceSort sort() const { return m_sort; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QDateTime> updated() const { return m_updated; }
    std::optional<qint32> foregroundPID() const { return m_foregroundPID; }
    std::optional<QuitRequest> pendingQuit() const { return m_pendingQuit; }

    void setPaused(bool paused);
    void setAppsOnly(bool appsOnly);
    void setSearch(const QString &search);
    void setSort(const ResourceSort &sort);
    void setPendingQuit(std::optional<QuitRequest> request);

    // The table's rows: grouped, filtered by the search and sorted, computed on every call.
    QList<ResourceRow> rows() const;
    // Busy percent of all processors between the two readings.
    std::optional<double> systemCPU() const;

    // Starts the loop: drops both readings, then reads at once and again 2 s after each
    // reading ends, until stop() or pause. Does nothing while paused.
    void run();
    // Ends the loop; a reading still under way is cancelled and its result dropped.
    void stop();
    bool isRunning() const { return m_loop.has_value(); }

    // Whether the row may be quit: ResourceMonitor::canQuit, and none of its processes is one
    // the session stands on (sessionProcesses, as of the latest reading).
    bool canQuit(const ResourceRow &row, qint32 ownPid) const;

    // Quits or force quits the request's row: through its running application when the desktop
    // knows one (in applications mode only the one whose bundle is the row's), otherwise by
    // signalling its processes (a polite quit its top processes first, then, off the GUI thread,
    // those still running once the top ones have exited). A failure sets error. A row holding
    // a process the session stands on is never signalled. pendingQuit is left as it is.
    void quit(const QuitRequest &request);

    // Whether a row passes the search text (name, case-insensitive; or a pid's digits).
    static bool matches(const ResourceRow &row, const QString &search);
    // "Couldn’t quit Name. It may have…" / "Couldn’t force quit Name. …"; "end" for a process.
    static QString quitFailureText(const QString &name, bool force, bool isApp);

signals:
    void latestChanged();
    void previousChanged();
    void historyChanged();
    void pausedChanged();
    void appsOnlyChanged();
    void searchChanged();
    void sortChanged();
    void errorChanged();
    void updatedChanged();
    void foregroundPIDChanged();
    void pendingQuitChanged();

private:
    void tick(const TaskHandle &handle);
    void store(const ResourceSample &sample);
    void setLatest(std::optional<ResourceSample> sample);
    void setPrevious(std::optional<ResourceSample> sample);
    void setError(std::optional<QString> error);
    void setUpdated(std::optional<QDateTime> updated);
    void setForegroundPID(std::optional<qint32> pid);

    Services m_services;
    std::optional<ResourceSample> m_latest;
    std::optional<ResourceSample> m_previous;
    QList<CPUPoint> m_history;
    bool m_paused = false;
    bool m_appsOnly = true;
    QString m_search;
    ResourceSort m_sort;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_updated;
    std::optional<qint32> m_foregroundPID;
    std::optional<QuitRequest> m_pendingQuit;
    std::optional<TaskHandle> m_loop;
    QList<qint32> m_sessionProcesses; // as of the latest reading
};
