// Ending the app from outside (a logout's SIGTERM, a closed terminal's SIGHUP, Ctrl+C's SIGINT)
// and with Ctrl+Q while its work meets a folder that hangs. Each case runs the app's real start
// as a process in a fixture session.
#include "SessionFixture.h"
#include "SlowFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The names in a folder, "." and ".." aside; none when it is not there.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Makes count empty files named prefix0000... in folder.
void makeFiles(const QString &folder, int count, const QString &prefix)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QByteArray path = QFile::encodeName(folder + '/' + prefix + QString::number(i).rightJustified(5, '0'));
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ::close(fd);
    }
}

// Waits up to timeoutMs for ready, reading the app's output meanwhile.
bool waitUntil(Launched &app, const std::function<bool()> &ready, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!ready() && !deadline.hasExpired() && app.process.state() != QProcess::NotRunning) {
        app.process.waitForReadyRead(5);
        app.out += app.process.readAllStandardOutput();
    }
    return ready();
}

// Ends the app as a session does and returns how long it took to go; -1 when it stayed.
qint64 endWith(Launched &app, int signal)
{
    QElapsedTimer clock;
    clock.start();
    ::kill(app.process.processId(), signal);
    return app.waitForExit(freezeBound(10000)) ? clock.elapsed() : -1;
}

void expectQuitCleanly(Launched &app, qint64 elapsed)
{
    ASSERT_GE(elapsed, 0) << "still running 10 s after it was asked to end";
    EXPECT_LT(elapsed, freezeBound(5000));
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
    EXPECT_EQ(app.process.exitCode(), 0);
}

// The settings file is there and whole.
void expectSettingsWhole(const Session &session)
{
    QFile file(session.home() + "/.config/Vellumo/settings.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QJsonDocument::fromJson(file.readAll()).isObject());
}

} // namespace

TEST(Quit, EachEndSignalQuitsAsCtrlQDoes)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        Session session;
        Launched app(session.env);
        ASSERT_TRUE(app.waitForLineStarting("shown ", freezeBound(10000))) << app.out.constData();
        expectQuitCleanly(app, endWith(app, signal));
        expectSettingsWhole(session);
    }
}

// The run stops after the item under way; the Trash holds every item moved with its info file,
// and every other item stays in place.
TEST(Quit, ASignalDuringARemovalToTheTrashLeavesTheTrashWhole)
{
    constexpr int kItems = 4000;
    Session session;
    const QString junk = session.home() + "/junk";
    makeFiles(junk, kItems, "item-");
    const QString trash = session.home() + "/.local/share/Trash";
    Launched app(session.env);
    ASSERT_TRUE(app.waitForLineStarting("shown ", freezeBound(10000))) << app.out.constData();
    app.send("remove trash " + QFile::encodeName(junk));
    ASSERT_TRUE(app.waitForLine("removing")) << app.out.constData();
    ASSERT_TRUE(waitUntil(app, [&] { return namesIn(trash + "/files").size() >= 20; }, 20000));

    expectQuitCleanly(app, endWith(app, SIGTERM));

    const QStringList moved = namesIn(trash + "/files");
    QStringList described;
    for (const QString &info : namesIn(trash + "/info")) {
        EXPECT_TRUE(info.endsWith(".trashinfo")) << info.toStdString();
        described << info.chopped(int(qstrlen(".trashinfo")));
    }
    EXPECT_EQ(described, moved) << "an item in the Trash without its info file, or the other way";
    const QStringList stayed = namesIn(junk);
    EXPECT_EQ(moved.size() + stayed.size(), kItems);
    EXPECT_GT(stayed.size(), 0) << "the run went on to its end";
    expectSettingsWhole(session);
}

TEST(Quit, ASignalDuringAPermanentDeletionEndsTheAppAtOnce)
{
    constexpr int kFolders = 20;
    constexpr int kFilesEach = 1500;
    Session session;
    const QString apps = session.home() + "/apps";
    for (int i = 0; i < kFolders; ++i)
        makeFiles(apps + "/Big.app/Contents/part" + QString::number(i), kFilesEach, "file-");
    Launched app(session.env);
    ASSERT_TRUE(app.waitForLineStarting("shown ", freezeBound(10000))) << app.out.constData();
    app.send("remove delete " + QFile::encodeName(apps));
    ASSERT_TRUE(app.waitForLine("removing")) << app.out.constData();
    QThread::msleep(100);

    expectQuitCleanly(app, endWith(app, SIGTERM));
    // What stayed is whatever the deletion had not reached: no file is half there.
    qint64 left = 0;
    for (const QString &part : namesIn(apps + "/Big.app/Contents"))
        left += namesIn(apps + "/Big.app/Contents/" + part).size();
    std::printf("[          ] %lld of %d files stayed\n", left, kFolders * kFilesEach);
    EXPECT_LT(left, kFolders * kFilesEach);
    expectSettingsWhole(session);
}

// A lookup in the folder takes 20 s: the app ends within the bound all the same, by the walk
// stopping at its next item or, for a call that does not return, by ending without it.
TEST(Quit, CtrlQEndsTheAppWhileItsFindMeetsAFolderThatHangs)
{
    for (const char *mode : {"walk", "index"}) {
        SCOPED_TRACE(mode);
        Session session;
        session.env.insert("VELLUMO_MDFIND_MODE", "walk");
        QDir().mkpath(session.home() + "/slow");
        QStringList names;
        for (int i = 0; i < 40; ++i)
            names << QStringLiteral("report-%1").arg(i);
        SlowFolder slow(session.home() + "/slow", names, std::chrono::seconds(20));
        ASSERT_TRUE(slow.mounted()) << slow.error().toStdString();
        Launched app(session.env);
        ASSERT_TRUE(app.waitForLineStarting("shown ", freezeBound(10000))) << app.out.constData();
        app.send(QByteArray("find ") + mode + " report");
        ASSERT_TRUE(waitUntil(app, [&] { return slow.lookupsBegun() > 0; }, 20000)) << "the find never reached the folder";
        QThread::msleep(200);

        QElapsedTimer clock;
        clock.start();
        app.send("key Ctrl+Q");
        const bool ended = app.waitForExit(freezeBound(10000));
        const qint64 elapsed = clock.elapsed();
        expectQuitCleanly(app, ended ? elapsed : -1);
        std::printf("[          ] %s: ended %lld ms after Ctrl+Q\n", mode, elapsed);
        app.stop();
    }
}
