// The Smart Clean removal on real files: a deletion that goes part way says so.
#include "Fixtures.h"
#include "SmartCleaner.h"

#include <gtest/gtest.h>

#include <QFile>

// Without the capabilities that let root write anywhere, a file in a read-only folder stays
// while the rest of the item goes.
TEST(SmartCleanRemovalUnprivileged, ADeletionThatGoesPartWayNamesWhatStayed)
{
    FixtureTree tree;
    const QString item = tree.mkdir(QStringLiteral("cache"));
    tree.file(QStringLiteral("cache/gone"), 4096);
    tree.mkdir(QStringLiteral("cache/locked"));
    tree.file(QStringLiteral("cache/locked/stays"), 4096);
    tree.chmod(QStringLiteral("cache/locked"), 0500);
    try {
        AppModel::RemovalRequest request{item, std::nullopt, std::nullopt};
        SmartCleaner::removeItem(request, false);
        ADD_FAILURE() << "the locked file went too: the test runs with the capabilities it should not have";
    } catch (const SmartCleaner::PartlyRemoved &partly) {
        EXPECT_EQ(partly.error.description(), QStringLiteral("locked/stays: Permission denied"));
    }
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("cache/gone"))));
    EXPECT_TRUE(QFile::exists(tree.path(QStringLiteral("cache/locked/stays"))));
    tree.chmod(QStringLiteral("cache/locked"), 0700);

    // Nothing of a file that cannot go went: the plain error.
    tree.chmod(QStringLiteral("cache/locked"), 0500);
    AppModel::RemovalRequest locked{tree.path(QStringLiteral("cache/locked/stays")), std::nullopt, std::nullopt};
    EXPECT_THROW(SmartCleaner::removeItem(locked, false), RemovalError);
    tree.chmod(QStringLiteral("cache/locked"), 0700);
}
