// How the app opens its tray panel: from "Live status" by the pointer a popup of the main
// window, by a key a focused window of its own, both at the button; without the main window a
// focused window that closes when left; Escape closes it in every form.
#include "../desktop/ShellFixture.h"
#include "MainView.h"
#include "SeeThrough.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {

void pressByPointer(QToolButton *button)
{
    // Through the window, as the window system delivers it, so the app sees the button held.
    QWidget *window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(window, button->rect().center()));
}

void pressByKey(QToolButton *button)
{
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
}

TEST(TrayPanel, LiveStatusByThePointerAPopupByAKeyAFocusedWindowBothAtTheButton)
{
    struct Case {
        const char *what;
        void (*press)(QToolButton *);
        Qt::WindowType type;
    };
    // A popup opened by a key is dismissed at once by Wayland compositors (its grab needs a
    // pointer press): from the keyboard the panel is a window of its own.
    const QList<Case> cases = {
        {"by the pointer", &pressByPointer, Qt::Popup},
        {"by a key", &pressByKey, Qt::Window},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShellFixture t;
        t.app->showMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(t.app->mainWindow()));
        QToolButton *button = t.liveStatus();
        ASSERT_NE(button, nullptr);
        QCursor::setPos(3, 3); // far from the button
        c.press(button);
        QPointer<QWidget> panel = t.app->trayPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->windowType(), c.type);
        EXPECT_EQ(panel->parentWidget(), c.type == Qt::Popup ? t.app->mainWindow() : nullptr);
        const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect area = button->screen()->availableGeometry();
        EXPECT_EQ(panel->pos(), App::trayPanelPosition(buttonRect, QPoint(3, 3), panel->size(), area)) << "at the button";
        EXPECT_LE(panel->geometry().bottom(), buttonRect.top()) << "above the status line's button";
        EXPECT_TRUE(area.contains(panel->geometry()));
        if (c.type == Qt::Window) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(panel)) << "it has the keyboard";
        }

        // Rows arrive and it grows while open: placed again, still wholly on screen.
        panel->setFixedSize(340, area.height() - 40);
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->pos(), App::trayPanelPosition(buttonRect, QPoint(3, 3), panel->size(), area));
        EXPECT_TRUE(area.contains(panel->geometry())) << "grown, and still on screen";
        panel->close();
        t.app->mainWindow()->close();
    }
}

TEST(TrayPanel, WithoutTheMainWindowAFocusedWindowThatClosesWhenLeft)
{
    ShellFixture t;
    t.app->showTrayPanelAt(QRect(), App::PanelOpening::byPointer);
    QPointer<QWidget> panel = t.app->trayPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowType(), Qt::Window);
    EXPECT_EQ(panel->parentWidget(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    EXPECT_TRUE(panel->screen()->availableGeometry().contains(panel->geometry()));

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(waitUntil([&] { return !panel || !panel->isVisible(); })) << "losing activation closes it";
}

TEST(TrayPanel, EscapeClosesItInEveryForm)
{
    struct Case {
        const char *what;
        bool mainWindow;
        App::PanelOpening opening;
    };
    const QList<Case> cases = {
        {"a window of its own, without the main window", false, App::PanelOpening::byPointer},
        {"a window of its own, opened by a key", true, App::PanelOpening::byKeyboard},
        {"a popup of the main window", true, App::PanelOpening::byPointer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShellFixture t;
        if (c.mainWindow) {
            t.app->showMainWindow();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(t.app->mainWindow()));
        }
        t.app->showTrayPanelAt(QRect(), c.opening);
        QPointer<QWidget> panel = t.app->trayPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        // As the window system delivers a key: to the focused control of the active window (the
        // panel's first button), or to the popup that holds the keyboard.
        QWidget *target = panel;
        if (panel->windowType() == Qt::Window) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
            target = QApplication::focusWidget();
            ASSERT_TRUE(target && panel->isAncestorOf(target));
        }
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !panel || !panel->isVisible(); }));
    }
}

// The app leaves a panel's window as the panel made it: a panel that asks for no clear corners
// is opaque in every form it opens in.
TEST(TrayPanel, TheAppNeverMakesThePanelSeeThrough)
{
    for (const App::PanelOpening opening : {App::PanelOpening::byPointer, App::PanelOpening::byKeyboard}) {
        SCOPED_TRACE(opening == App::PanelOpening::byPointer ? "a popup of the main window" : "a window of its own");
        ShellFixture t;
        t.app->showMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(t.app->mainWindow()));
        t.app->showTrayPanelAt(QRect(), opening);
        QPointer<QWidget> panel = t.app->trayPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        EXPECT_FALSE(panel->testAttribute(Qt::WA_TranslucentBackground));
        const SeeThrough seeThrough = seeThroughInside(panel->grab().toImage(), 0);
        EXPECT_EQ(seeThrough.pixels, 0) << seeThrough.describe().toStdString();
        panel->close();
    }
}

} // namespace
