#include "SafeFocus.h"

#include "ChildLookup.h"
#include "FocusKeeper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Keys that change nothing in a sheet, which act at once: Escape cancels, Tab moves focus, and
// modifiers only qualify other keys.
bool actsAtOnce(int key)
{
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return true;
    default:
        return false;
    }
}

bool defaultActionKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

SafeFocus::SafeFocus(QWidget *sheet, QWidget *safeDefault)
    : QObject(sheet), m_sheet(sheet), m_safe(safeDefault), m_keeper(new FocusKeeper(sheet, safeDefault)),
      m_redraw(new QTimer(this))
{
    m_redraw->setSingleShot(true);
    connect(m_redraw, &QTimer::timeout, this, &SafeFocus::scheduleRedraw);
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
    m_destructive.append(Destructive{button, {}});
    rearm(button);
}

void SafeFocus::setCancel(QAbstractButton *button)
{
    m_cancel = button;
}

bool SafeFocus::armed() const
{
    return m_sheet && m_sheet->isVisible() && m_sheet->isActiveWindow() && m_arming.armed();
}

bool SafeFocus::armed(const QAbstractButton *button) const
{
    if (!armed())
        return false;
    for (const Destructive &d : m_destructive)
        if (d.button == button)
            return d.arming.armed();
    return true;
}

bool SafeFocus::allDestructiveArmed() const
{
    for (const Destructive &d : m_destructive)
        if (d.button && d.button->isVisible() && d.button->isEnabled() && !d.arming.armed())
            return false;
    return true;
}

void SafeFocus::rearm()
{
    m_armedKeys.clear();
    m_armedClick = nullptr;
    m_pressArmed = false;
    const bool forward = m_sheet && m_sheet->isVisible() && m_sheet->isActiveWindow();
    if (forward)
        m_arming.restart();
    else
        m_arming.stop();
    for (Destructive &d : m_destructive) {
        if (forward)
            d.arming.restart();
        else
            d.arming.stop();
    }
    scheduleRedraw();
}

void SafeFocus::rearm(QAbstractButton *button)
{
    if (!m_sheet || !m_sheet->isVisible() || !m_sheet->isActiveWindow())
        return;
    for (Destructive &d : m_destructive)
        if (d.button == button)
            d.arming.restart();
    if (m_armedClick == button)
        m_armedClick = nullptr;
    scheduleRedraw();
}

void SafeFocus::scheduleRedraw()
{
    // Every destructive button is drawn again now, and again when the next one's second is over.
    std::optional<qint64> next;
    for (const Destructive &d : m_destructive) {
        if (!d.button)
            continue;
        d.button->update();
        const std::optional<qint64> left = d.arming.remaining();
        if (left && *left > 0)
            next = std::min(next.value_or(*left), *left);
    }
    if (next)
        m_redraw->start(int(*next) + 1);
    else
        m_redraw->stop();
}

void SafeFocus::paintHeld(QAbstractButton *button, QEvent *event)
{
    // The button's own painting, as it paints itself when disabled; nothing else sees the flag,
    // so its focus and the sheet's rules for it are untouched. The flag goes back as it was: a
    // button the sheet (or a parent) disabled stays disabled.
    const bool disabled = button->testAttribute(Qt::WA_Disabled);
    button->setAttribute(Qt::WA_Disabled, true);
    static_cast<QObject *>(button)->event(event);
    button->setAttribute(Qt::WA_Disabled, disabled);
}

bool SafeFocus::isRepeat(const QKeyEvent *key) const
{
    if (key->isAutoRepeat())
        return true;
    // A press with the time of that key's release: the window system repeating a held key.
    const quint64 time = key->timestamp();
    return key->type() != QEvent::KeyRelease && time != 0 && m_released.value(key->key(), 0) == time;
}

