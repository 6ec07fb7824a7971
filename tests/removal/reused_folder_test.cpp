/*
 * Stages a folder swap between listing an item and removing it, then checks that the removal is
 * refused and changes nothing. A lister supplies a DiskEntry carrying the identity of its parent
 * folder; the test swaps that folder for a link to another one and hands the entry to
 * removeFromListed, which passes path and recorded identity to Remover or Trash. Listing must come
 * before the swap, or the entry would describe the new folder. A second test checks the comparison
 * of identities alone, without touching the disk.
 */
#include "DiskScanner.h"
#include "FolderIdentity.h"
#include "NameSearch.h"
#include "Paths.h"
#include "RemovalError.h"
#include "Remover.h"
#include "Spotlight.h"
#include "Trash.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "Fixtures.h"
#include "TreeSnapshot.h"

namespace {

// The entry of path as one lister found it.
using Lister = std::function<std::optional<DiskEntry>(const QString &root, const QString &path)>;

std::optional<DiskEntry> findIn(const DiskEntry &tree, const QString &path)
{
    // For home/Documents/lm/zq-m1.txt the descent goes home, Documents, lm, then the file. Sibling
    // paths don't overlap, so the first child that contains the path is the only branch worth
    // following.
    if (tree.path() == path)
        return tree;
    for (const DiskEntry &child : tree.children())
        if (Paths::isAtOrUnder(path, child.path()))
            return findIn(child, path);
    return std::nullopt;
}

struct NamedLister {
    const char *name;
    Lister list;
};

const NamedLister kListers[] = {
    {"a folder scan",
     [](const QString &root, const QString &path) { return findIn(DiskScanner::scan(root), path); }},
    {"the search's walk",
     [](const QString &root, const QString &path) -> std::optional<DiskEntry> {
         std::optional<DiskEntry> found;
         // The search goes by name, and both lm and keep hold a zq-m1.txt, so the callback keeps
         // only the entry whose full path matches.
         NameSearch::fullWalkSearch(Paths::lastComponent(path), root, {}, 10, nullptr, [&](QList<DiskEntry> batch) {
             for (const DiskEntry &e : batch)
                 if (e.path() == path)
                     found = e;
         });
         return found;
     }},
    {"a search result read in its folder (the index and large files)",
     [](const QString &, const QString &path) { return Spotlight::entryAtPath(path); }},
};

// Gives both ways of removal one result: nullopt when the item went, otherwise the error's
// description. Remover reports its failures while Trash throws, so each branch translates its own
// form.
std::optional<QString> removeFromListed(bool toTrash, const QString &trashFolder, const DiskEntry &item)
{
    if (!toTrash) {
        const Remover::Report report = Remover::remove(item.path(), item.parentIdentity());
        return report.ok() ? std::nullopt : std::optional<QString>(Remover::failureOf(report).description());
    }
    try {
        Trash(trashFolder).moveToTrash(item.path(), item.parentIdentity());
        return std::nullopt;
    } catch (const RemovalError &e) {
        return e.description();
    }
}

} // namespace

