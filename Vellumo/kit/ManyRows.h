#pragma once

#include <QAbstractItemView>
#include <QAccessible>

// A change of many rows of an item view, repainted at once. Qt's own dataChanged unites the
// rectangle of every changed row so as to repaint only those: for a list of a million rows
// that is a pass over a million rows on the GUI thread at each new selection. A view calls
// this first and hands a change of a few rows to its base class.
namespace ManyRows {

inline constexpr int kFew = 64;

// Repaints the view for a change of rows topLeft..bottomRight, telling assistive technology as
// Qt does; false (nothing done) for a few rows.
inline bool repaint(QAbstractItemView *view, const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (bottomRight.row() - topLeft.row() < kFew)
        return false;
    view->viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(view, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setFirstColumn(topLeft.column());
        event.setLastRow(bottomRight.row());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
    return true;
}

} // namespace ManyRows
