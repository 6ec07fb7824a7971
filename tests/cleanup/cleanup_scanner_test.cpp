/*
 * Checks the category table and the scanner that turns it into groups of removable items. The scan
 * tests build a temporary home with FixtureTree, set file ages with setModified where the
 * installer limit matters, run a scan and look groups up by category name. The reference time is
 * an argument of the scan, so a file can be placed at an exact distance from it. Read errors are
 * injected through FaultScope, which has to be alive while the scan runs. Cancellation goes
 * through a stop token, in one test from a second thread that watches the shared progress
 * counters.
 */
#include "Cancellation.h"
#include "CleanupScanner.h"
#include "FileSystem.h"
#include "Paths.h"

#include "Fixtures.h"
#include "Printing.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

#include <unistd.h>

namespace {

// Milliseconds in 24 hours. The type is 64 bits wide because 30 * kDay is 2,592,000,000, which no
// longer fits a 32-bit int.
constexpr qint64 kDay = 86'400'000;

// A fixed reference time with whole milliseconds, so file times can sit exactly on the cut-off.
QDateTime referenceNow()
{
    // Integer division drops the milliseconds: 1,700,000,000,789 becomes 1,700,000,000,000.
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() / 1000 * 1000);
}

// Sets both the access and the modification time of the item itself; for a link that is the link's
// own time, not its target's. A failed ASSERT leaves this helper only, so the calling test records
// the failure and runs on.
void setModified(const QString &path, qint64 msecsSinceEpoch)
{
    timespec times[2];
    for (timespec &t : times) {
        t.tv_sec = msecsSinceEpoch / 1000;
        // The remainder becomes nanoseconds: 1,234 ms gives 1 s and 234,000,000 ns. The time must
        // not lie before 1970, since the remainder would then be negative and utimensat rejects
        // that.
        t.tv_nsec = (msecsSinceEpoch % 1000) * 1'000'000;
    }
    ASSERT_EQ(utimensat(AT_FDCWD, Paths::encoded(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

QStringList names(const JunkGroup &group)
{
    QStringList out;
    for (const DiskEntry &e : group.entries)
        out.append(e.name());
    return out;
}

// Finds a group by its id, which is the category's name. The reference points into the result
// passed in, so a caller that scans inline must use it within the same statement or copy the
// group.
const JunkGroup &group(const CleanupResult &result, const QString &id)
{
    for (const JunkGroup &g : result.groups) {
        if (g.id == id)
            return g;
    }
    // Static, so that the reference returned for an unknown id stays valid after the function
    // ends.
    static const JunkGroup none;
    // Marks the test as failed without leaving it; an ASSERT would not compile in a function that
    // returns a value. The caller goes on with an empty group.
    ADD_FAILURE() << "no group " << id.toStdString();
    return none;
}

// The default time is taken afresh at each call. A test whose files sit exactly on the age limit
// has to pass the same time it used to set them.
CleanupResult scanAll(const QString &home, const QDateTime &now = referenceNow(), ScanProgress *progress = nullptr)
{
    return CleanupScanner::scan(home, CleanupCategory::all(), now, progress);
}

} // namespace

TEST(CleanupCategories, TableHoldsTheNineCategoriesInOrder)
{
    using Kind = CleanupCategory::Source::Kind;
    // Kept as a reference so that the address comparison at the end of the test looks at the list
    // itself and not at a copy.
    const QList<CleanupCategory> &all = CleanupCategory::all();
    // Fatal on purpose: the loop and the later checks index entries 0 to 8.
    ASSERT_EQ(all.size(), 9);
    const struct {
        const char *name;
        const char *icon;
        const char *noteStart;
        int sources;
    } expected[] = {
        {"Application caches", "cpu", "Apps rebuild these files.", 1},
        {"Application logs", "doc.text", "Diagnostic history.", 1},
        {"Xcode build data", "hammer", "Generated build files.", 1},
        {"Device support files", "iphone", "Debug symbols Xcode copied", 4},
        {"Simulator caches", "ipad.and.iphone", "Simulator runtime caches.", 1},
        {"Developer package caches", "shippingbox.and.arrow.backward", "Downloaded packages for npm,", 9},
        {"Xcode archives", "archivebox", "Builds you archived", 1},
        {"iPhone & iPad backups", "externaldrive.badge.timemachine", "Local device backups made by Finder.", 1},
        {"Old installers", "shippingbox", "DMG and PKG files in Downloads older than 30 days.", 1},
    };
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(all[i].name.toStdString(), expected[i].name);
        EXPECT_EQ(all[i].icon.toStdString(), expected[i].icon);
        // Just the start of the note is compared, so later wording can change without touching
        // this table.
        EXPECT_TRUE(all[i].note.startsWith(QString::fromUtf8(expected[i].noteStart))) << all[i].note.toStdString();
        EXPECT_EQ(all[i].sources.size(), expected[i].sources) << expected[i].name;
    }
    // Texts quoted in full where a slip is easy to miss.
    EXPECT_EQ(all[7].note.toStdString(), "Local device backups made by Finder. A backup may be your only copy of that "
                                         "device's data. Remove only backups you no longer need.");
    EXPECT_EQ(all[4].note.toStdString(), "Simulator runtime caches. Quit Xcode and Simulator first. To remove unused "
                                         "simulators, run xcrun simctl delete unavailable.");

    // List equality depends on order, so this pins the order of the four sources as well as their
    // paths.
    QStringList deviceSupport;
    for (const auto &s : all[3].sources) {
        EXPECT_EQ(s.kind, Kind::contents);
        deviceSupport.append(s.path);
    }
    EXPECT_EQ(deviceSupport, (QStringList{"Library/Developer/Xcode/iOS DeviceSupport", "Library/Developer/Xcode/watchOS DeviceSupport",
                                          "Library/Developer/Xcode/tvOS DeviceSupport", "Library/Developer/Xcode/visionOS DeviceSupport"}));

    // Kind and path are joined into one string so that a single comparison checks both. In this
    // category .cache is the one contents source, whose children are candidates one by one; the
    // folder sources are offered whole.
    QStringList packageCaches;
    for (const auto &s : all[5].sources)
        packageCaches.append((s.kind == Kind::folder ? "folder " : "contents ") + s.path);
    EXPECT_EQ(packageCaches, (QStringList{"folder .npm/_cacache", "folder .gradle/caches", "folder .gradle/wrapper/dists",
                                          "folder .cargo/registry/cache", "folder go/pkg/mod/cache/download",
                                          "folder Library/pnpm/store", "folder .bun/install/cache",
                                          "folder .pub-cache/hosted", "contents .cache"}));
    EXPECT_EQ(all[8].sources[0].kind, Kind::installers);
    EXPECT_EQ(all[8].sources[0].path, "Downloads");
    EXPECT_EQ(all[8].sources[0].olderThanDays, 30);
    EXPECT_EQ(&CleanupCategory::all(), &all); // built once
}

TEST(CleanupScanner, EmptyHomeGivesNineEmptyGroups)
{
    FixtureTree home;
    const CleanupResult result = scanAll(home.root());
    ASSERT_EQ(result.groups.size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(result.groups[i].id, CleanupCategory::all()[i].name);
        EXPECT_EQ(result.groups[i].icon, CleanupCategory::all()[i].icon);
        EXPECT_EQ(result.groups[i].note, CleanupCategory::all()[i].note);
        EXPECT_TRUE(result.groups[i].entries.isEmpty());
        EXPECT_EQ(result.groups[i].bytes(), 0);
    }
    // None of the source folders exists here. A missing source means there is nothing to list and
    // does not count as a read error.
    EXPECT_TRUE(result.warnings.isEmpty());
}

TEST(CleanupScanner, HomeWithEverySourceGivesItsCandidates)
{
    FixtureTree home;
    // One moment serves both the file ages and the scan. With a later clock reading in the scan,
    // Exactly.pkg would already be past 30 days and the boundary case would be lost.
    const QDateTime now = referenceNow();
    home.file("Library/Caches/com.example.big/data", 90'000);
    home.file("Library/Caches/com.example.small/data", 10'000);
    home.file("Library/Caches/loose.bin", 30'000);
    // The empty folder, the empty file and the link below must all be absent from the expected
    // entries: the first two have zero bytes, and a link is not a candidate.
    home.mkdir("Library/Caches/empty-folder");
    home.file("Library/Caches/empty-file", 0);
    home.symlink("Library/Caches/linked", home.path("Library/Caches/com.example.big"));
    home.file("Library/Logs/app.log", 20'000);
    home.file("Library/Developer/Xcode/DerivedData/App-abc/Build/out.o", 40'000);
    // Four sources merge into one group ordered by size. The two folders named 17.0 hold 60,000
    // and 50,000 bytes, then 1.0 has 30,000 and 10.0 has 20,000, which gives 17.0, 17.0, 1.0,
    // 10.0.
    home.file("Library/Developer/Xcode/iOS DeviceSupport/17.0/Symbols/a", 60'000);
    home.file("Library/Developer/Xcode/watchOS DeviceSupport/10.0/Symbols/a", 20'000);
    home.file("Library/Developer/Xcode/tvOS DeviceSupport/17.0/Symbols/a", 50'000);
    home.file("Library/Developer/Xcode/visionOS DeviceSupport/1.0/Symbols/a", 30'000);
    home.file("Library/Developer/CoreSimulator/Caches/dyld/cache", 20'000);
    // Ties with .cache/thumbnails at 10,000 bytes, so the name decides and _cacache comes before
    // thumbnails. The larger ones precede them: pip 40,000, cache 30,000, download 20,000.
    home.file(".npm/_cacache/index-v5/aa", 10'000);
    home.mkdir(".gradle/caches"); // zero bytes: not a candidate
    home.file(".cargo/registry/cache/index/crate", 30'000);
    home.file("go/pkg/mod/cache/download/x/y", 20'000);
    home.file(".cache/pip/wheel", 40'000);
    home.file(".cache/thumbnails/t.png", 10'000);
    home.file("Library/Developer/Xcode/Archives/2024-01-01/App.xcarchive/Info.plist", 10'000);
    home.file("Library/Application Support/MobileSync/Backup/00008101-abc/Manifest.db", 70'000);

    const struct {
        const char *name;
        qint64 ageMs;
        qint64 size;
    } downloads[] = {
        {"Setup.DMG", 31 * kDay, 10'000},   // capitals, older than the limit: listed
        {"Exactly.pkg", 30 * kDay, 10'000}, // exactly on the limit: not listed
        {"Fresh.dmg", 29 * kDay, 10'000},
        {"Nothing.mpkg", 40 * kDay, 0},     // zero bytes is still listed
        {"notes.txt", 400 * kDay, 10'000},  // not an installer
        {".Hidden.pkg", 60 * kDay, 20'000}, // hidden names are included
    };
    for (const auto &d : downloads) {
        // The file is written before its time is set, because writing would move the modification
        // time back to the present.
        const QString path = home.file(QStringLiteral("Downloads/") + d.name, d.size);
        // For Exactly.pkg this subtracts 2,592,000,000 ms and lands on the cut-off itself. It is
        // expected to be left out, so the age comparison has to be strict.
        setModified(path, now.toMSecsSinceEpoch() - d.ageMs);
    }
    // The name ends in .dmg and the link is given an age of 90 days, so being a link is the one
    // thing that can keep it out of the list.
    const QString link = home.symlink("Downloads/Linked.dmg", home.path("Downloads/Setup.DMG"));
    setModified(link, now.toMSecsSinceEpoch() - 90 * kDay);

    ScanProgress progress;
    const CleanupResult result = scanAll(home.root(), now, &progress);
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(", ").toStdString();
    EXPECT_GT(progress.items(), 0);
    EXPECT_GT(progress.bytes(), 0);

    const struct {
        const char *group;
        QStringList entries; // in size-then-name order
    } expected[] = {
        {"Application caches", {"com.example.big", "loose.bin", "com.example.small"}},
        {"Application logs", {"app.log"}},
        {"Xcode build data", {"App-abc"}},
        {"Device support files", {"17.0", "17.0", "1.0", "10.0"}},
        {"Simulator caches", {"dyld"}},
        {"Developer package caches", {"pip", "cache", "download", "_cacache", "thumbnails"}},
        {"Xcode archives", {"2024-01-01"}},
        {"iPhone & iPad backups", {"00008101-abc"}},
        {"Old installers", {".Hidden.pkg", "Setup.DMG", "Nothing.mpkg"}},
    };
    for (const auto &e : expected) {
        const JunkGroup &g = group(result, e.group);
        EXPECT_EQ(names(g), e.entries) << e.group;
        // Checks neighbours with the scanner's own ordering: no entry may sort before the one
        // ahead of it, while equal entries pass. Starting at 1 means groups with fewer than two
        // entries compare nothing.
        for (qsizetype i = 1; i < g.entries.size(); ++i)
            EXPECT_FALSE(DiskEntry::bySizeThenName(g.entries[i], g.entries[i - 1])) << e.group;
    }
    // A folder source is listed as the folder itself.
    const JunkGroup &packages = group(result, "Developer package caches");
    // Index 3 is _cacache in the order expected above. The path ends at the source folder, not at
    // index-v5 inside it.
    EXPECT_EQ(packages.entries[3].path(), home.path(".npm/_cacache"));
    EXPECT_TRUE(packages.entries[3].isDirectory());
    // The group total must equal the sum over its entries, so nothing that was skipped may be
    // counted in it.
    EXPECT_EQ(packages.bytes(), [&] {
        qint64 total = 0;
        for (const DiskEntry &e : packages.entries)
            total += e.bytes();
        return total;
    }());
    // Nothing.mpkg sorts last with zero bytes. Installers are listed even when empty, unlike the
    // cache items above.
    EXPECT_EQ(group(result, "Old installers").entries.last().bytes(), 0);
}

// Shows that a folder is weighed by the files below it. A nested empty folder adds nothing, even
// on file systems where folders occupy blocks of their own.
TEST(CleanupScanner, FolderSourceIsListedOnlyWithAllocatedBytes)
{
    FixtureTree home;
    home.mkdir(".npm/_cacache/index-v5");
    EXPECT_TRUE(group(scanAll(home.root()), "Developer package caches").entries.isEmpty());

    home.file(".npm/_cacache/index-v5/one", 1);
    // Copied into a value because the scan result is a temporary that dies at the end of this
    // statement; a reference would dangle in the checks below.
    const JunkGroup g = group(scanAll(home.root()), "Developer package caches");
    ASSERT_EQ(g.entries.size(), 1);
    EXPECT_EQ(g.entries[0].path(), home.path(".npm/_cacache"));
    // The file holds 1 byte, but the expected figure is the space allocated to it on disk, which
    // is usually a whole block.
    EXPECT_EQ(g.entries[0].bytes(), FixtureTree::allocated(home.path(".npm/_cacache/index-v5/one")));
}

TEST(CleanupScanner, ReadErrorsWarnOncePerCategoryAndKeepWhatWasRead)
{
    FixtureTree home;
    home.file("Library/Caches/readable/a", 10'000);
    home.file("Library/Caches/locked/a", 10'000);
    home.file("Library/Developer/Xcode/iOS DeviceSupport/17.0/a", 10'000);
    home.file("Library/Developer/Xcode/watchOS DeviceSupport/10.0/a", 10'000);
    home.file("Library/Developer/Xcode/tvOS DeviceSupport/17.0/a", 10'000);
    home.file("Downloads/Old.dmg", 10'000);
    home.file(".cache/pip/a", 10'000);

    // Set up once the fixture files are written, so that the faults meet the scan and not the
    // preparation.
    FileSystem::FaultScope faults;
    faults.fail(home.path("Library/Caches/locked"), EACCES, FileSystem::OpenDir);
    // Two of the four sources in this category fail, with different error codes. That must still
    // give one warning, and the tvOS source is read as usual.
    faults.fail(home.path("Library/Developer/Xcode/iOS DeviceSupport"), EACCES, FileSystem::OpenDir);
    faults.fail(home.path("Library/Developer/Xcode/watchOS DeviceSupport"), EIO, FileSystem::OpenDir);
    faults.fail(home.path("Downloads"), EACCES, FileSystem::OpenDir);
    // The existence test cannot tell: not missing, so a read error.
    faults.fail(home.path(".cache"), EACCES, FileSystem::Stat);

    const CleanupResult result = scanAll(home.root());
    // The warnings come in table order. They follow neither the order in which the faults were set
    // nor the number of failures in a category.
    EXPECT_EQ(result.warnings, (QStringList{"Application caches", "Device support files", "Developer package caches", "Old installers"}));
    // The locked folder measures nothing, so it is not a candidate.
    EXPECT_EQ(names(group(result, "Application caches")), QStringList{"readable"});
    // This 17.0 is the tvOS folder; the iOS folder of the same name could not be listed.
    EXPECT_EQ(names(group(result, "Device support files")), QStringList{"17.0"});
    EXPECT_TRUE(group(result, "Old installers").entries.isEmpty());
}

// Directory order is unspecified, so B.dmg may be met first, second or last, leaving zero, one or
// two entries. That is why the test asks for fewer than three and does not name the ones that
// remain.
TEST(CleanupScanner, InstallerThatCannotBeMeasuredEndsTheListing)
{
    FixtureTree home;
    const QDateTime now = referenceNow();
    for (const char *name : {"A.dmg", "B.dmg", "C.dmg"})
        setModified(home.file(QStringLiteral("Downloads/") + name, 10'000), now.toMSecsSinceEpoch() - 60 * kDay);
    FileSystem::FaultScope faults;
    faults.fail(home.path("Downloads/B.dmg"), ENOENT, FileSystem::Stat); // vanished after the listing

    const CleanupResult result = scanAll(home.root(), now);
    // An item that was listed and then fails with ENOENT gives a warning, whereas a source that is
    // missing from the start gives none.
    EXPECT_EQ(result.warnings, QStringList{"Old installers"});
    // Whatever came before the failure stays; nothing after it is examined.
    EXPECT_LT(group(result, "Old installers").entries.size(), 3);
    EXPECT_FALSE(names(group(result, "Old installers")).contains("B.dmg"));
}

// A link whose target is longer than the 60 bytes an inode holds takes a block of its own, so a
// measured link has bytes; the fixtures use such targets whatever the temporary folder's length.
const QString kLongName = QString(100, QLatin1Char('l'));

// Covers a link at three positions: on the way to a source, as the listed folder and as the source
// itself. In each case the target lies outside the home, so nothing may be listed.
TEST(CleanupScanner, SymbolicLinksAreNeverFollowedOutOfTheHome)
{
    FixtureTree outside;
    // Two names of 100 characters and a slash make 201, well over the 60 bytes. A link that was
    // measured by mistake would then have bytes and show up in a group instead of being dropped as
    // empty.
    const QString far = kLongName + QStringLiteral("/") + kLongName;
    outside.file(far + "/Library/Caches/elsewhere/a", 10'000);
    outside.file(far + "/Library/Logs/elsewhere.log", 10'000);
    outside.file(far + "/Downloads/Far.dmg", 10'000);
    outside.file(far + "/cache/tool/a", 10'000);
    // Old enough to qualify, so its place outside the home is what must keep it out.
    setModified(outside.path(far + "/Downloads/Far.dmg"), referenceNow().toMSecsSinceEpoch() - 90 * kDay);

    FixtureTree home;
    home.symlink("Library", outside.path(far + "/Library"));     // a linked folder on the way
    home.symlink("Downloads", outside.path(far + "/Downloads")); // the listed folder itself
    home.symlink(".cache", outside.path(far + "/cache"));        // the source itself: not entered
    home.symlink(".npm/_cacache", outside.path(far + "/cache"));

    const CleanupResult result = scanAll(home.root());
    for (const JunkGroup &g : result.groups)
        EXPECT_TRUE(g.entries.isEmpty()) << g.id.toStdString() << ": " << names(g).join(", ").toStdString();
    // Links that lead out of the home are passed over silently; they do not count as read errors.
    EXPECT_TRUE(result.warnings.isEmpty());
}

// The counterpart of the test above: a link whose target stays inside the home is followed, both
// as the listed folder (Downloads) and as a folder on the way (Library).
TEST(CleanupScanner, LinksInsideTheHomeAreListedByTheirOwnPath)
{
    FixtureTree home;
    const QDateTime now = referenceNow();
    setModified(home.file("Stuff/Downloads/Kept.pkg", 10'000), now.toMSecsSinceEpoch() - 90 * kDay);
    home.symlink("Downloads", home.path("Stuff/Downloads"));
    home.file("Real/Caches/app/a", 10'000);
    home.symlink("Library", home.path("Real"));

    const CleanupResult result = scanAll(home.root(), now);
    ASSERT_EQ(group(result, "Old installers").entries.size(), 1);
    // The path keeps the route through the link. The resolved path would be
    // Stuff/Downloads/Kept.pkg.
    EXPECT_EQ(group(result, "Old installers").entries[0].path(), home.path("Downloads/Kept.pkg"));
    ASSERT_EQ(group(result, "Application caches").entries.size(), 1);
    EXPECT_EQ(group(result, "Application caches").entries[0].path(), home.path("Library/Caches/app"));
}

// Removing a listed link would delete the user's link, whatever it points at.
TEST(CleanupScanner, NoSymbolicLinkIsEverACandidate)
{
    FixtureTree home;
    const QDateTime now = referenceNow();
    const QString target = kLongName + QStringLiteral("/") + kLongName;
    home.file(target + "/cache/a", 10'000);
    // The target has both the bytes and the age an installer needs, so a link to it can be
    // rejected just for being a link.
    setModified(home.file(target + "/Old.dmg", 10'000), now.toMSecsSinceEpoch() - 90 * kDay);
    const QString longTarget = home.path(target + "/cache");
    // A relative target is resolved from the folder that holds the link, so ../s inside .gradle
    // leads to this link and from here on to the long target.
    home.symlink("s", longTarget);

    // Every kind of source, and every kind of candidate inside one.
    const QStringList links = {
        home.symlink(".npm/_cacache", longTarget),              // a folder source
        home.symlink(".gradle/caches", QStringLiteral("../s")), // one with a short relative target
        home.symlink(".cache/linked", longTarget),              // an item of a contents source
        home.symlink("Library/Caches/linked", longTarget),
        home.symlink("Library/Developer/Xcode/iOS DeviceSupport/17.0", longTarget),
        home.symlink("Downloads/Linked.dmg", home.path(target + "/Old.dmg")), // an installer
    };
    // Ages the installer link itself, which therefore has to stay last in the list.
    setModified(links.last(), now.toMSecsSinceEpoch() - 90 * kDay);

    const CleanupResult result = scanAll(home.root(), now);
    for (const JunkGroup &g : result.groups)
        EXPECT_TRUE(g.entries.isEmpty()) << g.id.toStdString() << ": " << names(g).join(", ").toStdString();
    EXPECT_TRUE(result.warnings.isEmpty());
}

TEST(CleanupScanner, ScansOnlyTheCategoriesGiven)
{
    FixtureTree home;
    home.file("Library/Logs/a.log", 10'000);
    home.file("Library/Caches/x/a", 10'000);
    // Given in the reverse of the table's order, to show that the groups follow the list passed
    // in.
    const QList<CleanupCategory> subset = {CleanupCategory::all()[1], CleanupCategory::all()[0]};
    const CleanupResult result = CleanupScanner::scan(home.root(), subset, referenceNow());
    ASSERT_EQ(result.groups.size(), 2);
    EXPECT_EQ(result.groups[0].id, "Application logs");
    EXPECT_EQ(result.groups[1].id, "Application caches");
}

// A stop requested beforehand must throw even though the home is empty; returning empty groups
// would look like a finished scan.
TEST(CleanupScanner, StopBeforeTheScanThrowsCancelled)
{
    FixtureTree home;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(CleanupScanner::scan(home.root(), CleanupCategory::all(), referenceNow(), nullptr, stop.get_token()), Cancelled);
}

// Stops the scan at a known point. A first run over four categories counts their items, then a
// watcher thread requests the stop as soon as a full scan has counted more than that.
TEST(CleanupScanner, CancellingDuringTheFifthCategoryThrowsCancelled)
{
    FixtureTree home;
    home.file("Library/Caches/a/x", 1'000);
    home.file("Library/Logs/x.log", 1'000);
    // The fifth category is large enough to be stopped while it is measured.
    for (int i = 0; i < 3000; ++i)
        home.file(QStringLiteral("Library/Developer/CoreSimulator/Caches/d%1/f").arg(i), 1);
    home.file("Library/Developer/Xcode/Archives/a/x", 1'000); // would be the seventh

    ScanProgress before;
    CleanupScanner::scan(home.root(), CleanupCategory::all().mid(0, 4), referenceNow(), &before);
    // The number of items counted before the fifth category begins. The home must not change
    // between the two scans, or this mark would be wrong.
    const qint64 firstFour = before.items();

    ScanProgress progress;
    std::stop_source stop;
    // Ends the watcher's loop if the scan returns before the count passes the mark; without it,
    // join would wait forever.
    std::atomic<bool> done = false;
    // Reads the progress counter while the scan is updating it on the main thread, and yields
    // between looks instead of sleeping so that the stop comes early in the fifth category.
    std::thread watcher([&] {
        while (!done && progress.items() <= firstFour)
            std::this_thread::yield();
        stop.request_stop();
    });
    bool cancelled = false;
    // The exception is caught here so that control reaches the join below. Destroying a
    // std::thread that is still joinable terminates the program.
    try {
        CleanupScanner::scan(home.root(), CleanupCategory::all(), referenceNow(), &progress, stop.get_token());
    } catch (const Cancelled &) {
        cancelled = true;
    }
    // Must be set before the join, since the watcher may still be looping.
    done = true;
    watcher.join();
    EXPECT_TRUE(cancelled);
    // The 6000 stands for the 3000 folders plus the one file in each.
    EXPECT_LT(progress.items(), firstFour + 6000); // the fifth category was not measured to its end
}

TEST(CleanupScanner, UnprivilegedUnreadableCacheFolderWarns)
{
    FixtureTree home;
    home.file("Library/Caches/open/a", 10'000);
    home.file("Library/Caches/closed/a", 10'000);
    // Uses real permission bits where the earlier test injects EACCES. Mode 0 does not hold back
    // root, so the next line checks that the folder really is unreadable.
    home.chmod("Library/Caches/closed", 0);
    requireUnreadable(home.path("Library/Caches/closed"));

    const CleanupResult result = scanAll(home.root());
    EXPECT_EQ(result.warnings, QStringList{"Application caches"});
    EXPECT_EQ(names(group(result, "Application caches")), QStringList{"open"});
}

TEST(CleanupScanner, NamesThatAreNotUtf8KeepTheirBytes)
{
    // Two installers whose names read the same once repaired: each entry names its own item.
    FixtureTree home;
    home.mkdir("Downloads");
    const QByteArray downloads = Paths::encoded(home.path("Downloads"));
    const QDateTime now = referenceNow();
    QSet<QByteArray> expected;
    // A lone byte E9 is not valid UTF-8, while EF BF BD is the valid encoding of the replacement
    // character U+FFFD. Decoding with replacement would turn both names into the same text.
    for (const QByteArray &name : {QByteArray("Setup caf\xe9.dmg"), QByteArray("Setup caf\xef\xbf\xbd.dmg")}) {
        const QByteArray path = downloads + '/' + name;
        // Opened by its raw bytes, so the name on disk does not depend on any conversion through
        // QString.
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "installer", 9), 9);
        ::close(fd);
        // Relies on decoded and encoded being exact inverses: setModified encodes this path again
        // and has to arrive at the same bytes, or it would miss the file.
        setModified(Paths::decoded(path), now.toMSecsSinceEpoch() - 40 * kDay);
        expected.insert(path);
    }
    const JunkGroup installers = group(scanAll(home.root(), now), "Old installers");
    // Raw paths are compared as sets, so order does not matter. If both entries named the same
    // item, the set would hold one path instead of two.
    QSet<QByteArray> found;
    for (const DiskEntry &e : installers.entries)
        found.insert(e.pathBytes());
    EXPECT_EQ(found, expected);
    for (const QByteArray &path : expected)
        ::unlink(path.constData());
}
