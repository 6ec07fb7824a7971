// The session's window manager, under an X server of the test's own: found by asking the
// display as the desktop's tools do, whatever its program is called, and never offered for
// ending on the activity page nor ended through its quit path.
#include "ActivityModel.h"
#include "ChildProcesses.h"
#include "PrivateDisplay.h"
#include "ResourceMonitor.h"
#include "SessionWindowManager.h"
#include "XcbProperties.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

#include <unistd.h>

namespace {

constexpr int kWaitMs = 20000;

// A connection of the test's own to the display, to read and write properties.
struct Client {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection;
    xcb_window_t root = 0;

    explicit Client(const QString &display) : connection(xcb_connect(display.toLatin1().constData(), nullptr), &xcb_disconnect)
    {
        if (xcb_connection_has_error(c()) == 0)
            root = xcb_setup_roots_iterator(xcb_get_setup(c())).data->root;
    }
    xcb_connection_t *c() const { return connection.get(); }
    xcb_atom_t atom(const char *name) const { return XcbProperties::atom(c(), name); }
    void set(xcb_window_t window, const char *name, xcb_atom_t type, quint32 value) const
    {
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, atom(name), type, 32, 1, &value);
        sync();
    }
    void remove(xcb_window_t window, const char *name) const
    {
        xcb_delete_property(c(), window, atom(name));
        sync();
    }
    // Waits until the server has done what was sent.
    void sync() const { free(xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr)); }
    std::optional<quint32> check(xcb_window_t window) const
    {
        return XcbProperties::cardinal(c(), window, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    }
    // The window the root names as the window manager's, once that window tells a pid. Waited
    // for over this one connection: a lookup opens one of its own each time.
    std::optional<xcb_window_t> claimingWindow() const
    {
        const std::optional<quint32> window = check(root);
        if (!window || !XcbProperties::windowPid(c(), *window))
            return std::nullopt;
        return *window;
    }
};

// A real window manager under a name no never-quit list holds, as a user's own build would be.
struct RenamedWindowManager {
    QTemporaryDir dir;
    QProcess process;

    explicit RenamedWindowManager(const QString &display)
    {
        const QString jwm = QStandardPaths::findExecutable("jwm");
        if (jwm.isEmpty())
            return;
        const QString program = dir.filePath("my-window-manager");
        if (!QFile::copy(jwm, program))
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("HOME", dir.path()); // no ~/.jwmrc there: its defaults
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(QProcess::nullDevice()); // its warnings about menus
        endWithThisProcess(process);
        process.start(program, {});
        process.waitForStarted(10000);
    }
    ~RenamedWindowManager()
    {
        process.kill();
        process.waitForFinished(10000);
    }
    qint32 pid() const { return qint32(process.processId()); }
};

TEST(SessionWindowManager, FoundByAskingTheDisplay)
{
    PrivateDisplay x;
    ASSERT_FALSE(x.name().isEmpty()) << "Xvfb did not start: run scripts/setup";
    const QByteArray display = x.name().toLatin1();
    EXPECT_EQ(SessionWindowManager::x11Pid(display), std::nullopt) << "no window manager runs yet";

    Client client(x.name());
    ASSERT_NE(client.root, 0u);
    RenamedWindowManager wm(x.name());
    ASSERT_EQ(wm.process.state(), QProcess::Running) << "jwm did not start: run scripts/setup";
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.claimingWindow().has_value(); }, kWaitMs));
    const xcb_window_t window = *client.claimingWindow();
    EXPECT_EQ(SessionWindowManager::x11Pid(display), wm.pid());
    OwnDisplay::Environment session;
    session.display = display;
    EXPECT_EQ(SessionWindowManager::pid(session), wm.pid());
    // In a Wayland session the compositor is the display server: the X display is not asked.
    session.waylandDisplay = "wayland-0";
    EXPECT_EQ(SessionWindowManager::pid(session), std::nullopt);
    // Over TCP the display may be another machine's, and so would its pids be.
    EXPECT_EQ(SessionWindowManager::x11Pid("localhost" + display), std::nullopt);
    EXPECT_EQ(SessionWindowManager::x11Pid(":99999"), std::nullopt) << "a display that does not answer";

    // Killed, it leaves its claim on the root behind, naming a window that no longer exists:
    // its pid, perhaps reused by now, is not taken for the window manager's.
    wm.process.kill();
    ASSERT_TRUE(wm.process.waitForFinished(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !XcbProperties::windowPid(client.c(), window); }, kWaitMs));
    EXPECT_EQ(client.check(client.root), window);
    EXPECT_EQ(SessionWindowManager::x11Pid(display), std::nullopt);
}

