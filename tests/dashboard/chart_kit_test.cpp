/*
 * Checks the chart widgets on two levels: first the static functions for hit testing, percentages,
 * tip content and palette with tables of values, then real widgets that are shown, hovered with
 * synthetic mouse moves and sampled pixel by pixel. The polar helpers turn clock angles into
 * points, so expectations can be read as positions on the ring. Segments are matched by id, so a
 * result has to be looked up in the same list that was passed in. Tip fading is a static switch
 * and the theme is shared too; NoFade and the palette test each set such state back when they
 * finish.
 */
#include "ChartPalette.h"
#include "ChartSegment.h"
#include "DonutChart.h"
#include "ElidedLabel.h"
#include "Elision.h"
#include "FittingLabel.h"
#include "HoverTip.h"
#include "LegendRow.h"
#include "Style.h"
#include "ThemeStore.h"
#include "TipOverlay.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "KitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Gives a centre of (50, 50) and an outer radius r of 50, so 0.6 r is 30 and 0.72 r is 36.
const QSizeF kArea(100, 100);

// A point at a clockwise angle from 12 o'clock (degrees) and a radius, in a 100 × 100 area.
QPointF polar(double degrees, double radius)
{
    const double a = degrees * std::numbers::pi / 180;
    // Screen y grows downward, hence the minus: 0° at radius 45 is (50, 5) and 90° is (95, 50).
    return {50 + radius * std::sin(a), 50 - radius * std::cos(a)};
}

// Builds segments labelled S0, S1 and so on, cycling through five palette colours. Every call
// creates fresh ids, so two lists made from the same values do not match each other.
QList<ChartSegment> segments(std::initializer_list<double> values)
{
    QList<ChartSegment> list;
    int i = 0;
    for (double v : values) {
        list << ChartSegment(QStringLiteral("S%1").arg(i), v, Dashboard::chartPalette().value(i % 5));
        ++i;
    }
    return list;
}

// Returns -1 for no segment and -2 for a segment whose id is not in the list, so a wrong hit
// cannot pass for a miss.
int indexOf(const QList<ChartSegment> &list, const std::optional<ChartSegment> &s)
{
    if (!s)
        return -1;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == s->id)
            return i;
    return -2;
}


// Turns tip fading off for its lifetime, so tips appear and vanish at once. The destructor always
// switches fading on instead of restoring the previous value, so the lifetimes of two instances
// should not overlap.
struct NoFade {
    NoFade() { TipOverlay::setAnimated(false); }
    ~NoFade() { TipOverlay::setAnimated(true); }
};

} // namespace

TEST(ChartSegment, EachSegmentGetsItsOwnId)
{
    // Label, value and colour are equal, so only the id can tell the two apart.
    const ChartSegment a(QStringLiteral("A"), 1, Qt::red);
    const ChartSegment b(QStringLiteral("A"), 1, Qt::red);
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNull());
}

