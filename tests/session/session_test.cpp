// The start of a session: a session bus that never answers, no bus at all, two launches at
// once, no display. Most cases run the app's real start as a process of its own (the test
// launcher, or the app itself) in a fixture home and runtime folder, and stop it afterwards.
#include "SessionBus.h"

#include "BusStubs.h"
#include "SessionFixture.h"
#include "ChildProcesses.h"
#include "PrivateBus.h"
#include "PrivateDisplay.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray kNoDisplay = "Vellumo needs a graphical session: no display found.\n";

// A bus that accepts connections and never answers: nobody accepts them.
struct SilentBus {
    QTemporaryDir dir;
    QByteArray path;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    explicit SilentBus(const QString &at = {}) : path(QFile::encodeName(at.isEmpty() ? dir.filePath("bus") : at))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        listening = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 64) == 0;
    }
    ~SilentBus() { ::close(fd); }
    QByteArray address() const { return "unix:path=" + path; }
    bool listening = false;
};

// Sets an environment variable for one scope (nullptr unsets it).
struct ScopedEnv {
    QByteArray name;
    std::optional<QByteArray> old;
    ScopedEnv(const char *n, const char *value) : name(n)
    {
        if (qEnvironmentVariableIsSet(n))
            old = qgetenv(n);
        if (value)
            qputenv(n, value);
        else
            qunsetenv(n);
    }
    ~ScopedEnv()
    {
        if (old)
            qputenv(name.constData(), *old);
        else
            qunsetenv(name.constData());
    }
};

// Bus processes (dbus-daemon, dbus-launch) that ended up as this process's children: with this
// process a subreaper, whatever a launched app started and left behind comes here.
QList<pid_t> orphanedBusProcesses()
{
    QList<pid_t> found;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QByteArray name = text.mid(open + 1, close - open - 1);
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1].toInt() == ::getpid() && name.startsWith("dbus-"))
            found.append(pid);
    }
    return found;
}

} // namespace

TEST(SessionBus, AnswersOnlyWhenTheBusSaysHello)
{
    PrivateBus live;
    ASSERT_TRUE(live.isRunning()) << "dbus-daemon did not start";
    SilentBus silent;
    ASSERT_TRUE(silent.listening);
    HelloOnlyBus helloOnly;
    ASSERT_TRUE(helloOnly.isListening());
    QTemporaryDir empty;
    struct Case {
        const char *name;
        QByteArray address;
        bool answers;
    };
    const QList<Case> cases{
        {"a live bus", live.address().toUtf8(), true},
        {"a live bus after an autolaunch entry", "autolaunch:;" + live.address().toUtf8(), true},
        {"a bus that never answers", silent.address(), false},
        {"a bus that answers Hello and nothing after", helloOnly.address(), false},
        {"no socket", "unix:path=" + QFile::encodeName(empty.filePath("none")), false},
        {"the unreachable address", SessionBus::unreachableAddress(), false},
        {"autolaunch only", "autolaunch:", false},
        {"nonsense", "no-such-transport:x=1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionBus::answers(c.address, 1000), c.answers);
    }
}

// The tray host is asked on a connection of its own, for a bounded time, whatever the bus or
// the host does.
TEST(SessionBus, ServiceAnswersWithinItsTime)
{
    using SessionBus::Service;
    PrivateBus withHost, hungHost, withoutHost;
    ASSERT_TRUE(withHost.isRunning() && hungHost.isRunning() && withoutHost.isRunning()) << "dbus-daemon did not start";
    TrayHost answering(withHost.address(), TrayHost::Mode::answering);
    TrayHost hung(hungHost.address(), TrayHost::Mode::hung);
    ASSERT_TRUE(answering.isPublished() && hung.isPublished());
    HelloOnlyBus helloOnly;
    SilentBus silent;
    ASSERT_TRUE(helloOnly.isListening() && silent.listening);
    struct Case {
        const char *name;
        QByteArray address;
        Service expected;
    };
    const QList<Case> cases{
        {"a host that answers", withHost.address().toUtf8(), Service::answering},
        {"a host that never answers", hungHost.address().toUtf8(), Service::silent},
        {"no host on the bus", withoutHost.address().toUtf8(), Service::absent},
        {"a bus that answers Hello and nothing after", helloOnly.address(), Service::silent},
        {"a bus that never answers", silent.address(), Service::silent},
        {"the unreachable address", SessionBus::unreachableAddress(), Service::absent},
        {"no address", QByteArray(), Service::absent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionBus::serviceAnswers(c.address, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", 1500),
                  c.expected);
    }
}

TEST(SessionBus, NamedAddressAndPreparation)
{
    QTemporaryDir runtime;
    const QByteArray runtimePath = QFile::encodeName(runtime.path());
    {
        // Nothing named: never an autolaunch; the unreachable address instead.
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        ScopedEnv dir("XDG_RUNTIME_DIR", runtimePath.constData());
        EXPECT_FALSE(SessionBus::namedAddress());
        EXPECT_EQ(SessionBus::prepare(500), SessionBus::State::none);
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), SessionBus::unreachableAddress());
    }
    {
        // The runtime folder's socket is the bus when none is set; a silent one is replaced.
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        ScopedEnv dir("XDG_RUNTIME_DIR", runtimePath.constData());
        SilentBus silent(runtime.filePath("bus"));
        ASSERT_TRUE(silent.listening);
        EXPECT_EQ(SessionBus::namedAddress(), "unix:path=" + runtimePath + "/bus");
        EXPECT_EQ(SessionBus::prepare(500), SessionBus::State::silent);
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), SessionBus::unreachableAddress());
    }
    {
        PrivateBus live;
        ASSERT_TRUE(live.isRunning());
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", live.address().toUtf8().constData());
        EXPECT_EQ(SessionBus::namedAddress(), live.address().toUtf8());
        EXPECT_EQ(SessionBus::prepare(5000), SessionBus::State::answering);
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), live.address().toUtf8()); // left as it was
    }
}

