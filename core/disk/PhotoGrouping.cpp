/*
 * Finds duplicate and similar photos from 64-bit brightness hashes. fingerprint() turns a picture
 * into such a hash, and distance() tells how far two are apart. groupSimilar() works on finished
 * fingerprints in two passes: duplicateGroups() joins photos of equal pixel size and close hashes
 * through closeSets() and parts each set by file size, then similarGroups() links photos that look
 * alike and follow each other closely in time. The ids found by the first pass are kept out of the
 * second, so no photo is in both results.
 */
#include "PhotoGrouping.h"

#include "TextOrder.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <bit>
#include <map>
#include <numeric>
#include <variant>

namespace {

constexpr int kThumbWidth = 9;
constexpr int kThumbHeight = 8;

// The key under which photos meet for comparison. chunk belongs to it so that equal bits from
// different places in the hash do not match.
struct Bucket {
    int width = 0;
    int height = 0;
    int chunk = 0;
    quint64 value = 0;
    bool operator==(const Bucket &) const = default;
};

size_t qHash(const Bucket &b, size_t seed = 0) noexcept
{
    return qHashMulti(seed, b.width, b.height, b.chunk, b.value);
}

quint64 slice(quint64 hash, int index, int width, int lastIndex)
{
    // The last slice takes what the division left over. With lastIndex 10 and width 5, slices 0 to
    // 9 have 5 bits and slice 10 has 14. With lastIndex 64 the width is 0: the last slice is the
    // whole hash and the others are empty.
    const int bits = index == lastIndex ? 64 - lastIndex * width : width;
    if (bits <= 0)
        return 0;
    const quint64 shifted = hash >> (index * width);
    // Shifting a 64-bit value by 64 is undefined, so a slice of the full hash goes without a mask.
    return bits >= 64 ? shifted : shifted & ((quint64(1) << bits) - 1);
}

int findRoot(QList<int> &parent, int i)
{
    int root = i;
    while (parent[root] != root)
        root = parent[root];
    // Points every index on the way straight at the root, which shortens later searches: with 3 ->
    // 2 -> 1 -> 0, both 3 and 2 then point at 0.
    while (parent[i] != root) {
        const int next = parent[i];
        parent[i] = root;
        i = next;
    }
    return root;
}

// The sets of fingerprints of one pixel size that share a hash slice and lie within
// maxDistance of each other, joined transitively; as a parent list.
QList<int> closeSets(const QList<PhotoFingerprint> &prints, int maxDistance)
{
    QList<int> parent(prints.size());
    std::iota(parent.begin(), parent.end(), 0);
    // A negative distance leaves each photo alone in its set, so no duplicates come out.
    if (maxDistance < 0)
        return parent;
    // Beyond 64 every pair is within reach; more slices would change nothing.
    const int k = std::min(maxDistance, 64);
    // A distance of 2 gives slices of 21, 21 and 22 bits; two differing bits can spoil two of them
    // at most, so the third still brings the photos together. At 64 the empty slices put all
    // photos of one pixel size into a shared bucket.
    const int width = 64 / (k + 1);

    // Two hashes within k bits agree on at least one of the k + 1 slices.
    QHash<Bucket, QList<int>> buckets;
    for (int i = 0; i < prints.size(); ++i) {
        const PhotoFingerprint &p = prints.at(i);
        for (int g = 0; g <= k; ++g)
            buckets[Bucket{p.width, p.height, g, slice(p.hash, g, width, k)}].append(i);
    }
    for (const QList<int> &members : std::as_const(buckets)) {
        for (qsizetype a = 0; a + 1 < members.size(); ++a) {
            for (qsizetype b = a + 1; b < members.size(); ++b) {
                const int i = members.at(a);
                const int j = members.at(b);
                const int rootI = findRoot(parent, i);
                const int rootJ = findRoot(parent, j);
                // A shared slice only makes a pair a candidate; the full distance decides. Pairs
                // already joined through others need no check, which is also how two photos
                // farther apart than k can end up in one set.
                if (rootI != rootJ && PhotoGrouping::distance(prints.at(i).hash, prints.at(j).hash) <= k)
                    parent[rootJ] = rootI;
            }
        }
    }
    return parent;
}

QList<QStringList> duplicateGroups(const QList<PhotoFingerprint> &prints, int maxDistance,
                                   const std::function<std::optional<qint64>(const QString &)> &sizeOf)
{
    QList<int> parent = closeSets(prints, maxDistance);
    // Members of each set in ascending order; sets in the order of their first member.
    std::map<int, QList<int>> sets;
    // Which member became the root depends on the iteration order of the hash in closeSets(), so
    // the root's own number is no use for ordering.
    QList<int> order;
    for (int i = 0; i < prints.size(); ++i) {
        const int root = findRoot(parent, i);
        if (!sets.count(root))
            order.append(root);
        sets[root].append(i);
    }

    // A known file size never matches an unknown one; unknown sizes match by hash.
    using MatchKey = std::variant<qint64, quint64>;
    QList<QStringList> groups;
    for (int root : order) {
        const QList<int> &members = sets[root];
        if (members.size() < 2)
            continue;
        // Photos A and B of 100 bytes, C of 200, and D and E of unknown size with the same hash
        // give the groups A, B and D, E; C is left out.
        std::map<MatchKey, QList<int>> parts;
        QList<MatchKey> partOrder;
        for (int i : members) {
            // Asked only for sets of two or more, so a photo with no near match costs no size
            // lookup. Without a sizeOf every size is unknown, and only exactly equal hashes stay
            // together.
            const std::optional<qint64> size = sizeOf ? sizeOf(prints.at(i).id) : std::nullopt;
            const MatchKey key = size ? MatchKey(*size) : MatchKey(prints.at(i).hash);
            if (!parts.count(key))
                partOrder.append(key);
            parts[key].append(i);
        }
        for (const MatchKey &key : partOrder) {
            const QList<int> &part = parts[key];
            if (part.size() < 2)
                continue;
            QStringList ids;
            for (int i : part)
                ids.append(prints.at(i).id);
            groups.append(ids);
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const QStringList &a, const QStringList &b) {
        if (a.size() != b.size())
            return a.size() > b.size();
        return TextOrder::plainCompare(a.first(), b.first()) < 0;
    });
    return groups;
}

QList<QStringList> similarGroups(const QList<PhotoFingerprint> &prints, const QSet<QString> &taken, int maxDistance,
                                 double window)
{
    QList<const PhotoFingerprint *> dated;
    for (const PhotoFingerprint &p : prints) {
        // Duplicates are dropped before runs are formed, so one taken between two similar shots
        // does not part them.
        if (p.date && p.date->isValid() && !taken.contains(p.id))
            dated.append(&p);
    }
    std::stable_sort(dated.begin(), dated.end(),
                     [](const PhotoFingerprint *a, const PhotoFingerprint *b) { return *a->date < *b->date; });

    QList<QStringList> groups;
    QList<const PhotoFingerprint *> run;
    const auto close = [&] {
        if (run.size() >= 2) {
            QStringList ids;
            for (const PhotoFingerprint *p : run)
                ids.append(p->id);
            groups.append(ids);
        }
        run.clear();
    };
    for (const PhotoFingerprint *p : dated) {
        if (!run.isEmpty()) {
            // Each photo is measured against the one before it and not the first of the run, so a
            // run can stretch: with a window of 60, alike shots at 0, 50 and 100 seconds form one
            // group.
            const PhotoFingerprint *last = run.last();
            const double gap = double(last->date->msecsTo(*p->date)) / 1000.0;
            // Written so that a window that is not a number joins nothing.
            const bool joins = gap <= window && PhotoGrouping::distance(last->hash, p->hash) <= maxDistance;
            if (!joins)
                close();
        }
        run.append(p);
    }
    // No later photo closes the last run, so it is closed here.
    close();
    // Puts the group with the newest photos first; within a group the ids still go from oldest to
    // newest.
    std::reverse(groups.begin(), groups.end());
    return groups;
}

} // namespace

