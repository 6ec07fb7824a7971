#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <atomic>

#include <dirent.h>
#include <sys/stat.h>

// The few POSIX calls the engine makes, behind one seam so tests can make given paths fail
// with EACCES, ENOENT, EIO... even when run as root. Without injected faults each call is
// the plain POSIX call plus one relaxed atomic load.
namespace FileSystem {

// Which calls an injected fault applies to.
enum Operation : unsigned {
    OpenDir = 1,  // opendir
    Stat = 2,     // lstat, stat, fstatat
    Open = 4,     // open
    AnyOperation = 7,
};

namespace detail {
extern std::atomic<bool> faultsActive;
int fault(const QByteArray &path, Operation op);
}

// Calls of the given kinds on exactly this path fail with error (errno); error 0 removes it.
void injectFault(const QString &path, int error, unsigned operations = AnyOperation);
void clearFaults();

inline int faultFor(const QByteArray &path, Operation op)
{
    return detail::faultsActive.load(std::memory_order_relaxed) ? detail::fault(path, op) : 0;
}

int lstat(const QByteArray &path, struct stat *st);
int stat(const QByteArray &path, struct stat *st);
DIR *opendir(const QByteArray &path);
int open(const QByteArray &path, int flags);
// fstatat of name inside the open folder dirPath (dirfd); dirPath is only read for faults.
int fstatat(int dirfd, const QByteArray &dirPath, const char *name, struct stat *st, int flags);

// statx with mount ids, as kernels since 5.8 give it. Tests turn it off to take the path of
// older kernels and of sandboxes whose filters refuse statx.
bool mountIdsAvailable();
void setMountIdsAvailable(bool available);

// RAII scope for tests: injected faults are cleared when it ends.
struct FaultScope {
    FaultScope() = default;
    FaultScope(const FaultScope &) = delete;
    FaultScope &operator=(const FaultScope &) = delete;
    ~FaultScope() { clearFaults(); }
    void fail(const QString &path, int error, unsigned operations = AnyOperation) { injectFault(path, error, operations); }
};

// RAII scope for tests: the calls through this seam made on the thread that made it (the GUI
// thread), each by its path, so a test can tell that thread read none of the user's files.
// One at a time.
class ThreadWatch
{
public:
    ThreadWatch();
    ThreadWatch(const ThreadWatch &) = delete;
    ThreadWatch &operator=(const ThreadWatch &) = delete;
    ~ThreadWatch();
    QByteArrayList calls() const;
};

// RAII scope for tests: no mount ids while it lasts.
struct NoMountIdsScope {
    NoMountIdsScope() { setMountIdsAvailable(false); }
    NoMountIdsScope(const NoMountIdsScope &) = delete;
    NoMountIdsScope &operator=(const NoMountIdsScope &) = delete;
    ~NoMountIdsScope() { setMountIdsAvailable(true); }
};

} // namespace FileSystem
