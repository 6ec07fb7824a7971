// The floating monitor: show, hide and restore; placement with two fake screens; close routing.
#include "DesktopWindows.h"
#include "DisplayText.h"
#include "DrawnText.h"
#include "FloatingMonitor.h"
#include "Material.h"
#include "MenubarFixture.h"
#include "MeterRow.h"
#include "MiniMonitorView.h"
#include "SeeThrough.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {

// Qt coordinates (top-left origin): the primary screen, and a second one to its left, higher up.
const QRect kPrimary(0, 30, 1920, 1050); // a 30 px top bar
// It covers x -1280 to -1 and y -200 to 823, so it touches the primary at x = 0 while its top lies
// 230 px higher. A position taken for one screen can therefore be out of bounds on the other in
// both directions.
const QRect kSecond(-1280, -200, 1280, 1024);

// Builds a monitor over fakes and drives its panel with synthetic mouse events. The monitor is
// declared after the status, the settings and the screens, so it is destroyed before them; its
// environment holds plain pointers to the first two and a callback that reads the third.
struct Monitor {
    StatusFixture status;
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    QList<QRect> screens;
    std::unique_ptr<FloatingMonitor> monitor;
    bool framesKnown = true;
    std::function<bool(QWindow *)> startSystemMove; // empty: the panel moves itself
    // Counts changes of the stored frame since the last reset. make() does not clear it, so a test
    // that rebuilds the monitor or repeats a drag sets it to 0 itself.
    int frameWrites = 0;
    std::function<QWidget *(int diameter, QWidget *parent)> smartCleanButton; // empty: a placeholder

