#pragma once

#include <QScrollArea>

// A column that scrolls when its content needs more room than it has, drawn on the window's
// gradient: no frame, no fill, slim scroll bars. The content takes the column's width and
// height when they are enough and its own minimum size otherwise, so nothing in it is ever
// squeezed below the size it needs; Tab keeps the focused control in view.
// Owned by its Qt parent; owns its content (setContent).
class ScrollColumn final : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollColumn(QWidget *parent = nullptr);
    // Shows content in the column (none for nothing); the previous content is handed back
    // hidden, still a child of the column, for the caller to delete.
    QWidget *setContent(QWidget *content);
};
