/*
 * Talks to the X11 window manager over the connection Qt already holds. The public functions start
 * by asking x11Connection for it, and where it gives null they answer false or nothing, or leave
 * the window alone. Questions go to the root window. Wishes for one window are written into its
 * own properties before it is mapped, or sent to the window manager as messages afterwards. No
 * state is kept between calls.
 */
#include "DesktopWindows.h"

#include <QGuiApplication>
#include <QList>
#include <QtGui/qguiapplication_platform.h>
#include <QWindow>

#include "XcbProperties.h"

#include <array>
#include <cstdlib>

namespace {

using XcbProperties::atom;
using XcbProperties::cardinal;

// The connection belongs to Qt, so callers must not disconnect it. Null on Wayland and other
// platforms.
xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

namespace DesktopWindows {

bool keepsWindowsAboveOnEveryWorkspace()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t supported = atom(connection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE)
        return false;
    // The length of 4096 counts 32-bit units, so up to 16384 bytes of atoms are read. A failed
    // request gives a null reply, hence the test before its format is read.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool above = false;
    bool desktop = false;
    if (reply && reply->format == 32) {
        const xcb_atom_t wantAbove = atom(connection, "_NET_WM_STATE_ABOVE");
        const xcb_atom_t wantDesktop = atom(connection, "_NET_WM_DESKTOP");
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The value length is in bytes and an atom takes four, so a reply of 40 bytes holds 10
        // atoms. A wanted atom that is XCB_ATOM_NONE must not match a zero entry in the list.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            above = above || (atoms[i] == wantAbove && wantAbove != XCB_ATOM_NONE);
            desktop = desktop || (atoms[i] == wantDesktop && wantDesktop != XCB_ATOM_NONE);
        }
    }
    free(reply);
    return above && desktop;
}

std::optional<qint32> activeWindowPid()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto active = cardinal(connection, root, atom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // Window managers report window 0 when no window is active.
    if (!active || *active == 0)
        return std::nullopt;
    return XcbProperties::windowPid(connection, *active);
}

void keepOffTaskbar(QWindow *window)
{
    xcb_connection_t *connection = window ? x11Connection() : nullptr;
    // The state property is the client's to write until the window is mapped; after that, EWMH
    // wants a message to the root instead.
    if (!connection || window->isVisible())
        return;
    // Added to what the window already asks: Qt adds its own states at the map and keeps these.
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> skip{atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                         atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE || skip[1] == XCB_ATOM_NONE)
        return;
    // The property is replaced whole below, so the present states are read first. A window with
    // one other state ends up with three atoms, and a skip atom already listed is not added twice.
    QList<xcb_atom_t> states;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        states = QList<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    for (const xcb_atom_t a : skip)
        if (!states.contains(a))
            states.append(a);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                        states.constData());
    xcb_flush(connection);
}

void showOnAllWorkspaces(QWindow *window)
{
    xcb_connection_t *connection = window ? x11Connection() : nullptr;
    if (!connection)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const uint32_t everyDesktop = 0xFFFFFFFF;
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    if (desktop == XCB_ATOM_NONE)
        return;
    if (!window->isVisible()) {
        // Read by the window manager when the window is mapped.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    } else {
        // A mapped window asks the window manager with a client message to the root.
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        // The two messages lay out their data differently. For the desktop, slot 0 is the target
        // and slot 1 the source (1, an application). For the state, slot 0 is the action (1, add)
        // and slot 1 the state to add, with the source in slot 3.
        for (const auto &[type, data] : {std::pair{desktop, std::array<uint32_t, 3>{everyDesktop, 1, 0}},
                                         {state, std::array<uint32_t, 3>{1, sticky, 0}}}) {
            if (type == XCB_ATOM_NONE)
                continue;
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = id;
            event.type = type;
            event.data.data32[0] = data[0];
            event.data.data32[1] = data[1];
            event.data.data32[2] = data[2];
            event.data.data32[3] = 1; // from a normal application
            xcb_send_event(connection, 0, screen->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&event));
        }
    }
    // xcb queues requests; without the flush the change could stay in the client's buffer.
    xcb_flush(connection);
}

} // namespace DesktopWindows
