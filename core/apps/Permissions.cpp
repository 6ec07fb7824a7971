#include "Permissions.h"

#include "FileSystem.h"
#include "Paths.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Probe { missing, failsToOpen, opens };

Probe probe(const QString &path)
{
    const QByteArray encoded = Paths::encoded(path);
    struct stat st;
    // EPERM is what a protected file answers: it is there.
    if (FileSystem::lstat(encoded, &st) != 0 && errno != EPERM)
        return Probe::missing;
    // Nothing is read. O_NONBLOCK keeps a FIFO in its place from stalling the caller.
    const int fd = FileSystem::open(encoded, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Probe::failsToOpen;
    ::close(fd);
    return Probe::opens;
}

} // namespace

namespace Permissions {

bool hasFullDiskAccess(const QString &home)
{
    const Probe privacy = probe(Paths::appending(home, QStringLiteral("Library/Application Support/com.apple.TCC/TCC.db")));
    if (privacy == Probe::opens)
        return true;
    const Probe bookmarks = probe(Paths::appending(home, QStringLiteral("Library/Safari/Bookmarks.plist")));
    if (bookmarks != Probe::missing)
        return bookmarks == Probe::opens;
    return privacy == Probe::missing;
}

const QUrl &fullDiskAccessSettingsURL()
{
    static const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"));
    return url;
}

} // namespace Permissions
