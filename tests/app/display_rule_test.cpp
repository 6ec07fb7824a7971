// The display rule as laid out: what the bidirectional algorithm makes of names shown through it.
#include "DisplayText.h"
#include "Style.h"

#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// Lays text out on one left-to-right line, as the kit's views do, and gives the x of each
// character's leading edge.
struct Line {
    QString text;
    QTextLayout layout;
    explicit Line(const QString &shown) : text(shown), layout(shown, Style::font(12))
    {
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
    }
    // The x of the character at i, taken at its leading edge in its own direction.
    qreal x(qsizetype i) const
    {
        const QTextLine line = layout.lineAt(0);
        return (line.cursorToX(int(i)) + line.cursorToX(int(i + 1))) / 2;
    }
    qreal x(const QString &part) const { return x(text.indexOf(part)); }
    // The x of the cursor before the character at i.
    qreal cursor(qsizetype i) const { return layout.lineAt(0).cursorToX(int(i)); }
};

} // namespace

TEST(DisplayRule, AnOverrideNoLongerReversesTheExtension)
{
    const QString name = QStringLiteral("\u202Egnp.exe");
    // Acting, the override shows the name as "exe.png".
    const Line raw(name);
    EXPECT_GT(raw.x(QStringLiteral("gnp")), raw.x(QStringLiteral("exe")));
    const Line shown(DisplayText::oneLine(name));
    EXPECT_LT(shown.x(QStringLiteral("g")), shown.x(QStringLiteral("n")));
    EXPECT_LT(shown.x(QStringLiteral("gnp")), shown.x(QStringLiteral("exe")));
}

TEST(DisplayRule, AnIsolatedNameNeverReordersTheSentence)
{
    const QString hebrew = QStringLiteral("שלום");
    // The picker's "name · size": a right-to-left name would pull the size before it.
    const Line raw(hebrew + QStringLiteral(" · 12 MB"));
    EXPECT_LT(raw.x(QStringLiteral("12")), raw.x(hebrew));
    const Line shown(DisplayText::isolated(hebrew) + QStringLiteral(" · 12 MB"));
    EXPECT_GT(shown.x(QStringLiteral("12")), shown.x(hebrew));
    // The name itself still reads right to left.
    const qsizetype letter = shown.text.indexOf(hebrew);
    EXPECT_GT(shown.cursor(letter + 1), shown.cursor(letter + 2));

    // An override inside a name in a sentence reverses neither the name nor the sentence.
    const QString hint = DisplayText::isolated(QStringLiteral("\u202Egpj.exe folder")) + QStringLiteral(" holds 40% of this folder.");
    const Line sentence(hint);
    EXPECT_LT(sentence.x(QStringLiteral("gpj")), sentence.x(QStringLiteral("exe")));
    EXPECT_LT(sentence.x(QStringLiteral("folder ")), sentence.x(QStringLiteral("holds")));
    EXPECT_LT(sentence.x(QStringLiteral("holds")), sentence.x(QStringLiteral("40%")));
    // A Hebrew name with an override: the Hebrew reads right to left, the rest stays in place.
    const Line mixed("Open " + DisplayText::isolated(QStringLiteral("שלום\u202Etxt.exe")) + " to see");
    EXPECT_LT(mixed.x(QStringLiteral("Open")), mixed.x(QStringLiteral("txt")));
    EXPECT_LT(mixed.x(QStringLiteral("txt")), mixed.x(QStringLiteral("exe")));
    EXPECT_LT(mixed.x(QStringLiteral("exe")), mixed.x(QStringLiteral("to see")));
}
