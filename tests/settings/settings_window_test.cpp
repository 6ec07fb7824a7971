// The settings window's frame: the page size rule, the navigation, the window itself and the
// wheel over its forms.
#include "GeneralSettings.h"
#include "SettingsFixture.h"
#include "SettingsPage.h"
#include "SettingsWindow.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

// How a page answers a proposed size: the width is at least 420 and defaults to 480, while the
// height is the form's own, kept between 260 and the screen's limit unless one is proposed.
TEST(SettingsPageLayout, SizeThatFits)
{
    struct Case {
        const char *name;
        std::optional<qreal> width, height;
        std::optional<qreal> content; // none: no form
        qreal maxIdeal;
        QSizeF expected;
    };
    // The limit caps just the form's own height: 2000 stops at 790, yet a proposed 1000 is taken
    // whole. The floor of 260 holds for both, so a form of 100 and a proposal of 100 each end at
    // 260.
    const QList<Case> cases = {
        {"narrow proposal widens to 420", 300, std::nullopt, 500, 790, {420, 500}},
        {"open width is 480", std::nullopt, std::nullopt, 500, 790, {480, 500}},
        {"tall form stops at the screen's limit", std::nullopt, std::nullopt, 2000, 900 - 110, {480, 790}},
        {"short form is 260", 600, std::nullopt, 100, 790, {600, 260}},
        {"a proposed height is taken", 500, 1000, 100, 790, {500, 1000}},
        {"a small proposed height is 260", 500, 100, 100, 790, {500, 260}},
        {"no form", std::nullopt, std::nullopt, std::nullopt, 790, {480, 260}},
    };
    for (const Case &c : cases) {
        // Stays empty for the case without a form, which then gets the smallest height.
        std::function<qreal(qreal)> content;
        qreal askedWidth = -1;
        if (c.content)
            content = [&](qreal w) {
                askedWidth = w;
                return *c.content;
            };
        EXPECT_EQ(SettingsPageLayout::sizeThatFits(c.width, c.height, content, c.maxIdeal), c.expected) << c.name;
        // The form must be measured at the width it will really get. For a proposal of 300 that is
        // 420, and asking at 300 could give a height for other line breaks.
        if (c.content && !c.height) {
            EXPECT_EQ(askedWidth, c.expected.width()) << c.name;
        }
    }
    // Without a screen the limit is the same 790 as the 900 - 110 above.
    EXPECT_EQ(SettingsPageLayout::maxIdealHeight(nullptr), 790);
}

TEST(SettingsNavigation, NotifiesOnlyOnChange)
{
    SettingsNavigation navigation;
    QSignalSpy spy(&navigation, &SettingsNavigation::tabChanged);
    EXPECT_EQ(navigation.tab(), SettingsNavigation::Tab::general);
    // general is already the starting tab, so setting it must stay silent. Of the two identical
    // calls further down, just the first counts.
    navigation.setTab(SettingsNavigation::Tab::general);
    EXPECT_EQ(spy.count(), 0);
    navigation.setTab(SettingsNavigation::Tab::feedback);
    navigation.setTab(SettingsNavigation::Tab::feedback);
    EXPECT_EQ(spy.count(), 1);
}

TEST(SettingsWindow, OpensOnTheNavigationsTabAndFollowsIt)
{
    SettingsFixture f;
    // Set before the window exists, so the window has to read the current tab when it is built and
    // cannot rely on the change signal.
    f.navigation.setTab(SettingsNavigation::Tab::contact);
    SettingsWindow window(f.services());
    window.show();
    EXPECT_EQ(window.tabs()->currentIndex(), 2);
    QStringList titles;
    for (int i = 0; i < window.tabs()->count(); ++i)
        titles << window.tabs()->tabText(i);
    EXPECT_EQ(titles, (QStringList{"General", "Feedback", "Contact"}));

    // A sidebar link while the window shows.
    f.navigation.setTab(SettingsNavigation::Tab::feedback);
    EXPECT_EQ(window.tabs()->currentIndex(), 1);
    // The user's click goes back into the navigation, so the window reopens there.
    window.tabs()->setCurrentIndex(0);
    EXPECT_EQ(f.navigation.tab(), SettingsNavigation::Tab::general);
}

