#pragma once

#include <QColor>

class QPainter;
class QWidget;

// The dark material behind the app's floating windows (the tray panel, the floating monitor):
// a rounded rectangle with a faint 1-point edge. Nothing here blurs what lies behind a window,
// so the fill is opaque, as the material becomes where transparency is reduced: a translucent
// fill would let the windows behind show through, sharp, wherever a compositor blends.
namespace Material {

// Whether the window system blends windows with what lies behind them: every Wayland
// compositor does; on X11 a compositing manager does while it runs.
bool windowsBlend();

// Makes a top-level window of the material, before it is first shown: with clear corners where
// windows blend, so they are round; else opaque and square, since a window system that does not
// blend shows clear corners black.
void prepareWindow(QWidget *window, bool blend = windowsBlend());

// The fill: opaque.
QColor fill();

// Paints the material over the widget: with corners of `radius` when its window has clear
// corners, else over the whole widget.
void paint(QPainter &painter, const QWidget &widget, qreal radius);

} // namespace Material
