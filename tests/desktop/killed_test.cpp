// A desktop test killed outright takes its X server, window manager and compositor with it:
// left behind, they would hold their displays and sockets until the machine restarts.
#include "Desktop.h"

#include "../app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

struct ProcessStat {
    QString name;
    char state = '?';
    qint64 parent = 0;
    QByteArray start; // the start time in ticks: tells a reused pid from the process
};

std::optional<ProcessStat> readStat(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state ppid …": the name may hold spaces and parentheses, the last ")" ends it.
    const QByteArray line = file.readAll();
    const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    return ProcessStat{QString::fromLocal8Bit(line.mid(open + 1, close - open - 1)), fields[0][0], fields[1].toLongLong(),
                       fields[19]};
}

// Every process below pid, by pid.
QMap<qint64, ProcessStat> descendants(qint64 pid)
{
    QMap<qint64, ProcessStat> all;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = entry.toLongLong(&number);
        if (number)
            if (const std::optional<ProcessStat> stat = readStat(id))
                all.insert(id, *stat);
    }
    QMap<qint64, ProcessStat> below;
    QList<qint64> parents{pid};
    while (!parents.isEmpty()) {
        const qint64 parent = parents.takeFirst();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (it->parent == parent && !below.contains(it.key())) {
                below.insert(it.key(), *it);
                parents.append(it.key());
            }
    }
    return below;
}

// Ended (a zombie nobody has reaped yet counts), or its pid now another process's.
bool ended(qint64 pid, const ProcessStat &was)
{
    const std::optional<ProcessStat> now = readStat(pid);
    return !now || now->state == 'Z' || now->start != was.start;
}

int holdADesktop()
{
    Desktop::PrivateX x(QSize(800, 600));
    if (!x.error().isEmpty() || !x.startWindowManager()) {
        Desktop::say(QStringLiteral("error ") + x.error());
        return 1;
    }
    Desktop::Weston weston(x, QSize(600, 400));
    if (!weston.error().isEmpty()) {
        Desktop::say(QStringLiteral("error ") + weston.error());
        return 1;
    }
    Desktop::say(QStringLiteral("ready ") + x.display());
    Desktop::hear(QStringLiteral("never"), 120000); // killed long before
    return 1;
}

TEST(DesktopFixtures, EndWithATestKilledOutright)
{
    if (Desktop::childScenario() == QLatin1String("killed")) {
        const int rc = holdADesktop();
        std::fflush(stdout);
        std::_Exit(rc);
    }
    QTemporaryDir folders; // the killed child cannot remove its own: they go with this one
    Desktop::Child child(QStringLiteral("DesktopFixtures.EndWithATestKilledOutright"), QStringLiteral("killed"),
                         {QStringLiteral("TMPDIR=") + folders.path(), QStringLiteral("VELLUMO_TEST_TMPDIR_KEPT_BY_PARENT=1")});
    const std::optional<QString> display = child.line(QStringLiteral("ready "), 60000);
    ASSERT_TRUE(display) << child.output().toStdString();

    const QMap<qint64, ProcessStat> started = descendants(child.pid());
    QStringList names;
    for (const ProcessStat &p : started)
        names << p.name;
    for (const char *name : {"Xvfb", "jwm", "weston"})
        ASSERT_TRUE(names.contains(QLatin1String(name))) << name << " is not among " << names.join(", ").toStdString();

    ASSERT_EQ(::kill(pid_t(child.pid()), SIGKILL), 0);
    ASSERT_TRUE(child.finish(10000));
    QElapsedTimer timer;
    timer.start();
    const auto allEnded = [&] {
        return std::all_of(started.keyBegin(), started.keyEnd(), [&](qint64 pid) { return ended(pid, started[pid]); });
    };
    const bool gone = waitUntil(allEnded, 10000);
    QStringList left;
    for (auto it = started.cbegin(); it != started.cend(); ++it)
        if (!ended(it.key(), *it))
            left << QStringLiteral("%1 (%2)").arg(it->name).arg(it.key());
    EXPECT_TRUE(gone) << "still running after " << timer.elapsed() << " ms: " << left.join(", ").toStdString();
    // Not left to run on after a failure: ended gently first, so that they take their sockets.
    for (const int signal : {SIGTERM, SIGKILL}) {
        for (auto it = started.cbegin(); it != started.cend(); ++it)
            if (!ended(it.key(), *it))
                ::kill(pid_t(it.key()), signal);
        if (waitUntil(allEnded, 5000))
            break;
    }
    // Ended by a signal it handles: the X server took its socket with it.
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display->mid(1);
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(socket); }, 5000)) << socket.toStdString();
}

} // namespace
