/*
 * Checks how disk entries are sorted, stored and rebuilt: order by size and then name, names and
 * paths read back from an entry in several spellings, and a tree whose totals and order are worked
 * out again after some entries stop counting. The helpers build small trees from the leaves up,
 * each folder's size being the sum of its children, and turn a list of entries into parent paths
 * that serve as identity tags. Random input comes from a fixed seed, so a failing table can be
 * produced again.
 */
#include "DiskEntry.h"
#include "Paths.h"
#include "TextOrder.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Names built to probe the collator: case, digits with leading zeros, punctuation and spaces,
// precomposed and combining accents, other scripts, ligatures, repeats.
QString randomName(QRandomGenerator &random)
{
    static const QStringList pieces = {
        "a", "A", "b", "B", "z", "Z", "file", "File", "FILE", "0", "00", "1", "2", "9", "10", "010", "123",
        "99999999999999999999", " ", "-", "_", ".", ",", "(", ")", "#", "~", "'", "é", "e\u0301", "É", "ß", "ss",
        "æ", "ae", "ø", "Å", "Ä", "日本", "中", "Ω", "ω", "ж", "ا", "\u00A0", "\uFFFD", "\U0001F600", "ﬁ", "fi",
    };
    QString name;
    // One to five pieces, so a name is never empty. About one name in five is a single piece,
    // which gives a large table many exact duplicates and so many ties for the stability check.
    const int parts = 1 + random.bounded(5);
    for (int i = 0; i < parts; ++i)
        name += pieces[random.bounded(pieces.size())];
    return name;
}

QStringList parents(const QList<DiskEntry> &entries)
{
    QStringList out;
    for (const DiskEntry &e : entries)
        out << e.parentPath();
    return out;
}

DiskEntry file(const QString &path, qint64 bytes)
{
    return DiskEntry::fromPath(path, bytes, false, false, true, 0, {}, false);
}

// The children must be finished entries, since their sizes are read once here. They are sorted
// before the parent is built, so a test can pick a child by its rank: children of 500 and 100 make
// a folder of 600 whose first child is the 500 one.
DiskEntry folder(const QString &path, QList<DiskEntry> children)
{
    qint64 total = 0;
    for (const DiskEntry &c : children)
        total += c.bytes();
    DiskEntry::sortBySizeThenName(children);
    return DiskEntry::fromPath(path, total, true, false, true, 0, children, false);
}

} // namespace

TEST(EntryOrder, SortMatchesAStableSortByTheComparatorOnARandomTable)
{
    // Each entry's parent folder is its index in the table, so equal entries can be told apart
    // and stability checked; sizes come from three values, so names decide most pairs.
    QRandomGenerator random(11);
    QList<DiskEntry> table;
    for (int i = 0; i < 60000; ++i) {
        const QString name = randomName(random);
        table.append(DiskEntry::make(QStringLiteral("/t/%1").arg(i), name, 4096 * random.bounded(3), false, false,
                                     true, 0, {}, false));
    }
    QList<DiskEntry> expected = table;
    // A stable sort has exactly one right result, ties staying in table order, so it can serve as
    // the reference for the faster sort.
    std::stable_sort(expected.begin(), expected.end(), &DiskEntry::bySizeThenName);
    QList<DiskEntry> sorted = table;
    DiskEntry::sortBySizeThenName(sorted);
    // Comparing parents rather than names also catches two equal entries that changed places.
    EXPECT_EQ(parents(sorted), parents(expected));

    // The comparator itself agrees with the collator's order on every neighbouring pair.
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        const DiskEntry &a = sorted[i - 1];
        const DiskEntry &b = sorted[i];
        // Where sizes differ the names had no say, so those pairs are passed over. Equal names
        // compare as 0, hence "at most 0" and not "below 0".
        if (a.bytes() == b.bytes()) {
            ASSERT_LE(TextOrder::localizedStandardCompare(a.name(), b.name()), 0) << i;
        }
    }
}

