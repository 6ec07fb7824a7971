/*
 * Reduces byte counts, scan results and readings to the segments, fractions and widths that the
 * overview draws. The clean-up and application lists are sorted and cut by topFourAndRest(), while
 * the explorer takes its root's children in the order given; all three end in segmentsOf(), which
 * hands out colours by position. The functions keep no state between calls.
 */
#include "OverviewFigures.h"

#include "ByteCountFormatter.h"
#include "ChartPalette.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace OverviewFigures {

namespace {

constexpr int kNamedSegments = 4;

// The namespace is the context, as lupdate reads it for the wording catalogue.
QString tr(const char *text) { return QCoreApplication::translate("OverviewFigures", text); }

// Named segments for the first four (label, bytes) pairs and one remainder segment.
QList<ChartSegment> segmentsOf(const QList<std::pair<QString, qint64>> &top, qint64 rest, const QString &restLabel)
{
    // Colours are picked by position without a bounds check, so the palette must hold at least as
    // many as top has entries; callers pass at most kNamedSegments.
    const QList<QColor> palette = Dashboard::chartPalette();
    QList<ChartSegment> segments;
    for (qsizetype i = 0; i < top.size(); ++i)
        segments.append(ChartSegment(top[i].first, double(top[i].second), palette[i], ByteCountFormatter::file(top[i].second)));
    // A remainder of 0 or less gets no segment, so four or fewer entries are shown without one.
    if (rest > 0)
        segments.append(ChartSegment(restLabel, double(rest), palette[Dashboard::kRemainderColor], ByteCountFormatter::file(rest)));
    return segments;
}

// The first four of a list sorted largest first, and the sum of the others.
QList<ChartSegment> topFourAndRest(QList<std::pair<QString, qint64>> sized, const QString &restLabel)
{
    // Sizes 50, 40, 30, 20, 10 and 5 give four named segments and a remainder of 15.
    std::stable_sort(sized.begin(), sized.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    qint64 rest = 0;
    for (qsizetype i = kNamedSegments; i < sized.size(); ++i)
        rest += sized[i].second;
    return segmentsOf(sized.mid(0, kNamedSegments), rest, restLabel);
}

} // namespace

Storage storage(qint64 capacity, qint64 available)
{
    Storage s;
    s.used = capacity - available;
    // Guards the division. With a capacity of 500 and 125 available, used is 375, fraction 0.75
    // and percent 75.
    if (capacity > 0) {
        s.fraction = double(s.used) / double(capacity);
        s.percent = qint64(std::round(s.fraction * 100));
    }
    return s;
}

QList<ChartSegment> cleanupSegments(const QList<JunkGroup> &groups)
{
    QList<std::pair<QString, qint64>> sized;
    for (const JunkGroup &g : groups) {
        const qint64 bytes = g.bytes();
        // Dropped before sorting, so an empty group never takes one of the four named places.
        if (bytes > 0)
            sized.append({g.id, bytes});
    }
    return topFourAndRest(std::move(sized), tr("Other"));
}

qint64 itemsFound(const QList<JunkGroup> &groups)
{
    qint64 count = 0;
    for (const JunkGroup &g : groups)
        count += g.entries.size();
    return count;
}

bool cpuIsHigh(std::optional<double> cpu) { return cpu && *cpu > 85; }

// The reading is a percentage: 42 becomes 0.42, and no reading becomes 0.
double cpuFraction(std::optional<double> cpu) { return cpu ? *cpu / 100 : 0; }

double memoryFraction(std::optional<quint64> active, quint64 physical)
{
    return double(active.value_or(0)) / double(std::max<quint64>(physical, 1));
}

bool memoryIsHigh(double fraction) { return fraction > 0.85; }

qint64 roundedPercent(double fraction)
{
    const double percent = std::round(fraction * 100);
    // Converting NaN or infinity to an integer is undefined, so those give 0; 0.856 gives 86.
    return std::isfinite(percent) ? qint64(percent) : 0;
}

QList<ChartSegment> applicationSegments(const QHash<QString, ApplicationReport> &reports)
{
    QList<std::pair<QString, qint64>> sized;
    for (const ApplicationReport &r : reports)
        sized.append({r.application.name, r.totalBytes()});
    return topFourAndRest(std::move(sized), tr("Other apps"));
}

double barWidth(qint64 bytes, double largest, double rowWidth)
{
    constexpr double kMinimum = 4;
    const double width = double(bytes) * rowWidth / largest;
    // A largest of 0 makes the quotient infinite or NaN, and std::max would let either through.
    // Otherwise 250 of 1000 bytes in a row of 200 gives 50, and 5 bytes give 1, raised to 4.
    if (!std::isfinite(width))
        return kMinimum;
    return std::max(width, kMinimum);
}

QList<ChartSegment> explorerSegments(const std::optional<DiskEntry> &root)
{
    if (!root || root->bytes() <= 0)
        return {};
    QList<std::pair<QString, qint64>> top;
    qint64 shown = 0;
    // No sorting here. For a root of 100 bytes whose first four children hold 40, 25, 15 and 10,
    // the remainder is 10.
    for (const DiskEntry &child : root->children().mid(0, kNamedSegments)) {
        top.append({child.displayName(), child.bytes()});
        shown += child.bytes();
    }
    return segmentsOf(top, root->bytes() - shown, tr("Other"));
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).path();
}

} // namespace OverviewFigures
