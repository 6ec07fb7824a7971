/*
 * Fills a fixed-size square with an antialiased disc, and repaints only when setColor() brings a
 * different colour.
 */
#include "ColorDot.h"

#include <QPainter>

ColorDot::ColorDot(int diameter, QColor color, QWidget *parent) : QWidget(parent), m_color(std::move(color))
{
    setFixedSize(diameter, diameter);
}

void ColorDot::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ColorDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen would add an outline.
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(rect()));
}
