#include "ElidedLabel.h"

#include <QPainter>

ElidedLabel::ElidedLabel(QWidget *parent) : ElidedLabel(QString(), Qt::ElideMiddle, parent) {}

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : OneLineLabel(text, Qt::AlignLeft | Qt::AlignVCenter, parent), m_mode(mode)
{
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(flatText(), m_mode, width());
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    update();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(textColor());
    p.drawText(rect(), int(alignment()) | Qt::TextSingleLine, shownText());
}
