/*
 * Checks the threshold for large files from the stored setting to the text shown: which stored
 * values are accepted, how they are limited to 1 to 1'000'000 megabytes, and what bytes and labels
 * follow. Each stored case gets a fresh in-memory store, so nothing carries over from the case
 * before.
 */
#include "LargeFileSetting.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(LargeFileSetting, StoredValuesReadClampedOrAsTheDefault)
{
    enum class Kind { missing, integer, real, text, boolean };
    // Values below one whole megabyte give the default, not the lower limit: 0, -5 and 0.5 all
    // read as 100. Fractions are cut off (150.9 gives 150), and large values stop at the upper
    // limit.
    const struct {
        Kind kind;
        double value;
        qint64 megabytes;
    } cases[] = {
        {Kind::missing, 0, 100},
        {Kind::integer, 0, 100},
        {Kind::integer, -5, 100},
        {Kind::integer, 1, 1},
        {Kind::integer, 250, 250},
        {Kind::integer, 1'000'000, 1'000'000},
        {Kind::integer, 5'000'000, 1'000'000},
        {Kind::real, 150.9, 150},
        {Kind::real, 0.5, 100},
        {Kind::real, 1e300, 1'000'000},
        {Kind::real, std::numeric_limits<double>::quiet_NaN(), 100},
        {Kind::text, 200, 100},
        {Kind::boolean, 1, 100},
    };
    for (const auto &c : cases) {
        auto store = SettingsStore::inMemory();
        switch (c.kind) {
        case Kind::missing:
            break;
        case Kind::integer:
            store->setInteger(LargeFileSetting::key, qint64(c.value));
            break;
        case Kind::real:
            store->setDouble(LargeFileSetting::key, c.value);
            break;
        case Kind::text:
            // The text "200" is a number only to a reader; a value of the wrong type gives the
            // default.
            store->setString(LargeFileSetting::key, QString::number(c.value));
            break;
        case Kind::boolean:
            store->setBool(LargeFileSetting::key, true);
            break;
        }
        EXPECT_EQ(LargeFileSetting::megabytes(*store), c.megabytes) << int(c.kind) << " " << c.value;
        // A megabyte here is 1'000'000 bytes, not 1'048'576.
        EXPECT_EQ(LargeFileSetting::thresholdBytes(*store), c.megabytes * 1'000'000) << int(c.kind) << " " << c.value;
    }
}

TEST(LargeFileSetting, ConstantsBytesAndLabels)
{
    EXPECT_EQ(LargeFileSetting::key, QStringLiteral("largeFileThresholdMB"));
    EXPECT_EQ(LargeFileSetting::defaultMegabytes, 100);
    EXPECT_EQ(LargeFileSetting::presets, (QList<qint64>{50, 100, 200, 500, 1000, 2000, 5000}));

    // Unlike reading a stored 0, clamping 0 gives the lower limit and not the default.
    EXPECT_EQ(LargeFileSetting::clamp(0), 1);
    EXPECT_EQ(LargeFileSetting::clamp(std::numeric_limits<qint64>::min()), 1);
    EXPECT_EQ(LargeFileSetting::clamp(std::numeric_limits<qint64>::max()), 1'000'000);
    EXPECT_EQ(LargeFileSetting::bytesForMegabytes(-3), 1'000'000);
    EXPECT_EQ(LargeFileSetting::bytesForMegabytes(100), 100'000'000);
    EXPECT_EQ(LargeFileSetting::bytesForMegabytes(9'999'999), 1'000'000'000'000);

    const struct {
        qint64 megabytes;
        // Labels are clamped first: 50'000'000 becomes 1'000'000 MB, which is 1 TB.
        const char *label;
    } labels[] = {{0, "1 MB"}, {1, "1 MB"}, {100, "100 MB"}, {1000, "1 GB"}, {2000, "2 GB"}, {50'000'000, "1 TB"}};
    for (const auto &l : labels)
        EXPECT_EQ(LargeFileSetting::label(l.megabytes).toStdString(), l.label) << l.megabytes;
}
