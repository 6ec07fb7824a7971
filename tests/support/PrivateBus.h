#pragma once

// A dbus-daemon of our own for one test, and connections to it. Its configuration names no
// service folders, so no service installed on the machine can be activated on it: a name is
// there only when the test publishes it. The daemon listens in the temporary folder and is
// ended with SIGTERM (it then removes its socket), also when the test process dies first.
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

// Lives for one test's scope; every connection made through it is closed with it.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    QDBusConnection connect();

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};
