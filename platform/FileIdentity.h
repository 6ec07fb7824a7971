#pragma once

#include "FolderIdentity.h"

#include <QByteArray>
#include <QSet>
#include <QtGlobal>

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

// What an item is, read without following a symbolic link: its device, inode, type and the
// mount that holds it. Two bind mounts of one device differ in their mount id, which the
// kernel gives since 5.8 (0 when it does not: then only MountTable tells bind mounts apart).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    quint64 mount = 0;
    mode_t mode = 0;

    bool sameItem(const FileIdentity &o) const { return device == o.device && inode == o.inode; }
    bool sameMount(const FileIdentity &o) const
    {
        return device == o.device && (mount == 0 || o.mount == 0 || mount == o.mount);
    }
    bool isDirectory() const { return S_ISDIR(mode); }

    // name relative to dirfd; flags may add AT_EMPTY_PATH. Sets errno and returns false on failure.
    static bool read(int dirfd, const char *name, int flags, FileIdentity &out);
};

// The mount points of this process, read from /proc/self/mountinfo: what tells a bind mount
// of the same device apart when statx gives no mount ids.
class MountTable
{
public:
    // The table as it is now; empty when mountinfo cannot be read.
    static MountTable read(const char *mountinfo = "/proc/self/mountinfo");

    // A cheap first look: whether the item has the device and inode of a mounted root.
    bool mayBeMountPoint(const FileIdentity &id) const { return m_roots.contains({quint64(id.device), quint64(id.inode)}); }
    // Whether the folder at this real path (links resolved) is a mount point.
    bool isMountPoint(const QByteArray &realPath) const { return m_points.contains(realPath); }

private:
    QSet<QByteArray> m_points;
    QSet<std::pair<quint64, quint64>> m_roots;
};
