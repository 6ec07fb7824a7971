/*
 * Measures and draws through the same preparation and line breaking, so the height found for a
 * width matches what draw paints in a rect that wide.
 */
#include "WrappedText.h"

#include "DisplayText.h"

#include <QPainter>
#include <QTextLayout>

namespace WrappedText {

QString prepared(const QString &text)
{
    // QTextLayout starts a new line at a line separator, not at a newline character.
    return DisplayText::drawableLines(text).replace(QLatin1Char('\n'), QChar::LineSeparator);
}

std::pair<int, qreal> layOut(QTextLayout &layout, int width, QTextOption::WrapMode mode, int maxLines)
{
    QTextOption option;
    option.setWrapMode(mode);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    qreal y = 0;
    // One line past the limit is laid out, so a count above maxLines tells that the text did not
    // fit: with 3, a longer text returns 4.
    while (lines <= maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    return {lines, y};
}

int height(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(prepared(text), font);
    return qCeil(layOut(layout, width, QTextOption::WrapAtWordBoundaryOrAnywhere).second);
}

void draw(QPainter &painter, const QRect &rect, const QString &text, const QFont &font)
{
    QTextLayout layout(prepared(text), font);
    layOut(layout, rect.width(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.draw(&painter, rect.topLeft());
}

} // namespace WrappedText
