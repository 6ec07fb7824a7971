/*
 * Runs DiskScanner::scan() over trees on the real file system and checks the entries, sizes,
 * incomplete marks and progress that come back. Small trees are checked against sizes read from
 * the files themselves, large and random ones against a whole tree from SequentialWalk, which must
 * be identical on each repeated run. Failures come from faults set in a FaultScope or from real
 * permissions, and expectInvariants() checks the sums and the order within a tree. Each scan takes
 * the address of a profile from profileFor(), which has to stay alive during the call.
 */
#include "Cancellation.h"
#include "DiskScanner.h"
#include "FileSystem.h"
#include "Paths.h"
#include "ScannerFixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <stop_token>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

PlatformProfile profileFor(const FixtureTree &t)
{
    return PlatformProfile::linux(t.path(QStringLiteral("home")));
}

// Every folder's invariants: bytes are the children's sum, children in order, incomplete
// rises, files have no children.
void expectInvariants(const DiskEntry &root)
{
    // A work list instead of recursion, so the depth of the tree does not use up the stack.
    QList<DiskEntry> work{root};
    while (!work.isEmpty()) {
        const DiskEntry e = work.takeLast();
        if (!e.isDirectory()) {
            EXPECT_TRUE(e.children().isEmpty()) << e.path().toStdString();
            EXPECT_FALSE(e.incomplete()) << e.path().toStdString();
            continue;
        }
        qint64 total = 0;
        bool incomplete = false;
        for (qsizetype i = 0; i < e.children().size(); ++i) {
            const DiskEntry &c = e.children()[i];
            total += c.bytes();
            incomplete = incomplete || c.incomplete();
            if (i > 0) {
                // The later child is passed first: it must not sort before the one ahead of it, so
                // two that compare equal pass.
                EXPECT_FALSE(DiskEntry::bySizeThenName(c, e.children()[i - 1])) << c.path().toStdString();
            }
            EXPECT_EQ(c.parentPath(), e.path());
            work.append(c);
        }
        EXPECT_EQ(e.bytes(), total) << e.path().toStdString();
        // Checked in one direction only. A folder can be incomplete with complete children, when
        // it could not be opened or one of its entries had no status.
        if (incomplete) {
            EXPECT_TRUE(e.incomplete()) << e.path().toStdString();
        }
    }
}

} // namespace

TEST(DiskScanner, FileAndSymbolicLinkRootsAreMeasuredThemselves)
{
    FixtureTree t;
    const QString file = t.file(QStringLiteral("data.bin"), 10000);
    const QString link = t.symlink(QStringLiteral("link"), file);
    const PlatformProfile profile = profileFor(t);
    ScanProgress progress;

    const DiskEntry f = DiskScanner::scan(file, &progress, {}, &profile);
    EXPECT_EQ(f.path(), file);
    // Sizes are the space allocated on the disk, which may differ from the 10000 bytes asked for.
    EXPECT_EQ(f.bytes(), FixtureTree::allocated(file));
    EXPECT_GT(f.bytes(), 0);
    EXPECT_FALSE(f.isDirectory());
    EXPECT_TRUE(f.children().isEmpty());
    EXPECT_TRUE(f.modified().has_value());

    const DiskEntry l = DiskScanner::scan(link, &progress, {}, &profile);
    EXPECT_TRUE(l.isSymbolicLink());
    EXPECT_EQ(l.bytes(), FixtureTree::allocated(link));
    // A single item adds nothing to the progress.
    EXPECT_EQ(progress.items(), 0);
    EXPECT_EQ(progress.bytes(), 0);
}

TEST(DiskScanner, EmptyFolderIsZeroAndComplete)
{
    FixtureTree t;
    t.mkdir(QStringLiteral("root/empty"));
    const PlatformProfile profile = profileFor(t);
    const DiskEntry root = DiskScanner::scan(t.path(QStringLiteral("root")), nullptr, {}, &profile);
    ASSERT_EQ(root.children().size(), 1);
    const DiskEntry empty = root.children().first();
    EXPECT_TRUE(empty.isDirectory());
    EXPECT_EQ(empty.bytes(), 0);
    EXPECT_TRUE(empty.children().isEmpty());
    // Empty and unreadable folders both have 0 bytes and no children; the incomplete mark tells
    // them apart.
    EXPECT_FALSE(empty.incomplete());
    EXPECT_FALSE(root.incomplete());
}

