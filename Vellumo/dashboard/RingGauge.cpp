/*
 * Draws a progress ring behind two centred texts. The setters store their value and ask for a
 * repaint, and paintEvent turns the stored fraction into an arc through arcFraction and arcSpan16.
 * The line width matters twice: it sets the pen, and it sets the layout margins that hold the
 * texts off the stroke.
 */
#include "RingGauge.h"

#include "FittingLabel.h"
#include "Style.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

RingGauge::RingGauge(QWidget *parent) : QWidget(parent), m_color(Style::color(Style::Color::cyan))
{
    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(0);
    stack->addStretch(1);
    m_label = new FittingLabel(this);
    m_label->setFont(Style::figures(14, Style::Weight::semibold));
    m_label->setColor(Style::color(Style::Color::primaryText));
    m_label->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_label);
    m_caption = Style::plainLabel(QString(), Style::font(9), Style::color(Style::Color::secondaryText), this);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->hide();
    stack->addWidget(m_caption);
    stack->addStretch(1);
    // Gives the layout its margins for the default width. It has to follow the creation of the
    // layout, which setLineWidth uses unchecked.
    setLineWidth(m_lineWidth);
}

double RingGauge::arcFraction(double fraction)
{
    // NaN needs its own test: it fails both comparisons and would otherwise be returned as it is.
    if (std::isnan(fraction) || fraction <= 0)
        return 0;
    return fraction >= 1 ? 1 : fraction;
}

int RingGauge::arcSpan16(double fraction)
{
    // A quarter gives 0.25 * 360 * 16 = 1440, returned as -1440 because Qt counts positive angles
    // anticlockwise.
    return -qRound(arcFraction(fraction) * 360 * 16);
}

void RingGauge::setFraction(double fraction)
{
    m_fraction = fraction;
    update();
}

void RingGauge::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void RingGauge::setLineWidth(qreal width)
{
    m_lineWidth = width;
    const int inset = qCeil(width);
    layout()->setContentsMargins(inset, inset, inset, inset);
    update();
}

void RingGauge::setLabel(const QString &label) { m_label->setText(label); }

void RingGauge::setCaption(const QString &caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

void RingGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal half = m_lineWidth / 2;
    // The pen straddles its path, so the path lies half a line width inside the square. At 100 x
    // 60 with a width of 9, the ring starts at (24.5, 4.5) and is 51 across, and its stroke
    // reaches exactly from 0 to 60 in height.
    const QRectF ring(QRectF(rect()).center() - QPointF(side / 2, side / 2) + QPointF(half, half),
                      QSizeF(side - m_lineWidth, side - m_lineWidth));
    if (ring.width() <= 0)
        return;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Style::white(0.08), m_lineWidth));
    p.drawEllipse(ring);
    const int span = arcSpan16(m_fraction);
    if (span != 0) {
        p.setPen(QPen(m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, 90 * 16, span);
    }
}
