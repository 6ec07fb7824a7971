/*
 * Turns scan results into short panels: rows with sizes and shares, and one sentence of advice.
 * The folder, large-files and application builders take a total, give up when it is not positive,
 * make rows measured against that total, and choose the hint last, because it draws on what was
 * gathered for the rows. The hints try their cases in a fixed order and the first match wins.
 * Totals are summed with a saturating addition, and a total of zero never reaches a division.
 * Apart from one constant set of folder names, nothing is kept between calls.
 */
#include "ScanSummary.h"

#include "ByteCountFormatter.h"
#include "DisplayText.h"
#include "Paths.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Sums of sizes never wrap: a corrupt tree's bytes must not turn a total negative.
qint64 addBytes(qint64 a, qint64 b)
{
    // The builtin returns true on overflow and leaves the wrapped value in sum, so sum is used
    // only when it returns false.
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // An addition overflows only when both operands have the same sign, so the sign of b alone
    // tells which limit was passed: the maximum plus 1 stays at the maximum.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 entriesBytes(const QList<DiskEntry> &entries)
{
    qint64 total = 0;
    for (const DiskEntry &e : entries)
        total = addBytes(total, e.bytes());
    return total;
}

double shareOf(qint64 part, qint64 whole)
{
    // The test keeps a zero or negative whole from being divided by; 25 of 100 gives 0.25.
    return whole > 0 ? double(part) / double(whole) : 0.0;
}

void sortLargestFirst(QList<ScanSummary::Item> &items)
{
    // Stability matters: rows of equal size keep the order in which the builder appended them, so
    // the same input always gives the same panel.
    std::stable_sort(items.begin(), items.end(),
                     [](const ScanSummary::Item &a, const ScanSummary::Item &b) { return a.bytes > b.bytes; });
}

// Folders that apps and tools fill again on their own.
const QSet<QString> &rebuiltFolderNames()
{
    // Built on the first call and shared afterwards. Lookups compare whole names and respect case,
    // so "caches" does not match "Caches".
    static const QSet<QString> names = {"Caches", "DerivedData", "node_modules", "Logs", ".gradle", ".npm", "CoreSimulator"};
    return names;
}

// Expects a list that is not empty and is sorted largest first, as folderSummary passes it. A
// rebuilt folder among the shown ones takes precedence however small it is, and the largest such
// folder is the one named.
QString folderHint(const QList<DiskEntry> &shown, qint64 total)
{
    for (const DiskEntry &child : shown) {
        if (rebuiltFolderNames().contains(child.name()))
            return DisplayText::isolated(child.name()) + QStringLiteral(" is rebuilt by apps and tools when they need it, so it’s usually "
                                                 "safe to clear. Clean up can find it for you.");
    }
    const DiskEntry &largest = shown.first();
    // With a total of 100, an item of 40 gets this hint and one of 39 falls through to the "spread
    // out" sentence.
    if (shareOf(largest.bytes(), total) >= 0.4) {
        return DisplayText::isolated(largest.name()) + QStringLiteral(" holds ") + ScanSummary::percentText(largest.bytes(), total)
            + QStringLiteral(" of this folder. ")
            + (largest.isDirectory() ? QStringLiteral("Open it to see what’s taking the space.")
                                     : QStringLiteral("It’s a single file, so check whether you still need it."));
    }
    return QStringLiteral("The space is spread out. The biggest item is ") + DisplayText::isolated(largest.name()) + QStringLiteral(" at ")
        + ByteCountFormatter::file(largest.bytes()) + QLatin1Char('.');
}

QString moreItemsText(qsizetype notShown)
{
    return notShown == 1 ? QStringLiteral("1 more item") : QString::number(notShown) + QStringLiteral(" more items");
}

qint64 kindBytes(const ApplicationReport &report, ApplicationDataKind kind)
{
    // Several areas can have the same kind, so their sizes are added up; a kind without areas
    // gives 0.
    qint64 total = 0;
    for (const ApplicationArea &area : report.areas) {
        if (area.location.kind == kind)
            total = addBytes(total, area.tree.bytes());
    }
    return total;
}

// The cache case comes before the bundle case: with 30 of cache and 65 of bundle in a total of 100
// both conditions hold, and the cache hint is given. items must already be sorted, since the last
// case names the first one.
QString applicationHint(const ApplicationReport &report, const QList<ScanSummary::Item> &items, qint64 total)
{
    const QString name = DisplayText::isolated(report.application.name);
    const qint64 cache = kindBytes(report, ApplicationDataKind::cache);
    // The division is an integer one, so a total of 3 gives a threshold of 0; the first test keeps
    // an application without cache from matching then.
    if (cache > 0 && cache >= total / 4) {
        return ByteCountFormatter::file(cache) + QStringLiteral(" of ") + name
            + QStringLiteral(" is cache, which it rebuilds on its own. Quit the app, then remove it from the Cache "
                             "folder below.");
    }
    const qint64 bundle = kindBytes(report, ApplicationDataKind::bundle);
    if (double(bundle) >= 0.6 * double(total)) {
        return QStringLiteral("Most of ") + name
            + QStringLiteral(" is the app itself. If you don’t use it, Uninstall frees the most space.");
    }
    const QString biggest = items.isEmpty() ? QStringLiteral("Its data") : items.first().title;
    return biggest + QStringLiteral(" is the biggest part of ") + name
        + QStringLiteral(". Open a folder below to see what’s inside.");
}

QString comparisonHint(const ApplicationReport &report, const QList<ApplicationReport> &analysed)
{
    // The search starts from the report itself and needs a strictly larger total to move on, so a
    // tie is decided in favour of this application.
    const ApplicationReport *largest = &report;
    qint64 largestBytes = report.totalBytes();
    for (const ApplicationReport &other : analysed) {
        const qint64 bytes = other.totalBytes();
        if (bytes > largestBytes) {
            largest = &other;
            largestBytes = bytes;
        }
    }
    // Compared by path and not by pointer, because analysed may hold its own copy of this report;
    // that copy must count as the same application. Both sentences begin with a space, as they are
    // appended to an existing hint.
    if (largest->application.path == report.application.path)
        return QStringLiteral(" It’s the largest app you’ve analyzed.");
    return QStringLiteral(" The largest app you’ve analyzed is ")
        + DisplayText::isolated(largest->application.name) + QStringLiteral(" at ")
        + ByteCountFormatter::file(largestBytes) + QLatin1Char('.');
}

} // namespace

