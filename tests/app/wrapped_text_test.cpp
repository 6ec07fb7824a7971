// Wrapped prose as the kit paints it: the app's sentences that name something, and outside text.
#include "../support/DrawnText.h"
#include "DisplayText.h"
#include "Style.h"
#include "WrappedText.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class WrappedTextWidget final : public QWidget
{
public:
    explicit WrappedTextWidget(QString text) : m_text(std::move(text)) { resize(600, 200); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        WrappedText::draw(painter, rect(), m_text, Style::font(12));
    }

private:
    QString m_text;
};

// The painted lines with the isolates the app placed taken out: what the eye reads.
QStringList readLines(const QString &text)
{
    WrappedTextWidget widget(text);
    QStringList lines = DrawnText::painted(&widget).lines;
    for (QString &line : lines)
        line.remove(QChar(0x2068)).remove(QChar(0x2069));
    return lines;
}

} // namespace

TEST(WrappedText, NamesInTheAppsSentencesArePaintedAsTheyAre)
{
    const struct {
        QString drawn;
        QStringList read;
    } cases[] = {
        // A verdict naming an application: the name exactly, no replacement marks around it.
        {QStringLiteral("Safe to delete · ") + DisplayText::isolated(QStringLiteral("Editor")) + QStringLiteral("’s cache"),
         {QStringLiteral("Safe to delete · Editor’s cache")}},
        {DisplayText::isolated(QStringLiteral("Editor")) + QStringLiteral(" is running; quit it first."),
         {QStringLiteral("Editor is running; quit it first.")}},
        // Outside prose keeps its own line breaks.
        {QStringLiteral("first line\nsecond line"), {QStringLiteral("first line"), QStringLiteral("second line")}},
        // What acts in a name is still shown, never obeyed.
        {QStringLiteral("Safe to delete · ") + DisplayText::isolated(QStringLiteral("\u202Egnp.exe")),
         {QStringLiteral("Safe to delete · \uFFFDgnp.exe")}},
        {QStringLiteral("a\u202Eb\u2067c"), {QStringLiteral("a\uFFFDb\uFFFDc")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readLines(c.drawn).join(QLatin1Char('|')).toStdString(), c.read.join(QLatin1Char('|')).toStdString());
}

TEST(WrappedText, PaintsNothingThatActs)
{
    for (const QString &name : DrawnText::hostileNames()) {
        WrappedTextWidget widget(QStringLiteral("Safe to delete · ") + DisplayText::isolated(name) + QStringLiteral("\n") + name);
        EXPECT_EQ(DrawnText::acting(DrawnText::painted(&widget)), QStringList()) << name.toStdString();
    }
}
