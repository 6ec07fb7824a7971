/*
 * Checks the plain text built to explain an item, mostly by comparing whole lines. The home folder
 * and the current time are fixed arguments, so shortened paths and ages do not depend on the
 * machine or its clock. The lines helper fills in the arguments a test does not care about and
 * splits the text; optional facts add lines at the end, which is why several tests look at the
 * last line. Listing child names does touch the disk, so that test uses a FixtureTree and an
 * injected fault.
 */
#include "ExplanationFacts.h"
#include "FileSystem.h"

#include "Fixtures.h"
#include "Printing.h"

#include <gtest/gtest.h>

using namespace SafeToDelete;

namespace {

const QString kHome = QStringLiteral("/Users/u");
const QDateTime kNow(QDate(2025, 3, 10), QTime(12, 0));
constexpr qint64 kHour = 3'600'000;

// With the defaults the result has four lines: path, kind, rating and why. A single optional fact
// therefore shows up as the last line.
QStringList lines(const QString &path, const Facts &facts = {}, std::optional<qint64> size = std::nullopt,
                  const QList<ContentItem> &contents = {}, const QStringList &reasons = {"One.", "Two."})
{
    return explanationFacts(path, Level::review, QStringLiteral("A file"), reasons, facts, size, contents, kHome, kNow)
        .split('\n');
}

} // namespace

TEST(ExplanationFacts, EveryLineInOrder)
{
    Facts facts;
    facts.isDirectory = true;
    facts.isGitRepository = true;
    facts.cloudOnly = true;
    facts.lastUsed = kNow.addDays(-10);
    // Sizes use powers of ten, so 2,500,000 bytes read as 2.5 MB. README has no known size and
    // gets no brackets. The reasons bring their own full stops and are joined with a space, while
    // the summary has its full stop added.
    const QString text = explanationFacts(kHome + "/Projects/app", Level::review, "A code project with Git history",
                                          {"Unpushed commits exist only here.", "Push it first."}, facts, 2'500'000,
                                          {{"src", 2'000'000}, {"README", std::nullopt}}, kHome, kNow);
    EXPECT_EQ(text, "Path: ~/Projects/app\n"
                    "Kind: folder, 2.5 MB\n"
                    "Safety rating (final): Check first. A code project with Git history.\n"
                    "Why: Unpushed commits exist only here. Push it first.\n"
                    "Last opened: 10 days ago\n"
                    "It's a Git repository.\n"
                    "It's stored only in iCloud, not downloaded to this Mac.\n"
                    "Inside: src (2 MB), README");
}

TEST(ExplanationFacts, MinimalFactsGiveThreeLines)
{
    const QString text = explanationFacts("/tmp/x", Level::keep, "Part of macOS", {}, {}, std::nullopt, {}, kHome, kNow);
    // Unset facts and an empty reason list drop their lines completely, and no line break is left
    // at the end.
    EXPECT_EQ(text, "Path: /tmp/x\nKind: file\nSafety rating (final): Don’t delete. Part of macOS.");
}

TEST(ExplanationFacts, DisplayPathAndKind)
{
    Facts folder;
    folder.isDirectory = true;
    // The path is cleaned before the home folder is shortened to ~. /Users/u2 begins with the text
    // /Users/u but lies outside it, so the match has to end at a separator. A size of 0 is known
    // and printed, unlike an absent one, and the leading dot of .bashrc does not start an
    // extension.
    const struct {
        QString path;
        Facts facts;
        std::optional<qint64> size;
        const char *pathLine;
        const char *kindLine;
    } cases[] = {
        {kHome, folder, std::nullopt, "Path: ~", "Kind: folder"},
        {kHome + "/", folder, std::nullopt, "Path: ~", "Kind: folder"},
        {kHome + "/Library/../Library/Caches/x", {}, std::nullopt, "Path: ~/Library/Caches/x", "Kind: file"},
        {"/Users/u2/x.dmg", {}, 1, "Path: /Users/u2/x.dmg", "Kind: dmg file, 1 byte"},
        {kHome + "/Report.PDF", {}, 0, "Path: ~/Report.PDF", "Kind: pdf file, Zero KB"},
        {kHome + "/Tool.app", {}, std::nullopt, "Path: ~/Tool.app", "Kind: app file"},
        {kHome + "/.bashrc", {}, std::nullopt, "Path: ~/.bashrc", "Kind: file"},
    };
    for (const auto &c : cases) {
        const QStringList l = lines(c.path, c.facts, c.size);
        EXPECT_EQ(l[0], c.pathLine) << c.path.toStdString();
        EXPECT_EQ(l[1], c.kindLine) << c.path.toStdString();
    }
}

