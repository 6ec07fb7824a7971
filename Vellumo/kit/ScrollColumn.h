#pragma once

#include <QScrollArea>

// A column that scrolls when its content needs more room than it has, drawn on the window's
// gradient: no frame, no fill, slim scroll bars. The content takes the column's width and
// height when they are enough and its own minimum size otherwise, so nothing in it is ever
// squeezed below the size it needs; a control that takes keyboard focus is scrolled into view.
// Owned by its Qt parent; owns its content (setContent).
class ScrollColumn final : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollColumn(QWidget *parent = nullptr);
    // Shows content in the column (none for nothing); the previous content is handed back
    // hidden, still a child of the column, for the caller to delete.
    QWidget *setContent(QWidget *content);

    // The rule of every scrolling page, pane and sheet: whatever inside area's content takes
    // focus other than by a click (Tab or Shift+Tab from anywhere, a shortcut, the app moving
    // it) is scrolled into view. Lasts as long as area.
    static void keepFocusInView(QScrollArea *area);
};
