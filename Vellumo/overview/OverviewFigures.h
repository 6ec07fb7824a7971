#pragma once

#include "ApplicationTypes.h"
#include "ChartSegment.h"
#include "CleanupTypes.h"
#include "DiskEntry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What the overview page shows, computed from the models' values alone. Segment lists are
// built anew on every call (fresh ids), with colours from the current chart palette.
namespace OverviewFigures {

// ---- storage header ----
struct Storage {
    qint64 used = 0;     // capacity − available
    double fraction = 0; // used ÷ capacity; 0 without a capacity
    qint64 percent = 0;  // fraction × 100 rounded half away from zero; 0 without a capacity
};
Storage storage(qint64 capacity, qint64 available);

// ---- clean-up card ----
// Non-empty groups, largest first (ties keep their order), the first four as segments and
// the rest as "Other" when it adds up to more than 0.
QList<ChartSegment> cleanupSegments(const QList<JunkGroup> &groups);
// Entries over all groups, empty groups included.
qint64 itemsFound(const QList<JunkGroup> &groups);

// ---- activity card ----
// A CPU figure strictly above 85 and a memory fraction strictly above 0.85 are warnings.
bool cpuIsHigh(std::optional<double> cpu);
double cpuFraction(std::optional<double> cpu);
// Active ÷ max(physical, 1); 0 while there is no reading.
double memoryFraction(std::optional<quint64> active, quint64 physical);
bool memoryIsHigh(double fraction);
qint64 roundedPercent(double fraction);

// ---- applications card ----
// Reports by total size, largest first (stable), the first four as segments and the rest as
// "Other apps" when it adds up to more than 0.
QList<ChartSegment> applicationSegments(const QHash<QString, ApplicationReport> &reports);

// ---- largest files and explorer cards ----
// The width of a file's bar in a row of rowWidth: bytes × rowWidth ÷ largest, at least 4;
// 4 whenever that cannot be computed.
double barWidth(qint64 bytes, double largest, double rowWidth);
// The first four children of the root as segments and the root's remaining bytes as
// "Other"; nothing without a root of more than 0 bytes.
QList<ChartSegment> explorerSegments(const std::optional<DiskEntry> &root);
// The folder part of a file path ("/home/ada/a.iso" → "/home/ada").
QString folderOf(const QString &path);

} // namespace OverviewFigures