TEST(DonutChart, SegmentAtTable)
{
    // Values 1 and 3 add up to 4, so the first segment covers 0°–90° and the second 90°–360°. In
    // the other list the leading zero spans no angle, and 12 o'clock belongs to the segment after
    // it.
    const QList<ChartSegment> oneThree = segments({1, 3});
    const QList<ChartSegment> zeroFirst = segments({0, 2, 2});
    // The rows refer to the two lists above instead of copying them. Both limits of the hit zone
    // count as hits: radius 30 and 50 find a segment, 29 and 51 do not. The zone reaches further
    // in than the painted ring, which starts at 36, so radius 32 still hits.
    struct Case {
        const char *what;
        const QList<ChartSegment> &list;
        QPointF point;
        int expected; // -1: nothing
    } cases[] = {
        {"first quarter of {1,3}", oneThree, polar(45, 45), 0},
        {"second part of {1,3}", oneThree, polar(135, 45), 1},
        {"last quarter of {1,3}", oneThree, polar(300, 45), 1},
        {"straight up, on the ring", oneThree, polar(0, 45), 0},
        {"straight up skips a zero segment", zeroFirst, polar(0, 45), 1},
        {"inside the drawn hole but past 0.6 r", oneThree, polar(45, 32), 0},
        {"exactly 0.6 r", oneThree, polar(45, 30), 0},
        {"exactly r", oneThree, polar(45, 50), 0},
        {"nearer than 0.6 r", oneThree, polar(45, 29), -1},
        {"outside r", oneThree, polar(45, 51), -1},
        {"centre", oneThree, QPointF(50, 50), -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(indexOf(c.list, DonutChart::segmentAt(c.list, c.point, kArea)), c.expected) << c.what;

    // A wide area: the radius is half the smaller side, centred.
    EXPECT_EQ(indexOf(oneThree, DonutChart::segmentAt(oneThree, QPointF(200 + 40, 50), QSizeF(400, 100))), 1);
    // The radius is 50, so 60 from the centre misses although the point lies inside the 400 wide
    // area. The hit above, 40 to the right, sits exactly at 90°, where the second segment begins.
    EXPECT_EQ(indexOf(oneThree, DonutChart::segmentAt(oneThree, QPointF(200 + 60, 50), QSizeF(400, 100))), -1);
}

TEST(DonutChart, NoSegmentWithoutAPositiveTotal)
{
    // The totals are 0, 0, 0 and -1. In {2, -2} one value is positive, but the sum decides, so
    // there is still nothing to hit.
    for (const QList<ChartSegment> &list : {QList<ChartSegment>(), segments({0, 0}), segments({2, -2}), segments({-1})}) {
        EXPECT_FALSE(DonutChart::segmentAt(list, polar(45, 45), kArea));
        EXPECT_LE(DonutChart::total(list), 0);
    }
}

TEST(DonutChart, RoundingAtTheEndOfTheCircleGivesTheLastSegment)
{
    // A tiny last segment and a point just before 12 o'clock: rounding must not yield nothing.
    const QList<ChartSegment> list = segments({0.1, 0.2, 1e-300});
    // 1e-300 is lost when added to 0.3, so the last segment adds nothing to the running sum. The
    // point lies 1e-9 left of 12 o'clock at radius 45, an angle just short of the full circle.
    const auto s = DonutChart::segmentAt(list, QPointF(50 - 1e-9, 5), kArea);
    // Any segment of the list is accepted; only -1 and -2 fail.
    EXPECT_GE(indexOf(list, s), 0);
}

TEST(DonutChart, PercentLines)
{
    // Halves round away from zero: 12.5% becomes 13, 0.5% becomes 1 and 0.4% becomes 0. A negative
    // value keeps its sign, while a total that is zero, negative or NaN, or an infinite value,
    // gives an empty line.
    struct Case {
        double value, total;
        const char *expected;
    } cases[] = {
        {1, 4, "25% of this chart"},   {3, 4, "75% of this chart"}, {12.5, 100, "13% of this chart"},
        {0.4, 100, "0% of this chart"}, {0.5, 100, "1% of this chart"}, {5, 5, "100% of this chart"},
        {-1, 4, "-25% of this chart"}, {1, 0, ""}, {1, -3, ""},
        {1, std::numeric_limits<double>::quiet_NaN(), ""}, {std::numeric_limits<double>::infinity(), 5, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DonutChart::percentLine(c.value, c.total), QString::fromUtf8(c.expected)) << c.value << "/" << c.total;
}

TEST(DonutChart, TipContent)
{
    QList<ChartSegment> list;
    // The total is 4, which makes the shares 25% and 75%. Only the first segment has a detail
    // text, and its colour is half transparent to show that the tip does not take over the alpha.
    list << ChartSegment(QStringLiteral("Caches"), 1, QColor(255, 0, 0, 128), QStringLiteral("1 GB"))
         << ChartSegment(QStringLiteral("Logs"), 3, Qt::blue);
    const auto first = DonutChart::tipFor(list, list[0].id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, QStringLiteral("Caches"));
    EXPECT_EQ(first->lines, (QStringList{QStringLiteral("1 GB"), QStringLiteral("25% of this chart")}));
    ASSERT_TRUE(first->color);
    EXPECT_EQ(*first->color, QColor(255, 0, 0)) << "the dot is drawn at full opacity";

    const auto second = DonutChart::tipFor(list, list[1].id);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->lines, QStringList{QStringLiteral("75% of this chart")}) << "an empty detail is dropped";

    // An id that is not in the list gives no tip, which is the situation after the segments are
    // replaced under a resting pointer.
    EXPECT_FALSE(DonutChart::tipFor(list, QUuid::createUuid()));
    EXPECT_FALSE(DonutChart::tipFor(list, std::nullopt));
}

TEST(TipOverlay, OriginIsOffsetFromThePointerWithoutClamping)
{
    // Negative and far away points get the same offset, so (5000, 4000) becomes (5014, 4014)
    // whatever the window size.
    const QPointF points[] = {{0, 0}, {10, 20}, {-5, 3}, {99.5, 99.5}, {5000, 4000}};
    for (QPointF p : points)
        EXPECT_EQ(TipOverlay::tipOrigin(p), p + QPointF(14, 14));
}

TEST(ChartPalette, FiveColoursWhoseFirstFollowsTheTheme)
{
    const AppTheme before = ThemeStore::shared().theme();
    const QList<QColor> palette = Dashboard::chartPalette();
    // Stops here on a wrong size, because the indexes up to 4 used below would be out of range.
    // The theme is still unchanged at this point, so returning early does no harm.
    ASSERT_EQ(palette.size(), 5);
    EXPECT_EQ(palette[4], QColor::fromRgbF(0.45f, 0.45f, 0.45f));
    EXPECT_EQ(palette[4].alpha(), 255);
    EXPECT_EQ(palette[1], Style::color(Style::Color::cyan));

    const AppTheme &other = AppTheme::all().at(4);
    ThemeStore::shared().setTheme(other);
    const QList<QColor> after = Dashboard::chartPalette();
    // The expected colour goes through the same float conversion, so exact equality holds without
    // a tolerance.
    EXPECT_EQ(after[0], QColor::fromRgbF(float(other.accentRGB[0]), float(other.accentRGB[1]), float(other.accentRGB[2])));
    EXPECT_NE(after[0], palette[0]);
    // Only the first colour may follow the theme; the other four have to stay identical.
    EXPECT_EQ(after.mid(1), palette.mid(1));
    ThemeStore::shared().setTheme(before);
}

// ---- the donut on screen ----

struct DonutFixture {
    // Declared first, so fading is off before the window exists and comes back on only after the
    // window and its children are destroyed.
    NoFade noFade;
    QWidget window;
    // The initializers of both children use the window, so it has to be declared above them; it
    // also owns and deletes them.
    DonutChart *donut = new DonutChart(&window);
    QWidget *neighbour = new QWidget(&window);

    DonutFixture()
    {
        window.resize(400, 300);
        // At 120 × 120 the donut has its centre at (60, 60) and a radius of 60, the numbers that
        // polar120 relies on.
        donut->setGeometry(20, 20, 120, 120);
        neighbour->setGeometry(150, 20, 200, 200);
        // An opaque background would cover a tip stacked below this widget, which makes the
        // stacking order matter.
        neighbour->setAutoFillBackground(true);
        window.show();
        processEvents();
    }
    void move(QPointF p) { QTest::mouseMove(donut, p.toPoint()); processEvents(); }
    // Paints the donut anew on every call, so repeated calls can follow a running animation.
    QColor pixel(QPointF p) { return paintedImage(donut).pixelColor(p.toPoint()); }
};

// Same as polar, but for the 120 × 120 donut of the fixture, with its centre at (60, 60).
QPointF polar120(double degrees, double radius)
{
    const double a = degrees * std::numbers::pi / 180;
    return {60 + radius * std::sin(a), 60 - radius * std::cos(a)};
}

TEST(DonutChartView, SmallSectorCoversTwelveToThreeOClock)
{
    DonutFixture f;
    QList<ChartSegment> list;
    list << ChartSegment(QStringLiteral("Small"), 1, QColor(255, 0, 0)) << ChartSegment(QStringLiteral("Big"), 3, QColor(0, 0, 255));
    f.donut->setSegments(list);
    const QImage image = paintedImage(f.donut);
    // Radius 51 is about the middle of the painted ring, which runs from 0.72 × 60 = 43.2 to 60.
    // The angles tested keep away from the sector borders at 0° and 90°.
    const auto at = [&](double deg) { return image.pixelColor(polar120(deg, 51).toPoint()); };
    EXPECT_EQ(at(45), QColor(255, 0, 0));
    EXPECT_EQ(at(20), QColor(255, 0, 0));
    EXPECT_EQ(at(70), QColor(255, 0, 0));
    for (double deg : {110.0, 180.0, 270.0, 340.0})
        EXPECT_EQ(at(deg), QColor(0, 0, 255)) << deg;
    // The hole inside 0.72 r and the gap at 12 o'clock stay empty.
    EXPECT_EQ(image.pixelColor(polar120(45, 38).toPoint()).alpha(), 0);
    EXPECT_EQ(image.pixelColor(polar120(0, 51).toPoint()).alpha(), 0);
}

TEST(DonutChartView, HoverGrowsInwardDimsOthersAndShowsTheTipBesideThePointer)
{
    DonutFixture f;
    QList<ChartSegment> list;
    list << ChartSegment(QStringLiteral("Small"), 1, QColor(255, 0, 0), QStringLiteral("1 GB"))
         << ChartSegment(QStringLiteral("Big"), 3, QColor(0, 0, 255));
    f.donut->setSegments(list);
    const QPointF pointer = polar120(45, 50);
    f.move(pointer);
    ASSERT_EQ(f.donut->hovered(), list[0].id);
    // Radius 42.5 lies between 0.68 r = 40.8 and 0.72 r = 43.2, so it is coloured only once the
    // sector has grown. The growth is animated and NoFade covers only the tip, hence the wait of
    // up to two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.pixel(polar120(45, 42.5)) == QColor(255, 0, 0); }, 2000))
        << "the hovered sector grows inward to 0.68 r";
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.pixel(polar120(180, 51)).alpha() < 120; }, 2000)) << "others dim";

    TipOverlay *overlay = f.donut->overlay();
    ASSERT_TRUE(overlay->isShown());
    ChartTip *tip = overlay->tip();
    ASSERT_TRUE(tip && tip->isVisible());
    EXPECT_EQ(tip->parentWidget(), &f.window) << "the tip lives in the window's layer";
    // The card is a part of the tip widget, so its corner is mapped and not the widget's position.
    // The pointer is at about (95.4, 24.6) in the donut; adding 14 and rounding gives (109, 39),
    // which is (129, 59) in the window.
    EXPECT_EQ(tip->mapTo(&f.window, tip->cardRect().topLeft()), f.donut->mapTo(&f.window, (pointer + QPointF(14, 14)).toPoint()));
    EXPECT_EQ(tip->content().lines, (QStringList{QStringLiteral("1 GB"), QStringLiteral("25% of this chart")}));
    // Drawn above the neighbouring widget it reaches over.
    EXPECT_GT(f.window.children().indexOf(tip), f.window.children().indexOf(f.neighbour));
    // The tip sits 14 px from the pointer, so a tip that took mouse events could end up under a
    // moving pointer and end the donut's hover.
    EXPECT_TRUE(tip->testAttribute(Qt::WA_TransparentForMouseEvents));

    // New segments under the hover: nothing matches, every sector dims, no tip.
    QList<ChartSegment> replaced;
    replaced << ChartSegment(QStringLiteral("A"), 1, QColor(255, 0, 0)) << ChartSegment(QStringLiteral("B"), 1, QColor(0, 0, 255));
    f.donut->setSegments(replaced);
    // The old id stays hovered although neither new segment carries it, and that mismatch is what
    // dims both.
    EXPECT_TRUE(f.donut->hovered().has_value());
    EXPECT_FALSE(overlay->isShown());
    // Read without waiting, so the new sectors have to be dim from their first painting. Values 1
    // and 1 split the ring at 180°, so 45° and 200° sample one sector each.
    EXPECT_LT(f.pixel(polar120(45, 51)).alpha(), 120);
    EXPECT_LT(f.pixel(polar120(200, 51)).alpha(), 120);

    // Into the middle: nothing hovered, full opacity again.
    f.move(QPointF(60, 60));
    EXPECT_FALSE(f.donut->hovered().has_value());
    EXPECT_FALSE(overlay->isShown());
    // The opacity returns through an animation, so the full colour is awaited, while the hover
    // state and the tip are checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.pixel(polar120(200, 51)) == QColor(0, 0, 255); }, 2000));
}