TEST(DiskScanner, HardLinksCountOnceAcrossFolders)
{
    FixtureTree t;
    t.file(QStringLiteral("root/a/original"), 50000);
    t.hardlink(QStringLiteral("root/a/same folder"), QStringLiteral("root/a/original"));
    t.hardlink(QStringLiteral("root/b/other folder"), QStringLiteral("root/a/original"));
    t.hardlink(QStringLiteral("root/c/d/deeper"), QStringLiteral("root/a/original"));
    t.file(QStringLiteral("root/b/plain"), 3000);
    const qint64 once = FixtureTree::allocated(t.path(QStringLiteral("root/a/original")));
    const qint64 plain = FixtureTree::allocated(t.path(QStringLiteral("root/b/plain")));
    const PlatformProfile profile = profileFor(t);
    ScanProgress progress;

    const DiskEntry root = DiskScanner::scan(t.path(QStringLiteral("root")), &progress, {}, &profile);
    // Five names but two files: the shared one counts once although its links lie in three
    // folders, a, b and c/d.
    EXPECT_EQ(root.bytes(), once + plain);
    EXPECT_EQ(progress.bytes(), root.bytes());
    int counted = 0;
    // Which link carries the size is left open here: each has either the full size or 0, and
    // exactly one has the full size.
    for (const QStringList &link : {QStringList{"a", "original"}, QStringList{"a", "same folder"},
                                    QStringList{"b", "other folder"}, QStringList{"c", "d", "deeper"}}) {
        const DiskEntry e = childAt(root, link);
        ASSERT_FALSE(e.isNull()) << link.join('/').toStdString();
        EXPECT_TRUE(e.bytes() == 0 || e.bytes() == once);
        counted += e.bytes() == once;
    }
    EXPECT_EQ(counted, 1);
    expectInvariants(root);

    // A new scan counts again: nothing is shared between scans.
    EXPECT_EQ(DiskScanner::scan(t.path(QStringLiteral("root/b")), nullptr, {}, &profile).bytes(), once + plain);
}

TEST(DiskScanner, EverySpellingOfTheRootGivesOneTreeAndCountsHardLinksOnce)
{
    // A root large enough to be examined in slices by several threads, with hard links
    // directly in it, far apart in its listing.
    FixtureTree t;
    t.mkdir(QStringLiteral("root/sub"));
    for (int i = 0; i < 8400; ++i)
        t.file(QStringLiteral("root/empty-%1").arg(i));
    qint64 expected = 0;
    for (int i = 0; i < 300; ++i) {
        // Each pair is one file under two names, so only the original's allocation is added to the
        // expected sum.
        const QString original = t.file(QStringLiteral("root/data-%1").arg(i), 4096);
        t.hardlink(QStringLiteral("root/link-%1").arg(i), QStringLiteral("root/data-%1").arg(i));
        expected += FixtureTree::allocated(original);
    }
    const PlatformProfile profile = profileFor(t);
    const QString root = t.path(QStringLiteral("root"));
    for (const QString &spelling : {root, root + "/", root + "/.", root + "//", root + "/sub/.."}) {
        SCOPED_TRACE(spelling.toStdString());
        // Repeated because the threads may divide the work differently each time.
        for (int run = 0; run < 3; ++run) {
            const DiskEntry scanned = DiskScanner::scan(spelling, nullptr, {}, &profile);
            EXPECT_EQ(scanned.path(), root);
            EXPECT_EQ(scanned.bytes(), expected);
            // 8400 empty files, 300 files with 300 links, and sub: 9001 entries.
            ASSERT_EQ(scanned.children().size(), 8400 + 600 + 1);
            for (const DiskEntry &child : scanned.children()) {
                // Stops at the first wrong parent, as one mistake could otherwise be reported
                // thousands of times.
                if (child.parentPath() != root) {
                    ADD_FAILURE() << child.path().toStdString();
                    break;
                }
            }
        }
    }
}