    Monitor()
    {
        screens.append(kPrimary);
        screens.append(kSecond);
        make();
    }
    // Replaces the monitor with one built from the present fields, over the same settings, which
    // is how a test plays the next launch. framesKnown, startSystemMove and smartCleanButton are
    // copied here, so a change to them needs another make(). The screen list is read through the
    // callback, so a change to it reaches a monitor that already exists.
    void make()
    {
        FloatingMonitor::Environment env;
        env.status = status.status.get();
        env.settings = settings.get();
        env.accent = [] { return QColor(Qt::green); };
        env.screens = [this] { return screens; };
        env.framesKnown = framesKnown;
        env.startSystemMove = startSystemMove;
        env.smartCleanButton = smartCleanButton;
        monitor = std::make_unique<FloatingMonitor>(env);
        // The monitor is the context object of the connection, so replacing it drops the
        // connection too. Otherwise a second make() would leave two counters running and one
        // stored frame would count as 2.
        QObject::connect(settings.get(), &SettingsStore::changed, monitor.get(), [this](const QString &key) {
            frameWrites += key == FloatingMonitor::frameKey ? 1 : 0;
        });
    }
    FloatingMonitorPanel *panel() const { return monitor->panel(); }
    // A press on the background at a panel point, moves to screen points, a release.
    void press(QPoint at)
    {
        // The global point is worked out from where the panel is now. A drag needs it to tell how
        // far the pointer later travels, because the local point shifts as the panel moves.
        QMouseEvent e(QEvent::MouseButtonPress, at, panel()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel(), &e);
    }
    void moveTo(QPoint global)
    {
        // A move event names no button of its own; the held left button is given in the buttons
        // state, as in a real drag.
        QMouseEvent e(QEvent::MouseMove, panel()->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel(), &e);
    }
    void release()
    {
        // Events sent this way do not move the real cursor, so the release arrives with a position
        // unrelated to the last move. The stored frame must therefore come from where the moves
        // left the panel.
        const QPoint global = QCursor::pos();
        QMouseEvent e(QEvent::MouseButtonRelease, panel()->mapFromGlobal(global), global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(panel(), &e);
    }
    std::optional<QString> storedFrame() const { return settings->stringValue(FloatingMonitor::frameKey); }
    bool shown() const { return monitor->panel() && monitor->panel()->isVisible(); }
    // Empty as long as nothing was written, which is different from a stored false.
    std::optional<bool> stored() const { return settings->boolValue(FloatingMonitor::visibleKey); }
};

// Runs the actions one after another on the same monitor, so a row also depends on those before
// it. The repeated show must leave the viewers at 1 and the repeated hide at 0: a count that moved
// with every call would end too high or below zero.
TEST(FloatingMonitor, ShowHideTable)
{
    struct Step {
        const char *action;
        bool shown;
        bool floating;
        int viewers;
        std::optional<bool> stored;
    };
    const QList<Step> steps = {
        {"hide", false, false, 0, false},
        {"show", true, true, 1, true},
        {"show", true, true, 1, true},
        {"hide", false, false, 0, false},
        {"hide", false, false, 0, false},
        {"toggle", true, true, 1, true},
        {"toggle", false, false, 0, false},
        {"show", true, true, 1, true},
    };
    Monitor m;
    // The panel is made on demand. The first row is a hide, which stores false while there is
    // still no panel.
    EXPECT_EQ(m.monitor->panel(), nullptr);
    const FloatingMonitorPanel *first = nullptr;
    for (const Step &s : steps) {
        const QString a = s.action;
        if (a == "show")
            m.monitor->show();
        else if (a == "hide")
            m.monitor->hide();
        else
            m.monitor->toggle();
        EXPECT_EQ(m.shown(), s.shown) << s.action;
        EXPECT_EQ(m.status.status->floating(), s.floating) << s.action;
        EXPECT_EQ(m.status.status->viewers(), s.viewers) << s.action;
        EXPECT_EQ(m.stored(), s.stored) << s.action;
        // Remembers the panel from the first show; from then on each row must find the same
        // pointer, also while the panel is hidden.
        if (m.monitor->panel() && !first)
            first = m.monitor->panel();
        if (first) {
            EXPECT_EQ(m.monitor->panel(), first) << "one panel, reused";
        }
    }
    // A hide before any show made no panel.
    Monitor fresh;
    fresh.monitor->hide();
    EXPECT_EQ(fresh.monitor->panel(), nullptr);
}

TEST(FloatingMonitor, CloseButtonAndWindowManagerCloseHide)
{
    Monitor m;
    m.monitor->show();
    m.monitor->view()->closeButton()->click();
    EXPECT_FALSE(m.shown());
    EXPECT_FALSE(m.status.status->floating());
    m.monitor->show();
    // The user closes it through the window system.
    QCloseEvent close;
    // Sets the mark that tells an event of the window system from one sent by the program.
    // sendEvent() would clear that mark again, so the event goes through notify() directly.
    QSpontaneKeyEvent::setSpontaneous(&close);
    qApp->notify(m.monitor->panel(), &close); // delivered as the window system's, not the app's
    // A QCloseEvent starts out accepted, so false here means that the panel refused it and hid
    // itself instead of closing.
    EXPECT_FALSE(close.isAccepted()) << "the panel is kept";
    EXPECT_FALSE(m.shown());
    EXPECT_EQ(m.status.status->viewers(), 0);
    EXPECT_EQ(m.stored(), false);
}

TEST(FloatingMonitor, QuittingKeepsItOnAndQuitsAtOnce)
{
    Monitor m;
    m.monitor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.panel()));
    EXPECT_EQ(execQuittingOnce(), 0) << "the first quit ends the app";
    EXPECT_EQ(m.stored(), true) << "a monitor showing at quit comes back at the next launch";

    // A fresh fixture has empty in-memory settings of its own, so the stored value is carried over
    // by hand as if it had been read from disk at the next launch.
    Monitor next;
    next.settings->setBool(FloatingMonitor::visibleKey, *m.stored());
    next.monitor->restoreIfNeeded();
    EXPECT_TRUE(next.shown());
}

// A Smart Clean button with its caption below, wrapped: it can be squeezed to the circle
// alone, and its caption takes more lines when narrower.
class CaptionedButton final : public QWidget
{
public:
    explicit CaptionedButton(QWidget *parent) : QWidget(parent) { setObjectName("smartClean"); }
    QSize sizeHint() const override { return {70, 96}; }
    QSize minimumSizeHint() const override { return {70, 70}; }
    bool hasHeightForWidth() const override { return true; }
    // A width of 180 or more needs 96 px, and 179 or less needs 114. At the hinted width of 70 the
    // hinted height of 96 is thus 18 px short, which exposes a layout that trusts sizeHint() and
    // does not ask for the height at the real width.
    int heightForWidth(int width) const override { return width >= 180 ? 96 : 114; }
};

