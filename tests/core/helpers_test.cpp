/*
 * Pins down the text and path helpers with tables of inputs and expected answers: size formatting,
 * name ordering and folding, and path arithmetic. Most of it works on strings alone; the symlink
 * test needs a real FixtureTree. The last test covers the rule that file names are bytes: decoding
 * must lose nothing, and the text made for display is a separate, lossy step. A failing table row
 * prints its input, so new cases can simply be added as rows.
 */
#include "ByteCountFormatter.h"
#include "Paths.h"
#include "TextOrder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <QUrl>

#include "Fixtures.h"

TEST(ByteCountFormatter, FileStyleTable)
{
    // Units are powers of 1000, and the value is rounded before the unit is settled. KB are whole,
    // MB have up to one decimal and GB up to two, with trailing zeros dropped: 1'234'567'890 gives
    // 1.23 GB, 1'200'000'000 gives 1.2 GB, and 999'999'000'000 rounds to 1000 GB and so becomes 1
    // TB.
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},        // rounds to 1000 KB: the next unit
        {2'500'000, "2.5 MB"},
        {100'000'000, "100 MB"},
        {999'960'000, "1 GB"},    // 999.96 MB rounds to 1000.0 MB
        {1'000'000'000, "1 GB"},
        {1'200'000'000, "1.2 GB"},
        {1'234'567'890, "1.23 GB"},
        {45'500'000'000, "45.5 GB"},
        {120'000'000'000, "120 GB"},
        {999'999'000'000, "1 TB"},
        {2'000'000'000'000'000, "2 PB"},
        {-2'500'000, "-2.5 MB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ByteCountFormatter::file(c.bytes).toStdString(), c.text) << c.bytes;
}

TEST(ByteCountFormatter, MemoryStyleUsesBinaryUnits)
{
    EXPECT_EQ(ByteCountFormatter::memory(16ULL << 30).toStdString(), "16 GB");
    // 1536 × 2^20 is 1'610'612'736 bytes: 1.5 in units of 2^30, where the file style would count
    // 1.61.
    EXPECT_EQ(ByteCountFormatter::memory(1536ULL << 20).toStdString(), "1.5 GB");
    EXPECT_EQ(ByteCountFormatter::memory(512).toStdString(), "512 bytes");
    EXPECT_EQ(ByteCountFormatter::memory(0).toStdString(), "Zero KB");
}

TEST(TextOrder, FinderNameOrder)
{
    // Digits compare as numbers (2 before 10), case does not decide (alpha before Beta, though B
    // has the lower code), and Ä sorts with A, ahead of Z.
    const struct {
        const char *a;
        const char *b;
    } ordered[] = {
        {"file2", "file10"}, {"alpha", "Beta"}, {"a", "b"}, {"File 9.txt", "File 10.txt"}, {"Äpfel", "Zebra"},
    };
    for (const auto &c : ordered) {
        EXPECT_LT(TextOrder::localizedStandardCompare(c.a, c.b), 0) << c.a << " < " << c.b;
        // Both directions are checked because a sort needs a comparison that changes sign when its
        // arguments are swapped.
        EXPECT_GT(TextOrder::localizedStandardCompare(c.b, c.a), 0) << c.b << " > " << c.a;
    }
    EXPECT_EQ(TextOrder::localizedStandardCompare("same", "same"), 0);
    // Names the collator calls equal still get one fixed order, whichever thread sorts.
    const int ab = TextOrder::localizedStandardCompare("readme", "README");
    EXPECT_NE(ab, 0);
    EXPECT_EQ(TextOrder::localizedStandardCompare("README", "readme"), -ab);
}

// Compares scalar values after composing accents. Comparing UTF-16 units would get the last case
// wrong: U+1F600 starts with the surrogate D83D, which is below FFFD.
TEST(TextOrder, PlainCompareUsesScalarsOfNfc)
{
    EXPECT_LT(TextOrder::plainCompare("B", "a"), 0); // not case-insensitive
    // "é" precomposed and decomposed are the same text.
    EXPECT_EQ(TextOrder::plainCompare(QString::fromUtf8("caf\xC3\xA9"), QString::fromUtf8("cafe\xCC\x81")), 0);
    // U+1F600 (surrogate pair) orders after U+FFFD by scalar value.
    EXPECT_GT(TextOrder::plainCompare(QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xEF\xBF\xBD")), 0);
}

TEST(TextOrder, TrimAndFold)
{
    // The no-break space (C2 A0) is trimmed along with tabs and plain spaces.
    EXPECT_EQ(TextOrder::trimmedWhitespace(QString::fromUtf8("\t \xC2\xA0 name \t")), "name");
    EXPECT_EQ(TextOrder::trimmedWhitespace("\nname\n"), "\nname\n"); // line breaks stay
    EXPECT_EQ(TextOrder::trimmedWhitespace("   "), "");
    EXPECT_TRUE(TextOrder::containsFolded(QString::fromUtf8("Caf\xC3\xA9 Notes.txt"), "cafe"));
    EXPECT_TRUE(TextOrder::containsFolded("Report.PDF", "report.pdf"));
    // An empty search text is found in everything.
    EXPECT_TRUE(TextOrder::containsFolded("anything", ""));
    EXPECT_FALSE(TextOrder::containsFolded("notes", "cafe"));
    // Accents are dropped on capitals and small letters alike: Å matches a, ö matches o.
    EXPECT_TRUE(TextOrder::containsFolded(QString::fromUtf8("\xC3\x85ngstr\xC3\xB6m"), "angstrom"));
}

TEST(Paths, Standardized)
{
    // Works on the text alone. A ".." removes the component before it, disappears at the root, and
    // stays at the start of a relative path: in "../a/../.." the a is cancelled and "../.."
    // remains. Names that merely contain dots are left alone, and a relative path that cancels out
    // becomes "." and not an empty string.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"/", "/"},           {"/a/b/", "/a/b"},   {"/a/./b", "/a/b"},   {"/a/../b", "/b"},
        {"/..", "/"},         {"//a//b", "/a/b"},  {"/a/b/..", "/a"},    {"/a/b/../..", "/"},
        {"/a/.b/..c/d.", "/a/.b/..c/d."},          {"/.", "/"},          {"/a/.", "/a"},
        {"a/b", "a/b"},       {"a//b/", "a/b"},    {"./a", "a"},         {"a/..", "."},
        {".", "."},           {"..", ".."},        {"../a/../..", "../.."}, {"//", "/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Paths::standardized(c.in).toStdString(), c.out) << c.in;
}

TEST(Paths, ComponentsAndContainment)
{
    EXPECT_EQ(Paths::lastComponent("/a/b"), "b");
    // The root has no component to give, so it answers with itself.
    EXPECT_EQ(Paths::lastComponent("/"), "/");
    EXPECT_EQ(Paths::parent("/a/b"), "/a");
    EXPECT_EQ(Paths::parent("/a"), "/");
    EXPECT_EQ(Paths::extension("/a/file.tar.gz"), "gz");
    // A leading dot makes a hidden name, not an extension.
    EXPECT_EQ(Paths::extension("/a/.bashrc"), "");
    EXPECT_EQ(Paths::extension("/a/Example.APP"), "APP");
    // The root already ends in a slash; no second one is added.
    EXPECT_EQ(Paths::appending("/", "Users"), "/Users");
    EXPECT_EQ(Paths::appending("/a", "b"), "/a/b");
    EXPECT_TRUE(Paths::isAtOrUnder("/a/b", "/a/b"));
    EXPECT_TRUE(Paths::isAtOrUnder("/a/b/c", "/a/b"));
    // "/a/bc" begins with the characters of "/a/b" but is a sibling: a match must end at a
    // component boundary.
    EXPECT_FALSE(Paths::isAtOrUnder("/a/bc", "/a/b"));
    EXPECT_TRUE(Paths::isStrictlyUnder("/a", "/"));
    EXPECT_FALSE(Paths::isStrictlyUnder("/a/b", "/a/b"));
}

TEST(Paths, AtOrUnderAnyOfFewOrManyRoots)
{
    // Whichever way it looks (folder by folder, or root by root when roots are fewer than the
    // folders above the path), the answer is the same.
    QSet<QString> many;
    // Holds y0 to y49. So /x/y7/z has a root above it, while /x/y70/z has none, although it begins
    // with the text of /x/y7.
    for (int i = 0; i < 50; ++i)
        many.insert(QStringLiteral("/x/y%1").arg(i));
    struct Case {
        const char *path;
        QSet<QString> roots;
        bool expected;
    };
    const Case cases[] = {
        {"/a/b/c/d", {"/a/b"}, true},
        {"/a/b/c/d", {"/a/b/c/d"}, true},
        {"/a/bc/d", {"/a/b"}, false},
        {"/a/b", {"/a/b/c"}, false},
        {"/a/b/c/d", {"/"}, true},
        {"/a", {"/"}, true},
        {"/x/y7/z", many, true},
        {"/x/y70/z", many, false},
        {"/x/y7", many + QSet<QString>{"/x"}, true},
        {"/a/b", {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Paths::isAtOrUnderAny(QString::fromUtf8(c.path), c.roots), c.expected) << c.path;
    // 4000 folders deep, nearly 39,000 characters, against one or two roots: the case where going
    // folder by folder would be costly.
    QString deep;
    for (int level = 0; level < 4000; ++level)
        deep += QStringLiteral("/level%1").arg(level);
    EXPECT_TRUE(Paths::isAtOrUnderAny(deep, {QStringLiteral("/level0/level1")}));
    EXPECT_TRUE(Paths::isAtOrUnderAny(deep, {deep}));
    // The first root is a sibling whose last name is one digit longer; the second is a component
    // of the path, but does not start it.
    EXPECT_FALSE(Paths::isAtOrUnderAny(deep, {deep + QStringLiteral("0"), QStringLiteral("/level1")}));
}

TEST(Paths, ResolvingSymlinksOfLongestExistingPrefix)
{
    FixtureTree t;
    t.mkdir("real/inner");
    t.symlink("link", t.path("real"));
    EXPECT_EQ(Paths::resolvingSymlinks(t.path("link/inner")), t.path("real/inner"));
    // What does not exist cannot be resolved: link becomes real, and missing/x is carried over as
    // text.
    EXPECT_EQ(Paths::resolvingSymlinks(t.path("link/missing/x")), t.path("real/missing/x"));
    EXPECT_EQ(Paths::resolvingSymlinks(t.path("link/inner/../inner")), t.path("real/inner"));
}

TEST(Paths, BytesThatAreNotUtf8SurviveTheRoundTripAndStayDistinct)
{
    // Names with invalid bytes stand beside names holding a genuine U+FFFD, which would collapse
    // into one if bad bytes were merely replaced. Some literals are split because a hex escape
    // runs on through following hex digits: the b of "bom" would be swallowed.
    const QByteArray cases[] = {
        "caf\xe9.txt", "caf\xef\xbf\xbd.txt", "/Fotos M\xe4rz/x", "/Fotos M\xef\xbf\xbdrz/x", "plain", "",
        "\xef\xbb\xbf" "bom", "\xed\xa0\x80" "surrogate", "\xc0\xaf" "overlong", "\xf4\x90\x80\x80" "above",
        "\xf0\x9f\x98\x80" "emoji", "e\xcc\x81mile", "\xff\xfe", "\xe2\x82", "\xe6\x97\xa5\xe6\x9c\xac", "\x80",
    };
    QSet<QString> texts;
    for (const QByteArray &bytes : cases) {
        const QString text = Paths::decoded(bytes);
        EXPECT_EQ(Paths::encoded(text), bytes) << bytes.toHex().toStdString();
        texts.insert(text);
        // Valid UTF-8 reads as Qt reads it (a leading U+FEFF kept).
        if (QString::fromUtf8(bytes).toUtf8() == bytes && !bytes.startsWith("\xef\xbb\xbf")) {
            EXPECT_EQ(text, QString::fromUtf8(bytes)) << bytes.toHex().toStdString();
        }
        // A file URL names the very bytes.
        const QUrl url = Paths::url(QStringLiteral("/d/") + text);
        EXPECT_EQ(QUrl::fromPercentEncoding(url.toEncoded(QUrl::FullyEncoded)).isEmpty(), false);
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.toEncoded(QUrl::FullyEncoded).mid(7)), "/d/" + bytes)
            << bytes.toHex().toStdString();
    }
    // A set drops duplicates, so a full count proves that no two names decoded to the same text.
    EXPECT_EQ(texts.size(), qsizetype(std::size(cases)));
    EXPECT_EQ(Paths::displayed(Paths::decoded("caf\xe9.txt")), QStringLiteral("caf\uFFFD.txt"));
    // Two different files show the same displayed text, so it cannot serve to identify a file.
    EXPECT_EQ(Paths::displayed(Paths::decoded("caf\xef\xbf\xbd.txt")), QStringLiteral("caf\uFFFD.txt"));
}