TEST(DonutChartView, ZeroTotalShowsTheFaintRingAndNoTip)
{
    DonutFixture f;
    f.donut->setSegments(segments({0, 0}));
    const QImage image = paintedImage(f.donut);
    const QColor ring = image.pixelColor(polar120(90, 53).toPoint()); // 14 px ring, inset 7: 46…60
    // The limits only bracket the alpha: above 10 proves that something was painted, below 40 that
    // it is much fainter than a sector.
    EXPECT_GT(ring.alpha(), 10);
    EXPECT_LT(ring.alpha(), 40);
    EXPECT_EQ(image.pixelColor(polar120(90, 40).toPoint()).alpha(), 0);
    // With a positive total this radius would be a hit, so only the zero total keeps the hover
    // empty.
    f.move(polar120(90, 53));
    EXPECT_FALSE(f.donut->hovered().has_value());
    EXPECT_FALSE(f.donut->overlay()->isShown());
}

TEST(DonutChartView, CentreTakesNoPointer)
{
    DonutFixture f;
    auto *centre = new QLabel(QStringLiteral("12 GB"));
    f.donut->setCenter(centre);
    // The label was created without a parent or size; setCenter stretches it over the whole donut,
    // including the ring, which is why it must let the pointer through.
    EXPECT_EQ(centre->geometry(), f.donut->rect());
    EXPECT_TRUE(centre->testAttribute(Qt::WA_TransparentForMouseEvents));
    // childAt skips widgets that are transparent for mouse events, so a null result means the
    // pointer reaches the donut itself.
    EXPECT_EQ(f.donut->childAt(60, 60), nullptr);
}