TEST(FloatingMonitor, TakesItsContentsSizeWhenTheBusiestLineAppears)
{
    Monitor m;
    m.smartCleanButton = [](int, QWidget *parent) { return new CaptionedButton(parent); };
    // The constructor has already built a monitor without this button, so it must be built again
    // for the factory to be used.
    m.make();
    m.monitor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.panel()));
    MiniMonitorView *view = m.monitor->view();
    ASSERT_TRUE(view->busiestLine()->isHidden());
    const QSize before = m.panel()->size();
    EXPECT_EQ(before.height(), view->sizeHint().height());
    // Waits until the first reading is done and the sampler sleeps. Waking it earlier would find
    // no sleep to end, and the CPU figure needs a second reading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.status.samples == 1 && m.status.sleeps.size() == 1; }, 5000));
    m.status.wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.status.status->cpu().has_value(); }, 5000));
    view->refresh();
    ASSERT_FALSE(view->busiestLine()->isHidden());
    // The resize follows through the event loop after refresh(), so the height is waited for and
    // not read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m.panel()->height() > before.height(); }, 2000)) << "it grows";
    QCoreApplication::processEvents();
    EXPECT_EQ(m.panel()->width(), 240);
    EXPECT_EQ(m.panel()->height(), view->sizeHint().height());
    EXPECT_EQ(view->geometry(), m.panel()->rect()) << "the content is shown whole";
    const QWidget *button = view->findChild<QWidget *>("smartClean");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->height(), button->heightForWidth(button->width())) << "the Smart Clean caption is not cut";
    // bottom() is the button's own last row. In a view 300 px high it may be 286 at most, which
    // leaves rows 287 to 299 free below it.
    EXPECT_LE(button->geometry().bottom(), view->height() - 14) << "the Smart Clean button keeps its padding";
    EXPECT_GE(button->geometry().top(), view->busiestLine()->geometry().bottom()) << "nothing overlaps";
}

TEST(FloatingMonitor, OwnDragStaysOnScreenAndIsStoredOnceAtItsEnd)
{
    Monitor m;
    m.monitor->show();
    const QPoint start = m.panel()->pos();
    m.press({40, 20});
    // The screen point that was grabbed. With the panel first at (1660, 50) it is (1700, 70), and
    // the panel must keep this offset to the pointer during the drag.
    const QPoint grab = start + QPoint(40, 20);
    for (int step = 1; step <= 30; ++step)
        m.moveTo(grab + QPoint(-10 * step, -10 * step));
    // The last step asks for (1360, -250). The x is free and is taken as asked, while y stops at
    // 30, the top of the area, 20 px above the start.
    EXPECT_EQ(m.panel()->pos(), start + QPoint(-300, -20)) << "stopped at the top of the area";
    EXPECT_EQ(m.frameWrites, 0) << "nothing is stored while dragging";
    m.moveTo(QPoint(5000, 5000));
    // Read before the release, so the stored text is compared with the place where the drag really
    // ended.
    const QRect frame = m.panel()->frameGeometry();
    EXPECT_TRUE(kPrimary.contains(frame)) << "never off screen";
    m.release();
    EXPECT_EQ(m.frameWrites, 1) << "stored once, when the drag ends";
    EXPECT_EQ(m.storedFrame(), QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));

    // A click without a move stores nothing; the next run comes back there.
    m.press({40, 20});
    m.release();
    EXPECT_EQ(m.frameWrites, 1);
    m.monitor->hide();
    // The settings outlive the old monitor, so the new one finds the frame stored by the drag and
    // not the default place at the top right.
    m.make();
    m.monitor->show();
    EXPECT_EQ(m.panel()->pos(), frame.topLeft());
}

TEST(FloatingMonitor, WindowSystemDragIsStoredOnceAndComesBackOnScreen)
{
    Monitor m;
    int started = 0;
    // Returning true tells the panel that the window system has taken over the move. From then on
    // the test plays the window system and calls move() itself.
    m.startSystemMove = [&](QWindow *window) {
        ++started;
        return window != nullptr;
    };
    m.make();
    m.monitor->show();
    // The window system moves it, partly off the top; the app follows no pointer itself.
    for (const int x : {300, 500}) {
        const bool endByPointer = x == 300;
        m.frameWrites = 0;
        m.press({40, 20});
        for (int y : {400, 200, 0, -130})
            m.panel()->move(x, y);
        // A panel that still followed the pointer would jump here, so the unchanged position shows
        // that its own drag is off. The place at y = -130 is also left alone, since correcting it
        // now would fight the window system.
        m.moveTo(QPoint(0, 0));
        EXPECT_EQ(m.panel()->pos(), QPoint(x, -130));
        EXPECT_EQ(m.frameWrites, 0);
        if (endByPointer) {
            // The pointer comes back to the window when the move ends.
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(x + 10, -120));
            QCoreApplication::sendEvent(m.panel(), &enter);
        } else {
            // No word from the window system: a pause ends it.
            EXPECT_TRUE(QTest::qWaitFor([&] { return m.frameWrites > 0; }, 3000));
        }
        EXPECT_EQ(m.frameWrites, 1) << (endByPointer ? "enter" : "pause");
        // Just y is corrected, from -130 to the top of the area at 30. The correction is itself a
        // move, yet it must not lead to a second write.
        EXPECT_EQ(m.panel()->pos(), QPoint(x, 30)) << "back on screen, the close button reachable";
        // The first two fields of the stored text are x and y, for example "300 30". They must
        // hold the corrected place, not the one where the window system left the panel.
        EXPECT_EQ(m.storedFrame()->section(' ', 0, 1), QStringLiteral("%1 30").arg(x));
    }
    EXPECT_EQ(started, 2);
}

