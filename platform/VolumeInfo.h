#pragma once

#include <QString>
#include <QtGlobal>

// Capacity and free space of the volume holding a folder, in bytes.
struct VolumeCapacity {
    qint64 capacity = 0;
    qint64 available = 0; // what an ordinary user may still write
    bool operator==(const VolumeCapacity &) const = default;
};

namespace VolumeInfo {
// statvfs of the folder; both figures 0 when it cannot be read.
VolumeCapacity read(const QString &folder);
// The home folder's volume.
VolumeCapacity readHomeVolumeCapacity();
}