// ---- hover tip, legend and labels ----

TEST(HoverTip, FollowsThePointerOverChildrenAndGoesOnLeave)
{
    NoFade noFade;
    QWidget window;
    window.resize(300, 200);
    auto *target = new QWidget(&window);
    target->setGeometry(10, 10, 120, 80);
    auto *child = new QLabel(QStringLiteral("child"), target);
    child->setGeometry(20, 20, 60, 30);
    auto *outside = new QWidget(&window);
    outside->setGeometry(150, 10, 100, 100);
    int builds = 0;
    // Counts how often the content is built, so the end of the test can tell that no work is done
    // for a pointer that is elsewhere.
    HoverTip *hover = HoverTip::attach(target, [&] {
        ++builds;
        return std::optional(ChartTipContent{Qt::red, QStringLiteral("Title"), {QStringLiteral("line")}});
    });
    window.show();
    processEvents();
    EXPECT_FALSE(hover->pointer());

    QTest::mouseMove(target, QPoint(5, 5));
    processEvents();
    // Has to be an ASSERT, like the one after the move to the child, so that a missing position
    // stops the test before it is dereferenced.
    ASSERT_TRUE(hover->pointer());
    EXPECT_TRUE(hover->overlay()->isShown());

    QTest::mouseMove(child, QPoint(10, 10)); // (30, 30) in the target
    processEvents();
    ASSERT_TRUE(hover->pointer());
    EXPECT_EQ(*hover->pointer(), QPointF(30, 30));
    ChartTip *tip = hover->overlay()->tip();
    // Target offset 10, pointer 30 and tip offset 14 add up to 54 on both axes.
    EXPECT_EQ(tip->mapTo(&window, tip->cardRect().topLeft()), QPoint(10 + 30 + 14, 10 + 30 + 14));

    QTest::mouseMove(outside, QPoint(50, 50));
    processEvents();
    EXPECT_FALSE(hover->pointer());
    EXPECT_FALSE(hover->overlay()->isShown());
    // Holds right after the leave only because fading is off.
    EXPECT_FALSE(tip->isVisible());
    const int buildsWhileAway = builds;
    QTest::mouseMove(outside, QPoint(60, 60));
    processEvents();
    EXPECT_EQ(builds, buildsWhileAway) << "nothing is built while the pointer is elsewhere";
}

