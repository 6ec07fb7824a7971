// Reveal in the file manager over a private bus: it never waits for the file manager, and
// falls back to opening the folder when none answers, fails, or answers too late.
#include "FileViewer.h"

#include "../app/AppTestSupport.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

#include <gtest/gtest.h>

// Lives in the test's own thread, so its slot runs only while that thread processes events.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    bool silent = false;
    QStringList shown;
    QList<QDBusMessage> held;

public slots:
    // QtDBus fills in the trailing QDBusMessage itself; callers see a method with just the URI
    // list and a string.
    void ShowItems(const QStringList &uris, const QString &, const QDBusMessage &message)
    {
        shown += uris;
        if (silent) {
            // Without this QtDBus would send an empty reply when the slot returns. The call is
            // recorded in shown either way, so a test can tell it arrived.
            message.setDelayedReply(true);
            held.append(message);
        }
    }
};

TEST(FileViewer, RevealAsksTheFileManagerWithoutWaitingAndFallsBack)
{
    struct Case {
        const char *name;
        bool fileManager;
        bool silent;
        bool fallsBack;
    };
    // The space and the '#' have to be percent-encoded in the URI; an unescaped '#' would start a
    // fragment and cut the file name short.
    const QString item = QStringLiteral("/data/some folder/report #1.txt");
    for (const Case &c : {Case{"a file manager that answers", true, false, false},
                          Case{"no file manager", false, false, true},
                          Case{"a file manager that never answers", true, true, true}}) {
        SCOPED_TRACE(c.name);
        // A new bus for each case, so a name registered in one is not there in the next.
        PrivateBus bus;
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        QDBusConnection serviceBus = bus.connect();
        FakeFileManager fileManager;
        fileManager.silent = c.silent;
        if (c.fileManager) {
            ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/FileManager1", &fileManager,
                                                  QDBusConnection::ExportAllSlots));
            ASSERT_TRUE(serviceBus.registerService("org.freedesktop.FileManager1"));
        }
        QList<QUrl> opened;
        ASSERT_TRUE(FileViewer::revealThrough(bus.connect(), item, 1000, [&](const QUrl &folder) { opened << folder; }));
        // Nothing has been answered yet: the call only went out.
        EXPECT_TRUE(opened.isEmpty());
        // The fake could not have run yet, as this thread has not returned to its event loop since
        // the call.
        EXPECT_TRUE(fileManager.shown.isEmpty());

        if (c.fileManager) {
            ASSERT_TRUE(waitUntil([&] { return !fileManager.shown.isEmpty(); }));
        }
        // Where no fallback is expected, the wait of 1500 ms outlasts the 1000 given to
        // revealThrough(), so a late one would still be caught. The 5000 is only an upper limit,
        // as the wait ends once a folder opens.
        EXPECT_EQ(waitUntil([&] { return !opened.isEmpty(); }, c.fallsBack ? 5000 : 1500), c.fallsBack);
        if (c.fileManager) {
            EXPECT_EQ(fileManager.shown, QStringList{"file:///data/some%20folder/report%20%231.txt"});
        }
        if (c.fallsBack) {
            // Comparing the whole list also shows that the folder opened exactly once, even when
            // the file manager had received the call.
            EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile("/data/some folder")});
        }
    }
}

// No connection has this name, so the QDBusConnection is a disconnected one. The folder must be
// open by the time the call returns, since no events are processed before the check.
TEST(FileViewer, WithoutABusTheFolderOpensAtOnce)
{
    QList<QUrl> opened;
    EXPECT_TRUE(FileViewer::revealThrough(QDBusConnection(QStringLiteral("vellumo-test-no-bus")), "/data/a.txt", 1000,
                                          [&](const QUrl &folder) { opened << folder; }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile("/data")});
    // A relative path is refused: the result is false and the count stays at the 1 from the first
    // call.
    EXPECT_FALSE(FileViewer::revealThrough(QDBusConnection(QStringLiteral("vellumo-test-no-bus")), "relative.txt", 1000,
                                           [&](const QUrl &folder) { opened << folder; }));
    EXPECT_EQ(opened.size(), 1);
}

#include "file_viewer_test.moc"