TEST(SettingsWindow, HeightFollowsTheTabWithinBoundsAndEscapeCloses)
{
    SettingsFixture f;
    SettingsWindow window(f.services());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GE(window.minimumWidth(), 420);

    // The General form is taller than the limit: the page stops there and scrolls.
    const qreal limit = SettingsPageLayout::maxIdealHeight(window.screen());
    SettingsPage *general = window.page(SettingsNavigation::Tab::general);
    EXPECT_LE(general->idealHeight(480), limit);
    EXPECT_GE(general->idealHeight(480), 260);
    // An empty tab is 260 high, and the window shrinks to it.
    const int generalHeight = window.height();
    f.navigation.setTab(SettingsNavigation::Tab::contact);
    EXPECT_EQ(window.page(SettingsNavigation::Tab::contact)->idealHeight(480), 260);
    EXPECT_LT(window.height(), generalHeight);

    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// A wheel turned over a combo box, slider or spin box would normally change its value. Here it has
// to scroll the page instead, unless the control has focus.
TEST(SettingsWindow, TheWheelScrollsTheFormAndChangesNoSetting)
{
    SettingsFixture f;
    StorageAlertRule alert;
    alert.enabled = true;
    alert.kind = StorageAlertRule::Kind::freeBelow;
    alert.freeGigabytes = 50;
    f.alerts->setRule(alert);
    f.setVolume(500'000'000'000, 120'000'000'000);
    SettingsWindow window(f.services());
    window.show();
    window.activateWindow();
    // Focus is checked and set below, and a widget has focus only while its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    SettingsPage *page = window.page(SettingsNavigation::Tab::general);
    QScrollBar *bar = page->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the General form scrolls";

    QList<QWidget *> controls;
    // Finds the controls by type rather than by name, so one added to the form later is covered
    // too.
    for (QWidget *w : page->widget()->findChildren<QWidget *>())
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QSlider *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            controls << w;
    ASSERT_GE(controls.size(), 3) << "alert rule, free-space limit and large file size";

    // Starts after the alert rule is set, so that setup is not counted as a change.
    QSignalSpy changes(f.store.get(), &SettingsStore::changed);

    const auto wheelOver = [](QWidget *control, int delta) {
        const QPointF local = QRectF(control->rect()).center();
        // An angle delta of 120 is one notch of a common mouse wheel, and a negative one scrolls
        // down.
        QWheelEvent wheel(local, control->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // As from the window system (sendEvent would make it the app's own): only such a wheel
        // goes on to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(control, &wheel);
    };
    for (QWidget *control : controls) {
        // This can move the scroll bar itself, so the position is read after it.
        page->ensureWidgetVisible(control);
        for (int delta : {-120, 120}) {
            const int before = bar->value();
            // Down where the form can go down, else up.
            const int towards = (delta < 0) == (before < bar->maximum()) ? delta : -delta;
            wheelOver(control, towards);
            EXPECT_NE(bar->value(), before) << control->metaObject()->className();
        }
        EXPECT_FALSE(control->hasFocus()) << "the wheel gives no focus";
    }
    // The message is evaluated only if the check fails, and then the list has a first entry to
    // read.
    EXPECT_EQ(changes.count(), 0) << changes.first().first().toString().toStdString();
    EXPECT_EQ(f.alerts->rule().freeGigabytes, 50);
    EXPECT_EQ(f.alerts->rule().kind, StorageAlertRule::Kind::freeBelow);

    // A focused control still takes the wheel.
    QComboBox *kind = window.findChild<GeneralSettings *>()->alertKind();
    page->ensureWidgetVisible(kind);
    kind->setFocus(Qt::MouseFocusReason);
    const int scrolled = bar->value();
    // One notch down moves the combo box from its first entry to the second, from freeBelow to
    // usedAbove. The page must stay where it is, or one turn would do both.
    wheelOver(kind, -120);
    EXPECT_EQ(f.alerts->rule().kind, StorageAlertRule::Kind::usedAbove);
    EXPECT_EQ(bar->value(), scrolled);
}
