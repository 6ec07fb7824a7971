#pragma once

#include <QAbstractItemModel>
#include <QEvent>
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

} // namespace TickRows
