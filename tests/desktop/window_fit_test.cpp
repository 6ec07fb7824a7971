// The main and settings windows fit the screen's work area, their window-manager frames
// included, on screens of several sizes under a real window manager (jwm, whose tray takes
// the bottom of the screen); their smallest sizes fit too. And the fitting rule itself.
#include "../settings/SettingsFixture.h"
#include "Desktop.h"
#include "MainView.h"
#include "SettingsWindow.h"
#include "ShellFixture.h"
#include "WindowFit.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

// Writes a rectangle the way X geometry strings do, size first and then signed offsets. A negative
// number brings its own minus, so a plus is added only from zero up: (0, 30, 1024, 713) gives
// "1024x713+0+30" and (-1280, -200, 1280, 1024) gives "1280x1024-1280-200".
QString text(const QRect &r)
{
    return QStringLiteral("%1x%2%3%4%5%6")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x() < 0 ? "" : "+")
        .arg(r.x())
        .arg(r.y() < 0 ? "" : "+")
        .arg(r.y());
}

// Reports, once the window manager has framed the window and the window has settled inside
// the area (or the time is up), whether its frame and its smallest frame fit the work area.
int report(const char *name, QWidget *window)
{
    // Both values are asked for again at each poll, because the frame margins stay null until the
    // window manager has framed the window.
    const auto area = [window] { return window->screen()->availableGeometry(); };
    const auto framed = [window] { return !window->windowHandle()->frameMargins().isNull(); };
    // The result is not used: after a time-out the checks below still run and name the condition
    // that did not hold.
    waitUntil([&] { return framed() && area().contains(window->frameGeometry()); }, 10000);
    const QMargins frame = window->windowHandle()->frameMargins();
    // A widget's minimum size leaves out the frame, so the margins are added before comparing.
    // Only the size of this rectangle is used, not its position.
    const QRect smallest = QRect(window->frameGeometry().topLeft(), window->minimumSize().grownBy(frame));
    int failures = 0;
    // Prints one line per check, beginning with "ok" or "FAILED"; the parent process counts these
    // lines.
    const auto check = [&](bool ok, const QString &what) {
        Desktop::say(QStringLiteral("%1 %2 %3").arg(ok ? "ok" : "FAILED", name, what));
        failures += ok ? 0 : 1;
    };
    check(framed(), QStringLiteral("is framed by the window manager"));
    check(area().contains(window->frameGeometry()),
          QStringLiteral("frame %1 inside the work area %2").arg(text(window->frameGeometry()), text(area())));
    check(smallest.width() <= area().width() && smallest.height() <= area().height(),
          QStringLiteral("smallest frame %1x%2 fits the work area").arg(smallest.width()).arg(smallest.height()));
    return failures;
}

// Measures both windows in the child process and turns the failures into an exit code, 0 only if
// none of the six checks failed.
int runChild()
{
    ShellFixture shell;
    shell.app->showMainWindow();
    int failures = report("main window", shell.app->mainWindow());

    SettingsFixture fixture;
    SettingsWindow settings(fixture.services());
    settings.show();
    failures += report("settings window", &settings);
    return failures == 0 ? 0 : 1;
}

