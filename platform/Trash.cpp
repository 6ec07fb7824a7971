#include "Trash.h"

#include "FileDescriptor.h"
#include "FileIdentity.h"
#include "Paths.h"
#include "RemovalError.h"
#include "Remover.h"
#include "UnbrokenStep.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <optional>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray enc(const QString &p) { return Paths::encoded(p); }

[[noreturn]] void failWith(int error)
{
    throw RemovalError(RemovalError::describe(error), error);
}

// A Trash folder that cannot be used is named as the cause, never the item being moved.
[[noreturn]] void trashUnusable(const QString &folder, int error, const QString &reason = QString())
{
    throw RemovalError(QCoreApplication::translate("Trash", "The Trash folder %1 couldn’t be used: %2")
                           .arg(Paths::displayed(folder), reason.isEmpty() ? RemovalError::describe(error) : reason),
                       error);
}

std::optional<QString> realPath(const QString &path)
{
    std::unique_ptr<char, decltype(&free)> resolved(::realpath(enc(path).constData(), nullptr), &free);
    if (!resolved)
        return std::nullopt;
    return Paths::decoded(resolved.get());
}

bool identify(const QString &path, FileIdentity &id)
{
    return FileIdentity::read(AT_FDCWD, enc(path).constData(), 0, id);
}

// The identity of the nearest existing folder at or above path.
bool identifyNearest(const QString &path, FileIdentity &id)
{
    QString p = Paths::standardized(path);
    while (true) {
        if (identify(p, id))
            return true;
        if (p == QLatin1String("/") || p.isEmpty())
            return false;
        p = Paths::parent(p);
    }
}

// The top folder of the mount that holds realPath (links already resolved).
QString mountTop(const QString &realPath, const FileIdentity &item)
{
    QString top = realPath;
    while (top != QLatin1String("/")) {
        const QString up = Paths::parent(top);
        FileIdentity upId;
        if (!identify(up, upId) || !upId.sameMount(item))
            break;
        top = up;
    }
    return top;
}

// Creates the folder name in parent (mode 0700) when missing and opens it without following a
// link; refuses anything that is not a folder of ours. path names it in messages.
FileDescriptor privateFolder(int parent, const char *name, uid_t uid, const QString &path)
{
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        trashUnusable(path, errno);
    FileDescriptor fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isOpen()) {
        const int error = errno;
        struct stat st;
        if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            trashUnusable(path, error, QCoreApplication::translate("Trash", "It is a symbolic link"));
        trashUnusable(path, error);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        trashUnusable(path, errno);
    if (st.st_uid != uid)
        trashUnusable(path, EPERM, QCoreApplication::translate("Trash", "It belongs to another user"));
    return fd;
}

// The home Trash folder, made with its missing parents (0700, as the user's data folders are).
FileDescriptor homeTrashFolder(const QString &path)
{
    QString existing = path;
    QStringList missing;
    struct stat st;
    while (::stat(enc(existing).constData(), &st) != 0) {
        if (errno != ENOENT || existing == QLatin1String("/"))
            trashUnusable(path, errno);
        missing.prepend(Paths::lastComponent(existing));
        existing = Paths::parent(existing);
    }
    FileDescriptor fd(::open(enc(existing).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isOpen())
        trashUnusable(path, errno);
    for (const QString &name : missing) {
        if (::mkdirat(fd.get(), enc(name).constData(), 0700) != 0 && errno != EEXIST)
            trashUnusable(path, errno);
        FileDescriptor next(::openat(fd.get(), enc(name).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!next.isOpen())
            trashUnusable(path, errno);
        fd = std::move(next);
    }
    return fd;
}

// Names longer than a folder entry may be are shortened (the .trashinfo keeps the full
// original path, so a restore gets the real name back).
constexpr qsizetype kMaxInfoName = NAME_MAX - qsizetype(sizeof(".trashinfo") - 1);

// "report.pdf" -> "report.2.pdf"; "folder" -> "folder.2"
QString trashName(const QString &base, int n)
{
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? base.left(dot) : base;
    const QString extension = dot > 0 ? base.mid(dot) : QString();
    const QString suffix = n == 1 ? QString() : QLatin1Char('.') + QString::number(n);
    const auto fits = [&] { return enc(stem + suffix + extension).size() <= kMaxInfoName; };
    while (!stem.isEmpty() && !fits()) {
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() && stem.at(stem.size() - 2).isHighSurrogate() ? 2 : 1);
    }
    if (stem.isEmpty())
        return QStringLiteral("item") + suffix;
    return stem + suffix + extension;
}

} // namespace

