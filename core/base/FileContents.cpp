#include "FileContents.h"

#include "FileSystem.h"
#include "Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Owned readOwned(const QString &path, qint64 maxBytes)
{
    Owned owned;
    const Fd fd{FileSystem::open(Paths::encoded(path), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)};
    if (fd.fd < 0) {
        owned.error = errno;
        // ELOOP: the last component is a link. ENXIO: a socket, or a FIFO on some systems.
        owned.state = errno == ENOENT ? Owned::State::missing
                      : (errno == ELOOP || errno == ENXIO || errno == ENOTDIR || errno == EISDIR) ? Owned::State::corrupt
                                                                                                   : Owned::State::unreadable;
        return owned;
    }
    struct stat st;
    if (::fstat(fd.fd, &st) != 0) {
        owned.error = errno;
        owned.state = Owned::State::unreadable;
        return owned;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > maxBytes) {
        owned.state = Owned::State::corrupt;
        return owned;
    }
    QByteArray data(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t n = ::read(fd.fd, data.data() + filled, size_t(data.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            owned.error = errno;
            owned.state = Owned::State::unreadable;
            return owned;
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > maxBytes) { // grew since fstat
        owned.state = Owned::State::corrupt;
        return owned;
    }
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
    QByteArray temporary = Paths::encoded(path) + ".XXXXXX";
    const Fd fd{::mkostemp(temporary.data(), O_CLOEXEC)}; // O_EXCL, 0600
    if (fd.fd < 0)
        return failed(errno);
    qsizetype written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd.fd, contents.constData() + written, size_t(contents.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::unlink(temporary.constData());
            return failed(e);
        }
        written += n;
    }
    if (::fsync(fd.fd) != 0 || ::rename(temporary.constData(), Paths::encoded(path).constData()) != 0) {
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
    const QByteArray bytes = Paths::encoded(path);
    if (::mkdir(bytes.constData(), 0700) != 0 && errno == ENOENT) {
        QDir().mkpath(Paths::parent(path));
        ::mkdir(bytes.constData(), 0700);
    }
    const Fd fd{FileSystem::open(bytes, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat st;
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 07777) == 0700 || ::fchmod(fd.fd, 0700) == 0;
}

} // namespace FileContents
