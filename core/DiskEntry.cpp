/*
 * Holds measured file trees as shared, unchanging nodes, and derives new trees and lists from
 * them. A node stores its parent's path and its own name, and the full path is joined on request.
 * Changes copy one node and share its children, so pruning rebuilds only the folders on the way to
 * a removed path. The listing and counting functions walk the tree with their own work list and
 * look only below the entry they are given.
 */
#include "DiskEntry.h"

#include "Paths.h"
#include "TextOrder.h"

#include <algorithm>

namespace {
// children() returns a reference, so a null entry needs a list that outlives the call.
const QList<DiskEntry> kNoChildren;
}

DiskEntry::DiskEntry() = default;

DiskEntry::DiskEntry(Data *data) : d(data) {}

DiskEntry::DiskEntry(const QString &path, qint64 bytes, bool isDirectory, bool isSymbolicLink,
                     std::optional<QDateTime> modified, QList<DiskEntry> children, bool incomplete)
{
    auto *data = new Data;
    // "/" and bare names keep their whole text as the name with an empty parent, which path()
    // takes as the sign to return the name alone.
    if (path == QLatin1String("/") || !path.contains(QLatin1Char('/'))) {
        data->name = path;
    } else {
        data->parent = Paths::parent(path);
        data->name = Paths::lastComponent(path);
    }
    data->bytes = bytes;
    data->isDirectory = isDirectory;
    data->isSymbolicLink = isSymbolicLink;
    // An invalid date is stored as no date. Milliseconds become nanoseconds, so 1,500 ms is kept
    // as 1,500,000,000.
    if (modified && modified->isValid()) {
        data->hasModified = true;
        data->modifiedNs = modified->toMSecsSinceEpoch() * 1000000;
    }
    data->children = std::move(children);
    data->incomplete = incomplete;
    d = data;
}

DiskEntry DiskEntry::make(const QString &parentPath, const QString &name, qint64 bytes, bool isDirectory,
                          bool isSymbolicLink, bool hasModified, qint64 modifiedNs, QList<DiskEntry> children,
                          bool incomplete)
{
    auto *data = new Data;
    // Keeping the caller's string lets siblings made with the same parent text share one buffer;
    // the text is stored as given, without splitting or checking.
    data->parent = parentPath;
    data->name = name;
    data->bytes = bytes;
    data->isDirectory = isDirectory;
    data->isSymbolicLink = isSymbolicLink;
    data->hasModified = hasModified;
    data->modifiedNs = modifiedNs;
    data->children = std::move(children);
    data->incomplete = incomplete;
    return DiskEntry(data);
}

QString DiskEntry::path() const
{
    if (!d)
        return QString();
    if (d->parent.isEmpty())
        return d->name;
    return Paths::appending(d->parent, d->name);
}

QString DiskEntry::name() const { return d ? d->name : QString(); }
QString DiskEntry::parentPath() const { return d ? d->parent : QString(); }
qint64 DiskEntry::bytes() const { return d ? d->bytes : 0; }
bool DiskEntry::isDirectory() const { return d && d->isDirectory; }
bool DiskEntry::isSymbolicLink() const { return d && d->isSymbolicLink; }
bool DiskEntry::incomplete() const { return d && d->incomplete; }
const QList<DiskEntry> &DiskEntry::children() const { return d ? d->children : kNoChildren; }

std::optional<QDateTime> DiskEntry::modified() const
{
    if (!d || !d->hasModified)
        return std::nullopt;
    // Whole milliseconds only: 1,999,999 ns comes back as 1 ms. Callers that need the full value
    // use modifiedNs().
    return QDateTime::fromMSecsSinceEpoch(d->modifiedNs / 1000000);
}

std::optional<qint64> DiskEntry::modifiedNs() const
{
    if (!d || !d->hasModified)
        return std::nullopt;
    return d->modifiedNs;
}

// The caller supplies the new size; it is not summed from the children here. The entry must not be
// null, since its data is copied.
DiskEntry DiskEntry::withChildren(QList<DiskEntry> children, qint64 bytes) const
{
    auto *data = new Data(*d);
    // The copy starts with no owners; the entry built from it below becomes the first.
    data->ref.storeRelaxed(0);
    data->children = std::move(children);
    data->bytes = bytes;
    return DiskEntry(data);
}

DiskEntry DiskEntry::withBytes(qint64 bytes) const
{
    auto *data = new Data(*d);
    data->ref.storeRelaxed(0);
    data->bytes = bytes;
    return DiskEntry(data);
}

bool DiskEntry::bySizeThenName(const DiskEntry &a, const DiskEntry &b)
{
    if (a.bytes() != b.bytes())
        return a.bytes() > b.bytes();
    return TextOrder::localizedStandardCompare(a.name(), b.name()) < 0;
}

void DiskEntry::sortBySizeThenName(QList<DiskEntry> &entries)
{
    // Stable, so entries that tie on both size and name keep their previous order.
    std::stable_sort(entries.begin(), entries.end(), &DiskEntry::bySizeThenName);
}

