#include "WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QScrollBar>
#include <QWidget>

namespace {

bool guarded(const QObject *object)
{
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object)
           || (qobject_cast<const QAbstractSlider *>(object) && !qobject_cast<const QScrollBar *>(object));
}

// One per form, watching every widget under its viewport: a widget may become a guarded control
// only once fully built, so the kind is read when an event arrives.
class Guard final : public QObject
{
public:
    explicit Guard(QAbstractScrollArea *form) : QObject(form) { watch(form->viewport()); }

    void watch(QWidget *widget)
    {
        widget->installEventFilter(this);
        settle(widget);
        for (QObject *child : widget->children())
            if (child->isWidgetType())
                watch(static_cast<QWidget *>(child));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
                watch(static_cast<QWidget *>(child));
            return false;
        case QEvent::Polish:
            settle(static_cast<QWidget *>(watched));
            return false;
        case QEvent::Wheel: {
            auto *widget = static_cast<QWidget *>(watched);
            if (!guarded(widget) || widget->hasFocus())
                return false;
            // Unaccepted, the wheel goes on to the parents and so to the form's viewport.
            event->ignore();
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The wheel gives no focus: a control is focused by a click or Tab only.
    static void settle(QWidget *widget)
    {
        if (guarded(widget) && widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
    }
};

} // namespace

namespace WheelGuard {

void install(QAbstractScrollArea *form)
{
    new Guard(form);
}

} // namespace WheelGuard
