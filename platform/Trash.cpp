#include "Trash.h"

#include "Paths.h"
#include "RemovalError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray enc(const QString &p) { return QFile::encodeName(p); }

bool lstatPath(const QString &path, struct stat &st)
{
    return ::lstat(enc(path).constData(), &st) == 0;
}

// The device of the nearest existing folder at or above path.
bool deviceOfNearest(const QString &path, dev_t &device)
{
    QString p = Paths::standardized(path);
    while (true) {
        struct stat st;
        if (lstatPath(p, st)) {
            device = st.st_dev;
            return true;
        }
        if (p == QLatin1String("/") || p.isEmpty())
            return false;
        p = Paths::parent(p);
    }
}

// The top folder of the mount that holds path (whose device is device).
QString mountTop(const QString &path, dev_t device)
{
    QString top = path;
    while (top != QLatin1String("/")) {
        const QString up = Paths::parent(top);
        struct stat st;
        if (!lstatPath(up, st) || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// Makes a folder of ours with mode 0700 if missing; refuses a link or someone else's folder.
void ensurePrivateFolder(const QString &path, uid_t uid)
{
    if (::mkdir(enc(path).constData(), 0700) != 0 && errno != EEXIST)
        throw RemovalError(RemovalError::describe(errno), errno);
    struct stat st;
    if (!lstatPath(path, st))
        throw RemovalError(RemovalError::describe(errno), errno);
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != uid)
        throw RemovalError(QStringLiteral("The Trash folder of this volume can’t be used safely"), EPERM);
}

void ensureHomeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw RemovalError(QStringLiteral("The Trash folder can’t be created"), EACCES);
}

QString trashInfoName(const QString &base, int n)
{
    if (n == 1)
        return base;
    // "report.pdf" -> "report.2.pdf"; "folder" -> "folder.2"
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        return base.left(dot) + QLatin1Char('.') + QString::number(n) + base.mid(dot);
    return base + QLatin1Char('.') + QString::number(n);
}

struct Target {
    QString trashDir;
    QString originalPath; // as written into Path= (absolute, or relative to the mount's top)
    bool home = true;
};

} // namespace

Trash::Trash(const QString &homeTrash, uid_t uid) : m_uid(uid), m_homeTrash(Paths::standardized(homeTrash)) {}

uid_t Trash::currentUid()
{
    return ::getuid();
}

QString Trash::defaultHomeTrash()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !dataHome.startsWith(QLatin1Char('/')))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return Paths::standardized(dataHome + QStringLiteral("/Trash"));
}

QString Trash::trashFor(const QString &path) const
{
    const QString item = Paths::standardized(path);
    struct stat st;
    if (!lstatPath(item, st))
        return QString();
    dev_t homeDevice = 0;
    if (deviceOfNearest(m_homeTrash, homeDevice) && homeDevice == st.st_dev)
        return m_homeTrash;
    const QString top = mountTop(item, st.st_dev);
    struct stat shared;
    const QString sharedTrash = Paths::appending(top, QStringLiteral(".Trash"));
    if (lstatPath(sharedTrash, shared) && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX))
        return sharedTrash + QLatin1Char('/') + QString::number(m_uid);
    return Paths::appending(top, QStringLiteral(".Trash-") + QString::number(m_uid));
}

QString Trash::moveToTrash(const QString &path) const
{
    const QString item = Paths::standardized(path);
    if (!item.startsWith(QLatin1Char('/')) || item == QLatin1String("/"))
        throw RemovalError(RemovalError::describe(EINVAL), EINVAL);
    struct stat st;
    if (!lstatPath(item, st))
        throw RemovalError(RemovalError::describe(errno), errno);

    Target target;
    dev_t homeDevice = 0;
    if (deviceOfNearest(m_homeTrash, homeDevice) && homeDevice == st.st_dev) {
        target.trashDir = m_homeTrash;
        target.originalPath = item;
        ensureHomeFolder(m_homeTrash);
    } else {
        const QString top = mountTop(item, st.st_dev);
        target.home = false;
        struct stat shared;
        const QString sharedTrash = Paths::appending(top, QStringLiteral(".Trash"));
        if (lstatPath(sharedTrash, shared) && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)) {
            target.trashDir = sharedTrash + QLatin1Char('/') + QString::number(m_uid);
        } else {
            target.trashDir = Paths::appending(top, QStringLiteral(".Trash-") + QString::number(m_uid));
        }
        ensurePrivateFolder(target.trashDir, m_uid);
        target.originalPath = top == QLatin1String("/") ? item.mid(1) : item.mid(top.size() + 1);
    }
    if (Paths::isAtOrUnder(item, target.trashDir))
        throw RemovalError(QStringLiteral("The item is already in the Trash"), EINVAL);

    const QString filesDir = target.trashDir + QStringLiteral("/files");
    const QString infoDir = target.trashDir + QStringLiteral("/info");
    if (target.home) {
        ensureHomeFolder(filesDir);
        ensureHomeFolder(infoDir);
    } else {
        ensurePrivateFolder(filesDir, m_uid);
        ensurePrivateFolder(infoDir, m_uid);
    }

    const QByteArray info = "[Trash Info]\nPath="
                            + QUrl::toPercentEncoding(target.originalPath, "/")
                            + "\nDeletionDate="
                            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
                            + "\n";
    const QString base = Paths::lastComponent(item);
    for (int n = 1; n < 100000; ++n) {
        const QString name = trashInfoName(base, n);
        const QString infoPath = infoDir + QLatin1Char('/') + name + QStringLiteral(".trashinfo");
        const QString destination = filesDir + QLatin1Char('/') + name;
        const int fd = ::open(enc(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw RemovalError(RemovalError::describe(errno), errno);
        }
        struct stat existing;
        if (lstatPath(destination, existing)) {
            // A leftover without its info file: keep it and take the next name.
            ::close(fd);
            ::unlink(enc(infoPath).constData());
            continue;
        }
        qsizetype written = 0;
        while (written < info.size()) {
            const ssize_t w = ::write(fd, info.constData() + written, size_t(info.size() - written));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                const int e = errno;
                ::close(fd);
                ::unlink(enc(infoPath).constData());
                throw RemovalError(RemovalError::describe(e), e);
            }
            written += w;
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            const int e = errno;
            ::unlink(enc(infoPath).constData());
            throw RemovalError(RemovalError::describe(e), e);
        }
        // Never replace something that appeared under that name meanwhile.
        if (::renameat2(AT_FDCWD, enc(item).constData(), AT_FDCWD, enc(destination).constData(), RENAME_NOREPLACE) != 0) {
            const int e = errno;
            ::unlink(enc(infoPath).constData());
            if (e == EEXIST)
                continue;
            throw RemovalError(e == EXDEV ? QStringLiteral("The item can’t be moved to the Trash of another volume") : RemovalError::describe(e), e);
        }
        return destination;
    }
    throw RemovalError(RemovalError::describe(EEXIST), EEXIST);
}
