// The display rule for outside text, by itself: what shows, what never acts.
#include "DisplayText.h"
#include "Paths.h"

#include <gtest/gtest.h>

namespace {

// U+2068 opens an isolate and U+2069 closes it. The tests expect isolated() to put this pair
// around a name, and drawable() to let a matched pair through.
const QString kFsi(QChar(0x2068));
const QString kPdi(QChar(0x2069));
// U+FFFD is a single UTF-16 unit, so swapping one for a control character leaves the length and
// later positions as they were.
const QString kBad(QChar::ReplacementCharacter);

// Spells out each UTF-16 unit for failure messages, since the controls under test are invisible
// when printed: "a" followed by U+202E gives "0061 202e ".
std::string hex(const QString &text)
{
    std::string out;
    for (const QChar c : text)
        out += QStringLiteral("%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0')).toStdString();
    return out;
}

} // namespace

TEST(DisplayText, HostileNamesOnOneLine)
{
    const QString hebrew = QStringLiteral("שלום.txt");
    const QString longName = QString(85, QChar(0x05d0)); // 255 bytes of UTF-8
    const struct {
        const char *what;
        QString in;
        QString out;
    } cases[] = {
        {"override", QStringLiteral("\u202Egnp.exe"), kBad + QStringLiteral("gnp.exe")},
        {"embeddings and pop", QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd"), kBad + "a" + kBad + "b" + kBad + "c" + kBad + "d"},
        {"isolates", QStringLiteral("x\u2066y\u2067z\u2068w\u2069"), "x" + kBad + "y" + kBad + "z" + kBad + "w" + kBad},
        {"marks", QStringLiteral("\u200F\u200E\u061C"), kBad + kBad + kBad},
        {"newline and return", QStringLiteral("two\nlines\r"), "two" + kBad + "lines" + kBad},
        {"tab", QStringLiteral("a\tb"), "a" + kBad + "b"},
        {"C0, DEL and C1", QStringLiteral("\u0001\u001B[31m\u007F\u0085\u009B"), kBad + kBad + "[31m" + kBad + kBad + kBad},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029"), "a" + kBad + "b" + kBad},
        {"Hebrew", hebrew, hebrew},
        {"Hebrew with an override", QStringLiteral("שלום\u202Etxt.exe"), QStringLiteral("שלום") + kBad + "txt.exe"},
        {"invalid UTF-8", Paths::decoded("caf\xe9\xff.txt"), "caf" + kBad + kBad + ".txt"},
        {"a lone surrogate", QString(QChar(0xD800)) + "a", kBad + "a"},
        {"emoji and combining marks", QStringLiteral("😀 e\u0301"), QStringLiteral("😀 e\u0301")},
        {"255 bytes", longName, longName},
        {"empty", QString(), QString()},
    };
    for (const auto &c : cases) {
        const QString shown = DisplayText::oneLine(c.in);
        EXPECT_EQ(shown, c.out) << c.what << ": " << hex(shown);
        // One for one, so that positions in the real name still hold.
        EXPECT_EQ(shown.size(), c.in.size()) << c.what;
        // Shown text goes through again unchanged, on one line or on several.
        EXPECT_EQ(DisplayText::oneLine(shown), shown) << c.what;
        EXPECT_EQ(DisplayText::drawable(shown), shown) << c.what;
        // lines() keeps a newline where oneLine() replaces it, so the two agree only on input
        // without one.
        if (!c.in.contains(QLatin1Char('\n'))) {
            EXPECT_EQ(DisplayText::lines(c.in), shown) << c.what;
        }
        // In a sentence: isolated, the inside through the same rule.
        EXPECT_EQ(DisplayText::isolated(c.in), kFsi + shown + kPdi) << c.what;
        // The pair around the name must survive, even for the case whose input holds isolates of
        // its own: those became U+FFFD inside isolated(), so drawable() meets just the outer pair.
        EXPECT_EQ(DisplayText::drawable("Open " + DisplayText::isolated(c.in) + " now"), "Open " + kFsi + shown + kPdi + " now")
            << c.what;
    }
}

TEST(DisplayText, ComposedTextKeepsOnlyTheIsolatesOfNames)
{
    const QString name = DisplayText::isolated(QStringLiteral("a"));
    // An opener is kept only if a closer follows, and isolates don't nest. In the nested case the
    // first U+2068 pairs with the first U+2069; the inner opener and the leftover closer each
    // become U+FFFD.
    const struct {
        const char *what;
        QString in;
        QString out;
    } cases[] = {
        {"two names", name + " and " + name, name + " and " + name},
        {"an isolate never closed", kFsi + "a", kBad + "a"},
        {"a pop without an isolate", "a" + kPdi + name, "a" + kBad + name},
        {"nested", kFsi + kFsi + "a" + kPdi + kPdi, kFsi + kBad + "a" + kPdi + kBad},
        {"left-to-right and right-to-left isolates", QStringLiteral("\u2066a\u2069\u2067b\u2069"), kBad + "a" + kBad + kBad + "b" + kBad},
        {"an override inside", kFsi + QStringLiteral("\u202Egnp.exe") + kPdi, kFsi + kBad + "gnp.exe" + kPdi},
        {"a line break", "a\nb", "a" + kBad + "b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DisplayText::drawable(c.in), c.out) << c.what << ": " << hex(DisplayText::drawable(c.in));
}

TEST(DisplayText, SeveralLinesKeepTheirBreaksOnly)
{
    // "\r\n" becomes one "\n", so here the text may get shorter: 16 units in, 15 out. U+2028
    // separates lines too, but is replaced, not kept as a break.
    EXPECT_EQ(DisplayText::lines(QStringLiteral("one\r\ntwo\n\u202Ethree\u2028")),
              QStringLiteral("one\ntwo\n") + kBad + "three" + kBad);
    // A break with no text around it is neither trimmed nor replaced.
    EXPECT_EQ(DisplayText::lines(QStringLiteral("\n")), QStringLiteral("\n"));
    // The name's newline is already U+FFFD when isolated() returns, so a name can't add a line;
    // only the sentence's own break is left, and its tab is replaced.
    EXPECT_EQ(DisplayText::drawableLines("Quit " + DisplayText::isolated(QStringLiteral("a\nb")) + "?\nNow\t."),
              "Quit " + kFsi + "a" + kBad + "b" + kPdi + "?\nNow" + kBad + ".");
}
