/*
 * Draws a meter row as a single painted widget, without child labels. The setters store what the
 * row shows and ask for a repaint; paintEvent() then lays out symbol, title, value and bar from
 * the current size and font. gradientEnd() and fillWidth() hold the bar's rules apart from the
 * painting, and both size hints use the same font and constants as the drawing, so the parts fit
 * the height.
 */
#include "MeterRow.h"

#include "Style.h"
#include "Symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int kBarHeight = 5;
constexpr int kSpacing = 4;
constexpr int kSymbol = 12;

QFont textFont()
{
    return Style::font(11);
}
} // namespace

MeterRow::MeterRow(const QString &icon, const QString &title, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_title(title)
{
    // The row stretches sideways with its panel but keeps the height of its size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MeterRow::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void MeterRow::setValue(const QString &value)
{
    if (m_value == value)
        return;
    m_value = value;
    // The text is painted, not held in labels, so this name is what gives it to a screen reader:
    // "CPU" and "13%" become "CPU: 13%".
    setAccessibleName(m_title + QStringLiteral(": ") + value);
    update();
}

void MeterRow::setFraction(double fraction)
{
    if (m_fraction == fraction)
        return;
    m_fraction = fraction;
    update();
}

void MeterRow::setAccent(const QColor &accent)
{
    m_accent = accent;
    update();
}

QColor MeterRow::gradientEnd(double fraction)
{
    return fraction > 0.85 ? Style::color(Style::Color::orange) : Style::color(Style::Color::cyan);
}

qreal MeterRow::fillWidth(qreal barWidth, double fraction)
{
    if (!(fraction > 0)) // NaN counts as empty
        return 0;
    // In a bar of 200 px, 0.5 fills 100 and 1.3 is cut to the full 200.
    return barWidth * std::min(fraction, 1.0);
}

QSize MeterRow::sizeHint() const
{
    const QFontMetrics fm(textFont());
    // With a line height of 14 this gives 14 + 4 + 5 = 23.
    return {200, fm.height() + kSpacing + kBarHeight};
}

QSize MeterRow::minimumSizeHint() const
{
    return {80, sizeHint().height()};
}

void MeterRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(textFont());
    const int lineHeight = fm.height();
    const QColor text = Style::color(Style::Color::primaryText);

    p.drawPixmap(QPoint(0, (lineHeight - kSymbol) / 2), Symbols::pixmap(m_icon, kSymbol, text, devicePixelRatioF()));
    p.setFont(textFont());
    p.setPen(text);
    // The title stays whole; a value too long for the rest of the row is cut at its end.
    const int titleLeft = kSymbol + 5;
    const int titleWidth = fm.horizontalAdvance(m_title);
    p.drawText(QRect(titleLeft, 0, titleWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    const QFont valueFont = Style::figures(11, Style::Weight::medium);
    // A row 284 px wide with a 40 px title leaves 284 - 17 - 40 - 8 = 219. In a very narrow row
    // the result would be negative, so it stops at 0.
    const int room = std::max(0, width() - titleLeft - titleWidth - 8);
    const QString value = QFontMetrics(valueFont).elidedText(m_value, Qt::ElideRight, room);
    p.setFont(valueFont);
    p.drawText(QRect(width() - room, 0, room, lineHeight), Qt::AlignRight | Qt::AlignVCenter, value);

    const QRectF bar(0, lineHeight + kSpacing, width(), kBarHeight);
    QPainterPath track;
    track.addRoundedRect(bar, kBarHeight / 2.0, kBarHeight / 2.0);
    p.fillPath(track, Style::white(0.1));
    const qreal fill = fillWidth(bar.width(), m_fraction);
    if (fill > 0) {
        // The gradient spans the filled part, not the whole track, so the end colour is reached at
        // the fill's edge even when the bar is short.
        QLinearGradient gradient(bar.topLeft(), QPointF(bar.left() + fill, bar.top()));
        gradient.setColorAt(0, m_accent);
        gradient.setColorAt(1, gradientEnd(m_fraction));
        QPainterPath filled;
        filled.addRoundedRect(QRectF(bar.left(), bar.top(), fill, bar.height()), kBarHeight / 2.0, kBarHeight / 2.0);
        p.fillPath(filled, gradient);
    }
}
