#include "KeyboardFocus.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QWidget>

KeyboardFocus::KeyboardFocus(QObject *application) : QObject(application)
{
    application->installEventFilter(this);
}

KeyboardFocus::~KeyboardFocus()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // A shortcut is matched before its key press would be delivered: its override counts too.
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        m_keyboard = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        m_keyboard = false;
        break;
    case QEvent::FocusIn: {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            break;
        // Focus a click gave shows no ring, whatever moved it before; any other focus shows it
        // while the keyboard is in use.
        const bool shown = m_keyboard && static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason;
        QWidget *window = widget->window();
        if (window->testAttribute(Qt::WA_KeyboardFocusChange) == shown)
            break;
        window->setAttribute(Qt::WA_KeyboardFocusChange, shown);
        // Drawn once already: the control and a list's rows paint again.
        widget->update();
        if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
            area->viewport()->update();
        break;
    }
    default:
        break;
    }
    return false;
}