// A folder removed after the listing, and a new one elsewhere that took its inode number and
// now stands behind a link of the old name: the listed item is not taken from it, whichever
// lister found it and whichever way it goes. An item of a folder left as it was still goes.
TEST(ReusedFolderNumber, ANewFolderWithTheListedFoldersNumberIsAnotherFolder)
{
    bool reusedOnce = false;
    for (const NamedLister &lister : kListers) {
        for (const bool toTrash : {true, false}) {
            SCOPED_TRACE(std::string(lister.name) + (toTrash ? ", to the Trash" : ", for good"));
            // Each of the six passes, three listers by two ways of removal, gets a new tree,
            // because a pass deletes one folder and removes a file.
            FixtureTree t;
            const QString home = t.mkdir(QStringLiteral("home"));
            const QString item = t.file(QStringLiteral("home/Documents/lm/zq-m1.txt"), QByteArray("reviewed"));
            const QString kept = t.file(QStringLiteral("home/Documents/keep/zq-m1.txt"), QByteArray("goes"));
            t.mkdir(QStringLiteral("elsewhere"));
            const std::optional<DiskEntry> listed = lister.list(home, item);
            const std::optional<DiskEntry> unchanged = lister.list(home, kept);
            ASSERT_TRUE(listed && unchanged);
            ASSERT_TRUE(listed->parentIdentity() && unchanged->parentIdentity());

            // Deleting the folder frees its inode number for a new one. The folder elsewhere
            // already exists by now, so it can't take that number itself.
            ASSERT_TRUE(QDir(t.path(QStringLiteral("home/Documents/lm"))).removeRecursively());
            const std::optional<QString> reused = folderTakingTheNumber(listed->parentIdentity()->device,
                                                                   listed->parentIdentity()->inode, t.path("elsewhere"));
            DiskEntry offered = *listed;
            QString outside;
            if (reused) {
                reusedOnce = true;
                outside = *reused;
            } else {
                // The comparison is still tried: the folder now there, recorded with another birth time.
                outside = t.mkdir(QStringLiteral("elsewhere/new"));
                // Device and inode stay those of the new folder, so the shifted birth time is what
                // has to cause the refusal.
                FolderIdentity other = FolderIdentity::at(outside).value();
                other.bornNs += 1;
                offered = listed->withParentIdentity(other);
            }
            // The file has the listed name, so the old path leads through the link to a real file
            // that a removal by path alone would take.
            QFile file(outside + QStringLiteral("/zq-m1.txt"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("outside");
            file.close();
            t.symlink(QStringLiteral("home/Documents/lm"), outside);
            // Confirms the staging: the old parent path now reaches a folder with the recorded
            // inode, so a check of the inode alone would accept it.
            ASSERT_EQ(FolderIdentity::at(listed->parentPath())->inode, offered.parentIdentity()->inode);
            const Snapshot before = snapshot(t.root());

            EXPECT_EQ(removeFromListed(toTrash, t.path(QStringLiteral("Trash")), offered),
                      RemovalError::changedSinceReview().description());
            EXPECT_EQ(snapshot(t.root()), before);

            // Guards against a removal that refuses everything: this item was listed at the same
            // time, but its folder was never replaced.
            EXPECT_EQ(removeFromListed(toTrash, t.path(QStringLiteral("Trash")), *unchanged), std::nullopt);
            EXPECT_FALSE(QFile::exists(kept));
        }
    }
    if (!reusedOnce)
        GTEST_LOG_(INFO) << "No new folder took a freed inode number on this file system: only the recorded "
                            "birth time told the folders apart here.";
}

// What a reading compares: device and inode always, birth time and generation where both
// readings have them (0 is none).
TEST(ReusedFolderNumber, FieldsComparedWhereBothReadingsHaveThem)
{
    const FolderIdentity recorded{1, 2, 1'700'000'000'000'000'001, 77};
    struct Case {
        const char *name;
        // With {1, 2, 0, 77} the birth time is skipped and the other three fields match recorded,
        // so the answer is true.
        FolderIdentity now;
        bool same;
    };
    const Case cases[] = {
        {"the same reading", recorded, true},
        {"another inode", {1, 3, recorded.bornNs, 77}, false},
        {"another device", {2, 2, recorded.bornNs, 77}, false},
        {"born later", {1, 2, recorded.bornNs + 1, 77}, false},
        {"another generation", {1, 2, recorded.bornNs, 78}, false},
        {"no birth time now", {1, 2, 0, 77}, true},
        {"no generation now", {1, 2, recorded.bornNs, 0}, true},
        {"device and inode only", {1, 2, 0, 0}, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.now.sameFolder(recorded), c.same) << c.name;
        // Asked in both directions, since the answer must not depend on which reading lacks a
        // field.
        EXPECT_EQ(recorded.sameFolder(c.now), c.same) << c.name;
    }
    const FolderIdentity bare{1, 2, 0, 0};
    EXPECT_TRUE(bare.sameFolder({1, 2, 5, 6}));
}
