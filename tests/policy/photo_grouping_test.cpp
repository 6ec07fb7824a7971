/*
 * Checks how photos are reduced to 64-bit hashes and how groupSimilar() sorts them into groups.
 * The first stage joins photos of equal dimensions whose hashes are close, then separates them by
 * file size. The second takes the photos that are left, puts those with a date in time order, and
 * joins neighbours that are close in both time and hash. Because duplicates are removed first,
 * they can no longer link two similar photos. File sizes come in through a callback, so the tests
 * run on made-up ids and need no files.
 */
#include "PhotoGrouping.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRandomGenerator>
#include <QSet>
#include <QtConcurrent>

#include <cmath>
#include <limits>
#include <map>

namespace {

// A fixed moment, so that dates depend only on the offsets in the tables and not on the clock.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

PhotoFingerprint photo(const char *id, quint64 hash, std::optional<double> seconds = std::nullopt, int width = 4032,
                       int height = 3024)
{
    std::optional<QDateTime> date;
    // Without an offset the photo has no date at all, which keeps it out of the similar stage.
    // Offsets are stored in milliseconds, so 10.5 becomes 10,500.
    if (seconds)
        date = kStart.addMSecs(qint64(*seconds * 1000));
    return {QString::fromUtf8(id), hash, width, height, date};
}

using Sizes = std::map<QString, qint64>;

// An id that is not in the map gives nullopt, meaning "size unknown", which the duplicate stage
// treats differently from a known size. The closure keeps its own copy of the map, so it can
// outlive the argument.
std::function<std::optional<qint64>(const QString &)> lookup(Sizes sizes)
{
    return [sizes](const QString &id) -> std::optional<qint64> {
        const auto it = sizes.find(id);
        return it == sizes.end() ? std::nullopt : std::optional<qint64>(it->second);
    };
}

QList<QStringList> groups(std::initializer_list<QStringList> list)
{
    return QList<QStringList>(list);
}

// A 9 × 8 grey image with the given value per pixel.
QImage thumb(const std::function<int(int x, int y)> &value)
{
    // Nine columns give eight left-to-right comparisons in each of the eight rows, one for each of
    // the 64 bits. Values are cast to uchar, so they have to stay between 0 and 255.
    QImage image(9, 8, QImage::Format_Grayscale8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 9; ++x)
            image.scanLine(y)[x] = uchar(value(x, y));
    }
    return image;
}

TEST(PhotoFingerprint, HashesOfKnownImages)
{
    QImage grey(640, 480, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    // A bit is set only where the right-hand neighbour is brighter, so equal neighbours leave it
    // at 0.
    EXPECT_EQ(PhotoGrouping::fingerprint(grey), 0u);

    EXPECT_EQ(PhotoGrouping::fingerprint(thumb([](int x, int y) { return 20 * x + y; })), ~quint64(0));
    EXPECT_EQ(PhotoGrouping::fingerprint(thumb([](int x, int) { return 200 - 20 * x; })), 0u);

    // Row 0 column 0 is the most significant bit, row 7 column 7 the least.
    const QImage corners = thumb([](int x, int y) { return (x == 1 && y == 0) || (x == 8 && y == 7) ? 200 : 100; });
    // In row 0 the step from 100 up to 200 sets the first bit, and the drop back to 100 sets none.
    // In row 7 the only rise is into the last column, which sets the last bit.
    EXPECT_EQ(PhotoGrouping::fingerprint(corners), 0x8000'0000'0000'0001u);

    // A large photo is reduced as a whole: a steady rise left to right sets every bit.
    QImage gradient(1800, 1200, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y) {
        for (int x = 0; x < gradient.width(); ++x) {
            // Runs from 0 to 255 across the width. Reduced to nine columns, each one covers 200
            // pixels and is brighter than the one to its left.
            const int v = x * 255 / (gradient.width() - 1);
            gradient.setPixel(x, y, qRgb(v, v, v));
        }
    }
    EXPECT_EQ(PhotoGrouping::fingerprint(gradient), ~quint64(0));

    // Transparency is drawn over black.
    QImage clear(50, 50, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_EQ(PhotoGrouping::fingerprint(clear), 0u);

    // An image without pixels gives no hash at all. It cannot be reported as 0, because 0 is the
    // valid hash of the plain grey image above.
    EXPECT_FALSE(PhotoGrouping::fingerprint(QImage()));
}

TEST(PhotoFingerprint, SameHashesOffTheGuiThread)
{
    QList<QImage> images;
    for (int i = 0; i < 16; ++i) {
        // Sizes and patterns vary with i, so a result that ended up with the wrong image would be
        // noticed.
        QImage image(300 + i, 200, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * (i + 1)) % 256, (y * 7 + i) % 256, ((x + y) * 3) % 256));
        }
        images.append(image);
    }
    QList<std::optional<quint64>> here;
    for (const QImage &image : images)
        here.append(PhotoGrouping::fingerprint(image));
    // blockingMapped returns its results in input order, so the two lists can be compared position
    // by position.
    const QList<std::optional<quint64>> pooled =
        QtConcurrent::blockingMapped(images, [](const QImage &image) { return PhotoGrouping::fingerprint(image); });
    EXPECT_EQ(pooled, here);
}

