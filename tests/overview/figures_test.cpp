/*
 * Checks the numbers behind the overview's charts, warnings and bars by calling the
 * OverviewFigures functions directly on small hand-made data. The builders below create files,
 * junk groups and application reports of chosen sizes, and labels() turns the resulting segments
 * into short texts, so that order, names and amounts are compared in one step. The segment tests
 * share one pattern: the four largest parts are shown, and a remainder above zero becomes a fifth.
 * The tests keep no common state and can run in any order.
 */
#include "ChartPalette.h"
#include "OverviewFigures.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr qint64 GB = 1'000'000'000;

DiskEntry file(const QString &path, qint64 bytes)
{
    return DiskEntry(path, bytes, false, false, std::nullopt, {}, false);
}

// The entries are numbered within the group, giving paths such as /c/B/0 and /c/B/1, so no two of
// them share a path.
JunkGroup group(const QString &id, QList<qint64> sizes)
{
    JunkGroup g;
    g.id = id;
    int i = 0;
    for (qint64 s : sizes)
        g.entries << file(QStringLiteral("/c/%1/%2").arg(id).arg(i++), s);
    return g;
}

// The application itself is the only area, so the report's total is exactly the bytes passed in.
ApplicationReport report(const QString &name, qint64 bytes)
{
    ApplicationReport r;
    r.application.name = name;
    r.application.path = QStringLiteral("/Applications/%1.app").arg(name);
    r.areas << ApplicationArea{ApplicationLocation{r.application.path, name}, file(r.application.path, bytes)};
    return r;
}

// The value is converted to an integer first, since a large double could otherwise be printed in
// exponent form, such as 5e+09.
QStringList labels(const QList<ChartSegment> &segments)
{
    QStringList out;
    for (const ChartSegment &s : segments)
        out << QStringLiteral("%1=%2").arg(s.label).arg(qint64(s.value));
    return out;
}

} // namespace

// Used is plain subtraction and may turn negative. The share is that amount over the capacity, or
// 0 when there is no capacity, and the percentage is the share rounded to a whole number, with
// 62.5 going up to 63.
TEST(OverviewFigures, StorageRounding)
{
    struct Case {
        qint64 capacity, available, used, percent;
        double fraction;
    } cases[] = {
        {1000, 375, 625, 63, 0.625},   // 62.5 % rounds up
        {1000, 376, 624, 62, 0.624},   // 62.4 % rounds down
        {1000, 1000, 0, 0, 0},         // nothing used
        {1000, 0, 1000, 100, 1},       // full
        {0, 0, 0, 0, 0},               // no figures
        {0, 5, -5, 0, 0},              // no capacity: no share
        {1000, 1200, -200, -20, -0.2}, // more available than capacity: as computed
    };
    for (const Case &c : cases) {
        const OverviewFigures::Storage s = OverviewFigures::storage(c.capacity, c.available);
        EXPECT_EQ(s.used, c.used) << c.capacity << "/" << c.available;
        EXPECT_EQ(s.percent, c.percent) << c.capacity << "/" << c.available;
        EXPECT_DOUBLE_EQ(s.fraction, c.fraction) << c.capacity << "/" << c.available;
    }
}

TEST(OverviewFigures, CleanupSegments)
{
    // The totals are B 3, A 5, C 2 + 1 = 3, D 1, E 0.5 and F 0.2 GB. Sorted, A leads; B and C are
    // equal, so B stays ahead as in the input. E and F are left over and make up Other with 0.7
    // GB.
    const QList<JunkGroup> six = {group(QStringLiteral("B"), {3 * GB}), group(QStringLiteral("A"), {5 * GB}),
                                  group(QStringLiteral("C"), {2 * GB, 1 * GB}), group(QStringLiteral("D"), {GB}),
                                  group(QStringLiteral("E"), {GB / 2}), group(QStringLiteral("F"), {GB / 5})};
    const QList<ChartSegment> segments = OverviewFigures::cleanupSegments(six);
    EXPECT_EQ(labels(segments), (QStringList{QStringLiteral("A=5000000000"), QStringLiteral("B=3000000000"),
                                             QStringLiteral("C=3000000000"), QStringLiteral("D=1000000000"),
                                             QStringLiteral("Other=700000000")}))
        << "equal totals keep their order";
    const QList<QColor> palette = Dashboard::chartPalette();
    // Colours follow the position after sorting, and Other takes the fifth.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(segments[i].color, palette[i]) << i;
    EXPECT_EQ(segments[0].detail, QStringLiteral("5 GB"));
    EXPECT_EQ(segments[4].detail, QStringLiteral("700 MB"));

    const QList<JunkGroup> four = six.mid(0, 4);
    // Exactly four groups fill the chart and leave no remainder.
    EXPECT_EQ(OverviewFigures::cleanupSegments(four).size(), 4) << "no Other";

    // Z holds two entries of zero bytes and Y holds none, so neither has a size to draw, yet Z's
    // two entries are still counted as items.
    const QList<JunkGroup> empty = {group(QStringLiteral("Z"), {0, 0}), group(QStringLiteral("Y"), {})};
    EXPECT_TRUE(OverviewFigures::cleanupSegments(empty).isEmpty());
    EXPECT_EQ(OverviewFigures::itemsFound(empty), 2) << "entries of empty groups still count";
    EXPECT_EQ(OverviewFigures::itemsFound(six), 7);

    // Fresh ids on every build.
    EXPECT_NE(OverviewFigures::cleanupSegments(four).first().id, OverviewFigures::cleanupSegments(four).first().id);
}