TEST(DiskScanner, UnreadablePartsLeaveIncompleteMarksUpToTheRoot)
{
    FixtureTree t;
    t.file(QStringLiteral("root/kept"), 4000);
    t.file(QStringLiteral("root/a/locked/secret"), 9000);
    t.file(QStringLiteral("root/a/visible"), 4000);
    t.file(QStringLiteral("root/c/unstattable"), 4000);
    t.file(QStringLiteral("root/c/fine"), 4000);
    t.file(QStringLiteral("root/d/untouched"), 4000);
    FileSystem::FaultScope faults;
    // The fault makes opening fail whatever account runs the test; file permissions would not stop
    // root.
    faults.fail(t.path(QStringLiteral("root/a/locked")), EACCES, FileSystem::OpenDir);
    // Here the name is still listed and only its status fails, a different route to the incomplete
    // mark.
    faults.fail(t.path(QStringLiteral("root/c/unstattable")), EIO, FileSystem::Stat);
    const PlatformProfile profile = profileFor(t);
    ScanProgress progress;

    const DiskEntry root = DiskScanner::scan(t.path(QStringLiteral("root")), &progress, {}, &profile);
    const DiskEntry locked = childAt(root, {"a", "locked"});
    EXPECT_EQ(locked.bytes(), 0);
    EXPECT_TRUE(locked.children().isEmpty());
    EXPECT_TRUE(locked.incomplete());
    EXPECT_TRUE(childAt(root, {"a"}).incomplete());
    // The entry whose status failed is left out; its folder says so.
    EXPECT_TRUE(childAt(root, {"c", "unstattable"}).isNull());
    EXPECT_TRUE(childAt(root, {"c"}).incomplete());
    EXPECT_FALSE(childAt(root, {"c", "fine"}).isNull());
    EXPECT_FALSE(childAt(root, {"d"}).incomplete());
    EXPECT_TRUE(root.incomplete());
    // Four files of 4000 bytes are reached: kept, a/visible, c/fine and d/untouched. The size of
    // one stands for each, as they hold the same amount.
    EXPECT_EQ(root.bytes(), 4 * FixtureTree::allocated(t.path(QStringLiteral("root/kept"))));
    // Listed: root (kept, a, c, d), a (locked, visible), c (2, one failing), d (1); locked adds nothing.
    EXPECT_EQ(progress.items(), 9);
    EXPECT_EQ(progress.bytes(), root.bytes());
    expectInvariants(root);

    // A root that cannot be opened is an empty, incomplete folder, not an error.
    faults.fail(t.path(QStringLiteral("root")), EACCES, FileSystem::OpenDir);
    const DiskEntry closed = DiskScanner::scan(t.path(QStringLiteral("root")), nullptr, {}, &profile);
    EXPECT_TRUE(closed.isDirectory());
    EXPECT_EQ(closed.bytes(), 0);
    EXPECT_TRUE(closed.children().isEmpty());
    EXPECT_TRUE(closed.incomplete());
}

TEST(DiskScanner, UnprivilegedUnreadableSubfolderIsIncomplete)
{
    FixtureTree t;
    t.file(QStringLiteral("root/open/file"), 4000);
    t.file(QStringLiteral("root/open/locked/secret"), 4000);
    t.chmod(QStringLiteral("root/open/locked"), 0);
    // Real permissions this time, with no fault set. Mode 0 does not stop a privileged account, so
    // requireUnreadable() comes before the scan.
    requireUnreadable(t.path(QStringLiteral("root/open/locked")));
    const PlatformProfile profile = profileFor(t);

    const DiskEntry root = DiskScanner::scan(t.path(QStringLiteral("root")), nullptr, {}, &profile);
    const DiskEntry locked = childAt(root, {"open", "locked"});
    // The parent's listing gives the folder's name and status, so the entry exists even though its
    // contents cannot be read.
    ASSERT_FALSE(locked.isNull());
    EXPECT_EQ(locked.bytes(), 0);
    EXPECT_TRUE(locked.incomplete());
    EXPECT_TRUE(childAt(root, {"open"}).incomplete());
    EXPECT_TRUE(root.incomplete());
    EXPECT_EQ(root.bytes(), FixtureTree::allocated(t.path(QStringLiteral("root/open/file"))));
}

