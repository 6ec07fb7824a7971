// The floating monitor: show, hide and restore; placement with two fake screens; close routing.
#include "DisplayText.h"
#include "DrawnText.h"
#include "FloatingMonitor.h"
#include "MenubarFixture.h"
#include "MeterRow.h"
#include "MiniMonitorView.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {

// Qt coordinates (top-left origin): the primary screen, and a second one to its left, higher up.
const QRect kPrimary(0, 30, 1920, 1050); // a 30 px top bar
const QRect kSecond(-1280, -200, 1280, 1024);

struct Monitor {
    StatusFixture status;
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    QList<QRect> screens;
    std::unique_ptr<FloatingMonitor> monitor;

    Monitor()
    {
        screens.append(kPrimary);
        screens.append(kSecond);
        make();
    }
    void make()
    {
        FloatingMonitor::Environment env;
        env.status = status.status.get();
        env.settings = settings.get();
        env.accent = [] { return QColor(Qt::green); };
        env.screens = [this] { return screens; };
        monitor = std::make_unique<FloatingMonitor>(env);
    }
    bool shown() const { return monitor->panel() && monitor->panel()->isVisible(); }
    std::optional<bool> stored() const { return settings->boolValue(FloatingMonitor::visibleKey); }
};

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
    QCloseEvent close;
    QCoreApplication::sendEvent(m.monitor->panel(), &close);
    EXPECT_FALSE(close.isAccepted()) << "the panel is kept";
    EXPECT_FALSE(m.shown());
    EXPECT_EQ(m.status.status->viewers(), 0);
    EXPECT_EQ(m.stored(), false);
}

TEST(FloatingMonitor, RestoreAtLaunch)
{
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
    EXPECT_EQ(FloatingMonitor::initialPosition(kPrimary, {240, 180}), QPoint(1920 - 260, 50));

    struct Case {
        const char *what;
        QRect saved;
        QList<QRect> screens;
        std::optional<QPoint> expected;
    };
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

    // Through the panel: first show at the top right, a move is kept, the next run restores it
    // onto the screen that still exists.
    Monitor m;
    m.monitor->show();
    const QSize size = m.monitor->panel()->size();
    EXPECT_EQ(size.width(), 240);
    EXPECT_EQ(m.monitor->panel()->pos(), QPoint(1920 - 260, 50));
    m.monitor->panel()->move(-900, 0);
    QCoreApplication::processEvents();
    m.monitor->hide();
    m.monitor->show();
    EXPECT_EQ(m.monitor->panel()->pos(), QPoint(-900, 0)) << "the same panel keeps its place";
    m.monitor->hide();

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
    EXPECT_EQ(view->busiestLine()->text(), "Busiest: \u2068Mail\u2069 · 30%");
}

TEST(FloatingMonitor, AHostileBusiestNameNeverActs)
{
    for (const QString &name : DrawnText::hostileNames()) {
        Monitor m;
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
