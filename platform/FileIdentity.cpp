#include "FileIdentity.h"

#include <cerrno>

#include <sys/sysmacros.h>

bool FileIdentity::read(int dirfd, const char *name, int flags, FileIdentity &out)
{
#ifdef STATX_MNT_ID
    struct statx sx;
    if (statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) == 0) {
        out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        out.inode = sx.stx_ino;
        out.mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
        out.mode = sx.stx_mode;
        return true;
    }
    if (errno != ENOSYS)
        return false;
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
