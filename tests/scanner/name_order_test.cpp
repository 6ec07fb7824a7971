/*
 * Checks the fast name comparisons of TextOrder against a reference that asks QCollator directly.
 * Each pair goes through the QString and the UTF-8 comparison, and random pairs also through the
 * two-word sort prefixes; wherever one of these decides, it must give the reference's -1, 0 or 1.
 * One test draws ASCII names from a fixed seed, the other crosses a table of awkward names with
 * itself.
 */
#include "TextOrder.h"

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

// The Finder order as the collator alone gives it, asked directly: what the faster paths of
// TextOrder must reproduce exactly.
int reference(const QString &a, const QString &b)
{
    // Built once, as the tests ask for hundreds of thousands of comparisons. The locale is fixed
    // so the order does not depend on the machine's settings.
    static QCollator collator = [] {
        QCollator c{QLocale(QLocale::English, QLocale::UnitedStates)};
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setIgnorePunctuation(false);
        return c;
    }();
    if (a == b)
        return 0;
    const int c = collator.compare(a, b);
    if (c != 0)
        return c < 0 ? -1 : 1;
    // The collator calls "a" and "A" equal, so code units break the tie: "A" (0x41) comes before
    // "a" (0x61). Only identical strings therefore give 0.
    const int sensitive = QString::compare(a, b, Qt::CaseSensitive);
    return sensitive < 0 ? -1 : (sensitive > 0 ? 1 : 0);
}

QString randomAscii(QRandomGenerator &random)
{
    // Weighted toward what decides hard cases: digits and zeros, case, punctuation, spaces and
    // control characters (which the collator ignores).
    static const QByteArray common = "aAbBzZ0000123456789 -_.,()#~'\t\x01\x1f\x7f";
    QString s;
    const int length = random.bounded(8);
    for (int i = 0; i < length; ++i) {
        // Two characters in three come from the weighted set, the rest from the whole ASCII range,
        // NUL included. Lengths run from 0 to 7, so empty names occur too.
        const char c = random.bounded(3) ? common[random.bounded(common.size())] : char(random.bounded(128));
        s += QLatin1Char(c);
    }
    return s;
}

} // namespace

TEST(NameOrder, AsciiNamesOrderExactlyAsTheCollatorSays)
{
    QRandomGenerator random(5);
    for (int i = 0; i < 300000; ++i) {
        const QString a = randomAscii(random);
        // One time in four b is a with more text after it, so the decision falls at the end of a.
        // When the added text is empty, the pair is equal.
        const QString b = random.bounded(4) ? randomAscii(random) : a + randomAscii(random);
        const int expected = reference(a, b);
        ASSERT_EQ(TextOrder::localizedStandardCompare(a, b), expected) << a.toStdString() << " | " << b.toStdString();
        ASSERT_EQ(TextOrder::localizedStandardCompareUtf8(a.toUtf8(), b.toUtf8()), expected)
            << a.toStdString() << " | " << b.toStdString();
        // Sort prefixes that differ decide the same way.
        quint64 pa[2], pb[2];
        ASSERT_TRUE(TextOrder::localizedStandardSortPrefix(a.toUtf8(), pa));
        ASSERT_TRUE(TextOrder::localizedStandardSortPrefix(b.toUtf8(), pb));
        // The first word decides, the second only when the first words are equal. Equal prefixes
        // prove nothing about the names, so such pairs are left to the full comparisons above.
        if (pa[0] != pb[0] || pa[1] != pb[1]) {
            const bool less = pa[0] != pb[0] ? pa[0] < pb[0] : pa[1] < pb[1];
            ASSERT_EQ(less ? -1 : 1, expected) << a.toStdString() << " | " << b.toStdString();
        }
    }
}

TEST(NameOrder, HardCasesTable)
{
    // "\x01" "a" is written in two parts because \x01a would be read as a single hex escape.
    const char *const names[] = {
        "", "a", "A", "a\x01", "\x01", "\x01" "a", "a b", "ab", "a-b", "a_b", "a.b", "file2", "file10", "file02",
        "file002", "file0", "file", "file 2", "File2", "FILE10", "x9", "x09", "x10", "x00", "0", "00", "000", "1",
        "01", "9", "10", "99999999999999999999", "100000000000000000000", "a\tb", "a\nb", "z", "Z", "~", "_", "-",
        "(a)", "[a]", "a'", "#1", "$1", "+1", "@", "img_0001.jpg", "IMG_0001.JPG", "IMG_01.JPG",
        "Äpfel", "apfel", "Zebra", "e\u0301", "\u00e9", "x1\u0663", "x13", "x2", "日本", "\uFEFFa",
    };
    // Each pair is met in both directions and each name also meets itself, so a comparison that is
    // not antisymmetric fails here.
    for (const char *x : names) {
        for (const char *y : names) {
            // Decoded keeping a leading U+FEFF, as names keep it.
            QStringDecoder decodeA(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            QStringDecoder decodeB(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            const QString a = decodeA.decode(QByteArrayView(x));
            const QString b = decodeB.decode(QByteArrayView(y));
            const int expected = reference(a, b);
            EXPECT_EQ(TextOrder::localizedStandardCompare(a, b), expected) << x << " | " << y;
            EXPECT_EQ(TextOrder::localizedStandardCompareUtf8(x, y), expected) << x << " | " << y;
        }
    }
    // A run of digits longer than the collator takes at once.
    const QString longRun = QString(300, QLatin1Char('7'));
    // The numbers differ only in their 301st digit, so a comparison that stops early would call
    // them equal.
    EXPECT_EQ(TextOrder::localizedStandardCompare(longRun + "1", longRun + "2"), reference(longRun + "1", longRun + "2"));
}
