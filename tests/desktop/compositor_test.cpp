// On a real Wayland compositor (weston), natively and through XWayland, and under an X11 window
// manager (jwm): the floating monitor follows a drag; "Live status" opened by Space stays open
// and takes the keys; Escape closes a tray panel that is a window of its own.
#include "../menubar/MenubarFixture.h"
#include "Desktop.h"
#include "FloatingMonitor.h"
#include "MainView.h"
#include "SettingsStore.h"
#include "ShellFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {

using Desktop::hear;
using Desktop::say;

// Counts the presses that reach a widget.
class PressCounter final : public QObject
{
public:
    explicit PressCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        presses += event->type() == QEvent::MouseButtonPress ? 1 : 0;
        return false;
    }
};

struct Checks {
    int failures = 0;
    void operator()(bool ok, const QString &what)
    {
        say(QStringLiteral("%1 %2").arg(ok ? "ok" : "FAILED", what));
        failures += ok ? 0 : 1;
    }
    int exitCode() const { return failures == 0 ? 0 : 1; }
};

// ---- the child's scenarios ----

int monitorDrag()
{
    StatusFixture status;
    auto settings = SettingsStore::inMemory();
    FloatingMonitor::Environment env;
    env.status = status.status.get();
    env.settings = settings.get();
    env.screens = [] { return QList<QRect>{QGuiApplication::primaryScreen()->availableGeometry()}; };
    env.startSystemMove = [](QWindow *window) { return window->startSystemMove(); };
    FloatingMonitor monitor(env);
    monitor.show();
    FloatingMonitorPanel *panel = monitor.panel();
    Checks check;
    check(QTest::qWaitForWindowExposed(panel, 10000), QStringLiteral("the monitor shows"));
    auto *presses = new PressCounter(panel);
    // Its background, clear of the close button and the meters.
    const QPoint grab = panel->mapToGlobal(QPoint(panel->width() / 2, 12));
    say(QStringLiteral("grab %1 %2").arg(grab.x()).arg(grab.y()));
    check(waitUntil([&] { return presses->presses > 0; }, 10000), QStringLiteral("the press reaches the monitor"));
    say(QStringLiteral("pressed"));
    check(hear(QStringLiteral("dropped")).has_value(), QStringLiteral("the drag ended"));
    presses->presses = 0;
    say(QStringLiteral("armed"));
    check(waitUntil([&] { return presses->presses > 0; }, 5000),
          QStringLiteral("a click where the drag ended lands on the monitor: it followed the pointer"));
    return check.exitCode();
}

int liveStatusKeys()
{
    ShellFixture shell;
    shell.app->showMainWindow();
    // The whole screen, so that the parent's clicks land on it wherever the panel opens. The
    // screen is smaller than the window's designed minimum: maximized, it takes the size weston
    // gives (any other is a protocol error that ends the app).
    MainView *main = shell.app->mainWindow();
    main->showMaximized();
    Checks check;
    // The room weston gives is the screen less its panel, or all of it while the panel is not
    // up yet: the window keeps no minimum of its own and fits either.
    const bool fits = waitUntil(
        [&] {
            const QSize screen = main->screen()->size();
            const QSize minimum = main->minimumSize();
            return main->isMaximized() && minimum.width() <= 1 && minimum.height() <= 1
                && main->frameGeometry().height() <= screen.height() && main->frameGeometry().width() <= screen.width();
        },
        10000);
    const auto size = [](QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); };
    check(fits, QStringLiteral("maximized on a screen smaller than its minimum, it takes the size it is given")
                    + (fits ? QString()
                            : QStringLiteral(" (maximized %1, frame %2, minimum %3, screen %4)")
                                  .arg(main->isMaximized())
                                  .arg(size(main->frameGeometry().size()), size(main->minimumSize()),
                                       size(main->screen()->size()))));
    const auto panel = [&] { return shell.app->trayPanel(); };
    const auto open = [&] { return panel() && panel()->isVisible(); };
    const auto openByKey = [&] {
        const bool keys = waitUntil([&] { return main->isActiveWindow(); }, 10000);
        shell.liveStatus()->setFocus(Qt::TabFocusReason);
        say(QStringLiteral("keys"));
        return keys && waitUntil([&] { return open() && panel()->isActiveWindow(); }, 10000);
    };
    check(openByKey(), QStringLiteral("Space opens the panel, and it has the keyboard"));
    say(QStringLiteral("tab"));
    check(waitUntil([&] {
              QWidget *focus = QApplication::focusWidget();
              return open() && focus && focus->objectName() == QLatin1String("second");
          }, 10000),
          QStringLiteral("it stays open and Tab moves inside it"));
    say(QStringLiteral("click"));
    check(waitUntil([&] { return !open(); }, 10000), QStringLiteral("a click on the main window closes it"));
    check(openByKey(), QStringLiteral("Space opens it again"));
    say(QStringLiteral("escape"));
    check(waitUntil([&] { return !open(); }, 10000), QStringLiteral("Escape closes it"));
    return check.exitCode();
}

