#pragma once

#include <QString>
#include <QtGlobal>

#include <sys/statvfs.h>

// Capacity and free space of the volume holding a folder, in bytes.
struct VolumeCapacity {
    qint64 capacity = 0;
    qint64 available = 0; // what an ordinary user may still write
    bool operator==(const VolumeCapacity &) const = default;
};

namespace VolumeInfo {
// The figures of one statvfs answer: available = the blocks an ordinary user may write
// (f_bavail); capacity = every block less those reserved for root (f_blocks - (f_bfree -
// f_bavail)), so capacity - available is df's Used and its share df's Use%.
VolumeCapacity fromStatvfs(const struct statvfs &st);
// statvfs of the folder; both figures 0 when it cannot be read.
VolumeCapacity read(const QString &folder);
// The home folder's volume.
VolumeCapacity readHomeVolumeCapacity();
}