// A bus that takes the connection but never answers must not hold the start: the window
// appears and notifications take the beep path.
TEST(Start, SilentSessionBusCountsAsNoNotificationService)
{
    SilentBus silent;
    ASSERT_TRUE(silent.listening);
    Session session;
    session.env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(silent.address()));
    Launched app(session.env);
    EXPECT_TRUE(app.waitForLine("shown notifications=0", 60000)) << app.out.constData();
}

// With no bus named, nothing may start one: not our notifier, nor Qt's tray and menus on a
// real X display (libdbus would run dbus-launch, whose daemon outlives the app).
TEST(Start, WithoutASessionBusNoDaemonIsStarted)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_TRUE(orphanedBusProcesses().isEmpty());
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    Session session;
    session.env.insert("DISPLAY", display.name());
    session.env.insert("QT_QPA_PLATFORM", "xcb");
    {
        Launched app(session.env);
        EXPECT_TRUE(app.waitForLine("shown notifications=0")) << app.out.constData();
        app.stop();
    }
    const QList<pid_t> started = orphanedBusProcesses();
    for (const pid_t pid : started) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(started.isEmpty()) << started.size() << " bus processes were started";
    EXPECT_FALSE(QDir(session.home() + "/.dbus").exists());
}

// A tray host that hangs, or a bus that answers Hello and then nothing, must not hold the
// start: on an X display, where Qt looks for the tray, the window shows within 5 s and the app
// goes on without a tray (the status line opens the panel). A host that answers gets the tray.
TEST(Start, TheTrayHostNeverHoldsTheWindow)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    PrivateBus withHost, hungHost;
    ASSERT_TRUE(withHost.isRunning() && hungHost.isRunning()) << "dbus-daemon did not start";
    TrayHost answering(withHost.address(), TrayHost::Mode::answering);
    TrayHost hung(hungHost.address(), TrayHost::Mode::hung);
    ASSERT_TRUE(answering.isPublished() && hung.isPublished());
    HelloOnlyBus helloOnly;
    ASSERT_TRUE(helloOnly.isListening());
    struct Case {
        const char *name;
        QString address;
        const char *tray;
    };
    const QList<Case> cases{
        {"a tray host that never answers", hungHost.address(), "tray none"},
        {"a bus that answers Hello and nothing after", QString::fromUtf8(helloOnly.address()), "tray none"},
        {"a tray host that answers", withHost.address(), "tray shown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.env.insert("DISPLAY", display.name());
        session.env.insert("QT_QPA_PLATFORM", "xcb");
        session.env.insert("DBUS_SESSION_BUS_ADDRESS", c.address);
        Launched app(session.env);
        EXPECT_TRUE(app.waitForLineStarting("shown ", freezeBound(5000))) << "no window within 5 s: " << app.out.constData();
        EXPECT_TRUE(app.waitForLine(c.tray)) << app.out.constData();
    }
}

// Two launches at once, each pausing between its check and listening: one runs, the other
// hands over to it and exits.
TEST(Start, TwoRacingLaunchesLeaveOneInstance)
{
    Session session;
    session.env.insert("VELLUMO_TEST_PAUSE_BEFORE_LISTEN_MS", "1500");
    Launched a(session.env);
    Launched b(session.env);
    ASSERT_TRUE(a.process.waitForStarted() && b.process.waitForStarted());
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && !(a.hasLine("activated") || b.hasLine("activated"))) {
        a.waitForLine("activated", 100);
        b.waitForLine("activated", 100);
    }
    Launched &first = a.hasLine("shown notifications=0") ? a : b;
    Launched &second = &first == &a ? b : a;
    EXPECT_TRUE(first.hasLine("shown notifications=0")) << a.out.constData() << "|" << b.out.constData();
    EXPECT_TRUE(first.hasLine("activated")) << "the second launch did not hand over";
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.out.isEmpty()) << "the second launch ran: " << second.out.constData();
}

