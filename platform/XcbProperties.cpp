/*
 * Finds the pid behind a window through blocking request-and-reply pairs on the caller's
 * connection. windowPid chains atom and cardinal to read what the client declared, while ownerPid
 * puts the question to the server through the X Resource extension. Protocol errors are discarded
 * with the null error argument, so a failed request ends as an empty result.
 */
#include "XcbProperties.h"

#include <xcb/res.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace XcbProperties {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    free(reply);
    return a;
}

std::optional<quint32> cardinal(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr);
    std::optional<quint32> value;
    // When the stored type differs, the server still reports the real format but sends no bytes,
    // so the length test is what turns a type mismatch into no value.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const quint32 *>(xcb_get_property_value(reply));
    free(reply);
    return value;
}

std::optional<qint32> windowPid(xcb_connection_t *connection, xcb_window_t window)
{
    const auto pid = cardinal(connection, window, atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    // Values above 0x7fffffff would turn negative in qint32: 0xffffffff would come out as -1.
    if (!pid || *pid == 0 || *pid > 0x7fffffff)
        return std::nullopt;
    return qint32(*pid);
}

std::optional<qint32> ownerPid(xcb_connection_t *connection, xcb_window_t window)
{
    // The connection caches and owns this answer, so unlike the replies below it must not be
    // freed.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (!extension || !extension->present)
        return std::nullopt;
    // Client ids came with version 1.2.
    const std::unique_ptr<xcb_res_query_version_reply_t, decltype(&free)> version(
        xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr), &free);
    // Version 1.1 is turned away, while 1.2 and 2.0 pass.
    if (!version || version->server_major < 1 || (version->server_major == 1 && version->server_minor < 2))
        return std::nullopt;
    const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&free)> reply(
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr), &free);
    if (!reply)
        return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0; xcb_res_client_id_value_next(&it)) {
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
            || xcb_res_client_id_value_value_length(it.data) < 1)
            continue;
        const quint32 pid = *xcb_res_client_id_value_value(it.data);
        if (pid > 0 && pid <= 0x7fffffff)
            return qint32(pid);
    }
    return std::nullopt;
}

} // namespace XcbProperties
