/*
 * Keeps a tip beside the pointer while it is over a target widget. Entering the target stores the
 * position and adds an application-wide filter; each new position goes through track() to
 * refresh(), which asks the builder for content and shows or hides the overlay. Leaving or hiding
 * the target undoes both, with m_listening recording whether the wide filter is installed.
 */
#include "HoverTip.h"

#include "TipOverlay.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

HoverTip *HoverTip::attach(QWidget *target, Builder builder)
{
    return new HoverTip(target, std::move(builder));
}

HoverTip::HoverTip(QWidget *target, Builder builder)
    : QObject(target), m_target(target), m_builder(std::move(builder)), m_overlay(new TipOverlay(target))
{
    target->installEventFilter(this);
}

void HoverTip::refresh()
{
    if (!m_pointer)
        return;
    // An empty builder counts as one that returns nothing.
    const std::optional<ChartTipContent> content = m_builder ? m_builder() : std::nullopt;
    if (content)
        m_overlay->show(*m_pointer, *content);
    else
        m_overlay->hide();
}

void HoverTip::track(QPointF pointer)
{
    m_pointer = pointer;
    refresh();
}

void HoverTip::leave()
{
    if (m_listening) {
        qApp->removeEventFilter(this);
        m_listening = false;
    }
    m_pointer.reset();
    m_overlay->hide();
}

bool HoverTip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Enter:
            // Movements over the target's children go to the children: listen app-wide, but
            // only while the pointer is inside.
            if (!m_listening) {
                qApp->installEventFilter(this);
                m_listening = true;
            }
            track(static_cast<QEnterEvent *>(event)->position());
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            leave();
            break;
        default:
            break;
        }
    }
    if (m_listening && event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // The wide filter sees moves for other widgets too; only the target and its descendants
        // count, and the position is mapped to the target's coordinates.
        if (widget == m_target || m_target->isAncestorOf(widget)) {
            const QPointF local = m_target->mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition());
            // One movement can arrive here more than once, for instance when a child passes it to
            // its parent, so an unchanged position does not rebuild the tip.
            if (local != m_pointer)
                track(local);
        }
    }
    return QObject::eventFilter(watched, event);
}