TEST(ExplanationFacts, WithoutReasonsThereIsNoWhyLine)
{
    const QStringList with = lines(kHome + "/a");
    // An empty reason list removes the line itself instead of leaving a bare "Why:".
    const QStringList without = lines(kHome + "/a", {}, std::nullopt, {}, {});
    EXPECT_EQ(with.size(), 4);
    EXPECT_EQ(with[3], "Why: One. Two.");
    EXPECT_EQ(without.size(), 3);
}

TEST(ExplanationFacts, LastOpenedAge)
{
    // Age counts full 24-hour periods, not calendar dates: 20 hours before noon is 16:00 on the
    // previous day and still reads as today, and 30 hours is one full period, so yesterday. A time
    // in the future also reads as today.
    const struct {
        QDateTime lastUsed;
        const char *line;
    } cases[] = {
        {kNow.addMSecs(-20 * kHour), "Last opened: today"},
        {kNow.addMSecs(3 * kHour), "Last opened: today"},
        {kNow.addMSecs(-24 * kHour), "Last opened: yesterday"},
        {kNow.addMSecs(-30 * kHour), "Last opened: yesterday"},
        {kNow.addMSecs(-48 * kHour), "Last opened: 2 days ago"},
        {kNow.addMSecs(-240 * kHour), "Last opened: 10 days ago"},
    };
    for (const auto &c : cases) {
        Facts facts;
        facts.lastUsed = c.lastUsed;
        EXPECT_EQ(lines(kHome + "/a", facts).last(), c.line) << c.line;
    }
}

TEST(ExplanationFacts, InsideListsTwelveEntriesAndCountsTheRest)
{
    QList<ContentItem> contents;
    // The first item alone has a size: 1,500 bytes is shown as 2 KB, rounded to a whole number.
    for (int i = 1; i <= 13; ++i)
        contents.append({QStringLiteral("f%1").arg(i), i == 1 ? std::optional<qint64>(1500) : std::nullopt});

    const QString twelve = lines(kHome + "/a", {}, std::nullopt, contents.mid(0, 12)).last();
    EXPECT_EQ(twelve, "Inside: f1 (2 KB), f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12");
    const QString thirteen = lines(kHome + "/a", {}, std::nullopt, contents).last();
    // Thirteen items minus the twelve shown leaves 1, and the first twelve read exactly as before.
    EXPECT_EQ(thirteen, twelve + ", and 1 more");
}

TEST(ExplanationFacts, ChildNamesAreVisibleAndInPlainOrder)
{
    FixtureTree tree;
    // Plain order compares character codes: capitals come before small letters, and a10 precedes
    // a9 because 1 is less than 9. The hidden name must be missing from the result.
    for (const char *name : {"beta", "Alpha", ".hidden", "a10", "a9", "Zeta"})
        tree.file(QStringLiteral("folder/") + name, 1);
    tree.mkdir("folder/sub");
    const QList<ContentItem> children = childNames(tree.path("folder"));
    QStringList names;
    for (const ContentItem &c : children) {
        names.append(c.name);
        // Children are listed without being measured, so their sizes stay unknown.
        EXPECT_EQ(c.bytes, std::nullopt);
    }
    EXPECT_EQ(names, (QStringList{"Alpha", "Zeta", "a10", "a9", "beta", "sub"}));

    // A missing folder and, below, one that cannot be opened both give an empty list, so the
    // caller cannot tell them from an empty folder.
    EXPECT_TRUE(childNames(tree.path("nothing-here")).isEmpty());
    FileSystem::FaultScope faults;
    faults.fail(tree.path("folder"), EACCES, FileSystem::OpenDir);
    EXPECT_TRUE(childNames(tree.path("folder")).isEmpty());
}

TEST(ExplanationFacts, Instructions)
{
    // With the designed names, the designed text.
    const QString text = explanationInstructions({QStringLiteral("Mac"), QStringLiteral("macOS")});
    const QStringList l = text.split('\n');
    ASSERT_EQ(l.size(), 12);
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_TRUE(l[1].isEmpty());
    EXPECT_TRUE(l[3].isEmpty());
    EXPECT_EQ(l[0], "You help people decide whether to delete files and folders on their Mac. Explain, in plain language "
                    "for someone who isn't technical, what the item is, what it's used for, and what changes if it's deleted.");
    EXPECT_EQ(l[4], "Facts to keep straight:");
    EXPECT_EQ(l[9], "- Leftover data from an app that's no longer installed isn't used by anything.");
    EXPECT_TRUE(l[11].startsWith("Use only the facts given and general knowledge about macOS and well-known apps. "));
    EXPECT_TRUE(l[11].endsWith("Be calm and concrete, two or three sentences each."));
    // U+2019 is the curly apostrophe. The rating text for the keep level does contain one, so the
    // two texts differ in this.
    EXPECT_FALSE(text.contains(QChar(0x2019))); // straight apostrophes only
}
