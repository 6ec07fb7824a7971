/*
 * Checks the part of a verdict that depends on more than the path: how evaluate() raises the level
 * and adds notes from the cloud flag and the date last opened, and how gatherFacts() obtains those
 * facts along with the folder and Git flags. The evaluation tests build Facts by hand and pass in
 * the current time. The gathering tests start from items in a FixtureTree and entries in a
 * FakeItemMetadata and look at the resulting Facts.
 */
#include "FileSystem.h"
#include "ItemMetadata.h"
#include "SafeToDelete.h"

#include "Fixtures.h"
#include "Printing.h"

#include <gtest/gtest.h>

using namespace SafeToDelete;

namespace {

const QString kHome = QStringLiteral("/Users/u");
// Milliseconds in a day, held in 64 bits: 25 days already exceed a 32-bit int, and the cases below
// go back 400.
constexpr qint64 kDay = 86'400'000;

const char *const kICloud = "It’s stored only in iCloud. Deleting it removes it from all your devices.";
const char *const kWeek = "Opened in the last week, so it’s probably still in use.";

Facts withDate(std::optional<QDateTime> lastUsed, bool cloudOnly = false)
{
    Facts facts;
    facts.lastUsed = lastUsed;
    facts.cloudOnly = cloudOnly;
    return facts;
}

// No applications and no profile are passed, so the reasons come from the path's rule or from the
// facts.
Verdict evaluated(const char *path, const Facts &facts, const QDateTime &now)
{
    return evaluate(kHome + QString::fromUtf8(path), facts, {}, kHome, now);
}

// Skips the rule's own reasons. A cache has one, so tail(v, 1) leaves just what evaluate()
// appended.
QStringList tail(const Verdict &v, qsizetype from)
{
    return v.reasons.mid(from);
}

} // namespace

TEST(SafeToDeleteEvaluate, CloudOnlyItemsReachAtLeastReview)
{
    const QDateTime now = QDateTime::currentDateTime();
    // A cache is safe by its rule; stored only in the cloud it needs a look first.
    Verdict v = evaluated("/Library/Caches/x", withDate(std::nullopt, true), now);
    EXPECT_EQ(v.level, Level::review);
    EXPECT_EQ(v.summary, "A cache");
    EXPECT_EQ(tail(v, 1), QStringList{QString::fromUtf8(kICloud)});

    // A safe item gets no note for recent use, but the cloud flag has raised this one to review,
    // and the raised level is what counts. The cloud note stands first.
    v = evaluated("/Library/Caches/x", withDate(now.addMSecs(-3 * kDay), true), now);
    EXPECT_EQ(v.level, Level::review);
    EXPECT_EQ(tail(v, 1), (QStringList{QString::fromUtf8(kICloud), QString::fromUtf8(kWeek)}));

    // keep stays keep.
    v = evaluated("/Library/Keychains/login.keychain-db", withDate(std::nullopt, true), now);
    EXPECT_EQ(v.level, Level::keep);
    EXPECT_EQ(v.reasons.last(), QString::fromUtf8(kICloud));
}