struct Trash::Place {
    QString trashDir;
    QString originalPath; // as written into Path= (absolute, or relative to the mount's top)
    QString mountTop;     // empty for the home Trash
};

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

Trash::Place Trash::placeFor(const QString &item, const QString &realItem, const FileIdentity &id) const
{
    Place place;
    FileIdentity home;
    if (identifyNearest(m_homeTrash, home) && home.sameMount(id)) {
        place.trashDir = m_homeTrash;
        place.originalPath = item;
        return place;
    }
    place.mountTop = mountTop(realItem, id);
    place.originalPath = place.mountTop == QLatin1String("/") ? realItem.mid(1) : realItem.mid(place.mountTop.size() + 1);
    // The administrator's shared Trash: a real, sticky folder; else the user's own.
    struct stat shared;
    const QString sharedTrash = Paths::appending(place.mountTop, QStringLiteral(".Trash"));
    if (::lstat(enc(sharedTrash).constData(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX))
        place.trashDir = sharedTrash + QLatin1Char('/') + QString::number(m_uid);
    else
        place.trashDir = Paths::appending(place.mountTop, QStringLiteral(".Trash-") + QString::number(m_uid));
    return place;
}

QString Trash::trashFor(const QString &path) const
{
    const QString item = Paths::standardized(path);
    FileIdentity id;
    const std::optional<QString> parent = realPath(Paths::parent(item));
    if (!parent || !identify(item, id))
        return QString();
    return placeFor(item, Paths::appending(*parent, Paths::lastComponent(item)), id).trashDir;
}

QString Trash::moveToTrash(const QString &path, const std::optional<FolderIdentity> &expectedParent,
                           std::optional<qint64> *movedBytes) const
{
    const QString item = Paths::standardized(path);
    if (!item.startsWith(QLatin1Char('/')) || item == QLatin1String("/"))
        failWith(EINVAL);
    const QString name = Paths::lastComponent(item);
    const QByteArray rawName = enc(name);

    // Everything below works from the open parent folder, and that folder must be the one the
    // item was listed in: a folder above it swapped for a link since cannot redirect the move.
    // The item itself is never followed.
    FileDescriptor parent(::open(enc(Paths::parent(item)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen()) {
        if (expectedParent && (errno == ENOENT || errno == ENOTDIR))
            throw RemovalError::changedSinceReview();
        failWith(errno);
    }
    FileIdentity id, parentId;
    if (!FileIdentity::read(parent.get(), "", AT_EMPTY_PATH, parentId))
        failWith(errno);
    if (expectedParent && !FolderIdentity::isOpen(parent.get(), *expectedParent))
        throw RemovalError::changedSinceReview();
    if (!FileIdentity::read(parent.get(), rawName.constData(), 0, id))
        failWith(errno);
    // A folder or a file: whatever is mounted here is another volume's, not an item to move.
    if (!id.sameMount(parentId))
        throw RemovalError(Remover::mountPointText(), EBUSY);
    const std::optional<QString> realParent = realPath(Paths::parent(item));
    if (!realParent)
        failWith(errno);
    // Where the item is put back from is read by path: it must still name the open folder.
    FileIdentity realParentId;
    if (!identify(*realParent, realParentId) || !realParentId.sameItem(parentId))
        throw expectedParent ? RemovalError::changedSinceReview() : RemovalError(RemovalError::describe(EBUSY), EBUSY);
    std::optional<qint64> bytes;
    if (!id.isDirectory()) {
        struct stat st;
        if (::fstatat(parent.get(), rawName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            failWith(errno);
        bytes = qint64(st.st_blocks) * 512;
    }
    const QString realItem = Paths::appending(*realParent, name);

    const Place place = placeFor(item, realItem, id);
    const QString realTrash = realPath(place.trashDir).value_or(Paths::resolvingSymlinks(place.trashDir));
    if (Paths::isAtOrUnder(realItem, realTrash))
        throw RemovalError(QStringLiteral("The item is already in the Trash"), EINVAL);
    if (Paths::isStrictlyUnder(realTrash, realItem))
        throw RemovalError(QStringLiteral("The Trash is inside this folder"), EINVAL);

    FileDescriptor trash;
    QString trashDir = place.trashDir;
    if (place.mountTop.isEmpty()) {
        trash = homeTrashFolder(trashDir);
    } else {
        FileDescriptor top(::open(enc(place.mountTop).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!top.isOpen())
            failWith(errno);
        const QString uid = QString::number(m_uid);
        if (trashDir.endsWith(QStringLiteral("/.Trash/") + uid)) {
            FileDescriptor shared(::openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (shared.isOpen()) {
                try {
                    trash = privateFolder(shared.get(), enc(uid).constData(), m_uid, trashDir);
                } catch (const RemovalError &) {
                    // Not usable for us: the per-user folder beside it serves instead.
                }
            }
        }
        if (!trash.isOpen()) {
            trashDir = Paths::appending(place.mountTop, QStringLiteral(".Trash-") + uid);
            trash = privateFolder(top.get(), enc(Paths::lastComponent(trashDir)).constData(), m_uid, trashDir);
        }
    }
    const FileDescriptor files = privateFolder(trash.get(), "files", m_uid, trashDir + QStringLiteral("/files"));
    const FileDescriptor info = privateFolder(trash.get(), "info", m_uid, trashDir + QStringLiteral("/info"));

    const QByteArray contents = "[Trash Info]\nPath=" + enc(place.originalPath).toPercentEncoding("/")
                                + "\nDeletionDate="
                                + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
                                + "\n";
    for (int n = 1; n < 100000; ++n) {
        const QString candidate = trashName(name, n);
        const QByteArray rawCandidate = enc(candidate);
        const QByteArray infoName = rawCandidate + ".trashinfo";
        // From the info file to the move: an info file without its item would be a lie.
        const UnbrokenStep step;
        const int fd = ::openat(info.get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            trashUnusable(trashDir + QStringLiteral("/info"), errno);
        }
        const auto dropInfo = [&] { ::unlinkat(info.get(), infoName.constData(), 0); };
        struct stat existing;
        if (::fstatat(files.get(), rawCandidate.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            // A leftover without its info file: keep it and take the next name.
            ::close(fd);
            dropInfo();
            continue;
        }
        qsizetype written = 0;
        while (written < contents.size()) {
            const ssize_t w = ::write(fd, contents.constData() + written, size_t(contents.size() - written));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                const int e = errno;
                ::close(fd);
                dropInfo();
                trashUnusable(trashDir + QStringLiteral("/info"), e);
            }
            written += w;
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            const int e = errno;
            dropInfo();
            trashUnusable(trashDir + QStringLiteral("/info"), e);
        }
        // Never replace something that appeared under that name meanwhile.
        int moved = ::renameat2(parent.get(), rawName.constData(), files.get(), rawCandidate.constData(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL
            && ::fstatat(files.get(), rawCandidate.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            // File systems without RENAME_NOREPLACE; the name was free a moment ago.
            moved = ::renameat(parent.get(), rawName.constData(), files.get(), rawCandidate.constData());
        }
        if (moved != 0) {
            const int e = errno;
            dropInfo();
            if (e == EEXIST)
                continue;
            if (e == EXDEV)
                throw RemovalError(QStringLiteral("The item can’t be moved to the Trash of another volume"), e);
            failWith(e);
        }
        if (movedBytes)
            *movedBytes = bytes;
        return trashDir + QStringLiteral("/files/") + candidate;
    }
    failWith(EEXIST);
}
