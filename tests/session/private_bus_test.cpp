// The tests' own bus: a name is on it only when a test publishes it, whatever this machine has
// installed, and it leaves nothing in the temporary folder.
#include "Fixtures.h"
#include "PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PrivateBus, OffersNothingOfThisMachineAndLeavesNoSocket)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QDir folder(tmp.path());
    const QDir::Filters everything = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    {
        const EnvironmentScope tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
        PrivateBus bus;
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        QDBusConnection connection = bus.connect();
        ASSERT_TRUE(connection.isConnected());
        const QDBusReply<QStringList> activatable = connection.interface()->activatableServiceNames();
        ASSERT_TRUE(activatable.isValid());
        EXPECT_EQ(activatable.value().join(", ").toStdString(), "org.freedesktop.DBus");
        EXPECT_EQ(folder.entryList(everything).size(), 1) << "its socket";
    }
    EXPECT_EQ(folder.entryList(everything).join(", ").toStdString(), "") << "the socket is gone with the bus";
}