int panelOfItsOwn()
{
    ShellFixture shell;
    shell.app->showTrayPanelAt(QRect(), App::PanelOpening::byPointer);
    const QPointer<QWidget> panel = shell.app->trayPanel();
    Checks check;
    check(panel && panel->windowType() == Qt::Window,
          QStringLiteral("without a main window the panel is a window of its own"));
    check(panel && QTest::qWaitForWindowActive(panel, 10000), QStringLiteral("it is active"));
    say(QStringLiteral("escape"));
    check(waitUntil([&] { return !panel || !panel->isVisible(); }, 10000), QStringLiteral("Escape closes it"));
    return check.exitCode();
}

bool runChildIfAsked()
{
    const QString scenario = Desktop::childScenario();
    if (scenario.isEmpty())
        return false;
    const int rc = scenario == QLatin1String("monitor-drag")     ? monitorDrag()
                   : scenario == QLatin1String("live-status-keys") ? liveStatusKeys()
                   : scenario == QLatin1String("panel-of-its-own") ? panelOfItsOwn()
                                                                    : 2;
    std::fflush(stdout);
    std::_Exit(rc);
}

// ---- the parent's side ----

struct WestonSession {
    Desktop::PrivateX x{QSize(1100, 800)};
    std::unique_ptr<Desktop::Weston> weston;

    // An empty error when weston runs.
    QString start()
    {
        if (!x.error().isEmpty())
            return x.error();
        weston = std::make_unique<Desktop::Weston>(x, QSize(1000, 700));
        return weston->error();
    }
    QStringList native() const
    {
        return {QStringLiteral("WAYLAND_DISPLAY=") + weston->waylandSocket(), QStringLiteral("QT_QPA_PLATFORM=wayland"),
                QStringLiteral("DISPLAY")};
    }
    QStringList xwayland() const
    {
        return {QStringLiteral("DISPLAY=") + weston->xDisplay(), QStringLiteral("QT_QPA_PLATFORM=xcb"),
                QStringLiteral("WAYLAND_DISPLAY")};
    }
    bool key(const char *name) const
    {
        return weston->enterPointer(x) && x.xdotool({QStringLiteral("key"), QString::fromLatin1(name)});
    }
};

// The parent's weston; the child copy runs its scenario instead and never gets here.
class OnWeston : public ::testing::Test
{
protected:
    void SetUp() override
    {
        runChildIfAsked();
        session = std::make_unique<WestonSession>();
        const QString error = session->start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    static QString thisTest()
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        return QStringLiteral("%1.%2").arg(info->test_suite_name(), info->name());
    }
    std::unique_ptr<WestonSession> session;
};

