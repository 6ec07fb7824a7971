#pragma once

#include <QByteArray>

#include <optional>

// The user's session bus, checked once before anything in the process uses D-Bus. Qt
// connects to the session bus on the calling thread without a time limit, and libdbus
// starts a bus daemon of its own (that outlives the app) when the session names none.
// prepare() rules out both: a session without a bus, or with one that does not answer in
// time, gets an address that fails at once, so every later connection (ours and Qt's own,
// for the tray and menus) fails fast and the app goes on without a bus. Child processes
// inherit that address, so they start no daemon either.
namespace SessionBus {

enum class State {
    answering, // the named bus answered within the time given
    silent,    // a bus is named but did not answer in time, or refused us
    none,      // the session names no bus
};

// The address libdbus would use for the session bus, without starting one:
// DBUS_SESSION_BUS_ADDRESS, else the socket "bus" in XDG_RUNTIME_DIR; nothing otherwise.
std::optional<QByteArray> namedAddress();

// Whether the bus at address accepts us and answers, within timeoutMs, Hello and then a call
// to the bus itself (a bus that answers Hello and goes silent is of no use). The address's
// "autolaunch:" entries are left out, so asking never starts a daemon. A bus that hangs while
// connecting leaves one thread waiting on it in the background; the caller is not held.
bool answers(const QByteArray &address, int timeoutMs);

enum class Service {
    answering, // its owner answered within the time given (an error is an answer too)
    absent,    // nobody owns the name, or there is no bus: asking fails at once
    silent,    // the bus or the name's owner did not answer in time
};

// Whether the owner of name on the bus at address answers an introspection of path within
// timeoutMs, on a connection of its own. Qt asks some services (the tray host) on the GUI
// thread and waits 25 s per call: ask here first. Like answers(), the caller waits at most
// timeoutMs and a little more.
Service serviceAnswers(const QByteArray &address, const QByteArray &name, const QByteArray &path, int timeoutMs);

// Call first in main(), before the application object. Checks the named bus and, unless it
// answered, sets DBUS_SESSION_BUS_ADDRESS to an address that never connects (one that
// answered loses its "autolaunch:" entries).
State prepare(int timeoutMs = 2000);

// The address prepare() gives when there is no bus to use.
QByteArray unreachableAddress();

} // namespace SessionBus
