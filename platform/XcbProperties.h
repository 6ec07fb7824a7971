#pragma once

#include <QtGlobal>

#include <xcb/xcb.h>

#include <optional>

// The few X window properties the app reads itself (EWMH hints Qt does not offer), and who
// owns a window, over any xcb connection: Qt's own on the GUI thread, or one a worker opened. Each call waits for the
// server's answer.
namespace XcbProperties {

// The atom of the name; XCB_ATOM_NONE when the server gives none.
xcb_atom_t atom(xcb_connection_t *connection, const char *name);

// The first 32-bit value of a window's property of that type; nothing when the window or the
// property is missing, or holds another type or format.
std::optional<quint32> cardinal(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                xcb_atom_t type);

// The process a window's client says it is (_NET_WM_PID); nothing when it tells none that
// could be a pid.
std::optional<qint32> windowPid(xcb_connection_t *connection, xcb_window_t window);

// The process of the client that made the window, as the X server knows it from the client's
// socket (the X Resource extension's local-client pid). The server answers for the client the
// id belongs to, not for the window: ask only about a window known to exist. Nothing when the
// server lacks the extension, no client holds the id, or its client came over the network.
// Meaningful only for a display on this machine, whose pids are ours.
std::optional<qint32> ownerPid(xcb_connection_t *connection, xcb_window_t window);

} // namespace XcbProperties