void expectPassed(Desktop::Child &child, int oks)
{
    ASSERT_TRUE(child.finish()) << child.output().toStdString();
    const QString output = child.output();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QLatin1String("FAILED"))) << output.toStdString();
    EXPECT_EQ(output.count(QRegularExpression(QStringLiteral("^ok "), QRegularExpression::MultilineOption)), oks)
        << output.toStdString();
}

TEST_F(OnWeston, TheFloatingMonitorFollowsADragThroughXWayland)
{
    Desktop::Child child(thisTest(), QStringLiteral("monitor-drag"), session->xwayland());
    const auto grab = child.line(QStringLiteral("grab "));
    ASSERT_TRUE(grab.has_value()) << child.output().toStdString();
    const QPoint from(grab->section(' ', 0, 0).toInt(), grab->section(' ', 1, 1).toInt());
    const QPoint to(250, 450); // far from where any window system puts the monitor
    ASSERT_TRUE(session->weston->enterPointer(session->x));
    ASSERT_TRUE(
        session->x.xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"}));
    ASSERT_TRUE(child.line(QStringLiteral("pressed")).has_value()) << child.output().toStdString();
    // A hand's pace: the window system takes the move over while the pointer travels.
    QStringList steps;
    for (int step = 1; step <= 20; ++step) {
        const QPoint at = from + (to - from) * step / 20;
        steps << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep" << "0.03";
    }
    ASSERT_TRUE(session->x.xdotool(steps + QStringList{"mouseup", "1"}));
    child.send(QStringLiteral("dropped"));
    ASSERT_TRUE(child.line(QStringLiteral("armed")).has_value()) << child.output().toStdString();
    ASSERT_TRUE(session->x.xdotool({"click", "1"}));
    expectPassed(child, 4);
}

TEST_F(OnWeston, LiveStatusOpenedBySpaceStaysOpenAndTakesTheKeys)
{
    Desktop::Child child(thisTest(), QStringLiteral("live-status-keys"), session->native());
    for (const auto &[cue, key] :
         {std::pair{"keys", "space"}, {"tab", "Tab"}, {"click", ""}, {"keys", "space"}, {"escape", "Escape"}}) {
        ASSERT_TRUE(child.line(QString::fromLatin1(cue)).has_value()) << child.output().toStdString();
        if (*key) {
            ASSERT_TRUE(session->key(key));
            continue;
        }
        // Two places on the maximized main window's bottom row (the sidebar's version line and the
        // status text) further apart than the panel is wide: one of them is not under the panel.
        for (const int x : {15, 500})
            ASSERT_TRUE(session->x.xdotool({"mousemove", QString::number(x), "685", "click", "1"}));
    }
    expectPassed(child, 6);
}

TEST(PanelOfItsOwn, EscapeClosesItOnWestonAndUnderAnX11WindowManager)
{
    runChildIfAsked();
    const QString filter = QStringLiteral("PanelOfItsOwn.*");
    {
        SCOPED_TRACE("native Wayland on weston");
        WestonSession session;
        const QString error = session.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        Desktop::Child child(filter, QStringLiteral("panel-of-its-own"), session.native());
        ASSERT_TRUE(child.line(QStringLiteral("escape")).has_value()) << child.output().toStdString();
        ASSERT_TRUE(session.key("Escape"));
        expectPassed(child, 3);
    }
    {
        SCOPED_TRACE("X11 under jwm");
        Desktop::PrivateX x(QSize(1024, 768));
        ASSERT_TRUE(x.error().isEmpty()) << x.error().toStdString();
        ASSERT_TRUE(x.startWindowManager()) << x.error().toStdString();
        Desktop::Child child(filter, QStringLiteral("panel-of-its-own"),
                             {QStringLiteral("DISPLAY=") + x.display(), QStringLiteral("QT_QPA_PLATFORM=xcb"),
                              QStringLiteral("WAYLAND_DISPLAY")});
        ASSERT_TRUE(child.line(QStringLiteral("escape")).has_value()) << child.output().toStdString();
        ASSERT_TRUE(x.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        expectPassed(child, 3);
    }
}

} // namespace