TEST(DiskScanner, BadRootsAndEarlyStop)
{
    FixtureTree t;
    const PlatformProfile profile = profileFor(t);
    // Caught by hand because the error code and its category are checked, not just the type.
    try {
        DiskScanner::scan(t.path(QStringLiteral("missing")), nullptr, {}, &profile);
        FAIL() << "a missing root must throw";
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code().value(), ENOENT);
        EXPECT_EQ(e.code().category(), std::generic_category());
    }
    std::stop_source stopped;
    // The stop is requested before the scan begins, so even a tree of one file must end in
    // Cancelled and not in a result.
    stopped.request_stop();
    t.file(QStringLiteral("root/f"), 10);
    EXPECT_THROW(DiskScanner::scan(t.path(QStringLiteral("root")), nullptr, stopped.get_token(), &profile), Cancelled);
}

TEST(DiskScanner, SystemFoldersAreSkippedBelowTheRootOnly)
{
    FixtureTree t;
    t.file(QStringLiteral("root/system/inside"), 8000);
    t.file(QStringLiteral("root/system/deeper/more"), 8000);
    t.file(QStringLiteral("root/user/file"), 4000);
    PlatformProfile profile = profileFor(t);
    profile.scanSkippedRoots = {t.path(QStringLiteral("root/system"))};
    ScanProgress progress;

    const DiskEntry root = DiskScanner::scan(t.path(QStringLiteral("root")), &progress, {}, &profile);
    const DiskEntry system = childAt(root, {"system"});
    ASSERT_FALSE(system.isNull());
    EXPECT_TRUE(system.isDirectory());
    EXPECT_EQ(system.bytes(), 0);
    EXPECT_TRUE(system.children().isEmpty());
    // Left out by choice is not the same as unreadable: the skipped folder has 0 bytes, yet
    // neither it nor the root is marked incomplete.
    EXPECT_FALSE(system.incomplete());
    EXPECT_FALSE(root.incomplete());
    EXPECT_EQ(progress.items(), 3); // system and user in the root, file in user
    EXPECT_EQ(progress.bytes(), root.bytes());

    // Given as the root itself, it is walked.
    const DiskEntry direct = DiskScanner::scan(t.path(QStringLiteral("root/system")), nullptr, {}, &profile);
    // Two files, inside and deeper/more, and one folder, deeper; the scanned folder itself is not
    // counted.
    EXPECT_EQ(DiskEntry::counts(direct), (DiskEntry::Counts{2, 1}));
}

TEST(DiskScanner, RootOfTheFileSystemHasSingleSlashChildren)
{
    // Every folder of "/" is skipped, so this lists "/" alone.
    FixtureTree t;
    PlatformProfile profile = profileFor(t);
    // Hidden brings in names that start with a dot. A folder missed here would be walked in full.
    const QFileInfoList top = QDir(QStringLiteral("/")).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : top) {
        // isDir() also holds for a link to a folder, but the scan does not enter links, so these
        // need no skipping.
        if (info.isDir() && !info.isSymLink())
            profile.scanSkippedRoots.insert(info.absoluteFilePath());
    }
    const DiskEntry root = DiskScanner::scan(QStringLiteral("/"), nullptr, {}, &profile);
    EXPECT_EQ(root.path(), "/");
    EXPECT_EQ(root.name(), "/");
    ASSERT_FALSE(root.children().isEmpty());
    for (const DiskEntry &c : root.children()) {
        EXPECT_EQ(c.path(), "/" + c.name());
        EXPECT_FALSE(c.path().contains("//"));
        if (c.isDirectory()) {
            EXPECT_TRUE(c.children().isEmpty()) << c.path().toStdString();
        }
    }
    EXPECT_FALSE(childAt(root, {"proc"}).isNull());
}

