/*
 * Exercises the ring gauge, the clickable card and the pill button as real widgets. Arc arithmetic
 * is checked through static functions, painting by sampling pixels from paintedImage, and clicks
 * and hover by synthetic QTest mouse events. CardFixture builds one shown window holding a card
 * with a label and a pill, and its two counters tell which action a click reached. The theme test
 * changes the shared ThemeStore that the accent colour depends on, so it puts the earlier theme
 * back when done.
 */
#include "ChartPalette.h"
#include "DashboardCard.h"
#include "PillButton.h"
#include "RingGauge.h"
#include "ThemeStore.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "KitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>


TEST(RingGauge, ArcSpans)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double fraction;
        double covered;
    } cases[] = {{-0.2, 0}, {0, 0}, {0.25, 0.25}, {0.5, 0.5}, {1, 1}, {1.7, 1}, {nan, 0}, {inf, 1}, {-inf, 0}};
    // Fractions are clamped to 0…1 and NaN counts as 0. The span is in Qt's sixteenths of a
    // degree, 360 × 16 = 5760, and negative means clockwise, so 0.25 gives -1440.
    for (const Case &c : cases) {
        EXPECT_EQ(RingGauge::arcFraction(c.fraction), c.covered) << c.fraction;
        EXPECT_EQ(RingGauge::arcSpan16(c.fraction), -qRound(c.covered * 5760)) << c.fraction;
    }
}

TEST(RingGauge, HalfFillsTheRightSideFromTwelveToSix)
{
    RingGauge gauge;
    gauge.resize(84, 84);
    gauge.setLineWidth(9);
    gauge.setColor(QColor(255, 0, 0));
    gauge.setFraction(0.5);
    gauge.setLabel(QStringLiteral("50%"));
    const QImage image = paintedImage(&gauge);
    // Middle of the 9 px stroke: (84 - 9) / 2 = 37.5 from the centre at 42. Sampling there keeps
    // clear of the antialiased edges.
    const double r = (84 - 9) / 2.0;
    const auto at = [&](double deg) {
        const double a = deg * std::numbers::pi / 180;
        return image.pixelColor(QPoint(int(42 + r * std::sin(a)), int(42 - r * std::cos(a))));
    };
    EXPECT_EQ(at(90), QColor(255, 0, 0));
    EXPECT_EQ(at(30), QColor(255, 0, 0));
    EXPECT_EQ(at(150), QColor(255, 0, 0));
    EXPECT_NE(at(270), QColor(255, 0, 0));
    EXPECT_GT(at(270).alpha(), 0) << "the track";

    // A negative fraction clamps to nothing, so the 3 o'clock pixel at x = int(42 + 37.5) = 79,
    // red a moment ago, must lose the arc's colour.
    gauge.setFraction(-0.2);
    EXPECT_NE(paintedImage(&gauge).pixelColor(QPoint(int(42 + r), 42)), QColor(255, 0, 0));
}

TEST(RingGauge, CaptionOnlyWhenGiven)
{
    RingGauge gauge;
    gauge.resize(84, 84);
    gauge.setLabel(QStringLiteral("37%"));
    gauge.setCaption(QString());
    // The gauge is never shown, so isVisible() would be false in both cases; isHidden() reports
    // the caption's own state.
    EXPECT_TRUE(gauge.captionWidget()->isHidden());
    gauge.setCaption(QStringLiteral("CPU"));
    EXPECT_FALSE(gauge.captionWidget()->isHidden());
}

// The callbacks capture this, so a fixture has to stay where it was built. The card, label and
// pill belong to the window through their parents and must not be deleted separately.
struct CardFixture {
    QWidget window;
    int cardRuns = 0;
    int pillRuns = 0;
    DashboardCard *card = nullptr;
    PillButton *pill = nullptr;
    QLabel *text = nullptr;

    CardFixture()
    {
        window.resize(600, 400);
        card = new DashboardCard(QStringLiteral("sparkles"), QStringLiteral("Clean up"), std::nullopt, [this] { ++cardRuns; }, &window);
        card->setGeometry(10, 10, 300, 230);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        text = new QLabel(QStringLiteral("Nothing is removed without your review."), content);
        column->addWidget(text);
        // The stretch takes the spare height, which leaves the middle of the card free for clicks
        // and pixel samples that must hit neither the label nor the pill.
        column->addStretch(1);
        pill = new PillButton(QStringLiteral("Scan now"), [this] { ++pillRuns; }, content);
        column->addWidget(pill, 0, Qt::AlignRight);
        card->setContent(content);
        window.show();
        // Lets the show and layout events run, so the children have their final geometry before a
        // test aims the mouse at them.
        processEvents();
    }
};