TEST(FloatingMonitor, WhereFramesAreUnknownNoneIsStoredOrRestored)
{
    Monitor m;
    // This frame would be valid on the second screen, so a monitor that read it would open exactly
    // there.
    m.settings->setString(FloatingMonitor::frameKey, "-900 0 240 250");
    m.framesKnown = false;
    m.make();
    m.monitor->show();
    EXPECT_NE(m.panel()->pos(), QPoint(-900, 0)) << "the window system places it";
    // Counts from here on, so that the seeding of the stored frame above is not taken for a write
    // by the drag.
    m.frameWrites = 0;
    m.press({40, 20});
    // The pointer ends 50 px right of and 70 px below the point pressed, far enough to be a drag
    // and not a click.
    m.moveTo(m.panel()->mapToGlobal(QPoint(90, 90)));
    m.release();
    EXPECT_EQ(m.frameWrites, 0);
    EXPECT_EQ(m.storedFrame(), QStringLiteral("-900 0 240 250"));
}

TEST(FloatingMonitor, WindowHintsStayQuietWhereTheyDoNotApply)
{
    // A lambda used as a message handler cannot capture, so the list has to be static. A static
    // list also outlives the test, hence the clear() for a repeated run.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        // The test platform's own word on raising a window, not a window-manager hint.
        if (!text.contains("does not support raise()"))
            messages << text;
    });
    Monitor m;
    m.monitor->show();
    const bool keeps = DesktopWindows::keepsWindowsAboveOnEveryWorkspace();
    DesktopWindows::showOnAllWorkspaces(m.panel()->windowHandle());
    m.monitor->hide();
    // The handler is put back before the checks, so whatever they print goes the usual way and
    // later tests do not write into this list.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(keeps) << "no window manager hints without X11";
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST(FloatingMonitor, RestoreAtLaunch)
{
    // The missing value stands for the first launch and must behave like false.
    for (const std::optional<bool> stored : {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)}) {
        Monitor m;
        if (stored)
            m.settings->setBool(FloatingMonitor::visibleKey, *stored);
        m.monitor->restoreIfNeeded();
        EXPECT_EQ(m.shown(), stored.value_or(false));
    }
}

