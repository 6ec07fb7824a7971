#pragma once

#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>

// What an item is, read without following a symbolic link: its device, inode, type and the
// mount that holds it. Two bind mounts of one device differ in their mount id, which the
// kernel gives since 5.8 (0 when it does not).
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
