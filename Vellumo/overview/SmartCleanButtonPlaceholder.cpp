/*
 * Draws a faintly filled circle with an accent outline and the words "Smart Clean" in its middle,
 * and repaints it when the theme changes.
 */
#include "SmartCleanButtonPlaceholder.h"

#include "ChartPalette.h"
#include "Style.h"

#include <QPainter>

SmartCleanButtonPlaceholder::SmartCleanButtonPlaceholder(qreal diameter, QWidget *parent)
    : QWidget(parent), m_diameter(diameter)
{
    setFixedSize(qCeil(diameter), qCeil(diameter));
    Dashboard::repaintOnThemeChange(this);
}

void SmartCleanButtonPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Style::withOpacity(Dashboard::accent(), 0.6), 2));
    p.setBrush(Style::white(0.05));
    // The 2 px pen straddles the outline, so the 1 px inset keeps the whole stroke inside the
    // widget.
    p.drawEllipse(QRectF(1, 1, m_diameter - 2, m_diameter - 2));
    p.setPen(Style::color(Style::Color::primaryText));
    p.setFont(Style::font(13, Style::Weight::semibold));
    p.drawText(rect(), Qt::AlignCenter, tr("Smart Clean"));
}
