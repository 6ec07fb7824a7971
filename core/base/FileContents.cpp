#include "FileContents.h"

#include "FileDescriptor.h"
#include "FileSystem.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileContents {

std::optional<QByteArray> read(const QString &path, qint64 maxBytes, Links links)
{
    if (maxBytes < 0)
        return std::nullopt;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    const int fd = FileSystem::open(Paths::encoded(path), flags);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return std::nullopt;

    // The file may grow between fstat and read: read at most one byte past the limit to tell.
    QByteArray data;
    data.resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (filled > maxBytes)
                return std::nullopt;
            data.resize(std::min<qint64>(maxBytes + 1, qint64(data.size()) * 2 + 1));
        }
        const ssize_t n = ::read(fd, data.data() + filled, size_t(data.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > maxBytes)
        return std::nullopt;
    data.truncate(filled);
    return data;
}

namespace {

std::atomic<uid_t> g_owner{uid_t(-1)};

uid_t owner()
{
    const uid_t injected = g_owner.load(std::memory_order_relaxed);
    return injected == uid_t(-1) ? ::geteuid() : injected;
}

// Where a symbolic link finally leads, when that is a regular file (or, with folder, a real
// folder) owned by the user: its real path. Checked with lstat before anything is opened, so a
// link to a FIFO or a device is never opened at all. errno is set when there is no such target.
std::optional<QByteArray> linkTarget(const QByteArray &link, bool folder)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(link.constData(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt; // ELOOP for a loop, ENOENT for a link to nothing
    struct stat st;
    if (::lstat(resolved.get(), &st) != 0)
        return std::nullopt;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        errno = folder ? ENOTDIR : EINVAL;
        return std::nullopt;
    }
    if (st.st_uid != owner()) {
        errno = EPERM;
        return std::nullopt;
    }
    return QByteArray(resolved.get());
}

bool isLink(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Makes the missing folders of path, each private (0700), as the base-directory rules ask of
// the folders an application creates (a fresh ~/.local/state among them). Folders that exist
// are left as they are.
void makeMissingFolders(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) == 0 || errno != ENOENT)
        return;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0)
        return;
    makeMissingFolders(path.left(slash));
    ::mkdir(path.constData(), 0700);
}

} // namespace

OwnerScope::OwnerScope(uid_t uid) { g_owner.store(uid); }

OwnerScope::~OwnerScope() { g_owner.store(uid_t(-1)); }

Owned readOwned(const QString &path, qint64 maxBytes)
{
    Owned owned;
    const auto failed = [&owned](Owned::State state, int error = 0) {
        owned.state = state;
        owned.error = error;
        return owned;
    };
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
    const QByteArray given = Paths::encoded(path);
    FileDescriptor fd{FileSystem::open(given, kFlags)};
    if (fd.get() < 0 && errno == ELOOP) {
        // The last component is a link: followed only to the user's own regular file.
        const std::optional<QByteArray> target = linkTarget(given, false);
        if (!target)
            return failed(Owned::State::corrupt, errno);
        fd.reset(FileSystem::open(*target, kFlags));
    }
    if (fd.get() < 0) {
        const int error = errno;
        // ELOOP: a link again. ENXIO: a socket, or a FIFO on some systems.
        return failed(error == ENOENT                                                                  ? Owned::State::missing
                      : (error == ELOOP || error == ENXIO || error == ENOTDIR || error == EISDIR) ? Owned::State::corrupt
                                                                                                  : Owned::State::unreadable,
                      error);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return failed(Owned::State::unreadable, errno);
    if (!S_ISREG(st.st_mode) || st.st_uid != owner() || st.st_size > maxBytes)
        return failed(Owned::State::corrupt);
    QByteArray data(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + filled, size_t(data.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(Owned::State::unreadable, errno);
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > maxBytes) // grew since fstat
        return failed(Owned::State::corrupt);
    data.truncate(filled);
    owned.contents = std::move(data);
    owned.state = Owned::State::usable;
    return owned;
}

bool setAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".corrupt-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // rename() moves a link itself, never what it points to.
    return ::rename(Paths::encoded(path).constData(), Paths::encoded(aside).constData()) == 0;
}

bool writeOwned(const QString &path, const QByteArray &contents, QString *error)
{
    const auto failed = [&](int e) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(e));
        return false;
    };
    QByteArray target = Paths::encoded(path);
    if (isLink(target)) {
        // A link kept by the user (a dotfile manager's) stays: the file it leads to is replaced.
        std::optional<QByteArray> reached = linkTarget(target, false);
        if (!reached) {
            const int e = errno;
            if (error && (e == EINVAL || e == EPERM)) {
                *error = e == EPERM ? QCoreApplication::translate("FileContents", "it is a link to another user’s file")
                                    : QCoreApplication::translate("FileContents", "it is a link to something that is not a file");
                return false;
            }
            return failed(e);
        }
        target = std::move(*reached);
    }
    // Beside the target, so the rename stays in its folder (and on its file system).
    QByteArray temporary = target + ".XXXXXX";
    const FileDescriptor fd{::mkostemp(temporary.data(), O_CLOEXEC)}; // O_EXCL, 0600
    if (fd.get() < 0)
        return failed(errno);
    // A file written over keeps the mode its owner gave it; only a new one is ours to set.
    struct stat existing;
    if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode)
        && (existing.st_mode & 0777) != 0600 && ::fchmod(fd.get(), existing.st_mode & 0777) != 0) {
        const int e = errno;
        ::unlink(temporary.constData());
        return failed(e);
    }
    qsizetype written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd.get(), contents.constData() + written, size_t(contents.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::unlink(temporary.constData());
            return failed(e);
        }
        written += n;
    }
    if (::fsync(fd.get()) != 0 || ::rename(temporary.constData(), target.constData()) != 0) {
        const int e = errno;
        ::unlink(temporary.constData());
        return failed(e);
    }
    if (error)
        error->clear();
    return true;
}

bool ensureOwnedFolder(const QString &path)
{
    QByteArray folder = Paths::encoded(path);
    makeMissingFolders(folder);
    if (isLink(folder)) {
        std::optional<QByteArray> reached = linkTarget(folder, true);
        if (!reached)
            return false;
        folder = std::move(*reached);
    }
    // A folder that was there keeps its mode (the user may share it, through a link or not).
    const FileDescriptor fd{FileSystem::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat st;
    return fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner();
}

} // namespace FileContents