TEST(PhotoGrouping, Distance)
{
    EXPECT_EQ(PhotoGrouping::distance(0, 0), 0);
    EXPECT_EQ(PhotoGrouping::distance(0, ~quint64(0)), 64);
    // The two values differ in bits 1 and 3, so the distance is 2.
    EXPECT_EQ(PhotoGrouping::distance(0b1011, 0b0001), 2);
    EXPECT_EQ(PhotoGrouping::distance(quint64(1) << 63, 1), 2);
}

TEST(PhotoGrouping, DuplicateStage)
{
    const quint64 spread4 = (1ull << 0) | (1ull << 12) | (1ull << 24) | (1ull << 36); // agrees with 0 on bits 48–63 only
    const quint64 top4 = (1ull << 63) | (1ull << 0) | (1ull << 12) | (1ull << 24);    // agrees with 0 on bits 36–47 only
    // With slices at bits 0–11, 12–23, 24–35, 36–47 and 48–63, four differing bits can touch at
    // most four of the five, so one slice still matches. The fifth bit here touches the last slice
    // and makes the distance 5, one more than the table allows.
    const quint64 spread5 = spread4 | (1ull << 48);
    const quint64 ones = ~quint64(0);
    const struct {
        const char *name;
        // Links chain. A and C differ in six bits, over the limit of 4, but each is three bits
        // from B, so the three form one set. In the same way ones ^ 1 is 63 bits from 0 and one
        // bit from ones, and joins that opposite pair at a limit of 63.
        QList<PhotoFingerprint> photos;
        int duplicateDistance;
        // Applied after the hashes have linked a set: photos of equal size stay together, and
        // those without a size stay together only if their hashes are identical. A part with a
        // single photo is dropped.
        Sizes sizes;
        // Larger groups come first, and equal counts are ordered by their first id, which puts m
        // before z. Inside a group the input order is kept, so z stays ahead of y.
        QList<QStringList> expected;
    } cases[] = {
        {"distance 0 joins identical hashes only", {photo("a", 5), photo("b", 5), photo("c", 7)}, 0,
         {{"a", 1}, {"b", 1}, {"c", 1}}, groups({{"a", "b"}})},
        {"a rotated photo never joins", {photo("a", 5, {}, 4032, 3024), photo("b", 5, {}, 3024, 4032)}, 4,
         {{"a", 1}, {"b", 1}}, {}},
        {"neighbours join transitively", {photo("A", 0), photo("B", 0b111), photo("C", 0b111111)}, 4,
         {{"A", 9}, {"B", 9}, {"C", 9}}, groups({{"A", "B", "C"}})},
        {"differences spread over four slices", {photo("a", 0), photo("b", spread4), photo("c", top4)}, 4,
         {{"a", 1}, {"b", 1}, {"c", 1}}, groups({{"a", "b", "c"}})},
        {"one bit too far", {photo("a", 0), photo("b", spread5)}, 4, {{"a", 1}, {"b", 1}}, {}},
        {"63 joins all but the opposite hash", {photo("a", 0), photo("b", ones ^ 1), photo("c", ones)}, 63,
         {{"a", 1}, {"b", 1}, {"c", 1}}, groups({{"a", "b", "c"}})},
        {"63 keeps opposite hashes apart", {photo("a", 0), photo("c", ones)}, 63, {{"a", 1}, {"c", 1}}, {}},
        {"64 joins every photo of a size", {photo("a", 0), photo("c", ones)}, 64, {{"a", 1}, {"c", 1}},
         groups({{"a", "c"}})},
        {"beyond 64 is the same as 64", {photo("a", 0), photo("c", ones)}, std::numeric_limits<int>::max(),
         {{"a", 1}, {"c", 1}}, groups({{"a", "c"}})},
        {"a negative distance joins nothing", {photo("a", 5), photo("b", 5)}, -1, {{"a", 1}, {"b", 1}}, {}},
        {"different file sizes split a set",
         {photo("A", 0), photo("B", 1), photo("C", 2), photo("D", 3), photo("E", 4), photo("F", 4), photo("G", 8),
          photo("H", 16)},
         4, {{"A", 100}, {"B", 200}, {"C", 100}, {"D", 200}, {"H", 100}},
         // E and F have no size and the same hash; G has no size and a hash of its own.
         groups({{"A", "C", "H"}, {"B", "D"}, {"E", "F"}})},
        {"equal counts by first id", {photo("z", 1, {}, 10, 10), photo("y", 1, {}, 10, 10), photo("m", 2), photo("n", 2)},
         0, {{"z", 1}, {"y", 1}, {"m", 1}, {"n", 1}}, groups({{"m", "n"}, {"z", "y"}})},
        {"no sizes at all: hashes decide", {photo("a", 0), photo("b", 1), photo("c", 1)}, 4, {},
         groups({{"b", "c"}})},
    };
    for (const auto &c : cases) {
        // A similar distance of 10 and a window of 60 would be generous, but these photos have no
        // dates, so the similar stage has to stay empty.
        const auto result = PhotoGrouping::groupSimilar(c.photos, 10, c.duplicateDistance, lookup(c.sizes), 60);
        EXPECT_EQ(result.duplicates, c.expected) << c.name;
        EXPECT_TRUE(result.similar.isEmpty()) << c.name;
    }
}

