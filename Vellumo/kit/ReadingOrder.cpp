/*
 * Collects a window's focusable controls by walking its layouts, then links them pairwise into a
 * Tab chain. The walk goes through a widget's layout before its remaining children, and a set of
 * visited widgets keeps the place found first. A Keeper owned by the window repeats the walk after
 * controls are added, delayed to the event loop so that a burst costs one pass.
 */
#include "ReadingOrder.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Tells controls whose inner widgets must stay out of the order. A QScrollArea is the exception
// among scrolling widgets, because its contents are ordinary controls that Tab should reach.
bool ownsItsParts(const QWidget *w)
{
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w))
        return !qobject_cast<const QScrollArea *>(area);
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w);
}

struct Walk {
    QWidget *root;
    QList<QWidget *> order;
    QSet<QWidget *> seen;

    void widget(QWidget *w)
    {
        // A widget placed in a layout is also a child of its parent, so it is met twice; the first
        // visit fixes its place.
        if (seen.contains(w))
            return;
        seen.insert(w);
        if (w != root && w->isWindow())
            return;
        // A widget with a focus proxy is not listed itself, but the walk still goes on into its
        // children, where the proxy may be.
        if (w != root && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
            order.append(w);
            // A control's own parts (a picker's or spin box's field, a list's or text box's
            // viewport and editors) are its business. What lies on a clickable card (its
            // buttons) and a scroll area's contents are read in place, after the card.
            if (ownsItsParts(w))
                return;
        }
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget())
            widget(area->widget());
        if (QLayout *l = w->layout())
            layout(l);
        // This must follow the layout: children made in another order would otherwise be listed
        // before their layout position is known.
        for (QObject *child : w->children())
            if (child->isWidgetType())
                widget(static_cast<QWidget *>(child));
    }

    void layout(QLayout *l)
    {
        QList<QLayoutItem *> items;
        for (int i = 0; i < l->count(); ++i)
            items.append(l->itemAt(i));
        if (auto *grid = qobject_cast<QGridLayout *>(l)) {
            // Row by row, whatever order the cells were filled in.
            const auto cell = [grid](QLayoutItem *item) {
                int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
                grid->getItemPosition(grid->indexOf(item), &row, &column, &rowSpan, &columnSpan);
                // Pairs compare by row first, so the cell at row 0, column 1 comes before the one
                // at row 1, column 0.
                return std::pair(row, column);
            };
            std::stable_sort(items.begin(), items.end(), [&](QLayoutItem *a, QLayoutItem *b) { return cell(a) < cell(b); });
        }
        for (QLayoutItem *item : items) {
            if (QWidget *w = item->widget())
                widget(w);
            else if (QLayout *sub = item->layout())
                layout(sub);
        }
    }
};

// Applies the order to one container, once per burst of changes.
class Keeper final : public QObject
{
public:
    explicit Keeper(QWidget *window) : QObject(window), m_window(window)
    {
        // The filter sits on the application because the event goes to the new child's direct
        // parent, which can be any widget nested in the window.
        qApp->installEventFilter(this);
        schedule();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished && watched->isWidgetType() && m_window
            && (watched == m_window || m_window->isAncestorOf(static_cast<QWidget *>(watched))))
            schedule();
        return false;
    }

private:
    void schedule()
    {
        if (m_pending)
            return;
        m_pending = true;
        // Ten controls added in one go lead to one pass. The flag is cleared before applying, so a
        // change made meanwhile can schedule another, and with this object as context the timer
        // dies with it.
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            if (m_window)
                ReadingOrder::apply(m_window);
        });
    }

    QPointer<QWidget> m_window;
    bool m_pending = false;
};

} // namespace

namespace ReadingOrder {

void apply(QWidget *container)
{
    Walk walk{container, {}, {}};
    walk.widget(container);
    // A, B, C become the links A-B and B-C; with fewer than two controls the loop does nothing.
    for (qsizetype i = 1; i < walk.order.size(); ++i)
        QWidget::setTabOrder(walk.order[i - 1], walk.order[i]);
}

void keep(QWidget *window)
{
    // Not leaked: the window is its parent and deletes it.
    new Keeper(window);
}

} // namespace ReadingOrder
