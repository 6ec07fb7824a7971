/*
 * Gives folder walks their system calls: opening a folder even by a very long path, reading its
 * names into flat arrays, and sizing the walk. A caller passes the descriptor from openPath() to
 * readNames() with its own buffer and Names, and closes it afterwards. The functions keep no state
 * between calls.
 */
#include "FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace FolderListing {

int openPath(const QByteArray &path, int flags)
{
    if (path.size() < PATH_MAX)
        return ::open(path.constData(), flags);
    int dir = AT_FDCWD;
    qsizetype start = 0;
    while (true) {
        qsizetype end = path.size();
        if (end - start >= PATH_MAX) {
            // PATH_MAX counts the closing NUL, so where it is 4096 a stretch may have 4095 bytes.
            // The search runs backwards from start + 4095; when no slash lies past start, a single
            // name is too long to pass on.
            end = path.lastIndexOf('/', start + PATH_MAX - 1);
            if (end <= start) {
                if (dir != AT_FDCWD)
                    ::close(dir);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        const bool last = end == path.size();
        const QByteArray stretch = path.mid(start, end - start);
        const int next = ::openat(dir, stretch.constData(), last ? flags : O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir != AT_FDCWD)
            ::close(dir);
        if (next < 0 || last)
            return next;
        dir = next;
        // Steps over the slash, because a stretch starting with one would be absolute and openat()
        // would ignore dir.
        start = end + 1;
    }
}

bool readNames(int fd, char *buffer, Names &names)
{
    while (true) {
        const ssize_t got = ::getdents64(fd, buffer, kBufferBytes);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
            // Records differ in length. Stepping on before the test for "." and ".." keeps the
            // continue from reading the same record again.
            at += entry->d_reclen;
            const char *raw = entry->d_name;
            if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
                continue;
            // An offset and not a pointer, since bytes may move as it grows.
            names.starts.push_back(quint32(names.bytes.size()));
            names.bytes.insert(names.bytes.end(), raw, raw + std::strlen(raw) + 1);
            names.types.push_back(entry->d_type);
        }
    }
}

int usableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    // hardware_concurrency() may return 0, hence the floor of 1.
    return int(std::max(std::thread::hardware_concurrency(), 1u));
}

int folderBudget(int most)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return most;
    // An eighth of the soft limit leaves descriptors for the rest of the process: with most at
    // 256, a limit of 1024 gives 128, and 2048 or more gives 256.
    return int(std::min<rlim_t>(rlim_t(most), limit.rlim_cur / 8));
}

} // namespace FolderListing
