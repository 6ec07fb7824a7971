#include "FolderIdentity.h"

#include "FileSystem.h"
#include "Paths.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

FolderIdentity fromStatx(const struct statx &sx)
{
    FolderIdentity id{quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino};
    if (sx.stx_mask & STATX_BTIME)
        // Wraps rather than overflows for times past 2262: it only has to tell two folders apart.
        id.bornNs = qint64(quint64(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec);
    return id;
}

} // namespace

std::optional<FolderIdentity> FolderIdentity::ofOpen(int fd)
{
    if (fd < 0)
        return std::nullopt;
    FolderIdentity id;
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) == 0) {
        if (!S_ISDIR(sx.stx_mode))
            return std::nullopt;
        id = fromStatx(sx);
    } else {
        // Old kernels lack statx; sandbox filters refuse it with EPERM.
        struct stat st;
        if ((errno != ENOSYS && errno != EPERM) || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
            return std::nullopt;
        id = {quint64(st.st_dev), quint64(st.st_ino)};
    }
    // Only some file systems have it (ext4, btrfs, xfs...); the others answer ENOTTY.
    unsigned int generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0)
        id.generation = generation;
    return id;
}

std::optional<FolderIdentity> FolderIdentity::at(const QString &path)
{
    const QByteArray encoded = Paths::encoded(path);
    if (path.isEmpty() || FileSystem::faultFor(encoded, FileSystem::Stat))
        return std::nullopt;
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        const std::optional<FolderIdentity> id = ofOpen(fd);
        ::close(fd);
        return id;
    }
    // A folder that cannot be opened for reading (search permission only) still has a birth time.
    struct statx sx;
    if (errno != EACCES || ::statx(AT_FDCWD, encoded.constData(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0
        || !S_ISDIR(sx.stx_mode))
        return std::nullopt;
    return fromStatx(sx);
}
