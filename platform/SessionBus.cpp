#include "SessionBus.h"

#include <QFile>
#include <QList>

#include <dbus/dbus.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The address without its "autolaunch:" entries, which would start a daemon.
QByteArray withoutAutolaunch(const QByteArray &address)
{
    QList<QByteArray> kept;
    for (const QByteArray &entry : address.split(';'))
        if (!entry.trimmed().isEmpty() && !entry.trimmed().startsWith("autolaunch:"))
            kept.append(entry);
    return kept.join(';');
}

// Connects, authenticates and says Hello on a private connection, waiting at most timeoutMs
// for the answer. Blocks the calling thread; only connecting itself is not bounded here.
bool hello(const QByteArray &address, int timeoutMs)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *connection = dbus_connection_open_private(address.constData(), &error);
    if (!connection) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    bool answered = false;
    if (DBusMessage *call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "Hello")) {
        if (DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, call, timeoutMs, &error)) {
            answered = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
            dbus_message_unref(reply);
        }
        dbus_message_unref(call);
    }
    dbus_error_free(&error);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return answered;
}

} // namespace

namespace SessionBus {

std::optional<QByteArray> namedAddress()
{
    const QByteArray set = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!set.isEmpty())
        return set;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.startsWith('/'))
        return std::nullopt;
    const QByteArray socket = runtime + "/bus";
    struct stat st;
    // libdbus takes the runtime folder's socket only when it is the user's own.
    if (::stat(socket.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return std::nullopt;
    return "unix:path=" + socket;
}

bool answers(const QByteArray &address, int timeoutMs)
{
    const QByteArray usable = withoutAutolaunch(address);
    if (usable.isEmpty())
        return false;
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        bool answered = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    // On a thread of its own, so that a bus that hangs while connecting holds only that thread.
    std::thread([outcome, usable, timeoutMs] {
        const bool answered = hello(usable, timeoutMs);
        const std::lock_guard lock(outcome->mutex);
        outcome->done = true;
        outcome->answered = answered;
        outcome->ready.notify_all();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    outcome->ready.wait_for(lock, std::chrono::milliseconds(timeoutMs + 200), [&] { return outcome->done; });
    return outcome->done && outcome->answered;
}

QByteArray unreachableAddress()
{
    // Connecting fails at once (a path under a file), and it names no transport that starts anything.
    return QByteArrayLiteral("unix:path=/dev/null/vellumo-no-session-bus");
}

State prepare(int timeoutMs)
{
    const std::optional<QByteArray> address = namedAddress();
    State state = State::none;
    if (address)
        state = answers(*address, timeoutMs) ? State::answering : State::silent;
    if (state != State::answering)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", unreachableAddress().constData(), 1);
    else if (const QByteArray usable = withoutAutolaunch(*address); usable != *address)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", usable.constData(), 1); // no later fallback may autolaunch
    return state;
}

} // namespace SessionBus
