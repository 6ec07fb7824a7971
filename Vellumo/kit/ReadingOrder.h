#pragma once

class QWidget;

// Tab goes as the eye reads: the controls of a window in the order of its layouts, top to
// bottom and left to right (grids row by row), nested layouts, scrolled contents and the
// buttons on a clickable card in place, whatever order they were made in. Controls outside any layout follow in the order they were
// made; other windows (sheets, dialogs) keep their own order.
namespace ReadingOrder {

// Orders Tab among the controls inside container now.
void apply(QWidget *container);
// Keeps the Tab order of container (a window, a panel): applied now and again, once per burst,
// whenever controls are added to it. Lasts as long as container.
void keep(QWidget *container);

} // namespace ReadingOrder