TEST(SafeToDeleteEvaluate, LastOpenedNotesOnlyOnRiskyItems)
{
    // A fixed moment makes the written dates predictable: 365 days and a millisecond before noon
    // on March 10, 2025 is just before noon on March 10, 2024. Both limits are strict, so exactly
    // 7 and exactly 365 days add nothing.
    const QDateTime now(QDate(2025, 3, 10), QTime(12, 0));
    const struct {
        const char *what;
        const char *path;
        QDateTime lastUsed;
        const char *note; // nullptr: no note added
    } cases[] = {
        {"safe item, recent", "/Library/Caches/x", now.addMSecs(-3 * kDay), nullptr},
        {"safe item, old", "/Library/Caches/x", now.addMSecs(-400 * kDay), nullptr},
        {"likely safe item, recent", "/Downloads/a.pdf", now.addMSecs(-1 * kDay), nullptr},
        {"three days", "/Desktop/a.pdf", now.addMSecs(-3 * kDay), kWeek},
        {"in the future", "/Desktop/a.pdf", now.addMSecs(2 * kDay), kWeek},
        {"just under a week", "/Desktop/a.pdf", now.addMSecs(-7 * kDay + 1), kWeek},
        {"exactly a week", "/Desktop/a.pdf", now.addMSecs(-7 * kDay), nullptr},
        {"half a year", "/Desktop/a.pdf", now.addMSecs(-180 * kDay), nullptr},
        {"exactly 365 days", "/Desktop/a.pdf", now.addMSecs(-365 * kDay), nullptr},
        {"just over 365 days", "/Desktop/a.pdf", now.addMSecs(-365 * kDay - 1), "Last opened Mar 10, 2024, over a year ago."},
        {"over a year, keep", "/Library/Mail/x", QDateTime(QDate(2023, 11, 5), QTime(9, 30)), "Last opened Nov 5, 2023, over a year ago."},
    };
    for (const auto &c : cases) {
        // The verdict by path alone is the baseline: level and summary must stay as they are, and
        // the reasons may grow by the one note.
        const Verdict rule = classifyPath(kHome + QString::fromUtf8(c.path), {}, {}, kHome);
        const Verdict v = evaluated(c.path, withDate(c.lastUsed), now);
        EXPECT_EQ(v.level, rule.level) << c.what;
        EXPECT_EQ(v.summary, rule.summary) << c.what;
        QStringList expected = rule.reasons;
        if (c.note)
            expected.append(QString::fromUtf8(c.note));
        EXPECT_EQ(v.reasons, expected) << c.what;
    }
}

TEST(SafeToDeleteFacts, GatheredFromTheFileSystemAndMetadata)
{
    FixtureTree tree;
    tree.mkdir("project/.git");
    tree.file("linked/.git", 10);
    tree.mkdir("plain");
    tree.mkdir("Tool.app/.git");
    tree.mkdir("Notes.PAGES");
    tree.file("file.txt", 10);
    tree.symlink("link-to-project", tree.path("project"));
    tree.mkdir("dangling");
    tree.symlink("dangling/.git", tree.path("nowhere"));

    FakeItemMetadata metadata;
    const QDateTime used = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    metadata.lastUsedDates.insert(tree.path("file.txt"), used);
    metadata.cloudOnlyPaths.insert(tree.path("file.txt"));

    const struct {
        const char *path;
        bool isDirectory;
        bool isGit;
    } cases[] = {
        {"project", true, true},
        {"linked", true, true}, // a .git file (a worktree) counts
        {"plain", true, false},
        {"Tool.app", false, false}, // a package: no folder, no Git test
        {"Notes.PAGES", false, false},
        {"file.txt", false, false},
        {"link-to-project", false, false}, // the link itself, not its target
        {"dangling", true, false},         // the existence test follows links
        {"missing", false, false},
    };
    for (const auto &c : cases) {
        const Facts facts = gatherFacts(tree.path(c.path), metadata);
        EXPECT_EQ(facts.isDirectory, c.isDirectory) << c.path;
        EXPECT_EQ(facts.isGitRepository, c.isGit) << c.path;
    }
    const Facts file = gatherFacts(tree.path("file.txt"), metadata);
    EXPECT_EQ(file.lastUsed, used);
    EXPECT_TRUE(file.cloudOnly);
    // An item without a metadata entry has no date at all, rather than some default one.
    EXPECT_EQ(gatherFacts(tree.path("project"), metadata).lastUsed, std::nullopt);
}

TEST(SafeToDeleteFacts, UnreadableItemIsNoFolderAndGetsNoGitTest)
{
    FixtureTree tree;
    tree.mkdir("repo/.git");
    FileSystem::FaultScope faults;
    // The .git folder does exist here, so the false Git flag below shows that the Git test depends
    // on the item first being recognized as a folder.
    faults.fail(tree.path("repo"), EACCES, FileSystem::Stat);
    const Facts facts = gatherFacts(tree.path("repo"), FakeItemMetadata());
    EXPECT_FALSE(facts.isDirectory);
    EXPECT_FALSE(facts.isGitRepository);
}
