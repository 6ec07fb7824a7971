#include "VolumeInfo.h"

#include "Paths.h"

#include <QDir>
#include <QFile>

#include <limits>

#include <sys/statvfs.h>

namespace {

qint64 bytes(fsblkcnt_t blocks, unsigned long blockSize)
{
    const unsigned __int128 total = static_cast<unsigned __int128>(blocks) * blockSize;
    constexpr auto max = std::numeric_limits<qint64>::max();
    return total > static_cast<unsigned __int128>(max) ? max : qint64(total);
}

} // namespace

namespace VolumeInfo {

VolumeCapacity read(const QString &folder)
{
    struct statvfs st{};
    if (folder.isEmpty() || ::statvfs(Paths::encoded(folder).constData(), &st) != 0)
        return {};
    const unsigned long unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    return {bytes(st.f_blocks, unit), bytes(st.f_bavail, unit)};
}

VolumeCapacity readHomeVolumeCapacity()
{
    return read(QDir::homePath());
}

} // namespace VolumeInfo