TEST(HoverTip, NoContentNoTip)
{
    NoFade noFade;
    QWidget window;
    window.resize(100, 100);
    // The overlay exists even when the builder returns nothing; it just stays unshown.
    HoverTip *hover = HoverTip::attach(&window, [] { return std::optional<ChartTipContent>(); });
    window.show();
    processEvents();
    QTest::mouseMove(&window, QPoint(30, 30));
    processEvents();
    EXPECT_FALSE(hover->overlay()->isShown());
}

TEST(ChartTip, SizeFollowsItsTextsAndADotOnlyWithAColour)
{
    ChartTip withDot, without;
    const QString longTitle = QStringLiteral("A rather long title that would wrap anywhere else");
    // Both tips get the same title and lines, so any difference in size comes from the colour dot:
    // 14 px more width and no extra height.
    withDot.setContent({Qt::red, longTitle, {QStringLiteral("1 GB"), QString()}});
    without.setContent({std::nullopt, longTitle, {QStringLiteral("1 GB"), QString()}});
    EXPECT_EQ(withDot.cardRect().width() - without.cardRect().width(), 8 + 6);
    // The card is at least as wide as the title on a single line, so the title need not wrap.
    EXPECT_GE(without.cardRect().width(), QFontMetrics(Style::font(11, Style::Weight::semibold)).horizontalAdvance(longTitle));
    EXPECT_EQ(withDot.cardRect().height(), without.cardRect().height());
}

