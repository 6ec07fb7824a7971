#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

// Lists of ticked rows where a click anywhere on a row flips its tick.
namespace TickRows {

// Flips the row's tick through the model (which may refuse).
inline bool flip(QAbstractItemModel *model, const QModelIndex &index)
{
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// A delegate's editorEvent: a left click's release flips the row; a double click does nothing
// more; Space is the list's.
inline bool clickFlips(QEvent *event, QAbstractItemModel *model, const QModelIndex &index)
{
    const bool click =
        event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (!click)
        return event->type() == QEvent::MouseButtonDblClick;
    return flip(model, index);
}

// A list's keyPressEvent: Space flips the current row's tick only while that row is in view (a
// current row scrolled out of sight is brought into view first; without one Space does nothing).
// False for any other key, which stays the list's.
inline bool spaceFlips(QAbstractItemView *view, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier)
        return false;
    event->accept();
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return true;
    if (view->viewport()->rect().contains(view->visualRect(current)))
        flip(view->model(), current);
    else
        view->scrollTo(current);
    return true;
}

} // namespace TickRows