namespace PhotoGrouping {

std::optional<quint64> fingerprint(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QImage thumb(kThumbWidth, kThumbHeight, QImage::Format_Grayscale8);
    if (thumb.isNull())
        return std::nullopt;
    // A new QImage has uninitialised pixels, which would show through transparent parts of the
    // photo and change the hash.
    thumb.fill(0);
    {
        // Scale with area averaging first: a bilinear draw straight from a large photo would
        // sample a handful of its pixels. Drawing then composes any transparency over black.
        const QImage scaled = image.scaled(kThumbWidth, kThumbHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Confined to this block so that painting has ended before the rows are read.
        QPainter painter(&thumb);
        if (!painter.isActive())
            return std::nullopt;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, kThumbWidth, kThumbHeight), scaled);
    }
    // Nine pixels give eight comparisons a row, and eight rows fill the 64 bits, with the top left
    // pair in the highest. A row starting 10, 20, 20, 5 gives 1, 0, 0: only a strictly brighter
    // right neighbour sets a bit, so an evenly coloured picture hashes to 0.
    quint64 hash = 0;
    for (int y = 0; y < kThumbHeight; ++y) {
        const uchar *row = thumb.constScanLine(y);
        for (int x = 0; x + 1 < kThumbWidth; ++x)
            hash = (hash << 1) | (row[x] < row[x + 1] ? 1 : 0);
    }
    return hash;
}

int distance(quint64 a, quint64 b)
{
    // XOR leaves a 1 wherever the hashes differ, so the result runs from 0 to 64: 1100 and 1010 in
    // binary give 0110, a distance of 2.
    return std::popcount(a ^ b);
}

Groups groupSimilar(const QList<PhotoFingerprint> &fingerprints, int similarDistance, int duplicateDistance,
                    const std::function<std::optional<qint64>(const QString &id)> &sizeOf, double timeWindow)
{
    Groups result;
    // Has to come before the similar pass, which needs the ids of all duplicates in taken.
    result.duplicates = duplicateGroups(fingerprints, duplicateDistance, sizeOf);
    QSet<QString> taken;
    for (const QStringList &group : std::as_const(result.duplicates)) {
        for (const QString &id : group)
            taken.insert(id);
    }
    result.similar = similarGroups(fingerprints, taken, similarDistance, timeWindow);
    return result;
}

} // namespace PhotoGrouping
