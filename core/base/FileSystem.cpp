/*
 * Each wrapper asks faultFor() about its path and kind of call first; on a hit it sets errno and
 * returns the call's usual failure value without reaching the kernel. The fault table and the
 * thread watch share one mutex. faultsActive sums up both and is recomputed under that mutex after
 * each change, so the wrappers take no lock while neither is in use.
 */
#include "FileSystem.h"

#include "Paths.h"

#include <QFile>
#include <QHash>

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace FileSystem {

namespace detail {
std::atomic<bool> faultsActive{false};

namespace {
std::mutex faultMutex;
struct Fault {
    int error = 0;
    unsigned operations = 0;
};
QHash<QByteArray, Fault> &faultTable()
{
    static QHash<QByteArray, Fault> table;
    return table;
}
// The thread a ThreadWatch watches, and the paths it was seen reading.
std::optional<std::thread::id> watchedThread;
QByteArrayList watchedCalls;

// Call it with faultMutex held. A watch counts even when the table is empty, or fault() would not
// be reached and nothing would be recorded.
void updateActive()
{
    faultsActive.store(!faultTable().isEmpty() || watchedThread.has_value());
}
} // namespace

int fault(const QByteArray &path, Operation op)
{
    std::lock_guard lock(faultMutex);
    // Recorded before the lookup, so a call is seen whether or not it is made to fail.
    if (watchedThread && *watchedThread == std::this_thread::get_id())
        watchedCalls.append(path);
    const auto it = faultTable().constFind(path);
    // A fault stored for OpenDir | Open (5) leaves a Stat call (2) alone, since 5 & 2 is 0.
    if (it == faultTable().constEnd() || !(it->operations & op))
        return 0;
    return it->error;
}
} // namespace detail

void injectFault(const QString &path, int error, unsigned operations)
{
    std::lock_guard lock(detail::faultMutex);
    const QByteArray key = Paths::encoded(path);
    if (error == 0)
        detail::faultTable().remove(key);
    else
        detail::faultTable().insert(key, detail::Fault{error, operations});
    detail::updateActive();
}

ThreadWatch::ThreadWatch()
{
    std::lock_guard lock(detail::faultMutex);
    detail::watchedThread = std::this_thread::get_id();
    detail::watchedCalls.clear();
    detail::updateActive();
}

ThreadWatch::~ThreadWatch()
{
    std::lock_guard lock(detail::faultMutex);
    detail::watchedThread.reset();
    detail::watchedCalls.clear();
    detail::updateActive();
}

QByteArrayList ThreadWatch::calls() const
{
    std::lock_guard lock(detail::faultMutex);
    return detail::watchedCalls;
}

namespace {
std::atomic<bool> mountIds{true};
}

bool mountIdsAvailable() { return mountIds.load(std::memory_order_relaxed); }
void setMountIdsAvailable(bool available) { mountIds.store(available); }

void clearFaults()
{
    std::lock_guard lock(detail::faultMutex);
    detail::faultTable().clear();
    detail::updateActive();
}

int lstat(const QByteArray &path, struct stat *st)
{
    if (const int e = faultFor(path, Stat)) {
        errno = e;
        return -1;
    }
    return ::lstat(path.constData(), st);
}

int stat(const QByteArray &path, struct stat *st)
{
    if (const int e = faultFor(path, Stat)) {
        errno = e;
        return -1;
    }
    return ::stat(path.constData(), st);
}

DIR *opendir(const QByteArray &path)
{
    if (const int e = faultFor(path, OpenDir)) {
        errno = e;
        return nullptr;
    }
    return ::opendir(path.constData());
}

int open(const QByteArray &path, int flags)
{
    if (const int e = faultFor(path, Open)) {
        errno = e;
        return -1;
    }
    // No mode is passed on, so flags must not ask for a file to be created.
    return ::open(path.constData(), flags | O_CLOEXEC);
}

int fstatat(int dirfd, const QByteArray &dirPath, const char *name, struct stat *st, int flags)
{
    if (detail::faultsActive.load(std::memory_order_relaxed)) {
        QByteArray full = dirPath;
        // The key must match the injected path byte for byte: "/" and "etc" give "/etc", not
        // "//etc".
        if (!full.endsWith('/'))
            full += '/';
        full += name;
        if (const int e = detail::fault(full, Stat)) {
            errno = e;
            return -1;
        }
    }
    return ::fstatat(dirfd, name, st, flags);
}

} // namespace FileSystem
