#include "OwnDisplay.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace OwnDisplay {

namespace {

// The pid of whoever listens on the Unix socket at path (abstract when it starts with '\0').
std::optional<qint32> listener(const QByteArray &path)
{
    sockaddr_un address{};
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::copy(path.cbegin(), path.cend(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<qint32> pid;
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()) + (path.startsWith('\0') ? 0 : 1));
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.pid > 0)
            pid = credentials.pid;
    }
    ::close(fd);
    return pid;
}

// The display number of a local X display ("", "unix" or "localhost"-less forms only).
std::optional<QByteArray> localDisplayNumber(const QByteArray &display)
{
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0)
        return std::nullopt;
    const QByteArray host = display.left(colon);
    if (!host.isEmpty() && host != "unix")
        return std::nullopt; // over TCP: another machine's, or one that no local socket names
    QByteArray number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf('.'); dot >= 0)
        number.truncate(dot);
    bool ok = false;
    number.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

Environment Environment::current()
{
    Environment e;
    e.display = qgetenv("DISPLAY");
    e.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    e.runtimeFolder = qgetenv("XDG_RUNTIME_DIR");
    return e;
}

bool isLocalX11(const QByteArray &display)
{
    return localDisplayNumber(display).has_value();
}

QList<qint32> serverPids(const Environment &environment)
{
    QList<qint32> pids;
    const auto add = [&pids](std::optional<qint32> pid) {
        if (pid && !pids.contains(*pid))
            pids.append(*pid);
    };
    if (const std::optional<QByteArray> number = localDisplayNumber(environment.display)) {
        // X servers listen in the abstract namespace and at the path; either tells.
        const QByteArray path = environment.x11Sockets + "/X" + *number;
        std::optional<qint32> pid = listener('\0' + path);
        add(pid ? pid : listener(path));
    }
    if (!environment.waylandDisplay.isEmpty()) {
        const QByteArray &name = environment.waylandDisplay;
        if (name.startsWith('/'))
            add(listener(name));
        else if (environment.runtimeFolder.startsWith('/'))
            add(listener(environment.runtimeFolder + '/' + name));
    }
    return pids;
}

} // namespace OwnDisplay
