/*
 * Starts the daemon in the constructor, takes its address from the first line of its standard
 * output, and hands out separately named Qt connections that the destructor closes before it ends
 * the daemon.
 */
#include "PrivateBus.h"

#include "ChildProcesses.h"

#include <QDir>

PrivateBus::PrivateBus()
{
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--config-file=" VELLUMO_PRIVATE_BUS_CONFIG), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:tmpdir=") + QDir::tempPath()});
    endWithThisProcess(m_daemon);
    m_daemon.start();
    // On a timeout the address stays empty, and isRunning() is false.
    if (m_daemon.waitForStarted(10000) && m_daemon.waitForReadyRead(10000))
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : std::as_const(m_names))
        QDBusConnection::disconnectFromBus(name);
    endGently(m_daemon);
}

QDBusConnection PrivateBus::connect()
{
    // Qt keeps connections by name for the whole process, so all instances share this counter.
    static int counter = 0;
    const QString name = QStringLiteral("vellumo-test-bus-%1").arg(++counter);
    m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}
