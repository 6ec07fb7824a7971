#pragma once

#include "OwnDisplay.h"

#include <QByteArray>

#include <optional>

// The window manager of the session the app is shown in, found the way the desktop's own tools
// find it. Ending it ends the user's session (a startx session ends with it), so it is never
// offered for quitting, whatever its program. On Wayland the compositor is the display server
// itself, which OwnDisplay finds.
namespace SessionWindowManager {

// The window manager of the session the environment describes: x11Pid of its X display; none
// in a Wayland session, whose compositor is its display server, and whose X display (Xwayland,
// which some compositors start when a client connects) is not asked.
std::optional<qint32> pid(const OwnDisplay::Environment &environment);

// The process of the EWMH window manager on the X display (":0"): the root window's
// _NET_SUPPORTING_WM_CHECK names a window that names itself in the same property (a value left
// behind by a window manager that has ended names no such window), and that window's
// _NET_WM_PID is the process; when that window tells none, the process the X server knows as
// the window's owner. Nothing for a display over TCP (its pids may be another machine's), a
// display that cannot be reached, no EWMH window manager, or neither pid. Opens a connection
// of its own, so any thread may ask; it waits for the server.
std::optional<qint32> x11Pid(const QByteArray &display);

} // namespace SessionWindowManager