// The reports come in a QHash, which has no fixed order, so the expected order can come only from
// sorting by size.
TEST(OverviewFigures, ApplicationSegments)
{
    const auto build = [](QList<std::pair<const char *, qint64>> sizes) {
        QHash<QString, ApplicationReport> reports;
        for (const auto &[name, bytes] : sizes)
            reports.insert(QString::fromLatin1(name), report(QString::fromLatin1(name), bytes));
        return OverviewFigures::applicationSegments(reports);
    };
    EXPECT_TRUE(build({}).isEmpty());
    EXPECT_EQ(labels(build({{"A", 4}, {"B", 3}, {"C", 2}, {"D", 1}})),
              (QStringList{QStringLiteral("A=4"), QStringLiteral("B=3"), QStringLiteral("C=2"), QStringLiteral("D=1")}));
    EXPECT_EQ(build({{"A", 4}, {"B", 3}, {"C", 2}, {"D", 1}, {"E", 0}}).size(), 4) << "a remainder of 0 makes no Other apps";
    const QList<ChartSegment> six = build({{"A", 60}, {"B", 50}, {"C", 40}, {"D", 30}, {"E", 20}, {"F", 10}});
    ASSERT_EQ(six.size(), 5);
    EXPECT_EQ(six[4].label, QStringLiteral("Other apps"));
    // E and F are combined: 20 + 10 = 30.
    EXPECT_EQ(six[4].value, 30.0);
    EXPECT_EQ(six[4].color, Dashboard::chartPalette()[4]);
}

TEST(OverviewFigures, ExplorerSegments)
{
    // The total is passed apart from the children's sizes, so the two can be made to disagree.
    const auto root = [](QList<qint64> sizes, qint64 total) {
        QList<DiskEntry> children;
        int i = 0;
        for (qint64 s : sizes)
            children << file(QStringLiteral("/r/c%1").arg(i++), s);
        return std::optional(DiskEntry(QStringLiteral("/r"), total, true, false, std::nullopt, children, false));
    };
    EXPECT_TRUE(OverviewFigures::explorerSegments(std::nullopt).isEmpty());
    EXPECT_TRUE(OverviewFigures::explorerSegments(root({}, 0)).isEmpty());
    EXPECT_EQ(labels(OverviewFigures::explorerSegments(root({5, 3, 2}, 10))),
              (QStringList{QStringLiteral("c0=5"), QStringLiteral("c1=3"), QStringLiteral("c2=2")}));
    // The four largest add up to 18, and 25 - 18 leaves 7. Adding up the remaining children would
    // give only 3, so the difference covers bytes that no listed child accounts for.
    EXPECT_EQ(labels(OverviewFigures::explorerSegments(root({6, 5, 4, 3, 2, 1}, 25))),
              (QStringList{QStringLiteral("c0=6"), QStringLiteral("c1=5"), QStringLiteral("c2=4"), QStringLiteral("c3=3"),
                           QStringLiteral("Other=7")}))
        << "the remainder comes from the root's own total";
}

// Both limits are exclusive: exactly 85 % is not yet high. CPU is given as a percentage and memory
// as a fraction, so the same limit appears as 85.0 and as 0.85. A missing reading counts as 0 and
// never as high.
TEST(OverviewFigures, WarningLevels)
{
    EXPECT_FALSE(OverviewFigures::cpuIsHigh(std::nullopt));
    EXPECT_FALSE(OverviewFigures::cpuIsHigh(85.0));
    EXPECT_TRUE(OverviewFigures::cpuIsHigh(85.1));
    EXPECT_FALSE(OverviewFigures::memoryIsHigh(0.85));
    EXPECT_TRUE(OverviewFigures::memoryIsHigh(0.8501));
    EXPECT_EQ(OverviewFigures::cpuFraction(std::nullopt), 0);
    EXPECT_EQ(OverviewFigures::cpuFraction(37.0), 0.37);

    const quint64 physical = 16ull << 30;
    EXPECT_EQ(OverviewFigures::memoryFraction(std::nullopt, physical), 0);
    // Five eighths of 16 GiB is 10 GiB, a share of 0.625; 62.5 % rounds up to 63.
    EXPECT_EQ(OverviewFigures::roundedPercent(OverviewFigures::memoryFraction(physical / 8 * 5, physical)), 63);
    EXPECT_EQ(OverviewFigures::memoryFraction(1000, 0), 1000.0) << "no installed figure divides by 1";
}

// A bar's width is its share of the largest times the row, and never less than 4, so that small
// items stay visible. Results that are not finite fall back to 4 too: 0 / 0 is not a number and 5
// / 0 is infinite, and neither may reach the layout.
TEST(OverviewFigures, BarWidths)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        qint64 bytes;
        double largest, row, expected;
    } cases[] = {
        {100, 100, 200, 200}, // the largest spans the row
        {1, 100, 200, 4},     // a hundredth: 2 px, raised to 4
        {50, 100, 200, 100},
        {0, 0, 200, 4},       // largest 0
        {5, 0, 200, 4},       // divides into infinity
        {5, nan, 200, 4},
        {5, 100, 0, 4},       // no width yet
    };
    for (const Case &c : cases)
        EXPECT_EQ(OverviewFigures::barWidth(c.bytes, c.largest, c.row), c.expected) << c.bytes << "/" << c.largest;
}
