#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Reads the process table and the host figures from a proc folder: the kernel's /proc, or a
// fixture folder laid out the same way. Every read is one small file; a process that is gone,
// or a file that is missing or malformed, gives nothing instead of an error.
class ProcReader
{
public:
    // The figures of one process from its stat and status files.
    struct Process {
        quint64 startTicks = 0; // clock ticks after boot
        quint64 cpuTicks = 0;   // user + system time, clock ticks
        quint64 residentPages = 0;
        qint32 threads = 0;
        quint32 uid = 0; // effective user id
        qint32 parentPid = 0;
    };

    // ticksPerSecond and pageSize default to the running kernel's.
    explicit ProcReader(const QString &root = QStringLiteral("/proc"), quint64 ticksPerSecond = 0, quint64 pageSize = 0);
    ~ProcReader();
    ProcReader(const ProcReader &) = delete;
    ProcReader &operator=(const ProcReader &) = delete;

    // The reader of the kernel's /proc, shared by the whole process.
    static const ProcReader &system();

    QString root() const { return m_root; }
    quint64 ticksPerSecond() const { return m_ticksPerSecond; }
    quint64 pageSize() const { return m_pageSize; }

    // The pids listed in the folder, ascending. Throws std::system_error when it cannot be listed.
    std::vector<pid_t> pids() const;
    // stat and status of one process, read in full; scratch is a buffer reused between calls.
    std::optional<Process> process(pid_t pid, std::string &scratch) const;
    // The executable's path, or nothing when the link cannot be read.
    std::optional<QString> executable(pid_t pid) const;
    // Start time in microseconds since 1970, or nothing when the process is gone.
    std::optional<quint64> startTime(pid_t pid) const;
    // Start time of a process read by process(); nothing when the boot time is unknown.
    std::optional<quint64> startTime(const Process &process) const;
    // CPU time in nanoseconds of a process read by process().
    quint64 cpuNanoseconds(const Process &process) const;

    // Boot time in seconds since 1970, read once per reader so that start times stay the
    // same for the reader's life even when the wall clock is set.
    std::optional<quint64> bootTime() const;
    // The host's tick counters: user, system (with interrupts and steal), idle (with I/O
    // wait), nice, each kept to 32 bits; empty when unreadable.
    QList<quint32> cpuTicks() const;
    // MemTotal − MemAvailable in bytes; nothing when either is missing.
    std::optional<quint64> activeMemory() const;
    // Installed memory in bytes (MemTotal); 0 when unreadable.
    quint64 physicalMemory() const;
    // Seconds since boot, suspended time included.
    static double uptime();

private:
    bool readFile(const char *relative, std::string &out, size_t limit = 1 << 20) const;

    QString m_root;
    int m_dirfd = -1;
    int m_openError = 0;
    quint64 m_ticksPerSecond = 100;
    quint64 m_pageSize = 4096;
    mutable std::mutex m_bootMutex;
    mutable std::optional<quint64> m_bootTime;
};