TEST(DiskScanner, NamesThatAreNotUtf8KeepTheirBytesAndAreMeasured)
{
    DeepFixtureTree t;
    t.mkdir(QStringLiteral("root"));
    const QByteArray root = Paths::encoded(t.path(QStringLiteral("root")));
    rawFile(root + "/bad \xff name", 6000);
    // The same name once repaired: a different file that must stay a different entry.
    rawFile(root + "/bad \xef\xbf\xbd name", 100);
    ASSERT_EQ(::mkdir((root + "/folder \xfe").constData(), 0755), 0);
    rawFile(root + "/folder \xfe/inside", 7000);
    // The literal is in two parts because the b of bom is a hex digit and would be read as part of
    // the escape.
    rawFile(root + "/\xef\xbb\xbf" "bom", 100);
    const PlatformProfile profile = profileFor(t);

    const DiskEntry scanned = DiskScanner::scan(t.path(QStringLiteral("root")), nullptr, {}, &profile);
    ASSERT_EQ(scanned.children().size(), 4);
    // The bad byte survives decoding in a form that can be turned back, as pathBytes() shows;
    // displayName() has U+FFFD in its place.
    const DiskEntry bad = childAt(scanned, {Paths::decoded("bad \xff name")});
    ASSERT_FALSE(bad.isNull());
    EXPECT_EQ(bad.pathBytes(), root + "/bad \xff name");
    EXPECT_EQ(bad.displayName(), QStringLiteral("bad \uFFFD name"));
    struct stat st;
    ASSERT_EQ(::lstat((root + "/bad \xff name").constData(), &st), 0);
    EXPECT_EQ(bad.bytes(), qint64(st.st_blocks) * 512);
    const DiskEntry repaired = childAt(scanned, {QStringLiteral("bad \uFFFD name")});
    ASSERT_FALSE(repaired.isNull());
    // The repaired name reads the same as the other entry's display name, so the id and the
    // comparison have to keep the two apart.
    EXPECT_NE(repaired.id(), bad.id());
    EXPECT_FALSE(repaired == bad);
    // The folder is read through its real name, so its contents count.
    const DiskEntry folder = childAt(scanned, {Paths::decoded("folder \xfe")});
    ASSERT_FALSE(folder.isNull());
    EXPECT_FALSE(folder.incomplete());
    EXPECT_EQ(folder.children().size(), 1);
    EXPECT_EQ(folder.children().first().pathBytes(), root + "/folder \xfe/inside");
    // A valid name keeps every character, a leading U+FEFF included.
    EXPECT_FALSE(childAt(scanned, {QString(QChar(0xFEFF)) + QStringLiteral("bom")}).isNull());
    EXPECT_FALSE(scanned.incomplete());
}

TEST(DiskScanner, ParallelScanEqualsSequentialWalkEveryTime)
{
    DeepFixtureTree t;
    makeRandomTree(t, QStringLiteral("tree"), 7, 3000);
    const PlatformProfile profile = profileFor(t);
    SequentialWalk sequential;
    const DiskEntry expected = sequential.scan(t.path(QStringLiteral("tree")));
    ASSERT_GT(DiskEntry::counts(expected).folders, 100);

    for (int run = 0; run < 6; ++run) {
        ScanProgress progress;
        const DiskEntry scanned = DiskScanner::scan(t.path(QStringLiteral("tree")), &progress, {}, &profile);
        ASSERT_TRUE(DiskEntry::identical(scanned, expected)) << "run " << run;
        // Both count names as they are listed, hard links and folders included, whereas the bytes
        // take each file once.
        EXPECT_EQ(progress.items(), sequential.items);
        EXPECT_EQ(progress.bytes(), scanned.bytes());
    }
    // Against an independent sum: every non-folder's allocated bytes, each file once.
    EXPECT_EQ(expected.bytes(), sequential.uniqueBytes);
    expectInvariants(expected);
}

