#include "SafeFocus.h"

#include "FocusKeeper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

SafeFocus::SafeFocus(QWidget *sheet, QWidget *safeDefault)
    : QObject(sheet), m_sheet(sheet), m_safe(safeDefault), m_keeper(new FocusKeeper(sheet, safeDefault))
{
    // Key presses are seen before the focused widget gets them: that is how a Tab the user
    // pressed is told from the chain Qt walks by itself.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &SafeFocus::focusChanged);
}

SafeFocus *SafeFocus::of(const QWidget *sheet)
{
    return sheet ? sheet->findChild<SafeFocus *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void SafeFocus::addDestructive(QAbstractButton *button)
{
    m_destructive.append(button);
}

void SafeFocus::setCancel(QAbstractButton *button)
{
    m_cancel = button;
}

bool SafeFocus::inSheet(const QWidget *widget) const
{
    return widget && m_sheet && (widget == m_sheet || m_sheet->isAncestorOf(widget));
}

bool SafeFocus::isDestructive(const QWidget *widget) const
{
    for (const QPointer<QAbstractButton> &button : m_destructive)
        if (button && button == widget)
            return true;
    return false;
}

bool SafeFocus::userMoved(QAbstractButton *button, int reason) const
{
    switch (Qt::FocusReason(reason)) {
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        // A Tab the user pressed on a live control of this sheet; not the chain Qt walks when the
        // focused control is disabled or hidden, or when the window opens.
        return m_tabKey && m_previous && m_previous != button && inSheet(m_previous) && m_previous->isEnabled()
               && m_previous->isVisible();
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        return m_userChosen == button;
    default:
        return false;
    }
}

void SafeFocus::handToSafeDefault()
{
    if (m_keeper->handOver())
        return;
    // Nothing safe to give it to: better no focus than a destructive one.
    if (QWidget *focus = QApplication::focusWidget(); focus && inSheet(focus))
        focus->clearFocus();
}

void SafeFocus::focusChanged(QWidget *, QWidget *now)
{
    m_tabKey = false;
    if (!now || !inSheet(now))
        return;
    m_previous = now;
    if (now != m_userChosen)
        m_userChosen = nullptr;
}

bool SafeFocus::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the application passes here while the sheet lives: the kind first.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::Show:
        break;
    default:
        return false;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && watched->isWidgetType()
            && inSheet(static_cast<QWidget *>(watched)))
            m_tabKey = event->type() == QEvent::KeyPress;
        else
            m_tabKey = false;
    }
    if (watched == m_sheet.data()) {
        if (event->type() == QEvent::Show) {
            m_previous = nullptr;
            m_userChosen = nullptr;
            m_keeper->handOver();
        }
        return false;
    }
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button)
        return false;
    if (event->type() == QEvent::FocusIn && isDestructive(button)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (userMoved(button, reason)) {
            m_userChosen = button;
            return false;
        }
        handToSafeDefault();
        return true;
    }
    if (event->type() == QEvent::KeyPress && button == m_cancel) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}
