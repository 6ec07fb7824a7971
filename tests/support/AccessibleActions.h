#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <QWidget>

// Runs a named action of a widget as the accessibility layer does when a screen reader asks
// for it (toggleAction(), pressAction()...); false when the widget offers no such action.
inline bool doAccessibleAction(QWidget *widget, const QString &action)
{
    QAccessibleInterface *iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    // A press is an animated click: it ends on a timer.
    const bool ended = QTest::qWaitFor([widget] { return !widget->property("down").toBool(); });
    QCoreApplication::processEvents();
    return ended;
}
