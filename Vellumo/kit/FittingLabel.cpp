/*
 * Shrinks the font until the line fits: each paint measures the text at full size, estimates a
 * smaller size from the ratio of widths and steps down to one that fits. If none does, the
 * smallest size is used and the end is elided.
 */
#include "FittingLabel.h"
#include "Elision.h"

#include <QPainter>

#include <cmath>

FittingLabel::FittingLabel(QWidget *parent) : OneLineLabel(QString(), Qt::AlignCenter, parent) {}

void FittingLabel::setMinimumScale(qreal scale)
{
    m_minimumScale = qBound(0.01, scale, 1.0);
    update();
}

qreal FittingLabel::fittedPixelSize(const QString &text, const QFont &font, qreal width, qreal minimumScale)
{
    const qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    const qreal smallest = qMax(1.0, std::floor(size * qBound(0.0, minimumScale, 1.0)));
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    // Empty text stops here too, before its zero width could become a divisor.
    if (natural <= width || natural <= 0)
        return size;
    // Advances scale almost linearly with the size; step down from the estimate until it fits.
    QFont probe = font;
    // At size 20, a text 150 wide in a width of 100 gives 13 rounded down, so the search starts at
    // 14; size - 1 caps it because the full size has already failed.
    for (int px = qMin(int(size) - 1, int(std::floor(size * width / natural)) + 1); px >= smallest; --px) {
        probe.setPixelSize(px);
        if (QFontMetricsF(probe).horizontalAdvance(text) <= width)
            return px;
    }
    return smallest;
}

QFont FittingLabel::fittedFont() const
{
    QFont f = font();
    f.setPixelSize(qMax(1, qRound(fittedPixelSize(flatText(), font(), width(), m_minimumScale))));
    return f;
}

void FittingLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFont f = fittedFont();
    p.setFont(f);
    p.setPen(textColor());
    p.drawText(rect(), int(alignment()) | Qt::TextSingleLine, Elision::elided(QFontMetrics(f), flatText(), Qt::ElideRight, width()));
}