// One instance per settings folder, whatever session a launch comes from: with another
// runtime folder (a second desktop session) or none (a remote shell), a launch on the same
// settings brings the running instance forward instead of running a second copy.
TEST(Start, OneInstancePerSettingsFolderAcrossSessions)
{
    Session session;
    Launched first(session.env);
    ASSERT_TRUE(first.waitForLine("shown notifications=0")) << first.out.constData();
    const auto activations = [&first] { return first.out.count("activated\n"); };
    struct Case {
        const char *name;
        bool runtimeFolder;
    };
    for (const Case &c : {Case{"another runtime folder", true}, Case{"no runtime folder", false}}) {
        SCOPED_TRACE(c.name);
        const qsizetype before = activations();
        QTemporaryDir other;
        QProcessEnvironment env = session.env;
        env.remove("XDG_RUNTIME_DIR");
        if (c.runtimeFolder) {
            const QString runtime = other.filePath("runtime");
            ASSERT_TRUE(QDir().mkpath(runtime));
            QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert("XDG_RUNTIME_DIR", runtime);
        }
        env.insert("TMPDIR", other.path()); // where a session without a runtime folder keeps its socket
        Launched second(env);
        ASSERT_TRUE(second.waitForExit());
        EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process.exitCode(), 0);
        EXPECT_TRUE(second.out.isEmpty()) << "a second copy ran: " << second.out.constData();
        QDeadlineTimer deadline(30000);
        while (activations() == before && !deadline.hasExpired())
            first.waitForLine("never", 100);
        EXPECT_EQ(activations(), before + 1) << "the running instance was not asked to come forward";
    }
}

// The socket of an instance that was killed is taken over; a live instance's never is.
TEST(Start, SocketOfAKilledInstanceIsTakenOver)
{
    Session session;
    {
        Launched crashed(session.env);
        ASSERT_TRUE(crashed.waitForLine("shown notifications=0")) << crashed.out.constData();
        crashed.process.kill();
        crashed.process.waitForFinished(10000);
    }
    ASSERT_EQ(QDir(session.runtime()).entryList({"vellumo-*.socket"}, QDir::System).size(), 1);
    Launched next(session.env);
    EXPECT_TRUE(next.waitForLine("shown notifications=0")) << next.out.constData();

    Launched later(session.env);
    ASSERT_TRUE(later.waitForExit());
    EXPECT_EQ(later.process.exitCode(), 0);
    EXPECT_TRUE(later.out.isEmpty());
    EXPECT_TRUE(next.waitForLine("activated"));
}

