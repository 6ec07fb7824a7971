#include "DiskEntry.h"
#include "Paths.h"
#include "ScanProgress.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

DiskEntry file(const QString &path, qint64 bytes)
{
    return DiskEntry(path, bytes, false, false, QDateTime::fromSecsSinceEpoch(0), {}, false);
}

DiskEntry folder(const QString &path, QList<DiskEntry> children, bool incomplete = false)
{
    qint64 total = 0;
    for (const auto &c : children)
        total += c.bytes();
    DiskEntry::sortBySizeThenName(children);
    return DiskEntry(path, total, true, false, QDateTime::fromSecsSinceEpoch(0), children, incomplete);
}

QStringList paths(const QList<DiskEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e.path();
    return out;
}

// /r: a (100), sub/ {b (50), c (30)}, locked/ (unreadable)
DiskEntry sampleTree()
{
    return folder("/r", {file("/r/a", 100), folder("/r/sub", {file("/r/sub/b", 50), file("/r/sub/c", 30)}),
                         folder("/r/locked", {}, true)},
                  true);
}

} // namespace

TEST(DiskEntry, FieldsAndNames)
{
    const DiskEntry e = file("/Users/me/file.txt", 4096);
    EXPECT_EQ(e.path(), "/Users/me/file.txt");
    EXPECT_EQ(e.id(), e.path());
    EXPECT_EQ(e.name(), "file.txt");
    EXPECT_EQ(e.url().toLocalFile(), "/Users/me/file.txt");
    EXPECT_EQ(DiskEntry("/", 0, true, false, std::nullopt, {}, false).name(), "/");
    EXPECT_EQ(DiskEntry("/", 0, true, false, std::nullopt, {}, false).path(), "/");
    EXPECT_EQ(DiskEntry::make("/", "Users", 0, true, false, false, 0, {}, false).path(), "/Users");
    EXPECT_FALSE(DiskEntry("/x", 0, false, false, std::nullopt, {}, false).modified().has_value());
}

TEST(DiskEntry, OrderBySizeThenFinderName)
{
    QList<DiskEntry> list = {file("/d/file10", 10), file("/d/big", 99), file("/d/file2", 10), file("/d/Alpha", 10)};
    DiskEntry::sortBySizeThenName(list);
    EXPECT_EQ(paths(list), QStringList({"/d/big", "/d/Alpha", "/d/file2", "/d/file10"}));
}

TEST(DiskEntry, RemovingPrunesAndResums)
{
    const DiskEntry tree = sampleTree();
    // Empty set: unchanged, even a folder whose children are out of order.
    const DiskEntry unordered("/u", 3, true, false, std::nullopt, {file("/u/a", 1), file("/u/b", 2)}, false);
    EXPECT_TRUE(DiskEntry::identical(*DiskEntry::removing(unordered, {}), unordered));

    EXPECT_FALSE(DiskEntry::removing(tree, {"/r"}).has_value());
    EXPECT_FALSE(DiskEntry::removing(file("/r/sub/b", 5), {"/r"}).has_value());

    const auto pruned = DiskEntry::removing(tree, {"/r/sub/b"});
    ASSERT_TRUE(pruned);
    EXPECT_EQ(pruned->bytes(), 130);
    const DiskEntry sub = pruned->children()[1];
    EXPECT_EQ(sub.path(), "/r/sub");
    EXPECT_EQ(sub.bytes(), 30);
    EXPECT_EQ(sub.children().size(), 1);

    // Plain string comparison: a trailing slash matches nothing; /r/su is not /r/sub.
    EXPECT_EQ(DiskEntry::removing(tree, {"/r/sub/"})->bytes(), 180);
    EXPECT_EQ(DiskEntry::removing(tree, {"/r/su"})->bytes(), 180);

    // Removing the only unreadable folder keeps the marks above it.
    const auto withoutLocked = DiskEntry::removing(tree, {"/r/locked"});
    EXPECT_TRUE(withoutLocked->incomplete());

    // All children removed: the folder stays with 0 bytes.
    const auto emptied = DiskEntry::removing(tree, {"/r/sub/b", "/r/sub/c"});
    EXPECT_EQ(emptied->children()[1].bytes(), 0);
}

TEST(DiskEntry, RemovingKeepsAChildlessMeasuredFolder)
{
    // Folders found by name search carry a measured size but no children; pruning something
    // else must not turn them into 0 bytes.
    const DiskEntry measured("/found/Folder", 5000, true, false, std::nullopt, {}, false);
    const auto kept = DiskEntry::removing(measured, {"/elsewhere"});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes(), 5000);
    EXPECT_FALSE(DiskEntry::removing(measured, {"/found"}).has_value());
}