TEST(FloatingMonitor, PlacementAndRestoreWithTwoScreens)
{
    // A 240 px wide panel with 20 px to the right edge gives x = 1660, and 20 px below the top of
    // the area gives y = 50.
    EXPECT_EQ(FloatingMonitor::initialPosition(kPrimary, {240, 180}), QPoint(1920 - 260, 50));

    struct Case {
        const char *what;
        QRect saved;
        QList<QRect> screens;
        std::optional<QPoint> expected;
    };
    // The screen is chosen first, then the frame is pushed inside it. At x = -180 a 240 px panel
    // has 180 px on the second screen and 60 on the primary, so it goes to the second with x = 0 -
    // 240. From (5000, 5000) it lands in the primary's far corner, 1920 - 240 and 1080 - 250.
    const QList<Case> cases = {
        {"inside the second screen", {-1000, 100, 240, 250}, {kPrimary, kSecond}, QPoint(-1000, 100)},
        {"hanging off the primary's right edge", {1800, 500, 240, 250}, {kPrimary, kSecond}, QPoint(1680, 500)},
        {"above the primary's top bar", {100, 0, 240, 250}, {kPrimary, kSecond}, QPoint(100, 30)},
        {"mostly on the second screen", {-180, 100, 240, 250}, {kPrimary, kSecond}, QPoint(-240, 100)},
        {"its screen is gone", {-1000, 100, 240, 250}, {kPrimary}, QPoint(0, 100)},
        {"far away", {5000, 5000, 240, 250}, {kPrimary, kSecond}, QPoint(1680, 830)},
        {"no screen", {10, 10, 240, 250}, {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FloatingMonitor::restoredPosition(c.saved, c.screens), c.expected) << c.what;

    // Through the panel: first show at the top right; a saved frame is restored onto the
    // screen that still exists.
    Monitor m;
    m.monitor->show();
    const QSize size = m.monitor->panel()->size();
    EXPECT_EQ(size.width(), 240);
    EXPECT_EQ(m.monitor->panel()->pos(), QPoint(1920 - 260, 50));
    // This place is on the second screen, away from the default, so a second show() that placed
    // the panel anew would be noticed.
    m.monitor->panel()->move(-900, 0);
    m.monitor->hide();
    m.monitor->show();
    EXPECT_EQ(m.monitor->panel()->pos(), QPoint(-900, 0)) << "the same panel keeps its place";
    m.monitor->hide();

    m.settings->setString(FloatingMonitor::frameKey, "-900 0 240 250");
    // The saved frame now overlaps no screen: x goes from -900 to 0 and y from 0 to 30.
    m.screens = {kPrimary};
    m.make();
    m.monitor->show();
    EXPECT_EQ(m.monitor->panel()->pos(), QPoint(0, 30)) << "moved onto the remaining screen";
}

TEST(FloatingMonitor, ViewShowsPlaceholdersThenReadings)
{
    Monitor m;
    m.monitor->show();
    MiniMonitorView *view = m.monitor->view();
    view->refresh();
    // Storage is known at once, while the CPU figure needs two readings. Until then its meter
    // shows the ellipsis with an empty bar, and the busiest line stays hidden.
    EXPECT_EQ(view->storageMeter()->value(), "120 GB free");
    EXPECT_EQ(view->cpuMeter()->value(), "…");
    EXPECT_EQ(view->cpuMeter()->fraction(), 0);
    EXPECT_TRUE(view->busiestLine()->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.status.samples == 1 && m.status.sleeps.size() == 1; }, 5000));
    m.status.wake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.status.status->cpu().has_value(); }, 5000));
    view->refresh();
    EXPECT_EQ(view->cpuMeter()->value(), "40%");
    EXPECT_EQ(view->memoryMeter()->value(), "6 GB");
    // The name stands between U+2068 and U+2069, the Unicode isolates, so right-to-left letters in
    // it cannot reorder the words and the percentage around it.
    EXPECT_EQ(view->busiestLine()->text(), "Busiest: \u2068Mail\u2069 · 30%");
}

// Nothing here blurs what lies behind the monitor: its material is opaque wherever it is drawn,
// round with clear corners where windows blend, square and opaque to the corners elsewhere.
TEST(FloatingMonitor, OpaqueMaterialRoundOnlyWhereWindowsBlend)
{
    for (const bool blend : {false, true}) {
        SCOPED_TRACE(blend ? "windows blend" : "nothing blends");
        Monitor m;
        m.monitor->show();
        FloatingMonitorPanel *panel = m.panel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        EXPECT_FALSE(panel->testAttribute(Qt::WA_TranslucentBackground)) << "offscreen, nothing blends";
        // Forces each case by hand, because the offscreen platform by itself gives the one without
        // blending.
        Material::prepareWindow(panel, blend);
        const QImage image = panel->grab().toImage();
        // grab() returns device pixels. Equal sizes mean a scale of 1, so the pixel positions used
        // below are those of the panel.
        ASSERT_EQ(image.size(), panel->size());
        const SeeThrough inside = seeThroughInside(image, blend ? 16 : 0);
        EXPECT_EQ(inside.pixels, 0) << inside.describe().toStdString();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), blend ? 0 : 255) << "the corner";
        EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), blend ? 0 : 255) << "the far corner";
    }
}

TEST(FloatingMonitor, AHostileBusiestNameNeverActs)
{
    for (const QString &name : DrawnText::hostileNames()) {
        Monitor m;
        // Set before show(), so that the first reading already has the name. The view is expected
        // to show the name of the application bundle and not that of the program file, x.
        m.status.programs = {"/Applications/" + name + ".app/Contents/MacOS/x"};
        m.monitor->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.status.samples == 1 && m.status.sleeps.size() == 1; }, 5000));
        m.status.wake();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.status.status->cpu().has_value(); }, 5000));
        MiniMonitorView *view = m.monitor->view();
        view->refresh();
        EXPECT_EQ(view->busiestLine()->text(), "Busiest: " + DisplayText::isolated(name) + " · 30%");
        EXPECT_EQ(DrawnText::acting(DrawnText::held(view)), QStringList());
        EXPECT_EQ(DrawnText::acting(DrawnText::painted(view)), QStringList());
    }
}

} // namespace
