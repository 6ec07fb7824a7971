// The servers behind the app's own display, found through the display sockets.
#include "OwnDisplay.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A listening Unix socket at path (abstract when it starts with '\0'), closed with the scope.
struct Listener {
    int fd = -1;
    explicit Listener(const QByteArray &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy(path.cbegin(), path.cend(), address.sun_path);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()) + (path.startsWith('\0') ? 0 : 1));
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), length), 0) << path.constData();
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    ~Listener() { ::close(fd); }
};

} // namespace

TEST(OwnDisplay, TheServersOnTheOtherEndOfTheDisplaySockets)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("x11")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("run")));
    const QByteArray x11 = QFile::encodeName(dir.filePath("x11"));
    const QByteArray run = QFile::encodeName(dir.filePath("run"));
    const Listener path(x11 + "/X7");
    const Listener abstract('\0' + x11 + "/X8");
    const Listener wayland(run + "/wayland-5");
    const QList<qint32> self{qint32(::getpid())};

    const struct {
        const char *display;
        const char *wayland;
        QList<qint32> expected;
    } cases[] = {
        {":7", "", self},
        {":7.0", "", self},
        {"unix:7", "", self},
        {":8", "", self},           // the abstract socket
        {"", "wayland-5", self},
        {":7", "wayland-5", self}, // one server counted once
        {"", "", {}},
        {":9", "", {}},            // nobody listens
        {"remote.example:7", "", {}},
        {"localhost:7", "", {}},   // over TCP, not the local socket
        {":x", "", {}},
        {"", "wayland-9", {}},
    };
    for (const auto &c : cases) {
        OwnDisplay::Environment e;
        e.display = c.display;
        e.waylandDisplay = c.wayland;
        e.runtimeFolder = run;
        e.x11Sockets = x11;
        EXPECT_EQ(OwnDisplay::serverPids(e), c.expected) << c.display << " / " << c.wayland;
    }
    // An absolute Wayland socket path needs no runtime folder.
    OwnDisplay::Environment absolute;
    absolute.waylandDisplay = run + "/wayland-5";
    EXPECT_EQ(OwnDisplay::serverPids(absolute), self);
}
