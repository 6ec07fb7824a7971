#pragma once

// A session of the app's own for the process tests: a fixture home and runtime folder, and the
// app's real start (the test launcher, or the app itself) run in it as a process.
#include "ChildProcesses.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>

// Bounds that catch a freeze (a hung call holds for seconds), not a speed: a sanitizer build
// runs the app several times slower, so its bounds stretch by as much.
constexpr int freezeBound(int ms)
{
#ifdef VELLUMO_SANITIZED
    return ms * 4;
#else
    return ms;
#endif
}

// A session of its own: fixture home and runtime folder, no bus, no display, offscreen.
struct Session {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    Session()
    {
        const QString home = dir.filePath("home");
        for (const char *sub : {"", "/.config", "/.local/share", "/.cache", "/.local/state"})
            QDir().mkpath(home + sub);
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_STATE_HOME", home + "/.local/state");
        env.insert("XDG_RUNTIME_DIR", runtime());
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
            env.remove(name);
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    QString runtime() const { return dir.filePath("runtime"); }
    QString home() const { return dir.filePath("home"); }
};

// One process of the app's start; closing its input ends it, and it is killed if it stays.
struct Launched {
    QProcess process;
    QByteArray out;

    Launched(const QProcessEnvironment &env, const QString &program = VELLUMO_TEST_LAUNCHER,
             const QStringList &arguments = {})
    {
        endWithThisProcess(process);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
    }
    ~Launched() { stop(); }

    // Waits until the output holds line (a whole line), or the process ends, or timeoutMs.
    bool waitForLine(const QByteArray &line, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!hasLine(line) && !deadline.hasExpired()) {
            if (process.state() == QProcess::NotRunning) {
                out += process.readAllStandardOutput();
                break;
            }
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        return hasLine(line);
    }
    bool hasLine(const QByteArray &line) const { return out.split('\n').contains(line); }
    // The same for a line that starts with prefix.
    bool waitForLineStarting(const QByteArray &prefix, int timeoutMs)
    {
        const auto found = [&] {
            const QList<QByteArray> lines = out.split('\n');
            return std::any_of(lines.begin(), lines.end(), [&](const QByteArray &l) { return l.startsWith(prefix); });
        };
        QDeadlineTimer deadline(timeoutMs);
        while (!found() && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        out += process.readAllStandardOutput();
        return found();
    }
    // One command line for the launcher.
    void send(const QByteArray &command) { process.write(command + '\n'); }
    bool waitForExit(int timeoutMs = 30000)
    {
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
        out += process.readAllStandardOutput();
        return ended;
    }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};
