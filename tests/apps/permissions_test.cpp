/*
 * Checks Permissions::hasFullDiskAccess() against made-up home folders, then the settings address.
 * For each table row, arrange() brings the two probed files into the wanted state by creating
 * them, registering faults on their paths, both or neither. The faults belong to a FaultScope that
 * must still be alive when the probe runs.
 */
#include "Fixtures.h"
#include "FileSystem.h"
#include "Permissions.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace {

// A failing row prints these as numbers, from 0 for missing to 3 for statRefused.
enum class State { missing, opens, failsToOpen, statRefused };

const char *const kPrivacy = "Library/Application Support/com.apple.TCC/TCC.db";
const char *const kBookmarks = "Library/Safari/Bookmarks.plist";

void arrange(FixtureTree &tree, FileSystem::FaultScope &faults, const QString &home, const char *relative, State state)
{
    const QString path = tree.path(home + '/' + relative);
    switch (state) {
    case State::missing:
        break;
    case State::opens:
        tree.file(home + '/' + relative, qint64(16));
        break;
    case State::failsToOpen:
        tree.file(home + '/' + relative, qint64(16));
        faults.fail(path, EACCES, FileSystem::Open);
        break;
    // No file is created: the EPERM comes from the fault alone and must not be taken for a missing
    // file.
    case State::statRefused:
        // What macOS answers for a protected file without the grant.
        faults.fail(path, EPERM, FileSystem::Stat | FileSystem::Open);
        break;
    }
}

} // namespace

TEST(Permissions, ProbesThePrivacyDatabaseThenTheBookmarks)
{
    // Access counts as granted when either file opens or when both are missing. One refusal with
    // no file opened means no access, as in failsToOpen with missing.
    const struct {
        State privacy;
        State bookmarks;
        bool granted;
    } cases[] = {
        {State::opens, State::missing, true},
        {State::opens, State::failsToOpen, true},
        {State::failsToOpen, State::opens, true},
        {State::failsToOpen, State::failsToOpen, false},
        {State::failsToOpen, State::missing, false},
        {State::missing, State::opens, true},
        {State::missing, State::failsToOpen, false},
        {State::missing, State::missing, true},
        {State::statRefused, State::statRefused, false},
        {State::statRefused, State::missing, false},
        {State::statRefused, State::opens, true},
        {State::missing, State::statRefused, false},
    };
    FixtureTree tree;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "privacy " << int(c.privacy) << ", bookmarks " << int(c.bookmarks));
        const QString home = QStringLiteral("home%1").arg(++n);
        FileSystem::FaultScope faults;
        arrange(tree, faults, home, kPrivacy, c.privacy);
        arrange(tree, faults, home, kBookmarks, c.bookmarks);
        // With both files missing, nothing has made this home yet, so mkdir() is needed here for
        // more than its path.
        EXPECT_EQ(Permissions::hasFullDiskAccess(tree.mkdir(home)), c.granted);
    }
}

TEST(Permissions, DoesNotWaitOnAFifo)
{
    FixtureTree tree;
    const QString home = tree.mkdir("home");
    tree.mkdir("home/Library/Safari");
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(tree.path(QString::fromLatin1("home/") + kBookmarks)).constData(), 0600), 0);
    EXPECT_TRUE(Permissions::hasFullDiskAccess(home));
}

TEST(Permissions, PointsAtTheFullDiskAccessPane)
{
    EXPECT_EQ(Permissions::fullDiskAccessSettingsURL().toString(),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
}
