// The floating monitor's drag when the window system says it takes the move: where it then
// leaves the window where it was while the pointer travels on (weston under XWayland), the
// panel follows the pointer itself; where it does move the window, the panel never does.
#include "FloatingMonitor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

struct Panel {
    FloatingMonitorPanel panel;
    int moveRequests = 0;
    std::function<void()> windowSystem; // what the window system does with a move request

    Panel()
    {
        panel.setFixedSize(240, 250);
        panel.move(600, 300);
        panel.startSystemMove = [this](QWindow *) {
            ++moveRequests;
            if (windowSystem)
                windowSystem();
            return true;
        };
        panel.onScreen = [](const QRect &frame) { return frame.topLeft(); };
        panel.show();
    }
    void send(QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, panel.mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &e);
    }
};

TEST(FloatingMonitorDrag, TheWindowSystemTakesTheMoveAndLeavesTheWindowThePanelFollows)
{
    Panel p;
    QSignalSpy ended(&p.panel, &FloatingMonitorPanel::dragEnded);
    const QPoint start = p.panel.pos();
    const QPoint grab = start + QPoint(40, 20);
    p.send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    EXPECT_EQ(p.moveRequests, 1);
    EXPECT_TRUE(p.panel.isDragging());

    // A hand's tremble is no drag yet: the window system may still be starting its move.
    p.send(QEvent::MouseMove, grab + QPoint(3, 2), Qt::LeftButton);
    EXPECT_EQ(p.panel.pos(), start);

    // The pointer still comes here and the window has stayed: the panel follows it.
    for (int step = 1; step <= 10; ++step)
        p.send(QEvent::MouseMove, grab + QPoint(-20 * step, 12 * step), Qt::LeftButton);
    EXPECT_EQ(p.panel.pos(), start + QPoint(-200, 120));
    EXPECT_EQ(QWidget::mouseGrabber(), &p.panel) << "the pointer stays with the panel while it catches up";
    EXPECT_EQ(ended.count(), 0);

    p.send(QEvent::MouseButtonRelease, grab + QPoint(-200, 120), Qt::NoButton);
    EXPECT_FALSE(p.panel.isDragging());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    ASSERT_EQ(ended.count(), 1) << "one end, with the frame where it was left";
    EXPECT_EQ(ended.first().first().toRect().topLeft(), start + QPoint(-200, 120));
    EXPECT_EQ(p.moveRequests, 1);
}

TEST(FloatingMonitorDrag, TheWindowSystemMovesTheWindowThePanelNeverDoes)
{
    Panel p;
    // The window system moves the window once it has the request.
    p.windowSystem = [&p] { QTimer::singleShot(0, &p.panel, [&p] { p.panel.move(p.panel.pos() + QPoint(50, 40)); }); };
    QSignalSpy ended(&p.panel, &FloatingMonitorPanel::dragEnded);
    const QPoint start = p.panel.pos();
    const QPoint grab = start + QPoint(40, 20);
    p.send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.panel.pos() != start; }));
    const QPoint moved = p.panel.pos();
    // A pointer event that slips through afterwards does not move it again.
    p.send(QEvent::MouseMove, grab + QPoint(-150, 90), Qt::LeftButton);
    EXPECT_EQ(p.panel.pos(), moved);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 3000)) << "ends after a pause";
    EXPECT_EQ(ended.first().first().toRect().topLeft(), moved);
}

} // namespace