namespace {

// The folder above a path ("/a/b" -> "/a", "/a" -> "/"), none above "/" or a bare name.
std::optional<QString> parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || path == QLatin1String("/"))
        return std::nullopt;
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The entry's contents without the removed paths. Only folders that hold a removed path are
// rebuilt; every other subtree is shared as it is, so the cost follows the removed paths,
// not the size of the tree.
DiskEntry pruneBelow(const DiskEntry &entry, const QString &path, const QSet<QString> &removed,
                     const QSet<QString> &holders)
{
    // A folder listed without its contents (as name search builds them) keeps its measured
    // size: there is nothing below it to prune.
    if (!entry.isDirectory() || entry.children().isEmpty() || !holders.contains(path))
        return entry;
    QList<DiskEntry> kept;
    kept.reserve(entry.children().size());
    qint64 total = 0;
    for (const DiskEntry &child : entry.children()) {
        const QString childPath = child.path();
        // A removed folder goes with its whole subtree, without a descent into it.
        if (removed.contains(childPath))
            continue;
        DiskEntry pruned = pruneBelow(child, childPath, removed, holders);
        // The new size is the sum of what stays, not the old size less what went: children of 50,
        // 30 and 20 bytes without the 30 give 70.
        total += pruned.bytes();
        kept.append(std::move(pruned));
    }
    // Pruning can shrink a child below its siblings, so the size order has to be restored.
    DiskEntry::sortBySizeThenName(kept);
    return entry.withChildren(std::move(kept), total);
}

} // namespace

std::optional<DiskEntry> DiskEntry::removing(const DiskEntry &entry, const QSet<QString> &removedPaths)
{
    if (removedPaths.isEmpty())
        return entry;
    // The entry itself, or a folder above it, was removed ("/" counts only as itself).
    const QString path = entry.path();
    // Walks upwards, so for "/a/b" both "/a/b" and "/a" are looked up. "/" is left out here and
    // handled by the check after the loop.
    for (std::optional<QString> p = path; p && *p != QLatin1String("/"); p = parentOf(*p))
        if (removedPaths.contains(*p))
            return std::nullopt;
    if (removedPaths.contains(path))
        return std::nullopt;
    // Collects every folder above a removed path. The climb stops at a folder already held,
    // because its own parents were added with it: after "/a/b/c" has added "/a/b", "/a" and "/",
    // "/a/b/d" adds nothing.
    QSet<QString> holders;
    for (const QString &removed : removedPaths)
        for (std::optional<QString> p = parentOf(removed); p && !holders.contains(*p); p = parentOf(*p))
            holders.insert(*p);
    return pruneBelow(entry, path, removedPaths, holders);
}

QList<DiskEntry> DiskEntry::largeFiles(const DiskEntry &entry, qint64 minimumBytes)
{
    QList<DiskEntry> result;
    QList<DiskEntry> work = entry.children();
    while (!work.isEmpty()) {
        DiskEntry e = work.takeLast();
        // A folder under the minimum is skipped with all its contents, which relies on a folder's
        // size being no less than that of any item inside it.
        if (e.bytes() < minimumBytes)
            continue;
        if (e.isDirectory())
            work.append(e.children());
        else
            result.append(std::move(e));
    }
    // The work list is taken from its end, so results arrive in no useful order until sorted.
    sortBySizeThenName(result);
    return result;
}

// The entry itself is not counted: a folder with two files and a subfolder holding one more gives
// 3 files and 1 folder. Whatever is not a directory counts as a file.
DiskEntry::Counts DiskEntry::counts(const DiskEntry &entry)
{
    Counts counts;
    QList<DiskEntry> work = entry.children();
    while (!work.isEmpty()) {
        DiskEntry e = work.takeLast();
        if (e.isDirectory()) {
            ++counts.folders;
            work.append(e.children());
        } else {
            ++counts.files;
        }
    }
    return counts;
}

QList<DiskEntry> DiskEntry::outermost(const QList<DiskEntry> &entries)
{
    // Paths are joined once up front, since the loops below compare every entry with the whole
    // list.
    QList<QString> paths;
    paths.reserve(entries.size());
    for (const DiskEntry &e : entries)
        paths.append(e.path());
    QList<DiskEntry> result;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        bool inside = false;
        for (const QString &q : paths) {
            // Each path also meets itself here, so the test must be strict. From "/a", "/a/b" and
            // "/c", the first and last remain.
            if (Paths::isStrictlyUnder(paths[i], q)) {
                inside = true;
                break;
            }
        }
        if (!inside)
            result.append(entries[i]);
    }
    return result;
}

bool DiskEntry::operator==(const DiskEntry &other) const
{
    return path() == other.path();
}

bool DiskEntry::identical(const DiskEntry &a, const DiskEntry &b)
{
    // Shared data settles the answer without a walk, as for subtrees that pruning left untouched.
    if (a.d == b.d)
        return true;
    if (a.path() != b.path() || a.bytes() != b.bytes() || a.isDirectory() != b.isDirectory()
        || a.isSymbolicLink() != b.isSymbolicLink() || a.incomplete() != b.incomplete()
        || a.modifiedNs() != b.modifiedNs() || a.children().size() != b.children().size())
        return false;
    // Children are compared by position, so the same children in another order make the trees
    // differ. The equal counts checked above keep the index valid in both lists.
    for (qsizetype i = 0; i < a.children().size(); ++i) {
        if (!identical(a.children()[i], b.children()[i]))
            return false;
    }
    return true;
}