TEST(DiskScanner, LargeFolderEqualsSequentialWalk)
{
    // Large enough to be examined in slices by several threads: mostly empty files (so names
    // decide the order), subfolders among them, and hard links between the two.
    FixtureTree t;
    const QByteArray folder = QFile::encodeName(t.mkdir(QStringLiteral("big")));
    const char *const stems[] = {"file", "File", "img ", "Ärger", "report-", "x"};
    for (int i = 0; i < 20000; ++i) {
        // 7919 and 20011 share no factor, so each i below 20011 gives a different number and no
        // two names collide. For i = 5 it is 39595 % 20011 = 19584, and stem 5 makes x19584.
        const QByteArray name = folder + '/' + stems[i % 6] + QByteArray::number(i * 7919 % 20011);
        if (i % 400 == 0) {
            ASSERT_EQ(::mkdir(name.constData(), 0755), 0);
            rawFile(name + "/inside", 5000);
            // The folder made at i = 0 gets no link, so 50 folders bring 49 links: 20000 names
            // from the loop and 49 links are the 20049 children expected below.
            if (i > 0) {
                // The sequential walk takes the files of big before its subfolders, so there
                // link400 carries the size and the folder's inside gets 0.
                ASSERT_EQ(::link((name + "/inside").constData(), (folder + "/link" + QByteArray::number(i)).constData()), 0);
            }
            continue;
        }
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const PlatformProfile profile = profileFor(t);
    SequentialWalk sequential;
    const DiskEntry expected = sequential.scan(t.path(QStringLiteral("big")));
    for (int run = 0; run < 3; ++run) {
        ScanProgress progress;
        const DiskEntry scanned = DiskScanner::scan(t.path(QStringLiteral("big")), &progress, {}, &profile);
        EXPECT_EQ(scanned.children().size(), 20049);
        ASSERT_TRUE(DiskEntry::identical(scanned, expected)) << "run " << run;
        EXPECT_EQ(progress.items(), sequential.items);
        EXPECT_EQ(progress.bytes(), scanned.bytes());
    }

    // An entry whose status fails is left out there too.
    FileSystem::FaultScope faults;
    faults.fail(t.path(QStringLiteral("big/x19584")), EIO, FileSystem::Stat); // made at i = 5
    const DiskEntry without = DiskScanner::scan(t.path(QStringLiteral("big")), nullptr, {}, &profile);
    EXPECT_EQ(without.children().size(), 20048);
    EXPECT_TRUE(without.incomplete());
    EXPECT_TRUE(childAt(without, {"x19584"}).isNull());
    // The file is there without the fault, so a wrong name could not pass the check above
    // unnoticed.
    EXPECT_FALSE(childAt(expected, {"x19584"}).isNull());
}

TEST(DiskScanner, CancellationNeverReturnsAPartialTree)
{
    FixtureTree t;
    // Files land two folders down: f = 23 and i = 4 make tree/3/23/file4. In all there are 4000
    // files in 400 folders within 20.
    for (int f = 0; f < 400; ++f) {
        for (int i = 0; i < 10; ++i)
            t.file(QStringLiteral("tree/%1/%2/file%3").arg(f % 20).arg(f).arg(i), 10);
    }
    const PlatformProfile profile = profileFor(t);
    SequentialWalk sequential;
    const DiskEntry whole = sequential.scan(t.path(QStringLiteral("tree")));

    int cancelled = 0;
    // Timing decides whether a stop arrives in time, so there are up to 30 attempts, ending early
    // after three cancellations.
    for (int attempt = 0; attempt < 30 && cancelled < 3; ++attempt) {
        ScanProgress progress;
        std::stop_source stop;
        std::atomic<bool> done{false};
        // Stops the scan once it has listed a few folders, wherever it is then.
        std::thread stopper([&] {
            // The threshold runs from 20 to 380 entries in steps of 40, far below the 4420 in the
            // tree, so the stop falls at different points. done ends the loop if the scan is over
            // first.
            while (!done.load() && progress.items() < 20 + (attempt % 10) * 40)
                std::this_thread::yield();
            stop.request_stop();
        });
        try {
            const DiskEntry result = DiskScanner::scan(t.path(QStringLiteral("tree")), &progress, stop.get_token(), &profile);
            // Finished before the stop arrived: then it is the whole tree.
            EXPECT_TRUE(DiskEntry::identical(result, whole));
        } catch (const Cancelled &) {
            ++cancelled;
        }
        // Set before the join; a scan that ended below the threshold would otherwise leave the
        // other thread waiting for ever, and the join with it.
        done = true;
        stopper.join();
    }
    // Without one real cancellation the loop would have proved nothing about stopping.
    EXPECT_GE(cancelled, 1);
}

TEST(DiskScanner, ThousandsOfLevelsDeep)
{
    DeepFixtureTree t;
    const QString top = t.mkdir(QStringLiteral("deep"));
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Far past PATH_MAX and any recursion; the 10,000-level tree is in bench/, since removing
    // that many folders alone takes seconds.
    const int levels = 3000;
    // Each level is made relative to the open parent, so no long path is passed to the system. The
    // parent is closed once its child has been opened.
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << "level " << i;
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "bottom of the tree", 18), 18);
    struct stat st;
    ::fstat(file, &st);
    ::close(file);
    ::close(fd);
    const PlatformProfile profile = profileFor(t);
    ScanProgress progress;

    {
        const DiskEntry root = DiskScanner::scan(top, &progress, {}, &profile);
        EXPECT_EQ(root.bytes(), qint64(st.st_blocks) * 512);
        EXPECT_FALSE(root.incomplete());
        // One file and 3000 folders, which are also the 3001 entries listed; the top is in neither
        // number.
        EXPECT_EQ(DiskEntry::counts(root), (DiskEntry::Counts{1, levels}));
        EXPECT_EQ(progress.items(), levels + 1);
        DiskEntry at = root;
        int depth = 0;
        while (!at.children().isEmpty()) {
            at = at.children().first();
            ++depth;
        }
        EXPECT_EQ(depth, levels + 1);
        EXPECT_EQ(at.name(), "bottom");
        // Each level adds /d, 2 characters, and /bottom adds 7: 6007 beyond the top.
        EXPECT_EQ(at.path().size(), top.size() + 2 * levels + 7);
    }
}

