#pragma once

#include <QtGlobal>

#include <optional>

class QWindow;

// Window behaviours the desktop offers beyond Qt's flags, asked of the window manager through
// its standard (EWMH) hints on X11; elsewhere, or where the window manager ignores them,
// nothing happens.
namespace DesktopWindows {

// Whether the window manager says it can keep a window above the others and on every
// workspace (_NET_WM_STATE_ABOVE and _NET_WM_DESKTOP in its _NET_SUPPORTED list); false
// without X11 (Wayland has no such request) or without an EWMH window manager. GUI thread.
bool keepsWindowsAboveOnEveryWorkspace();

// Puts a top-level window on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF and the sticky state).
// Call before the window is first shown; later calls also ask the running window manager.
void showOnAllWorkspaces(QWindow *window);

// Keeps a top-level window out of the taskbar and the pager (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER). Call before the window is first shown.
void keepOffTaskbar(QWindow *window);

// The process of the window the window manager reports active (_NET_ACTIVE_WINDOW and that
// window's _NET_WM_PID); nothing without X11, an active window or a pid on it. GUI thread.
std::optional<qint32> activeWindowPid();

} // namespace DesktopWindows