TEST(DashboardCard, ClicksRunTheRightAction)
{
    CardFixture f;
    QTest::mouseClick(f.card, Qt::LeftButton, {}, QPoint(150, 120)); // empty area
    EXPECT_EQ(f.cardRuns, 1);
    QTest::mouseClick(f.text, Qt::LeftButton, {}, QPoint(5, 5)); // a label inside
    EXPECT_EQ(f.cardRuns, 2);
    QTest::mouseClick(f.pill, Qt::LeftButton);
    EXPECT_EQ(f.pillRuns, 1);
    EXPECT_EQ(f.cardRuns, 2) << "the pill's click does not reach the card";
    QTest::mouseClick(f.card, Qt::LeftButton, {}, QPoint(1, 1)); // outside the rounded corner
    EXPECT_EQ(f.cardRuns, 2);

    // A mouse event that a child leaves unhandled can travel on to its parent, so the card's
    // counter is checked along with the pill's.
    f.pill->setEnabled(false);
    QTest::mouseClick(f.pill, Qt::LeftButton);
    EXPECT_EQ(f.pillRuns, 1);
    EXPECT_EQ(f.cardRuns, 2) << "a disabled pill does not pass its click to the card";
}

TEST(DashboardCard, HoverBrightensAndLightsTheArrow)
{
    CardFixture f;
    const QImage before = paintedImage(f.card);
    QTest::mouseMove(f.card, QPoint(150, 120));
    processEvents();
    ASSERT_TRUE(f.card->hovering());
    const QImage during = paintedImage(f.card);
    // A spot without text or pill, where the alpha comes from the card's own background because
    // paintedImage starts out transparent.
    const QPoint empty(150, 200);
    EXPECT_GT(during.pixelColor(empty).alphaF(), before.pixelColor(empty).alphaF());

    // The arrow takes the accent colour while hovered (the default accent is green-blue;
    // the secondary colour is a grey).
    const auto hasAccent = [&](const QImage &image) {
        for (int x = 300 - 18 - 12; x < 300 - 16; ++x)
            for (int y = 14; y < 40; ++y) {
                const QColor c = image.pixelColor(x, y);
                // A grey has equal channels, so green exceeding red by more than 60 rules it out;
                // the alpha limit drops faint edge pixels.
                if (c.alpha() > 100 && c.green() - c.red() > 60)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasAccent(during));
    EXPECT_FALSE(hasAccent(before));

    // The card spans x 10…309 and y 10…239 in the window, so this point is well outside it.
    QTest::mouseMove(&f.window, QPoint(500, 380));
    processEvents();
    EXPECT_FALSE(f.card->hovering());
}

TEST(DashboardCard, IsAButtonForAccessibility)
{
    CardFixture f;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.card);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Clean up"));
}

TEST(PillButton, ThemeChangeRecoloursAtOnce)
{
    const AppTheme before = ThemeStore::shared().theme();
    PillButton pill(QStringLiteral("Review"));
    pill.resize(pill.sizeHint());
    pill.show();
    processEvents();
    // Near the left end at mid height, so the sample shows the pill's fill and not its text.
    const QPoint inside(6, pill.height() / 2);
    const QColor first = paintedImage(&pill).pixelColor(inside);
    // rgb() reports full opacity for both colours, so this compares the hue channels and ignores
    // alpha.
    EXPECT_EQ(first.rgb(), Dashboard::accent().rgb());

    const AppTheme &other = AppTheme::all().at(3);
    // No events are processed between this call and the next painting, so the new accent has to be
    // picked up synchronously.
    ThemeStore::shared().setTheme(other);
    const QColor second = paintedImage(&pill).pixelColor(inside);
    EXPECT_EQ(second.rgb(), Dashboard::accent().rgb());
    EXPECT_NE(second, first);
    // Only EXPECT checks stand between the switch and this line; a failing ASSERT would return
    // early and leave the other theme set for later tests.
    ThemeStore::shared().setTheme(before);
}