// EWMH: the window named on the root must name itself too; only then is its pid the window
// manager's.
TEST(SessionWindowManager, OnlyAWindowThatNamesItselfCounts)
{
    PrivateDisplay x;
    ASSERT_FALSE(x.name().isEmpty()) << "Xvfb did not start: run scripts/setup";
    Client client(x.name());
    ASSERT_NE(client.root, 0u);
    const xcb_window_t window = xcb_generate_id(client.c());
    xcb_create_window(client.c(), XCB_COPY_FROM_PARENT, window, client.root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    client.set(client.root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, window);

    const struct {
        const char *what;
        std::optional<quint32> namesSelf; // the window's own check property
        std::optional<quint32> pid;
        std::optional<qint32> expected;
    } cases[] = {
        {"names itself and tells its pid", window, 4321u, 4321},
        {"names no window", std::nullopt, 4321u, std::nullopt},
        {"names another window", client.root, 4321u, std::nullopt},
        // Then the server says whose window it is: this test's own.
        {"tells no pid", window, std::nullopt, qint32(::getpid())},
        {"tells pid 0", window, 0u, qint32(::getpid())},
        {"tells a pid out of range", window, 0x80000000u, qint32(::getpid())},
        {"names no window and tells no pid", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        if (c.namesSelf)
            client.set(window, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, *c.namesSelf);
        else
            client.remove(window, "_NET_SUPPORTING_WM_CHECK");
        if (c.pid)
            client.set(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, *c.pid);
        else
            client.remove(window, "_NET_WM_PID");
        EXPECT_EQ(SessionWindowManager::x11Pid(x.name().toLatin1()), c.expected) << c.what;
    }
}

// The activity page over its real services (the process table, the display): the window
// manager's row is never quittable and its quit path never signals it, though no never-quit
// list knows its program.
void expectNeverEnded(const QString &displayName, RenamedWindowManager &wm)
{
    const EnvironmentScope display("DISPLAY", displayName.toLatin1());
    const EnvironmentScope wayland("WAYLAND_DISPLAY", QByteArray());
    ActivityModel::Services services = ActivityModel::defaultServices();
    auto signalled = std::make_shared<QList<ProcessIdentity>>();
    services.terminate = [signalled](const QList<ProcessIdentity> &processes, bool) {
        signalled->append(processes);
        return QList<qint32>();
    };
    ActivityModel model(services);
    model.setAppsOnly(false);
    model.setSearch(QString::number(wm.pid()));
    model.run();
    // The search matches pids by their digits: other processes may be listed too.
    const auto wmRow = [&]() -> std::optional<ResourceRow> {
        for (const ResourceRow &r : model.rows())
            if (r.pids == QList<qint32>{wm.pid()})
                return r;
        return std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return wmRow().has_value(); }, kWaitMs));
    model.stop();
    const ResourceRow row = *wmRow();
    EXPECT_TRUE(row.path.endsWith("/my-window-manager")) << qPrintable(row.path);
    EXPECT_TRUE(ResourceMonitor::canQuit(row, qint32(::getpid()))) << "the never-quit list alone would offer it";

    EXPECT_FALSE(model.canQuit(row, qint32(::getpid())));
    for (const bool force : {false, true}) {
        model.quit({QUuid::createUuid(), row, force, false});
        EXPECT_TRUE(model.error().has_value());
    }
    EXPECT_TRUE(signalled->isEmpty());
    EXPECT_EQ(wm.process.state(), QProcess::Running);
}

TEST(ActivityModel, TheSessionsWindowManagerIsNeverEnded)
{
    PrivateDisplay x;
    ASSERT_FALSE(x.name().isEmpty()) << "Xvfb did not start: run scripts/setup";
    Client client(x.name());
    ASSERT_NE(client.root, 0u);
    RenamedWindowManager wm(x.name());
    ASSERT_EQ(wm.process.state(), QProcess::Running) << "jwm did not start: run scripts/setup";
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.claimingWindow().has_value(); }, kWaitMs));
    expectNeverEnded(x.name(), wm);
}

// A window manager that tells no pid on its check window (openbox), run from anywhere but
// where the never-quit list looks: the X server's record of the window's owner finds it, and
// the activity page never offers to end it.
TEST(ActivityModel, AWindowManagerThatTellsNoPidIsFoundByItsWindowsOwner)
{
    PrivateDisplay x;
    ASSERT_FALSE(x.name().isEmpty()) << "Xvfb did not start: run scripts/setup";
    Client client(x.name());
    ASSERT_NE(client.root, 0u);
    RenamedWindowManager wm(x.name());
    ASSERT_EQ(wm.process.state(), QProcess::Running) << "jwm did not start: run scripts/setup";
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.claimingWindow().has_value(); }, kWaitMs));
    const xcb_window_t window = *client.claimingWindow();
    client.remove(window, "_NET_WM_PID");
    ASSERT_EQ(XcbProperties::windowPid(client.c(), window), std::nullopt);
    EXPECT_EQ(XcbProperties::ownerPid(client.c(), window), wm.pid());
    EXPECT_EQ(SessionWindowManager::x11Pid(x.name().toLatin1()), wm.pid());

    expectNeverEnded(x.name(), wm);

    // The window's owner is the server's word for a client on this machine, not the pid of
    // whoever wrote the property: a window of this test is this test's.
    const xcb_window_t own = xcb_generate_id(client.c());
    xcb_create_window(client.c(), XCB_COPY_FROM_PARENT, own, client.root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    client.set(own, "_NET_WM_PID", XCB_ATOM_CARDINAL, quint32(wm.pid()));
    EXPECT_EQ(XcbProperties::ownerPid(client.c(), own), qint32(::getpid()));
    EXPECT_EQ(XcbProperties::ownerPid(client.c(), 0x1fffffff), std::nullopt) << "an id of no connected client";
}

} // namespace
