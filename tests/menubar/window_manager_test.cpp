// Under Xvfb with a real window manager (jwm): the floating monitor stays above other windows,
// does not take the focus when shown, and asks to be on every workspace; the active window's
// process is read back from the window manager; the window manager's close turns the monitor
// off while quitting keeps it on. The test starts its
// own X server and window manager and runs the monitor in a child copy of this program.
#include "../app/AppTestSupport.h"
#include "ChildProcesses.h"
#include "DesktopWindows.h"
#include "FloatingMonitor.h"
#include "MenubarFixture.h"
#include "PrivateDisplay.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

const char *const kChildVariable = "VELLUMO_WM_TEST_CHILD";
const int kPatience = 10000; // ms for the X server and window manager, on a loaded machine

// ---- X property reading: the child through Qt's connection, the test on a connection of its own ----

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
    explicit X(const QByteArray &display) : m_own(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_own))
            return;
        c = m_own;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    ~X()
    {
        if (m_own)
            xcb_disconnect(m_own);
    }
    X(const X &) = delete;
    X &operator=(const X &) = delete;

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
    // A window manager runs: it names its check window on the root and lists what it supports.
    bool windowManagerRuns() const
    {
        return !property(root, "_NET_SUPPORTING_WM_CHECK").isEmpty() && !property(root, "_NET_SUPPORTED").isEmpty();
    }
    // Returns once the window manager has handled every request this connection made before,
    // and what those caused in turn (a map's enter and focus events): it answers two frame
    // extents requests, which it takes in order after them.
    bool settle()
    {
        if (!m_probe) {
            m_probe = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, m_probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        for (int round = 0; round < 2; ++round) {
            xcb_delete_property(c, m_probe, atom("_NET_FRAME_EXTENTS"));
            xcb_client_message_event_t request{};
            request.response_type = XCB_CLIENT_MESSAGE;
            request.format = 32;
            request.window = m_probe;
            request.type = atom("_NET_REQUEST_FRAME_EXTENTS");
            xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&request));
            xcb_flush(c);
            if (!waitUntil([&] { return !property(m_probe, "_NET_FRAME_EXTENTS").isEmpty(); }, kPatience))
                return false;
        }
        return true;
    }

private:
    xcb_connection_t *m_own = nullptr;
    xcb_window_t m_probe = 0;
};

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
    if (!waitUntil([&] { return x.property(x.root, "_NET_ACTIVE_WINDOW").value(0) == mainId; }, kPatience)) {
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
    const bool mapped = waitUntil([&] { return x.property(monitorId, "_NET_WM_STATE").contains(above); }, kPatience);
    int failures = 0;
    auto check = [&](bool ok, const char *what) {
        std::printf("%s %s\n", ok ? "ok" : "FAILED", what);
        failures += ok ? 0 : 1;
    };
    if (!x.settle()) {
        std::printf("the window manager does not answer frame extents requests\n");
        return 4;
    }
    check(mapped, "the monitor is kept above other windows");
    check(x.property(x.root, "_NET_ACTIVE_WINDOW").value(0) == mainId, "showing the monitor leaves the focus where it was");
    check(x.property(monitorId, "_NET_WM_DESKTOP").value(0) == 0xFFFFFFFF, "the monitor is on every workspace");

    // The main window raised and activated again: the monitor still stacks above it.
    main.raise();
    main.activateWindow();
    if (!x.settle() || !waitUntil([&] { return main.isActiveWindow(); }, kPatience)) {
        std::printf("the main window was not activated again\n");
        return 5;
    }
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
    const bool hidden = waitUntil([&] { return !monitor.panel()->isVisible(); }, kPatience);
    check(hidden && !settings->boolValue(FloatingMonitor::visibleKey).value_or(true),
          "a close from the window manager hides the monitor and turns it off");

    // Quitting with the monitor shown: one quit ends the app and the monitor stays on.
    monitor.show();
    waitUntil([&] { return monitor.panel()->isVisible(); }, kPatience);
    const int exitCode = execQuittingOnce();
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
    const QString jwm = QStandardPaths::findExecutable("jwm");
    ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "Xvfb is missing: run scripts/setup";
    ASSERT_FALSE(jwm.isEmpty()) << "jwm is missing: run scripts/setup";

    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display.name());
    QTemporaryDir scratch;
    env.insert("HOME", scratch.path()); // jwm reads ~/.jwmrc; none there: its defaults
    // The child ends without cleaning up: its folders go with this test's.
    env.insert("TMPDIR", scratch.path());
    env.insert("VELLUMO_TEST_TMPDIR_KEPT_BY_PARENT", "1");
    QProcess wm;
    wm.setProcessEnvironment(env);
    endWithThisProcess(wm);
    wm.start(jwm, {});
    ASSERT_TRUE(wm.waitForStarted());
    {
        const X x(display.name().toLatin1());
        ASSERT_TRUE(x.c) << "no connection to the private display";
        ASSERT_TRUE(waitUntil([&] { return x.windowManagerRuns(); }, kPatience)) << "jwm did not take the root";
    }

    QProcess child;
    env.insert(kChildVariable, "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FloatingMonitorUnderWindowManager.*"});
    const bool finished = child.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    endGently(wm);
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("FAILED")) << output.toStdString();
    EXPECT_EQ(output.count(QRegularExpression("^ok ", QRegularExpression::MultilineOption)), 9) << output.toStdString();
}

} // namespace
