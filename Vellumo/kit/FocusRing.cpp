#include "FocusRing.h"

#include "FocusRingButton.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QWidget>

#include <QCoreApplication>

namespace FocusRing {

void paint(QPainter &painter, const QRectF &rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // White outside, dark inside: one of the two stands out from any fill.
    const QRectF outer = rect.adjusted(1, 1, -1, -1);
    painter.setPen(QPen(QColor(255, 255, 255, 235), 2));
    painter.drawRoundedRect(outer, qMax<qreal>(0, radius - 1), qMax<qreal>(0, radius - 1));
    const QRectF inner = rect.adjusted(2.5, 2.5, -2.5, -2.5);
    painter.setPen(QPen(QColor(0, 0, 0, 190), 1));
    painter.drawRoundedRect(inner, qMax<qreal>(0, radius - 2.5), qMax<qreal>(0, radius - 2.5));
    painter.restore();
}

bool shown(const QWidget *widget)
{
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

namespace {

// The scroll area whose viewport widget is, when it is one that shows a ring.
QAbstractScrollArea *ringedScrollArea(QWidget *widget)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget());
    if (!area || area->viewport() != widget || qobject_cast<QAbstractItemView *>(area))
        return nullptr;
    return area;
}

// Text fields, pickers, spin boxes and sliders: the ring goes around the whole control (a field
// inside a picker or spin box is that control's).
bool isField(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget))
        return !qobject_cast<const QComboBox *>(widget->parentWidget())
               && !qobject_cast<const QAbstractSpinBox *>(widget->parentWidget());
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || (qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget));
}

class Painter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // A scroll area's ring lies on its viewport, which its own update does not repaint.
            if (auto *area = qobject_cast<QAbstractScrollArea *>(watched); area && !qobject_cast<QAbstractItemView *>(area))
                area->viewport()->update();
            return false;
        default:
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || m_painting)
            return false;
        QWidget *owner = nullptr;
        qreal radius = 6;
        bool ringed = false;
        if (isField(widget)) {
            // A field shows where typing goes however it got focus, as on the platform.
            owner = widget;
            ringed = widget->hasFocus();
        } else if (qobject_cast<QToolButton *>(widget) && !qobject_cast<FocusRingButton *>(widget)) {
            owner = widget;
            ringed = shown(owner);
        } else if (QAbstractScrollArea *area = ringedScrollArea(widget)) {
            owner = area;
            radius = 8;
            ringed = shown(owner);
        }
        if (!ringed)
            return false;
        // The control paints itself first; the ring goes on top.
        m_painting = true;
        QCoreApplication::sendEvent(widget, event);
        m_painting = false;
        QPainter p(widget);
        paint(p, QRectF(widget->rect()), radius);
        return true;
    }

private:
    bool m_painting = false;
};

} // namespace

void installPainter(QObject *application)
{
    static QObject *installed = nullptr;
    if (installed)
        return;
    installed = new Painter(application);
    application->installEventFilter(installed);
}

} // namespace FocusRing
