#pragma once

#include <QByteArray>
#include <QList>

// The servers the app's own display runs on: the X server at the other end of $DISPLAY's
// socket and the Wayland compositor behind $WAYLAND_DISPLAY, each found by connecting to its
// socket and asking the kernel who listens (SO_PEERCRED). Ending one of them ends the app's
// own session, so they are never offered for quitting, whatever their program.
namespace OwnDisplay {

struct Environment {
    QByteArray display;        // $DISPLAY: ":0", ":1.0", "unix:2"; another host's display has no local server
    QByteArray waylandDisplay; // $WAYLAND_DISPLAY: a name in the runtime folder, or an absolute path
    QByteArray runtimeFolder;  // $XDG_RUNTIME_DIR
    QByteArray x11Sockets = "/tmp/.X11-unix";

    // The process's own environment.
    static Environment current();
};

// Whether display names an X server of this machine, reached through its Unix socket (":0",
// "unix:1.0"); one over TCP ("localhost:10.0", "host:0") may be another machine's.
bool isLocalX11(const QByteArray &display);

// The pids of the servers that answer, without duplicates; empty when none does. Never blocks
// on a server: a socket whose connection would wait counts as none.
QList<qint32> serverPids(const Environment &environment);

} // namespace OwnDisplay