bool SafeFocus::pressMayStart(int key, const QWidget *widget) const
{
    if (key == Qt::Key_Space)
        if (auto *button = qobject_cast<const QAbstractButton *>(widget); button && isDestructive(button))
            return armed(button);
    // Return and Enter may press a destructive default: they wait for every one of them, but on
    // a focused Cancel they only cancel.
    if (defaultActionKey(key) && widget != m_cancel.data())
        return armed() && allDestructiveArmed();
    return armed();
}

bool SafeFocus::keyMayAct(QObject *watched, QEvent *event)
{
    const auto *key = static_cast<QKeyEvent *>(event);
    const int code = key->key();
    const bool repeat = isRepeat(key);
    // A key passed on to the parents comes here again: deciding twice gives the same answer.
    if (event->type() == QEvent::KeyRelease)
        m_released.insert(code, key->timestamp());
    auto *widget = watched->isWidgetType() ? static_cast<QWidget *>(watched) : nullptr;
    if (!widget || widget->window() != m_sheet->window()) {
        // Pressed for another window: not a press of this one.
        if (!repeat && event->type() == QEvent::KeyPress)
            m_armedKeys.remove(code);
        return true;
    }
    // Quitting the app changes nothing in the window: the app's own Ctrl+Q goes on at once.
    if (actsAtOnce(code) || key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q))
        return true;
    if (!repeat && event->type() != QEvent::KeyRelease) {
        const bool mayStart = pressMayStart(code, widget);
        if (event->type() == QEvent::ShortcutOverride)
            return mayStart;
        if (mayStart)
            m_armedKeys.insert(code);
        else
            m_armedKeys.remove(code);
    }
    // A repeat or a release acts only when its press did.
    return m_armedKeys.contains(code);
}

bool SafeFocus::clickMayAct(QAbstractButton *button, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_armedClick = armed(button) ? button : nullptr;
        return m_armedClick == button;
    case QEvent::MouseButtonRelease: {
        const bool pressed = m_armedClick == button;
        m_armedClick = nullptr;
        return pressed;
    }
    default:
        // A mnemonic.
        return armed(button);
    }
}

bool SafeFocus::pointerMayAct(QWidget *widget, QEvent *event)
{
    if (widget == m_cancel.data())
        return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_pressArmed = armed();
        return m_pressArmed;
    case QEvent::MouseButtonRelease:
        // Passed on to the parents, it comes here again: the press decided.
        return m_pressArmed;
    default:
        // A mnemonic or shortcut of a control.
        return armed();
    }
}

bool SafeFocus::inSheet(const QWidget *widget) const
{
    return widget && m_sheet && (widget == m_sheet || m_sheet->isAncestorOf(widget));
}

bool SafeFocus::isDestructive(const QWidget *widget) const
{
    for (const Destructive &d : m_destructive)
        if (d.button && d.button == widget)
            return true;
    return false;
}

bool SafeFocus::userMoved(QAbstractButton *button, int reason) const
{
    switch (Qt::FocusReason(reason)) {
    case Qt::MouseFocusReason:
        // A click too early to count does not leave the button ready for Space either.
        return armed(button);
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
    case QEvent::EnabledChange:
    case QEvent::Paint:
        break;
    default:
        return false;
    }
    if (!m_sheet)
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::EnabledChange:
    case QEvent::Paint:
        if (watched->isWidgetType() && isDestructive(static_cast<QWidget *>(watched))) {
            auto *button = static_cast<QAbstractButton *>(watched);
            if (event->type() == QEvent::Paint) {
                if (!m_sheet->isVisible() || armed(button))
                    return false;
                paintHeld(button, event);
                return true;
            }
            if (button->isEnabled() && button->isVisible())
                rearm(button);
            return false;
        }
        if (event->type() != QEvent::Show)
            return false;
        break;
    default:
        break;
    }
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
    case QEvent::Shortcut: {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() != m_sheet->window())
            return false;
        const bool acts = isDestructive(widget) ? clickMayAct(static_cast<QAbstractButton *>(widget), event)
                                                : pointerMayAct(widget, event);
        if (!acts) {
            event->accept();
            return true;
        }
        return false;
    }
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
