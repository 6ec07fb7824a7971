/*
 * Identifies files by device, inode and mount, and lists the process's mount points.
 * FileIdentity::read prefers statx, which can give a mount id, and falls back to fstatat with
 * mount 0, which makes sameMount judge by device alone. MountTable::read fills one set with mount
 * paths for the exact check and one with device and inode pairs for the cheap one.
 */
#include "FileIdentity.h"

#include "FileSystem.h"

#include <QFile>
#include <QList>

#include <cerrno>

#include <sys/sysmacros.h>

bool FileIdentity::read(int dirfd, const char *name, int flags, FileIdentity &out)
{
#ifdef STATX_MNT_ID
    if (FileSystem::mountIdsAvailable()) {
        struct statx sx;
        if (statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) == 0) {
            out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
            out.inode = sx.stx_ino;
            // The kernel sets the mask bit when it has filled the field; without the bit the id
            // means nothing, so 0 is stored.
            out.mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
            out.mode = sx.stx_mode;
            return true;
        }
        // Old kernels lack statx; sandbox filters refuse it with EPERM.
        if (errno != ENOSYS && errno != EPERM)
            return false;
    }
#endif
    struct stat st;
    if (fstatat(dirfd, name, &st, flags | AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.mount = 0;
    out.mode = st.st_mode;
    return true;
}

namespace {

// mountinfo writes space, tab, line break and backslash as \ooo.
QByteArray unescaped(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The first digit is at most 3, which keeps the value within a byte: \040 gives 0*64 + 4*8
        // + 0 = 32, a space. A backslash without three characters after it is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            out.append(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return out;
}

} // namespace

MountTable MountTable::read(const char *mountinfo)
{
    MountTable table;
    QFile file(QString::fromLatin1(mountinfo));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QByteArray text = file.readAll(); // the kernel's own, one short line per mount
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray point = unescaped(fields[4]);
        table.m_points.insert(point);
        // The path is kept even when this stat fails, so isMountPoint still knows it.
        // AT_NO_AUTOMOUNT keeps the look from triggering a mount.
        struct stat st;
        if (fstatat(AT_FDCWD, point.constData(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0)
            table.m_roots.insert({quint64(st.st_dev), quint64(st.st_ino)});
    }
    return table;
}
