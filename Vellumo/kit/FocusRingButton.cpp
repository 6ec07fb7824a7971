#include "FocusRingButton.h"

#include <QFocusEvent>

namespace {

// Focus rings only for keyboard focus, not for the focus a window hands its first button.
bool keyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

} // namespace

void FocusRingButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    m_focusRing = keyboardReason(event->reason());
    update();
}

void FocusRingButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    m_focusRing = false;
    update();
}
