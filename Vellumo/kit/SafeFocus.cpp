#include "SafeFocus.h"

#include "ChildLookup.h"
#include "FocusKeeper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Keys that confirm: Return and Enter anywhere in a dialog, Space on a focused button.
bool confirmingKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space; }

} // namespace

SafeFocus::SafeFocus(QWidget *sheet, QWidget *safeDefault)
    : QObject(sheet), m_sheet(sheet), m_safe(safeDefault), m_keeper(new FocusKeeper(sheet, safeDefault))
{
    // Key presses are seen before the focused widget gets them: that is how a Tab the user
    // pressed is told from the chain Qt walks by itself.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &SafeFocus::focusChanged);
    rearm();
}

SafeFocus *SafeFocus::of(const QWidget *sheet)
{
    return sheet ? ChildLookup::find<SafeFocus>(sheet, Qt::FindDirectChildrenOnly) : nullptr;
}

void SafeFocus::addDestructive(QAbstractButton *button)
{
    m_destructive.append(button);
}

void SafeFocus::setCancel(QAbstractButton *button)
{
    m_cancel = button;
}

bool SafeFocus::armed() const
{
    return m_sheet && m_sheet->isVisible() && m_sheet->isActiveWindow() && m_arming.armed();
}

void SafeFocus::rearm()
{
    m_armedKeys.clear();
    m_armedClick = nullptr;
    if (m_sheet && m_sheet->isVisible() && m_sheet->isActiveWindow())
        m_arming.restart();
    else
        m_arming.stop();
}

bool SafeFocus::keyMayAct(QObject *watched, QEvent *event)
{
    const auto *key = static_cast<QKeyEvent *>(event);
    const int code = key->key();
    if (!confirmingKey(code) || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != m_sheet->window())
        return true;
    // Space elsewhere only ticks or moves; its press is told apart all the same.
    const bool guarded = code != Qt::Key_Space || isDestructive(static_cast<QWidget *>(watched));
    // A key passed on to the parents comes here again: deciding twice gives the same answer.
    if (!key->isAutoRepeat() && event->type() == QEvent::KeyPress) {
        if (armed())
            m_armedKeys.insert(code);
        else
            m_armedKeys.remove(code);
    }
    if (!guarded)
        return true;
    if (!key->isAutoRepeat() && event->type() == QEvent::ShortcutOverride)
        return armed();
    // A repeat or a release acts only when its press did.
    return m_armedKeys.contains(code);
}

bool SafeFocus::clickMayAct(QAbstractButton *button, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_armedClick = armed() ? button : nullptr;
        return m_armedClick == button;
    case QEvent::MouseButtonRelease: {
        const bool pressed = m_armedClick == button;
        m_armedClick = nullptr;
        return pressed;
    }
    default:
        // A mnemonic.
        return armed();
    }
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
        // A click too early to count does not leave the button ready for Space either.
        return armed();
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
    case QEvent::ShortcutOverride:
    case QEvent::FocusIn:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Shortcut:
        break;
    default:
        return false;
    }
    if (!m_sheet)
        return false;
    const bool sheetOrWindow = watched == m_sheet.data() || watched == m_sheet->window();
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        if (watched == m_sheet->window())
            rearm();
        return false;
    case QEvent::Show:
        if (sheetOrWindow)
            rearm();
        break;
    case QEvent::Hide:
        if (sheetOrWindow)
            rearm();
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        if (!keyMayAct(watched, event)) {
            // Taken, so that no parent and no shortcut acts on it.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::ShortcutOverride)
            return false;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Shortcut:
        if (watched->isWidgetType() && isDestructive(static_cast<QWidget *>(watched))
            && !clickMayAct(static_cast<QAbstractButton *>(watched), event)) {
            event->accept();
            return true;
        }
        return false;
    default:
        break;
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