// Without a display the app says so in one line and fails, before Qt would abort with a hint
// about reinstalling: nothing found at all, or a platform forced whose display is not there.
TEST(Start, WithoutADisplayOneLineAndFailure)
{
    QString deadDisplay;
    for (int n = 150; n < 250 && deadDisplay.isEmpty(); ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            deadDisplay = QStringLiteral(":%1").arg(n);
    struct Case {
        const char *name;
        QList<QPair<QString, QString>> variables;
        QStringList arguments;
    };
    const QList<Case> cases{
        {"nothing set", {}, {}},
        {"a dead X display", {{"DISPLAY", deadDisplay}}, {}},
        {"a dead Wayland display", {{"WAYLAND_DISPLAY", "wayland-gone"}}, {}},
        {"xcb forced without DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}}, {}},
        {"xcb forced on a dead X display", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", deadDisplay}}, {}},
        {"wayland forced without a compositor", {{"QT_QPA_PLATFORM", "wayland"}}, {}},
        {"wayland forced on a dead display", {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-gone"}}, {}},
        {"a list of platforms none of which answers", {{"QT_QPA_PLATFORM", "wayland;xcb"}}, {}},
        {"-platform xcb without DISPLAY", {}, {"-platform", "xcb"}},
        {"-platform over an answering QT_QPA_PLATFORM", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.env.remove("QT_QPA_PLATFORM");
        for (const auto &[name, value] : c.variables)
            session.env.insert(name, value);
        Launched app(session.env, VELLUMO_APP_EXECUTABLE, c.arguments);
        ASSERT_TRUE(app.waitForExit());
        EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.process.exitCode(), 1);
        EXPECT_EQ(app.process.readAllStandardError(), kNoDisplay);
        EXPECT_TRUE(app.out.isEmpty());
    }
    // A list whose later platform answers starts on it, as Qt falls back along the list.
    Session session;
    session.env.insert("QT_QPA_PLATFORM", "wayland;offscreen");
    Launched app(session.env);
    EXPECT_TRUE(app.waitForLine("shown notifications=0")) << app.out.constData() << app.process.readAllStandardError().constData();
}

// Settings open at once while the tray host hangs and no notification service is there: the
// pane asks the app whether it made a tray, never the host (Qt's own check waits 25 s per call).
TEST(Start, SettingsOpenAtOnceBehindAHungTrayHost)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    TrayHost hung(bus.address(), TrayHost::Mode::hung);
    ASSERT_TRUE(hung.isPublished());
    Session session;
    session.env.insert("DISPLAY", display.name());
    session.env.insert("QT_QPA_PLATFORM", "xcb");
    session.env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    Launched app(session.env);
    ASSERT_TRUE(app.waitForLine("shown notifications=0")) << app.out.constData();
    QElapsedTimer clock;
    clock.start();
    app.send("key Ctrl+,");
    ASSERT_TRUE(app.waitForLine("window SettingsWindow", 30000)) << app.out.constData();
    EXPECT_LT(clock.elapsed(), freezeBound(1000)) << "the settings window took " << clock.elapsed() << " ms";
    // The tray host's silence is found out meanwhile, off the GUI thread.
    EXPECT_TRUE(app.waitForLine("tray none")) << app.out.constData();
}

// One instance per settings folder: another folder in the same session runs an instance of
// its own; the same folder reached through a link hands over.
TEST(Start, EachSettingsFolderHasItsOwnInstance)
{
    Session session;
    Launched first(session.env);
    ASSERT_TRUE(first.waitForLine("shown notifications=0")) << first.out.constData();
    const QString linked = session.dir.filePath("linked-config");
    ASSERT_TRUE(QFile::link(session.home() + "/.config", linked));
    const QString other = session.dir.filePath("other-config");
    ASSERT_TRUE(QDir().mkpath(other));
    struct Case {
        const char *name;
        QString configFolder;
        bool runsItsOwn;
    };
    for (const Case &c : {Case{"another settings folder", other, true}, Case{"the same folder through a link", linked, false}}) {
        SCOPED_TRACE(c.name);
        const qsizetype before = first.out.count("activated\n");
        QProcessEnvironment env = session.env;
        env.insert("XDG_CONFIG_HOME", c.configFolder);
        Launched second(env);
        if (c.runsItsOwn) {
            EXPECT_TRUE(second.waitForLine("shown notifications=0")) << second.out.constData();
            first.waitForLine("never", 1000);
            EXPECT_EQ(first.out.count("activated\n"), before) << "the first instance was asked to come forward";
            EXPECT_EQ(second.process.state(), QProcess::Running);
        } else {
            ASSERT_TRUE(second.waitForExit());
            EXPECT_EQ(second.process.exitCode(), 0);
            EXPECT_TRUE(second.out.isEmpty()) << "a second copy ran: " << second.out.constData();
            EXPECT_TRUE(first.waitForLine("activated"));
        }
    }
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

// Without a tray icon the app ends when its last window goes, also when that window is the
// floating monitor hidden by its own button; with one it keeps running for the tray.
TEST(Start, TheLastWindowGoingEndsTheAppWithoutATray)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    TrayHost host(bus.address(), TrayHost::Mode::answering);
    ASSERT_TRUE(host.isPublished());
    struct Case {
        const char *name;
        bool tray;
        bool floating;
    };
    const QList<Case> cases{
        {"no tray, main window only", false, false},
        {"no tray, the floating monitor closed last", false, true},
        {"a tray", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        if (c.tray) {
            session.env.insert("DISPLAY", display.name());
            session.env.insert("QT_QPA_PLATFORM", "xcb");
            session.env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        }
        if (c.floating) {
            QDir().mkpath(session.home() + "/.config/Vellumo");
            QFile file(session.home() + "/.config/Vellumo/settings.json");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"({"floatingMonitorVisible": true})");
        }
        Launched app(session.env);
        ASSERT_TRUE(app.waitForLine(c.tray ? "tray shown" : "tray none")) << app.out.constData();
        app.send("close MainView");
        if (c.floating) {
            EXPECT_FALSE(app.waitForExit(1500)) << "ended while the floating monitor was shown";
            app.send("click Hide the floating monitor");
        }
        if (c.tray) {
            EXPECT_FALSE(app.waitForExit(1500)) << "ended with its tray icon shown";
        } else {
            ASSERT_TRUE(app.waitForExit(10000)) << "still running with no window";
            EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(app.process.exitCode(), 0);
        }
    }
}