// Runs in two roles: the parent starts a private X server, a window manager and a child for each
// size, and the child runs this same test again with the scenario "fit".
TEST(WindowsFitTheScreen, UnderAWindowManagerAtEverySize)
{
    // Has to come before the loop, or each child would start servers and children of its own.
    if (Desktop::childScenario() == QLatin1String("fit")) {
        const int rc = runChild();
        // _Exit flushes no streams, so without this line output still buffered would be lost to
        // the parent.
        std::fflush(stdout);
        std::_Exit(rc);
    }
    for (const QSize size : {QSize(800, 600), QSize(1024, 768), QSize(1366, 768), QSize(1280, 800), QSize(1600, 1000)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        Desktop::PrivateX x(size);
        ASSERT_TRUE(x.error().isEmpty()) << x.error().toStdString();
        // The window manager must run before the child shows its windows, otherwise they would
        // never be framed.
        ASSERT_TRUE(x.startWindowManager()) << x.error().toStdString();
        Desktop::Child child(QStringLiteral("WindowsFitTheScreen.*"), QStringLiteral("fit"),
                             {QStringLiteral("DISPLAY=") + x.display(), QStringLiteral("QT_QPA_PLATFORM=xcb"),
                              QStringLiteral("WAYLAND_DISPLAY")});
        ASSERT_TRUE(child.finish(60000)) << child.output().toStdString();
        const QString output = child.output();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_FALSE(output.contains(QLatin1String("FAILED"))) << output.toStdString();
        // Two windows with three checks each make six lines. The count also catches a child that
        // ends with 0 without having checked anything.
        EXPECT_EQ(output.count(QRegularExpression(QStringLiteral("^ok "), QRegularExpression::MultilineOption)), 6)
            << output.toStdString();
    }
}

TEST(WindowFit, TheFrameLandsInsideTheArea)
{
    // The rows run from 30 to 742, so a frame's bottom edge may reach 743 at most.
    const QRect area(0, 30, 1024, 713); // a top bar of 30 and a bottom bar of 25 on 1024x768
    const QRect second(-1280, -200, 1280, 1024);
    // Left, top, right, bottom: the contents start at x 4 and y 30 + 27 = 57 at the earliest, and
    // have 1024 - 8 = 1016 by 713 - 31 = 682 at most.
    const QMargins frame(4, 27, 4, 4);
    struct Case {
        const char *what;
        QRect geometry; // contents, without the frame
        QRect area;
        QRect expected;
    };
    const QList<Case> cases = {
        {"inside: left alone", {100, 100, 400, 300}, area, {100, 100, 400, 300}},
        {"its title bar above the area: moved down", {100, 40, 400, 300}, area, {100, 57, 400, 300}},
        {"past the bottom bar: moved up", {100, 600, 400, 300}, area, {100, 743 - 4 - 300, 400, 300}},
        {"past the right edge: moved left", {800, 100, 400, 300}, area, {1024 - 4 - 400, 100, 400, 300}},
        {"the size of the whole area: shrunk by the frame", {0, 30, 1024, 713}, area, {4, 57, 1016, 682}},
        {"larger than the area: shrunk and moved in", {-50, 0, 1280, 860}, area, {4, 57, 1016, 682}},
        {"on a second screen left of and above the first", {-1400, -300, 500, 400}, second, {-1276, -173, 500, 400}},
        {"no area known: left alone", {-50, 0, 1280, 860}, {}, {-50, 0, 1280, 860}},
    };
    for (const Case &c : cases) {
        const QRect fitted = WindowFit::fitted(c.geometry, frame, c.area);
        EXPECT_EQ(fitted, c.expected) << c.what;
        // An empty area contains no rectangle, so the case without one is left out here.
        if (c.area.isValid()) {
            EXPECT_TRUE(c.area.contains(fitted.marginsAdded(frame))) << c.what;
        }
    }
    EXPECT_EQ(WindowFit::room(area, frame), QSize(1016, 682));
    // 6 - 8 and 20 - 31 would both be negative; each is held at 0.
    EXPECT_EQ(WindowFit::room(QRect(0, 0, 6, 20), frame), QSize(0, 0)) << "never negative";
}

// The minimum has to give way while a window is maximized and return afterwards. The checks poll,
// since a change of window state can take effect later than the call.
TEST(WindowFit, AMaximizedWindowHasNoMinimumAndGetsItsOwnBack)
{
    ShellFixture shell;
    shell.app->showMainWindow();
    MainView *main = shell.app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const QSize normal = main->minimumSize();
    // Makes sure the normal minimum differs from the 1x1 expected while maximized, or the
    // comparisons would prove nothing.
    ASSERT_GT(normal.height(), 1);
    main->showMaximized();
    EXPECT_TRUE(waitUntil([&] { return main->minimumSize() == QSize(1, 1); }, 5000))
        << "maximized, it takes the size it is given (the screen's bars may leave less than its minimum)";
    main->showNormal();
    EXPECT_TRUE(waitUntil([&] { return main->minimumSize() == normal; }, 5000)) << "its own minimum again";

    SettingsFixture fixture;
    SettingsWindow settings(fixture.services());
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    settings.showMaximized();
    EXPECT_TRUE(waitUntil([&] { return settings.minimumSize() == QSize(1, 1); }, 5000));
    settings.showNormal();
    EXPECT_TRUE(waitUntil([&] { return settings.minimumWidth() == 420; }, 5000));
}

} // namespace
