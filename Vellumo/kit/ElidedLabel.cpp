/*
 * Draws one line of text that is shortened afresh at each paint from the current width, so no
 * elided copy has to be kept up to date.
 */
#include "ElidedLabel.h"
#include "Elision.h"

#include <QPainter>

ElidedLabel::ElidedLabel(QWidget *parent) : ElidedLabel(QString(), Qt::ElideMiddle, parent) {}

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : OneLineLabel(text, Qt::AlignLeft | Qt::AlignVCenter, parent), m_mode(mode)
{
}

QString ElidedLabel::shownText() const
{
    return Elision::elided(fontMetrics(), flatText(), m_mode, width());
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    // The next paint applies the new mode; nothing else depends on it.
    update();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(textColor());
    p.drawText(rect(), int(alignment()) | Qt::TextSingleLine, shownText());
}