TEST(PhotoGrouping, SimilarStage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *name;
        // Ids within a row need different first letters, because the loop below uses the letter's
        // character code as the file size. Equal letters would turn photos with the same hash into
        // duplicates.
        QList<PhotoFingerprint> photos;
        int similarDistance;
        // In seconds, and the limit itself is included: a gap of 10 joins, 10.5 does not. Only the
        // gap between neighbours in time counts, so 0, 10 and 15 form one run although its ends
        // are 15 seconds apart.
        double window;
        // Runs are listed from latest to earliest, while the photos inside a run go from earliest
        // to latest. Photos with the same date keep their input order.
        QList<QStringList> expected;
    } cases[] = {
        {"10 s apart with a window of 10 s", {photo("a", 0, 0), photo("b", 1, 10)}, 4, 10, groups({{"a", "b"}})},
        {"10.5 s apart", {photo("a", 0, 0), photo("b", 1, 10.5)}, 4, 10, {}},
        {"neighbours only", {photo("c", 0, 15), photo("a", 0, 0), photo("b", 0, 10)}, 4, 10,
         groups({{"a", "b", "c"}})},
        {"too different", {photo("a", 0, 0), photo("b", 0b11111, 1), photo("c", 0b11111, 2)}, 4, 10,
         groups({{"b", "c"}})},
        {"latest run first", {photo("a", 0, 0), photo("b", 0, 5), photo("c", 0, 100), photo("d", 0, 101)}, 0, 10,
         groups({{"c", "d"}, {"a", "b"}})},
        {"equal dates keep their order", {photo("b", 0, 5), photo("a", 0, 5)}, 0, 0, groups({{"b", "a"}})},
        {"photos without dates stay out", {photo("a", 0, 0), photo("x", 0), photo("b", 0, 1)}, 0, 10,
         groups({{"a", "b"}})},
        {"a negative distance joins nothing", {photo("a", 0, 0), photo("b", 0, 1)}, -1, 10, {}},
        {"a negative window joins nothing", {photo("a", 0, 0), photo("b", 0, 0)}, 4, -1, {}},
        {"a window that is not a number joins nothing", {photo("a", 0, 0), photo("b", 0, 1)}, 4, nan, {}},
        {"an endless window", {photo("a", 0, 0), photo("b", 0, 1e9)}, 4, std::numeric_limits<double>::infinity(),
         groups({{"a", "b"}})},
    };
    for (const auto &c : cases) {
        // Sizes differ, so nothing is a duplicate.
        const auto result = PhotoGrouping::groupSimilar(c.photos, c.similarDistance, 0,
                                                        [](const QString &id) { return qint64(id.at(0).unicode()); }, c.window);
        EXPECT_TRUE(result.duplicates.isEmpty()) << c.name;
        EXPECT_EQ(result.similar, c.expected) << c.name;
    }
}