TEST(LegendRow, LongLabelShortensInTheMiddleAndTheDetailStaysWhole)
{
    const QString label = QStringLiteral("Application Support caches of a very long name indeed");
    LegendRow row(ChartSegment(label, 1, Qt::red, QStringLiteral("1.23 GB")));
    // Too narrow for the label and the detail together, which forces the row to choose which of
    // them gives way.
    row.resize(180, row.sizeHint().height());
    row.show();
    processEvents();
    // Read after the events have run, because the shortened text depends on the width that the
    // layout gives the label.
    const QString shown = row.labelWidget()->shownText();
    EXPECT_NE(shown, label);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Appl")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("deed")));
    EXPECT_EQ(row.detailWidget()->text(), QStringLiteral("1.23 GB"));
    // The detail keeps at least its preferred width, so all the shortening falls on the label.
    EXPECT_GE(row.detailWidget()->width(), row.detailWidget()->sizeHint().width());
    EXPECT_LE(row.detailWidget()->geometry().right(), row.width());
}

TEST(FittingLabel, ShrinksToFitButNotBelowItsMinimum)
{
    QFont font = Style::figures(14, Style::Weight::semibold);
    const QString text = QStringLiteral("1,234.5 GB");
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    // One pixel more than the natural width fits without shrinking, so the size stays at 14.
    EXPECT_EQ(FittingLabel::fittedPixelSize(text, font, natural + 1, 0.6), 14);
    const qreal fitted = FittingLabel::fittedPixelSize(text, font, natural * 0.8, 0.6);
    EXPECT_LT(fitted, 14);
    EXPECT_GE(fitted, 14 * 0.6);
    QFont probe = font;
    // Pixel sizes are whole numbers, so the result is cut to an int before measuring. The text
    // must really fit at that size, not just by proportion.
    probe.setPixelSize(int(fitted));
    EXPECT_LE(QFontMetricsF(probe).horizontalAdvance(text), natural * 0.8);
    EXPECT_EQ(FittingLabel::fittedPixelSize(text, font, 5, 0.6), 8) << "floor of 0.6 × 14";
    // An empty text has no width and fits even into 0 pixels, so nothing shrinks.
    EXPECT_EQ(FittingLabel::fittedPixelSize(QString(), font, 0, 0.6), 14);
}

