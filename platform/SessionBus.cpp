#include "SessionBus.h"

#include <QFile>
#include <QList>

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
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

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<qint64>(left, 1));
}

// A private connection to the bus; none when connecting fails (blocks the calling thread while
// it connects: that alone is not bounded here).
std::shared_ptr<DBusConnection> openPrivate(const QByteArray &address)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *connection = dbus_connection_open_private(address.constData(), &error);
    dbus_error_free(&error);
    if (!connection)
        return nullptr;
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    return std::shared_ptr<DBusConnection>(connection, [](DBusConnection *c) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    });
}

enum class Reply { returned, failed, none };

// Sends call (taking it) and waits for its reply until deadline: a return, an error, or none.
Reply callUntil(DBusConnection *connection, DBusMessage *call, Clock::time_point deadline)
{
    if (!call)
        return Reply::none;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, call, millisecondsLeft(deadline), &error);
    dbus_message_unref(call);
    Reply outcome = Reply::none;
    if (reply) {
        outcome = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN ? Reply::returned : Reply::failed;
        dbus_message_unref(reply);
    } else if (dbus_error_is_set(&error) && !dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY)
               && !dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT)) {
        outcome = Reply::failed; // an error the bus sent, or a connection that broke
    }
    dbus_error_free(&error);
    return outcome;
}

DBusMessage *busCall(const char *method)
{
    return dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, method);
}

// Says Hello, then asks the bus for its id: both must come back before deadline.
bool registered(DBusConnection *connection, Clock::time_point deadline)
{
    return callUntil(connection, busCall("Hello"), deadline) == Reply::returned
        && callUntil(connection, busCall("GetId"), deadline) == Reply::returned;
}

// Whether the bus knows an owner of name; none when it did not say before deadline.
std::optional<bool> hasOwner(DBusConnection *connection, const QByteArray &name, Clock::time_point deadline)
{
    DBusMessage *call = busCall("NameHasOwner");
    const char *text = name.constData();
    if (!call || !dbus_message_append_args(call, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
        if (call)
            dbus_message_unref(call);
        return std::nullopt;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, call, millisecondsLeft(deadline), &error);
    dbus_message_unref(call);
    dbus_bool_t owned = FALSE;
    const bool told = reply && dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID);
    if (reply)
        dbus_message_unref(reply);
    dbus_error_free(&error);
    return told ? std::optional<bool>(owned) : std::nullopt;
}

// Runs ask on a thread of its own and waits for it at most timeoutMs and a little more, so that
// a bus that hangs while connecting holds only that thread; late gives the answer then.
template <typename T>
T bounded(int timeoutMs, T late, std::function<T(Clock::time_point)> ask)
{
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<T> value;
    };
    const auto outcome = std::make_shared<Outcome>();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::thread([outcome, ask = std::move(ask), deadline] {
        const T value = ask(deadline);
        const std::lock_guard lock(outcome->mutex);
        outcome->value = value;
        outcome->ready.notify_all();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    outcome->ready.wait_until(lock, deadline + std::chrono::milliseconds(200), [&] { return outcome->value.has_value(); });
    return outcome->value.value_or(late);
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
    return bounded<bool>(timeoutMs, false, [usable](Clock::time_point deadline) {
        const std::shared_ptr<DBusConnection> connection = openPrivate(usable);
        return connection && registered(connection.get(), deadline);
    });
}

Service serviceAnswers(const QByteArray &address, const QByteArray &name, const QByteArray &path, int timeoutMs)
{
    const QByteArray usable = withoutAutolaunch(address);
    if (usable.isEmpty())
        return Service::absent;
    return bounded<Service>(timeoutMs, Service::silent, [usable, name, path](Clock::time_point deadline) {
        const std::shared_ptr<DBusConnection> connection = openPrivate(usable);
        if (!connection)
            return Service::absent;
        if (!registered(connection.get(), deadline))
            return Service::silent;
        const std::optional<bool> owned = hasOwner(connection.get(), name, deadline);
        if (!owned)
            return Service::silent;
        if (!*owned)
            return Service::absent;
        DBusMessage *introspect = dbus_message_new_method_call(name.constData(), path.constData(),
                                                               DBUS_INTERFACE_INTROSPECTABLE, "Introspect");
        return callUntil(connection.get(), introspect, deadline) == Reply::none ? Service::silent : Service::answering;
    });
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