TEST(PhotoGrouping, DuplicatesLeaveTheSimilarStage)
{
    // b is a duplicate of x, so the run a–b–c breaks where b was.
    const QList<PhotoFingerprint> photos = {photo("a", 1, 0), photo("b", 2, 5), photo("c", 3, 10), photo("x", 2, 500)};
    // Without b the gap between a and c is 10 seconds, more than the window of 6. If b had stayed,
    // two gaps of 5 seconds would have linked them.
    const auto result = PhotoGrouping::groupSimilar(photos, 4, 0, lookup({{"b", 7}, {"x", 7}}), 6);
    EXPECT_EQ(result.duplicates, groups({{"b", "x"}}));
    EXPECT_TRUE(result.similar.isEmpty());
    // The wider window reaches across the gap, and the hashes 1 and 3 differ in only one bit.
    const auto wider = PhotoGrouping::groupSimilar(photos, 4, 0, lookup({{"b", 7}, {"x", 7}}), 10);
    EXPECT_EQ(wider.similar, groups({{"a", "c"}}));
}

TEST(PhotoGrouping, EmptySingleAndLargeInputs)
{
    for (int k : {0, 4, 63}) {
        EXPECT_TRUE(PhotoGrouping::groupSimilar({}, 10, k, lookup({}), 10).duplicates.isEmpty());
        const auto one = PhotoGrouping::groupSimilar({photo("a", 0, 0)}, 10, k, lookup({{"a", 1}}), 10);
        EXPECT_TRUE(one.duplicates.isEmpty() && one.similar.isEmpty());
    }

    // Thousands of photos: bursts, identical copies and noise; every id lands in at most one group.
    QRandomGenerator random(42);
    QList<PhotoFingerprint> photos;
    Sizes sizes;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray id = "p" + QByteArray::number(i);
        // Every third photo gets a shared hash: 0, 3 and so on up to 27 give 0, the next ten give
        // 1. The others are noise.
        const quint64 hash = i % 3 == 0 ? quint64(i / 30) : random.generate64();
        const int width = i % 2 ? 4032 : 3024;
        // Dates are two seconds apart by index, with every fifth photo undated. The window of 5
        // used below therefore reaches at most two indices ahead.
        photos.append(photo(id.constData(), hash, i % 5 ? std::optional<double>(i * 2.0) : std::nullopt, width, 3024));
        // Every seventh photo has no size, so known and unknown sizes occur together in one input.
        if (i % 7)
            sizes[QString::fromLatin1(id)] = 1000 + (i % 3);
    }
    // Many identical hashes share every bucket.
    for (int i = 0; i < 1000; ++i)
        photos.append(photo(QByteArray("same" + QByteArray::number(i)).constData(), 0xABCD, i, 100, 100));

    for (int k : {0, 4, 63}) {
        const auto result = PhotoGrouping::groupSimilar(photos, 20, k, lookup(sizes), 5);
        // Shared by both result lists, so an id that appears in a duplicate group and again in a
        // similar group is caught too.
        QSet<QString> seen;
        for (const QList<QStringList> *list : {&result.duplicates, &result.similar}) {
            for (const QStringList &group : *list) {
                EXPECT_GE(group.size(), 2);
                for (const QString &id : group) {
                    EXPECT_FALSE(seen.contains(id)) << id.toStdString();
                    seen.insert(id);
                }
            }
        }
        EXPECT_FALSE(result.duplicates.isEmpty()) << k;
        // Holds even for 63, where nearly all hashes link: no more than 500 of the "p" photos
        // share both width and file size, and fewer than 500 have no size. The 1000 "same" photos
        // have no sizes either, and stay together because their hashes are identical.
        EXPECT_EQ(result.duplicates.first().size(), 1000) << k; // the identical run, largest first
    }
}

} // namespace
