/*
 * Asks the X server for the window manager's pid over one short-lived xcb connection, which is
 * closed on every return; a step that finds nothing ends the search with nullopt.
 */
#include "SessionWindowManager.h"

#include "XcbProperties.h"

#include <memory>

namespace SessionWindowManager {

std::optional<qint32> pid(const OwnDisplay::Environment &environment)
{
    if (!environment.waylandDisplay.isEmpty())
        return std::nullopt;
    return x11Pid(environment.display);
}

std::optional<qint32> x11Pid(const QByteArray &display)
{
    if (!OwnDisplay::isLocalX11(display))
        return std::nullopt;
    int screenNumber = 0;
    // xcb_connect returns an object even when it fails, and that one needs disconnecting too, so
    // it gets its owner before the error check.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(display.constData(), &screenNumber), &xcb_disconnect);
    xcb_connection_t *c = connection.get();
    if (xcb_connection_has_error(c) != 0)
        return std::nullopt;
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    // For ":0.1" screenNumber is 1, so one step leads to the second root. Too few screens leave
    // rem at 0.
    for (int i = 0; i < screenNumber && screen.rem > 0; ++i)
        xcb_screen_next(&screen);
    if (screen.rem <= 0)
        return std::nullopt;
    const xcb_atom_t check = XcbProperties::atom(c, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return std::nullopt;
    const std::optional<quint32> window = XcbProperties::cardinal(c, screen.data->root, check, XCB_ATOM_WINDOW);
    // A second read without a value also differs from window, so it is rejected here.
    if (!window || *window == 0 || XcbProperties::cardinal(c, *window, check, XCB_ATOM_WINDOW) != window)
        return std::nullopt;
    // Some window managers (openbox) tell no pid on that window: the server knows whose it is.
    if (const std::optional<qint32> told = XcbProperties::windowPid(c, *window))
        return told;
    return XcbProperties::ownerPid(c, *window);
}

} // namespace SessionWindowManager
