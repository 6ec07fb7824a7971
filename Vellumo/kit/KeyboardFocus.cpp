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
        if (!m_keyboard || !widget || static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)
            break;
        QWidget *window = widget->window();
        if (window->testAttribute(Qt::WA_KeyboardFocusChange))
            break;
        window->setAttribute(Qt::WA_KeyboardFocusChange);
        // Drawn once already, without its focus: the control and a list's rows paint again.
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