TEST(ElidedLabel, ShowsOutsideTextAsPlainOneLineText)
{
    ElidedLabel label(QStringLiteral("<b>a</b>\nb"), Qt::ElideRight);
    // Wide enough to rule out shortening, so the only change is the line break, which becomes one
    // replacement character; the tags stay as literal text.
    label.resize(500, 20);
    EXPECT_EQ(label.shownText(), QStringLiteral("<b>a</b>\uFFFDb"));
}

TEST(Elision, AHugeTextShowsWhatItsWholeWouldShow)
{
    // A path thousands of folders deep: only its ends are measured, and the line reads the same.
    QString deep;
    // Each level adds 11 characters, such as /level00001, which makes 44,000 in total.
    for (int level = 1; level <= 4000; ++level)
        deep += QStringLiteral("/level%1").arg(level, 5, 10, QLatin1Char('0'));
    // One character outside the basic plane takes two UTF-16 units, so a cut at an odd position
    // would split it.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    const QFontMetrics metrics(Style::font(10));
    struct Case {
        const char *name;
        QString text;
    };
    const Case cases[] = {
        {"short", QStringLiteral("/home/me/notes.txt")},
        {"deep path", deep},
        {"surrogate pairs at the cuts", QString(pair).repeated(9000)},
    };
    for (const Case &c : cases) {
        for (const Qt::TextElideMode mode : {Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideRight}) {
            for (const int width : {0, 40, 300}) {
                SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(int(mode)) + ", width " + std::to_string(width));
                const QString bounded = Elision::bounded(c.text, mode, width);
                // The limit depends on the width and not on the text: 34, 194 and 1234 characters
                // for the three widths.
                EXPECT_LE(bounded.size(), 4 * width + 34);
                // Emptiness is tested first because front() and back() need at least one
                // character. A low surrogate in front or a high one at the end would be half of a
                // split pair.
                EXPECT_FALSE(bounded.isEmpty() || bounded.front().isLowSurrogate() || bounded.back().isHighSurrogate());
                // Qt's own result for the whole text is the reference, so cutting the text
                // beforehand must never change what is displayed.
                EXPECT_EQ(Elision::elided(metrics, c.text, mode, width), metrics.elidedText(c.text, mode, width));
            }
        }
    }
    // The path has 18 characters, below the limit of 34 that applies at width 0, so it comes back
    // unchanged.
    EXPECT_EQ(Elision::bounded(cases[0].text, Qt::ElideMiddle, 0), cases[0].text);
}
