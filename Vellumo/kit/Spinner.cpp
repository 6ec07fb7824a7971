/*
 * Draws a ring of fading spokes whose brightest one moves a place every 100 ms: a timer that runs
 * only between show and hide advances the step, and the repaint passes it to draw.
 */
#include "Spinner.h"

#include "Style.h"

#include <QPainter>
#include <QTimerEvent>

Spinner::Spinner(QWidget *parent) : QWidget(parent)
{
    setFixedSize(16, 16);
    setAccessibleName(QStringLiteral("Working"));
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    draw(p, QPointF(width() / 2.0, height() / 2.0), 1.0, m_step);
}

void Spinner::draw(QPainter &p, const QPointF &centre, qreal scale, int step)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(centre);
    p.scale(scale, scale);
    for (int i = 0; i < kFrames; ++i) {
        // Steps since this spoke was brightest; adding kFrames keeps the remainder from going
        // negative. At step 2, spoke 2 gets 0.85 and spoke 1 gets 0.76.
        const int age = (step - i + kFrames) % kFrames;
        p.setPen(QPen(Style::white(0.85 - age * 0.09), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.save();
        p.rotate(i * 360.0 / kFrames);
        p.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
        p.restore();
    }
    p.restore();
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A second timer would overwrite the first one's id, leaving it impossible to stop on hide.
    if (!m_timer)
        m_timer = startTimer(100);
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void Spinner::timerEvent(QTimerEvent *)
{
    m_step = (m_step + 1) % 8;
    update();
}
