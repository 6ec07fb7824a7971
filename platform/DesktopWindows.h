#pragma once

class QWindow;

// Window behaviours the desktop offers beyond Qt's flags, asked of the window manager through
// its standard (EWMH) hints on X11; elsewhere, or where the window manager ignores them,
// nothing happens.
namespace DesktopWindows {

// Puts a top-level window on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF and the sticky state).
// Call before the window is first shown; later calls also ask the running window manager.
void showOnAllWorkspaces(QWindow *window);

} // namespace DesktopWindows
