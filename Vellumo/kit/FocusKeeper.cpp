#include "FocusKeeper.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

// Gone for the keyboard: deleted, hidden or disabled.
bool gone(const QWidget *widget)
{
    return !widget || !widget->isEnabled() || widget->isHidden() || !widget->isVisible();
}

} // namespace

FocusKeeper::FocusKeeper(QWidget *area, QWidget *fallback) : QObject(area), m_area(area), m_fallback(fallback)
{
    connect(qApp, &QApplication::focusChanged, this, &FocusKeeper::focusChanged);
}

bool FocusKeeper::contains(const QWidget *widget) const
{
    return widget && m_area && (widget == m_area || m_area->isAncestorOf(widget));
}

bool FocusKeeper::handOver()
{
    if (!m_fallback || gone(m_fallback) || m_fallback->focusPolicy() == Qt::NoFocus || !contains(m_fallback))
        return false;
    m_fallback->setFocus(Qt::OtherFocusReason);
    return true;
}

void FocusKeeper::focusChanged(QWidget *old, QWidget *now)
{
    if (!m_area)
        return;
    // Old is compared, never used, unless now is a live widget: it may be one being deleted.
    const bool fromLast = old && old == m_last.data();
    if (contains(now)) {
        if (old && old != now && contains(old) && gone(old) && now != m_fallback && handOver())
            return;
        m_last = now;
        m_away = false;
        return;
    }
    if (!now) {
        // Deleted, cleared, or the window lost activation: seen once the deletion is over.
        if (fromLast && !m_checkPending) {
            m_checkPending = true;
            QTimer::singleShot(0, this, &FocusKeeper::checkLost);
        }
        m_away = m_away || fromLast;
        return;
    }
    if (now->window() != m_area->window()) {
        m_away = m_away || fromLast;
        return;
    }
    // Focus moved to another part of the same window: from the area's last control by Qt's
    // chain because that control went, or back from a sheet to where it no longer is.
    if ((fromLast || m_away) && gone(m_last) && m_area->isVisible())
        handOver();
    m_away = false;
}

void FocusKeeper::checkLost()
{
    m_checkPending = false;
    if (!m_area || !m_area->isVisible() || !m_area->window()->isActiveWindow() || QApplication::focusWidget())
        return;
    if (gone(m_last) && handOver())
        m_away = false;
}
