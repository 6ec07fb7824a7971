#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

class ProcReader;
struct PlatformProfile;

// One process at one moment.
struct ProcessReading {
    qint32 pid = 0;
    quint64 started = 0;        // start time, microseconds since 1970
    QString path;               // the executable, or "Process <pid>" when unreadable
    quint64 cpuNanoseconds = 0; // user + system time so far
    quint64 residentBytes = 0;
    qint32 threads = 0;
    quint32 uid = 0; // effective user id
    qint32 parentPid = 0;

    // The outermost application bundle holding the executable ("…/Name.app"), if any.
    std::optional<QString> bundlePath() const;
};

// One reading of the whole machine.
struct ResourceSample {
    double uptime = 0;                   // seconds since boot at the end of the sample
    QList<ProcessReading> processes;     // one per readable process, in pid order
    QList<quint32> cpuTicks;             // user, system, idle, nice; or empty
    std::optional<quint64> activeMemory; // bytes in use
    qint64 unreadable = 0;               // listed processes whose records could not be read
};

// A process across pid reuse: its pid and start time.
struct ProcessIdentity {
    qint32 pid = 0;
    quint64 started = 0;
    bool operator==(const ProcessIdentity &) const = default;
};

inline size_t qHash(const ProcessIdentity &identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.pid, identity.started);
}

// One process, or one application with all its processes.
struct ResourceRow {
    QString id;   // the bundle path, or the decimal pid
    QString name; // last component of path without its extension
    QString path;
    QList<qint32> pids; // ascending
    std::optional<double> cpu; // percent of one core; absent when a member has no rate
    quint64 memory = 0;
    qint64 threads = 0;
    QList<ProcessIdentity> processes; // in reading order
    bool userOwned = false;
    QList<ProcessIdentity> topProcesses; // those a polite quit asks (see topProcesses()), in reading order
};

struct ResourceSort {
    enum class Column { name, cpu, memory, threads };
    static QList<Column> allColumns() { return {Column::name, Column::cpu, Column::memory, Column::threads}; }

    Column column = Column::cpu;
    bool ascending = false;

    // The column in use flips the direction; another one starts ascending for name, descending otherwise.
    void select(Column chosen);
    bool operator==(const ResourceSort &) const = default;
};

// The application a process belongs to when its executable lies outside any bundle (on Linux,
// a program of an installed desktop application): the row's identity, title and path.
struct ApplicationMatch {
    QString id;
    QString name;
    QString path;
    bool operator==(const ApplicationMatch &) const = default;
};
// Called once per process with its executable's path; must be safe to call from any thread.
using ApplicationLookup = std::function<std::optional<ApplicationMatch>(const QString &executable)>;

// Samples the process table and computes rates, rows, order and the quit rule from samples.
// It keeps no state: callers hold the previous sample and pass it back.
namespace ResourceMonitor {

// Reads every process and the host counters. Blocking; throws std::system_error when the
// process list cannot be read and Cancelled when stop is requested during the walk.
ResourceSample sample(std::stop_token stop = {});
ResourceSample sample(std::stop_token stop, const ProcReader &reader);

// Percent of all processors busy between the two samples.
std::optional<double> systemCPU(const ResourceSample &current, const std::optional<ResourceSample> &previous);

// Percent of one core the reading used since the previous sample's reading of the same process.
std::optional<double> cpuPercent(const ProcessReading &reading, const ProcessReading *previous, double elapsed);

// One row per process, or per application bundle with appsOnly (processes outside bundles
// then give no row), in no particular order.
QList<ResourceRow> rows(const ResourceSample &current, const std::optional<ResourceSample> &previous, bool appsOnly,
                        quint32 uid);
// The same, where a process outside a bundle that the lookup knows joins its application's row.
QList<ResourceRow> rows(const ResourceSample &current, const std::optional<ResourceSample> &previous, bool appsOnly,
                        quint32 uid, const ApplicationLookup &applications);

QList<ResourceRow> sort(QList<ResourceRow> rows, const ResourceSort &order);

// Whether the row's processes may be quit: all the user's own, with a real path that is
// neither inside one of the never-quit folders (entries ending in "/") nor a program named as
// one of the never-quit programs (any other entry), wherever it lives, and not the calling
// application.
bool canQuit(const ResourceRow &row, qint32 ownPid, const QStringList &neverQuitPrefixes);
// The same with the running platform's prefixes.
bool canQuit(const ResourceRow &row, qint32 ownPid);

// A process of a group (an application's processes) with its parent's pid.
struct GroupMember {
    ProcessIdentity identity;
    qint32 parentPid = 0;
};

// The members whose parent is not itself a member, in input order: the processes a polite quit
// asks, since an application ends the helpers it started itself.
QList<ProcessIdentity> topProcesses(const QList<GroupMember> &members);

// Sends SIGTERM (SIGKILL with force) to each process that still has its identity; returns the
// pids whose signal failed, in input order. A process that is gone or whose pid now belongs to
// another process is skipped silently.
QList<qint32> terminate(const QList<ProcessIdentity> &processes, bool force);

// Waits until none of the processes runs any more (exited, even if not yet reaped, or its pid
// taken by another process), for at most limit; true when they all ended in time. Blocking:
// never on the GUI thread.
bool waitForExit(const QList<ProcessIdentity> &processes, std::chrono::milliseconds limit, std::stop_token stop = {});

// The rest of a polite quit: once the top processes have exited (within limit), the same
// polite signal goes to the others still running (helpers that outlived their parent would
// otherwise run on). Blocking: never on the GUI thread.
void endLeftovers(const QList<ProcessIdentity> &top, const QList<ProcessIdentity> &others,
                  std::chrono::milliseconds limit, std::stop_token stop = {});

} // namespace ResourceMonitor
