/*
 * Shows outside text either on one elided line or wrapped at words and, where a word is too long,
 * inside it. Measuring, painting and shownText all start from laidOutText and use the same wrap
 * mode, so the height promised to a layout matches the lines drawn. Word wrap picks the branch in
 * each of them. The base class holds the text, margins and alignment, but its painting is replaced
 * entirely.
 */
#include "OutsideTextLabel.h"

#include "DisplayText.h"
#include "Elision.h"
#include "Style.h"
#include "WrappedText.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace {

// A wrapped label lays out no more of a text than this many lines of its width could hold (a
// path thousands of folders deep is cut in its middle past that): any sentence quoting a name
// fits, and a layout never shapes more than a screenful.
constexpr int kMostLines = 64;
// The widest a size hint asks for, in average characters (QLabel's own choice for wrapped text).
constexpr int kHintCharacters = 80;

} // namespace

OutsideTextLabel::OutsideTextLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
    setFont(font);
    Style::setTextColor(this, color);
}

void OutsideTextLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    update();
}

// The text is cut before it is shaped, so cost follows the label's size and not the text's length.
// One line is cut by the elide mode; wrapped text loses its middle, with a bound of 6400 for a
// width of 200 (200 * 64 / 2).
QString OutsideTextLabel::laidOutText(int width) const
{
    width = qMax(width, 1);
    if (!wordWrap())
        return DisplayText::drawable(Elision::bounded(text(), m_mode, width));
    return WrappedText::prepared(Elision::bounded(text(), Qt::ElideMiddle, width * kMostLines / 2));
}

QStringList OutsideTextLabel::wrappedLines(int width) const
{
    QTextLayout layout(laidOutText(width), font());
    WrappedText::layOut(layout, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Separators that break lines inside the layout are dropped, since shownText joins the
        // lines with "\n" itself.
        lines << layout.text().mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    return lines;
}

QString OutsideTextLabel::shownText() const
{
    const int width = contentsRect().width();
    if (!wordWrap())
        return Elision::elided(fontMetrics(), laidOutText(width), m_mode, width);
    return wrappedLines(width).join(QLatin1Char('\n'));
}

int OutsideTextLabel::textHeight(int width) const
{
    // The cache holds one result, and all three inputs must match. The starting width of -1 equals
    // no width asked for by heightForWidth, which passes at least 1, so the first call computes.
    if (width != m_heightWidth || font() != m_heightFont || text() != m_heightText) {
        m_heightWidth = width;
        m_heightFont = font();
        m_heightText = text();
        QTextLayout layout(laidOutText(width), font());
        m_height = qCeil(WrappedText::layOut(layout, width, QTextOption::WrapAtWordBoundaryOrAnywhere).second);
    }
    return m_height;
}

int OutsideTextLabel::heightForWidth(int width) const
{
    if (!wordWrap())
        return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    // The width handed in includes the margins, so they come off before wrapping and the vertical
    // ones go back on after.
    return textHeight(qMax(width - m.left() - m.right(), 1)) + m.top() + m.bottom();
}

QSize OutsideTextLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QFontMetrics metrics(font());
    const int widest = metrics.averageCharWidth() * kHintCharacters;
    // Measured only as far as the widest hint could show.
    if (!wordWrap()) {
        const int width = metrics.horizontalAdvance(DisplayText::drawable(Elision::bounded(text(), m_mode, widest)));
        return {qMin(width, widest) + 1 + m.left() + m.right(), metrics.height() + m.top() + m.bottom()};
    }
    // The widest of the text's own lines sets the hint, so short lines do not claim the full 80
    // characters.
    int width = 0;
    for (const QString &line : DisplayText::drawableLines(Elision::bounded(text(), Qt::ElideMiddle, widest)).split(QLatin1Char('\n')))
        width = qMax(width, metrics.horizontalAdvance(line));
    width = qMin(width + 1, widest) + m.left() + m.right();
    // The margins are already in width here, as heightForWidth expects.
    return {width, heightForWidth(width)};
}

QSize OutsideTextLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

void OutsideTextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setFont(font());
    const QRect area = contentsRect();
    // Passing left-to-right keeps AlignLeft and AlignRight literal, even where the interface is
    // mirrored.
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
    if (!wordWrap()) {
        painter.drawText(area, int(align) | Qt::TextSingleLine, shownText());
        return;
    }
    QTextLayout layout(laidOutText(area.width()), font());
    const qreal height = WrappedText::layOut(layout, area.width(), QTextOption::WrapAtWordBoundaryOrAnywhere).second;
    qreal top = area.top();
    // Text 30 high in an area of 40 starts 5 down when centred. Text taller than the area starts
    // at its top, so its first lines stay visible.
    if (align & Qt::AlignVCenter)
        top += qMax(0.0, (area.height() - height) / 2);
    else if (align & Qt::AlignBottom)
        top += qMax(0.0, area.height() - height);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        qreal left = area.left();
        // Lines were laid out at the full width without alignment, so each is shifted here by its
        // own unused width.
        if (align & Qt::AlignHCenter)
            left += (area.width() - line.naturalTextWidth()) / 2;
        else if (align & Qt::AlignRight)
            left += area.width() - line.naturalTextWidth();
        line.draw(&painter, QPointF(left, top));
    }
}