TEST(EntryOrder, NamesAndPathsSurviveTheCompactForm)
{
    // UTF-8 decoders commonly take a leading U+FEFF for a byte order mark and drop it; in a file
    // name it is a character like the others and has to stay.
    const QString bom = QString(QChar(0xFEFF)) + QStringLiteral("start");
    const QStringList names = {QStringLiteral("plain"), QStringLiteral("Ärger"), QStringLiteral("日本語"), bom,
                               QStringLiteral("e\u0301"), QStringLiteral("\U0001F600")};
    for (const QString &name : names) {
        const DiskEntry e = DiskEntry::make(QStringLiteral("/p"), name, 1, false, false, false, 0, {}, false);
        EXPECT_EQ(e.name(), name);
        EXPECT_EQ(e.path(), QStringLiteral("/p/") + name);
        EXPECT_EQ(DiskEntry(e.path(), 1, false, false, std::nullopt, {}, false).name(), name);
    }
    // Siblings built in turns from different folders keep their own folders.
    for (int i = 0; i < 4; ++i) {
        // The parents alternate, so a parent carried over from the call before would show at once.
        const QString parent = i % 2 ? QStringLiteral("/odd") : QStringLiteral("/even");
        EXPECT_EQ(DiskEntry::make(parent, QStringLiteral("x"), 0, false, false, false, 0, {}, false).path(), parent + "/x");
    }
    // The root's path already ends in a slash, so its child must come out as /Users and not
    // //Users.
    const DiskEntry::ParentPath root(QStringLiteral("/"));
    const DiskEntry::ParentPath users = root.child("Users");
    EXPECT_EQ(users.path(), "/Users");
    EXPECT_EQ(DiskEntry::make(users, "me", 0, true, false, false, 0, {}, false).path(), "/Users/me");
    // Bytes that are not UTF-8 are kept as they are, apart from their repaired spelling.
    const DiskEntry raw = DiskEntry::make(users, "a\xff", 0, false, false, false, 0, {}, false);
    // The three bytes are the valid UTF-8 form of U+FFFD, while the lone 0xFF above is merely
    // shown as that character. The two look alike, so id and equality have to rest on the bytes.
    const DiskEntry spelled = DiskEntry::make(users, "a\xef\xbf\xbd", 0, false, false, false, 0, {}, false);
    EXPECT_EQ(raw.pathBytes(), "/Users/a\xff");
    EXPECT_EQ(raw.displayName(), QStringLiteral("a\uFFFD"));
    EXPECT_EQ(spelled.displayName(), QStringLiteral("a\uFFFD"));
    EXPECT_NE(raw.id(), spelled.id());
    EXPECT_FALSE(raw == spelled);
    // The stray byte has to come through a QString path and back unchanged.
    EXPECT_EQ(DiskEntry(raw.path(), 1, false, false, std::nullopt, {}, false).pathBytes(), raw.pathBytes());
    EXPECT_EQ(root.child("b\xfe").path(), Paths::decoded("/b\xfe"));
    EXPECT_EQ(DiskEntry::make(root.child("b\xfe"), "c", 0, false, false, false, 0, {}, false).pathBytes(), "/b\xfe/c");
}

TEST(EntryOrder, UncountingZeroesEntriesAndRestoresSumsAndOrder)
{
    // Totals before the change: a is 500 + 100 = 600, b is 300, c is 400, the root 1300.
    const DiskEntry tree = folder("/r", {folder("/r/a", {file("/r/a/link", 500), file("/r/a/small", 100)}),
                                         folder("/r/b", {file("/r/b/other", 300)}), file("/r/c", 400)});
    // a (600) first, then c (400), then b (300).
    ASSERT_EQ(tree.children()[0].name(), "a");
    const DiskEntry link = tree.children()[0].children()[0];
    ASSERT_EQ(link.name(), "link");

    const DiskEntry fixed = DiskEntry::uncounting(tree, {link});
    // 1300 less the 500 of the link. Folder a drops from 600 to 100 and so from first place to
    // last, behind c (400) and b (300).
    EXPECT_EQ(fixed.bytes(), 800);
    QStringList order;
    for (const DiskEntry &c : fixed.children())
        order << c.name();
    EXPECT_EQ(order, QStringList({"c", "b", "a"}));
    const DiskEntry a = fixed.children()[2];
    EXPECT_EQ(a.bytes(), 100);
    // Inside a the order turns as well: small (100) now comes before link (0), which stays in the
    // tree with its path.
    EXPECT_EQ(a.children()[0].name(), "small");
    EXPECT_EQ(a.children()[1].bytes(), 0);
    EXPECT_EQ(a.children()[1].path(), "/r/a/link");
    // Branches without such entries are not rebuilt.
    EXPECT_TRUE(DiskEntry::identical(fixed.children()[1], tree.children()[2]));
    // With nothing to uncount, the root itself comes back and not an equal copy.
    EXPECT_TRUE(DiskEntry::identical(DiskEntry::uncounting(tree, {}), tree));
}