TEST(DiskScanner, FewDescriptorsAndLongPathsStillGiveTheWholeTree)
{
    // Two folders at each level, so that many folders wait at once; long names, so that paths
    // pass PATH_MAX; and a low descriptor limit, so that folders are opened by path.
    DeepFixtureTree t;
    const QString top = t.mkdir(QStringLiteral("wide"));
    // 200 characters fit one name, for which the usual limit on Linux is 255, and make paths long
    // within few levels.
    const QByteArray longName(200, 'n');
    QByteArray path = QFile::encodeName(top);
    while (true) {
        ASSERT_EQ(::mkdir((path + "/side").constData(), 0755), 0);
        rawFile(path + "/side/f", 100);
        // Ends while /side/f still fits: another long name is added only if the new path stays
        // below 3996 of the 4096 bytes that PATH_MAX is on Linux.
        if (path.size() + 1 + longName.size() >= PATH_MAX - 100)
            break;
        path += '/' + longName;
        ASSERT_EQ(::mkdir(path.constData(), 0755), 0);
    }
    // Past PATH_MAX the rest is made relative to an open folder.
    int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Adds 20 times 201 characters, 4020 in all, which takes the path well past 4096. Each level
    // also gets a side folder beside the next long one.
    for (int level = 0; level < 20; ++level) {
        ASSERT_EQ(::mkdirat(fd, longName.constData(), 0755), 0);
        const int next = ::openat(fd, longName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        ASSERT_EQ(::mkdirat(fd, "side", 0755), 0);
    }
    const int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::write(file, "x", 1), 1);
    ::close(file);
    ::close(fd);
    const PlatformProfile profile = profileFor(t);

    const DiskEntry plenty = DiskScanner::scan(top, nullptr, {}, &profile);
    EXPECT_FALSE(plenty.incomplete());
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // Only the soft limit is lowered; the hard limit stays, so the saved value can be set again.
    low.rlim_cur = 128;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const DiskEntry few = DiskScanner::scan(top, nullptr, {}, &profile);
    // Restored before the checks, because the limit holds for the whole process and would reach
    // the tests that follow.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_FALSE(few.incomplete());
    EXPECT_TRUE(DiskEntry::identical(plenty, few));
    // The last 20 levels alone bring 40 folders, a long one and a side one each; the levels made
    // by path bring the rest.
    EXPECT_GT(DiskEntry::counts(few).folders, 60);
}
