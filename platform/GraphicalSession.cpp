#include "GraphicalSession.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool isSet(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

// The value of a Qt option (-name value, or --name value); null when not given.
const char *option(int argc, char **argv, std::string_view name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("--"))
            arg.remove_prefix(1);
        if (arg.starts_with('-') && arg.substr(1) == name)
            return argv[i + 1];
    }
    return nullptr;
}

// display: as for xcb_connect (null: $DISPLAY).
bool xDisplayAnswers(const char *display)
{
    if (!(display && *display) && !isSet("DISPLAY"))
        return false;
    xcb_connection_t *connection = xcb_connect(display, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

// orDefault: a missing WAYLAND_DISPLAY means "wayland-0", as the Wayland client library takes
// it; Qt tries it only when told to use Wayland.
bool waylandAnswers(bool orDefault)
{
    if (isSet("WAYLAND_SOCKET")) // a connection handed over by the compositor itself
        return true;
    if (!isSet("WAYLAND_DISPLAY") && !orDefault)
        return false;
    std::string path = isSet("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "wayland-0";
    if (path.front() != '/') {
        if (!isSet("XDG_RUNTIME_DIR"))
            return false;
        path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + path;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Whether one platform of a forced list ("xcb", "wayland-egl", "offscreen:fontengine=...")
// would find its display.
bool platformAnswers(std::string_view platform, int argc, char **argv)
{
    const std::string_view name = platform.substr(0, platform.find(':'));
    if (name == "xcb")
        return xDisplayAnswers(option(argc, argv, "display"));
    if (name.starts_with("wayland"))
        return waylandAnswers(true);
    return !name.empty();
}

} // namespace

namespace GraphicalSession {

bool reachable(int argc, char **argv)
{
    const char *forced = option(argc, argv, "platform");
    if (!forced && isSet("QT_QPA_PLATFORM"))
        forced = std::getenv("QT_QPA_PLATFORM");
    if (!forced)
        return waylandAnswers(false) || xDisplayAnswers(nullptr);
    // Qt tries a list's platforms in order and aborts only when none of them loads.
    std::string_view list = forced;
    while (true) {
        const size_t end = list.find(';');
        if (platformAnswers(list.substr(0, end), argc, argv))
            return true;
        if (end == std::string_view::npos)
            return false;
        list.remove_prefix(end + 1);
    }
}

} // namespace GraphicalSession