QString ScanSummary::percentText(qint64 part, qint64 total)
{
    const double percent = double(part) / double(std::max<qint64>(total, 1)) * 100.0;
    // Tested before rounding, so 0.7 percent reads "<1%" and not "1%"; a part of 0 reads the same.
    // At the other end, 999 of 1000 is rounded up to "100%".
    if (percent < 1.0)
        return QStringLiteral("<1%");
    // std::round takes halves away from zero; formatting the double avoids any integer overflow.
    return QString::number(std::round(percent), 'f', 0) + QLatin1Char('%');
}

std::optional<ScanSummary> ScanSummary::folderSummary(const DiskEntry &folder, int top)
{
    // A folder whose own size is zero gives no panel even when it has children.
    if (folder.isNull() || folder.bytes() <= 0 || folder.children().isEmpty())
        return std::nullopt;
    const qint64 total = folder.bytes();
    const QList<DiskEntry> &children = folder.children();
    // The first few of a stable sort by size and name, in one pass: a folder of a million
    // items is neither copied nor sorted.
    const qsizetype wanted = std::max(top, 0);
    // Kept sorted and at most wanted long. With top 2 and sizes 5, 9, 7 it becomes [5], then [9,
    // 5], then [9, 7, 5], from which the 5 is dropped.
    QList<DiskEntry> first;
    for (const DiskEntry &child : children) {
        // The test for 0 comes first because last() needs an element. Once the list is full, a
        // child that does not sort before its last entry cannot belong to the result and is
        // skipped without an insertion.
        if (wanted == 0 || (first.size() == wanted && !DiskEntry::bySizeThenName(child, first.last())))
            continue;
        // upper_bound places a child after the entries equal to it, which keeps the listing's
        // order among equals. The search relies on the same comparison as the test above.
        first.insert(std::upper_bound(first.cbegin(), first.cend(), child, DiskEntry::bySizeThenName), child);
        if (first.size() > wanted)
            first.removeLast();
    }
    // Empty items get no row, even if that leaves fewer rows than asked for; they still count
    // among the "more items" below.
    QList<DiskEntry> shown;
    for (const DiskEntry &child : std::as_const(first)) {
        if (child.bytes() >= 1)
            shown.append(child);
    }
    if (shown.isEmpty())
        return std::nullopt;

    ScanSummary summary;
    for (const DiskEntry &child : shown) {
        summary.items.append({child.path(), child.name(),
                              child.isDirectory() ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"),
                              child.bytes(), percentText(child.bytes(), total) + QStringLiteral(" of this folder"),
                              shareOf(child.bytes(), total)});
    }
    // Measured against the folder's own size: with a total of 100 and rows of 50 and 20, the rest
    // is 30. A result of zero or less adds no row.
    const qint64 rest = total - entriesBytes(shown);
    if (rest >= 1) {
        summary.items.append({QStringLiteral("rest"), QStringLiteral("Everything else"),
                              QStringLiteral("square.stack.3d.up"), rest, moreItemsText(children.size() - shown.size()),
                              shareOf(rest, total)});
    }
    summary.hint = folderHint(shown, total);
    return summary;
}

