#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QImage;

// One photo reduced to what grouping needs.
struct PhotoFingerprint {
    QString id;       // the caller's identifier (for example the path), returned in the groups
    quint64 hash = 0; // PhotoGrouping::fingerprint of the photo
    int width = 0;    // pixels
    int height = 0;
    std::optional<QDateTime> date; // when taken; photos without one join no similar group
};

// Finds near-identical photos (duplicate groups) and runs of similar shots taken one after
// another (similar groups). Pure computation apart from drawing the thumbnail; safe on any thread.
namespace PhotoGrouping {

// The 64-bit difference hash of the image drawn into a 9 × 8 grey thumbnail; none when the
// thumbnail cannot be made or the image is empty.
std::optional<quint64> fingerprint(const QImage &image);

// The number of bits in which two hashes differ (0 to 64).
int distance(quint64 a, quint64 b);

struct Groups {
    QList<QStringList> duplicates; // largest first, then by first id
    QList<QStringList> similar;    // the latest run first, each in date order
};

// Every group has at least two ids; a photo is in at most one group of the two lists.
// duplicateDistance is the largest distance joined as duplicates (below 0 joins nothing);
// similarDistance and timeWindow (seconds) bound neighbours of a similar run. sizeOf gives a
// photo's file size, or none when it is unknown.
Groups groupSimilar(const QList<PhotoFingerprint> &fingerprints, int similarDistance, int duplicateDistance,
                    const std::function<std::optional<qint64>(const QString &id)> &sizeOf, double timeWindow);

} // namespace PhotoGrouping
