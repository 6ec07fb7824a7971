#include "FocusRingButton.h"

#include "FocusRing.h"

#include <QFocusEvent>

namespace {

// Focus rings only for keyboard focus, not for the focus a window hands its first button.
bool keyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

} // namespace

void FocusRingButton::paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius) const
{
    if (showsFocusRing())
        FocusRing::paint(painter, rect, radius);
}

void FocusRingButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    m_focusRing = keyboardReason(event->reason())
                  || (event->reason() != Qt::MouseFocusReason && FocusRing::shown(this));
    update();
}

void FocusRingButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    m_focusRing = false;
    update();
}
