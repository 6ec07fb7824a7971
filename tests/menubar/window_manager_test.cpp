// Under Xvfb with a real window manager (jwm): the floating monitor stays above other windows,
// does not take the focus when shown, and asks to be on every workspace; the active window's
// process is read back from the window manager; the window manager's close turns the monitor
// off while quitting keeps it on. The test starts its
// own X server and window manager and runs the monitor in a child copy of this program.
#include "DesktopWindows.h"
#include "FloatingMonitor.h"
#include "MenubarFixture.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

const char *const kChildVariable = "VELLUMO_WM_TEST_CHILD";

// ---- X property reading (child side) ----

struct X {
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;

    X()
    {
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        c = x11 ? x11->connection() : nullptr;
        if (c)
            root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    xcb_atom_t atom(const char *name) const
    {
        auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }
    QList<quint32> property(xcb_window_t window, const char *name) const
    {
        QList<quint32> out;
        auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom(name), XCB_ATOM_ANY, 0, 1024), nullptr);
        if (r && r->format == 32) {
            const auto *v = static_cast<const quint32 *>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                out.append(v[i]);
        }
        free(r);
        return out;
    }
};

bool waitFor(const std::function<bool()> &condition, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(20);
    }
    return true;
}

// The child: a main window in front, then the monitor. Prints what it saw; exit code 0 on success.
int runChild()
{
    X x;
    if (!x.c) {
        std::printf("no X connection\n");
        return 2;
    }
    QWidget main;
    main.setWindowTitle("main");
    main.resize(400, 300);
    main.move(100, 100);
    main.show();
    main.activateWindow();
    const xcb_window_t mainId = xcb_window_t(main.winId());
    if (!waitFor([&] { return x.property(x.root, "_NET_ACTIVE_WINDOW").value(0) == mainId; })) {
        std::printf("main window never became active\n");
        return 3;
    }

    StatusFixture status;
    auto settings = SettingsStore::inMemory();
    FloatingMonitor::Environment env;
    env.status = status.status.get();
    env.settings = settings.get();
    env.screens = [] { return QList<QRect>{QRect(0, 0, 1024, 768)}; };
    FloatingMonitor monitor(env);
    monitor.show();
    const xcb_window_t monitorId = xcb_window_t(monitor.panel()->winId());
    const xcb_atom_t above = x.atom("_NET_WM_STATE_ABOVE");
    const bool mapped = waitFor([&] { return x.property(monitorId, "_NET_WM_STATE").contains(above); });
    QTest::qWait(300);
    int failures = 0;
    auto check = [&](bool ok, const char *what) {
        std::printf("%s %s\n", ok ? "ok" : "FAILED", what);
        failures += ok ? 0 : 1;
    };
    check(mapped, "the monitor is kept above other windows");
    check(x.property(x.root, "_NET_ACTIVE_WINDOW").value(0) == mainId, "showing the monitor leaves the focus where it was");
    check(x.property(monitorId, "_NET_WM_DESKTOP").value(0) == 0xFFFFFFFF, "the monitor is on every workspace");

    // The main window raised and activated again: the monitor still stacks above it.
    main.raise();
    main.activateWindow();
    QTest::qWait(300);
    const QList<quint32> stacking = x.property(x.root, "_NET_CLIENT_LIST_STACKING");
    check(stacking.contains(mainId) && stacking.contains(monitorId) && stacking.indexOf(monitorId) > stacking.indexOf(mainId),
          "the monitor stays above the raised main window");
    check(!monitor.panel()->isActiveWindow(), "the monitor never became the active window");
    check(DesktopWindows::activeWindowPid() == qint32(::getpid()), "the active window's process is this one");
    check(DesktopWindows::keepsWindowsAboveOnEveryWorkspace(), "the window manager can keep it above on every workspace");

    // The window manager's close (what a user's close key sends): hides it and turns it off.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = monitorId;
    close.type = x.atom("WM_PROTOCOLS");
    close.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.c, 0, monitorId, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&close));
    xcb_flush(x.c);
    const bool hidden = waitFor([&] { return !monitor.panel()->isVisible(); });
    check(hidden && !settings->boolValue(FloatingMonitor::visibleKey).value_or(true),
          "a close from the window manager hides the monitor and turns it off");

    // Quitting with the monitor shown: one quit ends the app and the monitor stays on.
    monitor.show();
    waitFor([&] { return monitor.panel()->isVisible(); });
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(7); });
    const int exitCode = QCoreApplication::exec();
    check(exitCode == 0 && settings->boolValue(FloatingMonitor::visibleKey) == true,
          "one quit ends the app and leaves the monitor on for the next launch");
    return failures == 0 ? 0 : 1;
}

TEST(FloatingMonitorUnderWindowManager, StaysOnTopWithoutTakingFocus)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        const int rc = runChild();
        std::fflush(stdout);
        std::_Exit(rc);
    }
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString jwm = QStandardPaths::findExecutable("jwm");
    ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is missing: run scripts/setup";
    ASSERT_FALSE(jwm.isEmpty()) << "jwm is missing: run scripts/setup";

    // A private X server on a free display, told back through a pipe.
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(server.waitForReadyRead(10000));
    const QString display = ":" + QString::fromLatin1(server.readLine()).trimmed();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    QTemporaryDir wmHome;
    env.insert("HOME", wmHome.path()); // jwm reads ~/.jwmrc; none there: its defaults
    QProcess wm;
    wm.setProcessEnvironment(env);
    wm.start(jwm, {});
    ASSERT_TRUE(wm.waitForStarted());
    QTest::qWait(800); // the window manager takes the root

    QProcess child;
    env.insert(kChildVariable, "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FloatingMonitorUnderWindowManager.*"});
    const bool finished = child.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    wm.kill();
    wm.waitForFinished();
    server.kill();
    server.waitForFinished();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("FAILED")) << output.toStdString();
    EXPECT_EQ(output.count(QRegularExpression("^ok ", QRegularExpression::MultilineOption)), 9) << output.toStdString();
}

} // namespace
