// The settings window's frame: the page size rule, the navigation and the window itself.
#include "SettingsFixture.h"
#include "SettingsPage.h"
#include "SettingsWindow.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

TEST(SettingsPageLayout, SizeThatFits)
{
    struct Case {
        const char *name;
        std::optional<qreal> width, height;
        std::optional<qreal> content; // none: no form
        qreal maxIdeal;
        QSizeF expected;
    };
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
        std::function<qreal(qreal)> content;
        qreal askedWidth = -1;
        if (c.content)
            content = [&](qreal w) {
                askedWidth = w;
                return *c.content;
            };
        EXPECT_EQ(SettingsPageLayout::sizeThatFits(c.width, c.height, content, c.maxIdeal), c.expected) << c.name;
        if (c.content && !c.height) {
            EXPECT_EQ(askedWidth, c.expected.width()) << c.name;
        }
    }
    EXPECT_EQ(SettingsPageLayout::maxIdealHeight(nullptr), 790);
}

TEST(SettingsNavigation, NotifiesOnlyOnChange)
{
    SettingsNavigation navigation;
    QSignalSpy spy(&navigation, &SettingsNavigation::tabChanged);
    EXPECT_EQ(navigation.tab(), SettingsNavigation::Tab::general);
    navigation.setTab(SettingsNavigation::Tab::general);
    EXPECT_EQ(spy.count(), 0);
    navigation.setTab(SettingsNavigation::Tab::feedback);
    navigation.setTab(SettingsNavigation::Tab::feedback);
    EXPECT_EQ(spy.count(), 1);
}

TEST(SettingsWindow, OpensOnTheNavigationsTabAndFollowsIt)
{
    SettingsFixture f;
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
