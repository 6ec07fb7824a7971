/*
 * Turns statvfs block counts into byte figures, keeping the unsigned arithmetic from wrapping.
 */
#include "VolumeInfo.h"

#include "Paths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>

namespace {

qint64 bytes(fsblkcnt_t blocks, unsigned long blockSize)
{
    // Two 64-bit factors can overflow 64 bits, so the product is made in 128 and capped at the
    // qint64 maximum.
    const unsigned __int128 total = static_cast<unsigned __int128>(blocks) * blockSize;
    constexpr auto max = std::numeric_limits<qint64>::max();
    return total > static_cast<unsigned __int128>(max) ? max : qint64(total);
}

} // namespace

namespace VolumeInfo {

VolumeCapacity fromStatvfs(const struct statvfs &st)
{
    const unsigned long unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    // Some file systems report more available than free blocks: then nothing is reserved.
    const fsblkcnt_t reserved = st.f_bfree > st.f_bavail ? st.f_bfree - st.f_bavail : 0;
    // With 100 blocks, 30 free and 25 available, 5 are reserved: capacity is 95, available 25,
    // used 70. The min below keeps available within capacity.
    const fsblkcnt_t usable = st.f_blocks > reserved ? st.f_blocks - reserved : 0;
    return {bytes(usable, unit), bytes(std::min(st.f_bavail, usable), unit)};
}

VolumeCapacity read(const QString &folder)
{
    struct statvfs st{};
    if (folder.isEmpty() || ::statvfs(Paths::encoded(folder).constData(), &st) != 0)
        return {};
    return fromStatvfs(st);
}

VolumeCapacity readHomeVolumeCapacity()
{
    return read(QDir::homePath());
}

} // namespace VolumeInfo