TEST(DiskEntry, LargeFilesAndCounts)
{
    const DiskEntry tree = sampleTree();
    EXPECT_EQ(paths(DiskEntry::largeFiles(tree, 50)), QStringList({"/r/a", "/r/sub/b"}));
    EXPECT_EQ(paths(DiskEntry::largeFiles(tree, 0)), QStringList({"/r/a", "/r/sub/b", "/r/sub/c"}));
    EXPECT_EQ(paths(DiskEntry::largeFiles(tree, 100)), QStringList({"/r/a"}));
    EXPECT_TRUE(DiskEntry::largeFiles(file("/f", 100), 0).isEmpty());

    EXPECT_EQ(DiskEntry::counts(tree), (DiskEntry::Counts{3, 2}));
    EXPECT_EQ(DiskEntry::counts(file("/f", 1)), (DiskEntry::Counts{0, 0}));
    EXPECT_EQ(DiskEntry::counts(folder("/e", {})), (DiskEntry::Counts{0, 0}));
    const DiskEntry two = folder("/t", {file("/t/x", 1), file("/t/y", 1), folder("/t/z", {})});
    EXPECT_EQ(DiskEntry::counts(two), (DiskEntry::Counts{2, 1}));
}

TEST(DiskEntry, DeepTreesCostNoStack)
{
    DiskEntry leaf = file("/deep/f", 10);
    QString path = "/deep";
    for (int i = 0; i < 100000; ++i)
        leaf = DiskEntry(path + "/" + QString::number(i), 10, true, false, std::nullopt, {leaf}, false);
    EXPECT_EQ(DiskEntry::counts(leaf).folders, 99999);
    EXPECT_EQ(DiskEntry::largeFiles(leaf, 1).size(), 1);
}

TEST(DiskEntry, Outermost)
{
    const QList<DiskEntry> list = {file("/a", 1), file("/a/b", 1), file("/c", 1), file("/ab", 1), file("/a", 2)};
    EXPECT_EQ(paths(DiskEntry::outermost(list)), QStringList({"/a", "/c", "/ab", "/a"}));

    // The same answer as testing every pair with Paths::isStrictlyUnder, on the spellings
    // where a prefix is not a folder: "/", a trailing slash, doubled slashes, the empty path,
    // relative paths, a folder listed after what it holds.
    const QStringList tricky = {"/x/y/z", "/x/y", "/x/", "/x//q", "/x", "//x", "/", "", "rel/a", "rel", "/xy", "/x/y/"};
    const auto byPairs = [](const QList<DiskEntry> &entries) {
        QStringList kept;
        for (const DiskEntry &e : entries) {
            bool inside = false;
            for (const DiskEntry &q : entries)
                inside = inside || Paths::isStrictlyUnder(e.path(), q.path());
            if (!inside)
                kept << e.path();
        }
        return kept;
    };
    // Every window of the list, so each spelling meets the others with and without "/" and "".
    for (qsizetype from = 0; from < tricky.size(); ++from)
        for (qsizetype to = from + 1; to <= tricky.size(); ++to) {
            QList<DiskEntry> entries;
            for (const QString &p : tricky.mid(from, to - from))
                entries << file(p, 1);
            EXPECT_EQ(paths(DiskEntry::outermost(entries)), byPairs(entries)) << from << ".." << to;
        }

    // A review's worth: siblings in one folder, their folder listed last.
    QList<DiskEntry> many;
    for (int i = 0; i < 20000; ++i)
        many << file("/big/f" + QString::number(i), 1);
    EXPECT_EQ(DiskEntry::outermost(many).size(), 20000);
    many << folder("/big", {});
    EXPECT_EQ(paths(DiskEntry::outermost(many)), QStringList{"/big"});
}

// What the removal says went is exactly what a recount misses, for removals at every depth,
// of files and folders, of the root itself, and of paths outside the tree.
TEST(DiskEntry, RemovingCountsWhatWent)
{
    const DiskEntry tree = folder("/r", {file("/r/a", 1), folder("/r/s", {file("/r/s/b", 1), folder("/r/s/t", {file("/r/s/t/c", 1)})}),
                                         folder("/r/e", {})});
    const QList<QSet<QString>> removals = {{"/r/a"}, {"/r/s"}, {"/r/s/t"}, {"/r/s/t/c", "/r/e"}, {"/r/a", "/r/s/b", "/r/s/t"},
                                           {"/elsewhere"}, {"/r/s/t/c/none"}, {"/r"}};
    const DiskEntry::Counts before = DiskEntry::counts(tree);
    for (const QSet<QString> &removed : removals) {
        SCOPED_TRACE(removed.values().join(',').toStdString());
        DiskEntry::Counts dropped{-1, -1};
        const std::optional<DiskEntry> kept = DiskEntry::removing(tree, removed, dropped);
        if (kept) {
            EXPECT_EQ((DiskEntry::Counts{before.files - dropped.files, before.folders - dropped.folders}), DiskEntry::counts(*kept));
            EXPECT_TRUE(DiskEntry::identical(*kept, *DiskEntry::removing(tree, removed)));
        } else
            EXPECT_EQ(dropped, before) << "the root went with all it held";
    }
}

TEST(ScanProgress, ConcurrentAddsSumExactly)
{
    ScanProgress progress;
    EXPECT_EQ(progress.items(), 0);
    EXPECT_EQ(progress.bytes(), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                progress.add(1, 3);
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(progress.items(), 80000);
    EXPECT_EQ(progress.bytes(), 240000);
}