ScanSummary::Item ScanSummary::kindItem(FileKind kind, const QList<DiskEntry> &entries, qint64 totalBytes)
{
    // The size comes from the given entries, while the share is taken against the caller's total
    // for the whole list.
    const qint64 bytes = entriesBytes(entries);
    const QString detail = entries.size() == 1 ? QStringLiteral("1 file")
                                               : QString::number(entries.size()) + QStringLiteral(" files");
    return {FileKinds::title(kind), FileKinds::title(kind), FileKinds::symbol(kind), bytes, detail,
            shareOf(bytes, totalBytes)};
}

std::optional<ScanSummary> ScanSummary::largeFilesSummary(const QList<DiskEntry> &files)
{
    const qint64 total = entriesBytes(files);
    if (files.isEmpty() || total < 1)
        return std::nullopt;

    QList<FileKind> kinds; // in order of first appearance, so equal sizes keep a fixed order
    QHash<FileKind, QList<DiskEntry>> byKind;
    for (const DiskEntry &file : files) {
        const FileKind kind = FileKinds::of(file.path());
        // Has to be asked before the next statement, since operator[] creates the key. The
        // separate list is needed because a QHash has no dependable order.
        if (!byKind.contains(kind))
            kinds.append(kind);
        byKind[kind].append(file);
    }
    ScanSummary summary;
    for (FileKind kind : kinds)
        summary.items.append(kindItem(kind, byKind.value(kind), total));
    sortLargestFirst(summary.items);

    // value() gives an empty list when there are no installers. If there are any, they decide the
    // hint, whatever their size.
    const QList<DiskEntry> installers = byKind.value(FileKind::installers);
    if (!installers.isEmpty()) {
        summary.hint = (installers.size() == 1
                            ? QStringLiteral("1 installer or disk image")
                            : QString::number(installers.size()) + QStringLiteral(" installers and disk images"))
            + QStringLiteral(" take up ") + ByteCountFormatter::file(entriesBytes(installers))
            + QStringLiteral(". Once an app is installed, its installer can usually go.");
    } else {
        // The early return guarantees a first element. The files may come in any order, so all are
        // compared; among equals the earliest stays.
        const DiskEntry *largest = &files.first();
        for (const DiskEntry &file : files) {
            if (file.bytes() > largest->bytes())
                largest = &file;
        }
        summary.hint = QStringLiteral("The largest file is ") + DisplayText::isolated(largest->name())
            + QStringLiteral(" at ") + ByteCountFormatter::file(largest->bytes()) + QStringLiteral(", in ")
            + DisplayText::isolated(Paths::lastComponent(largest->parentPath())) + QLatin1Char('.');
    }
    return summary;
}

std::optional<ScanSummary> ScanSummary::applicationSummary(const ApplicationReport &report,
                                                           const QList<ApplicationReport> &analysed)
{
    const qint64 total = report.totalBytes();
    if (report.areas.isEmpty() || total <= 0)
        return std::nullopt;

    ScanSummary summary;
    // This order decides which of two equally large kinds comes first, as the later sort is
    // stable. A kind left out here would get no row.
    for (ApplicationDataKind kind : {ApplicationDataKind::bundle, ApplicationDataKind::extensions,
                                     ApplicationDataKind::cache, ApplicationDataKind::logs,
                                     ApplicationDataKind::support, ApplicationDataKind::settings}) {
        const qint64 bytes = kindBytes(report, kind);
        if (bytes <= 0)
            continue;
        const QString title = ApplicationDataKinds::title(kind);
        summary.items.append({title, title, ApplicationDataKinds::symbol(kind), bytes,
                              percentText(bytes, total) + QStringLiteral(" of ")
                                  + DisplayText::isolated(report.application.name),
                              shareOf(bytes, total)});
    }
    // Must happen before the hint is made, which takes the first row as the biggest.
    sortLargestFirst(summary.items);
    summary.hint = applicationHint(report, summary.items, total);
    // Without other reports there is nothing to compare with, and the sentence would call this
    // application the largest regardless.
    if (!analysed.isEmpty())
        summary.hint += comparisonHint(report, analysed);
    return summary;
}

std::optional<QString> ScanSummary::cleanupHint(const QList<JunkGroup> &groups)
{
    qint64 total = 0;
    const JunkGroup *largest = nullptr;
    qint64 largestBytes = 0;
    for (const JunkGroup &group : groups) {
        const qint64 bytes = group.bytes();
        total = addBytes(total, bytes);
        // The null test accepts the first group whatever its size, so largest is set as soon as
        // there is a group. On a tie the earlier group stays.
        if (!largest || bytes > largestBytes) {
            largest = &group;
            largestBytes = bytes;
        }
    }
    // Groups that add up to nothing give no hint. For sizes 30, 50 and 20 the text names the
    // second group with "50%".
    if (!largest || total <= 0)
        return std::nullopt;
    return largest->id + QStringLiteral(" is the biggest at ") + ByteCountFormatter::file(largestBytes)
        + QStringLiteral(", ") + percentText(largestBytes, total)
        + QStringLiteral(" of everything found. Start there for the most space.");
}
