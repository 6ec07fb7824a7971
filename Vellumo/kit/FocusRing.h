#pragma once

#include <QRectF>

class QObject;
class QPainter;
class QWidget;

// The app's one focus look: a ring along the inside edge of a control's shape, a white band
// over a dark one, so it shows on the window's gradient, on cards and on accent or red fills
// alike. Every focusable control draws its keyboard focus with it; the style draws it for the
// standard controls.
namespace FocusRing {

constexpr qreal kWidth = 3;

// Draws the ring inside rect, its corners following radius.
void paint(QPainter &painter, const QRectF &rect, qreal radius);
// Whether widget shows its focus now: it has focus, and focus in its window has moved by
// keyboard (a click alone shows no ring, as on the platform).
bool shown(const QWidget *widget);

// Draws the ring, for the whole app, on controls that neither the style nor the control itself
// rings: tool buttons, text fields, pickers, spin boxes, sliders (these four whenever focused,
// since typing goes there), and the viewports of scroll areas that are not item views.
// Installed once on the application by the style.
void installPainter(QObject *application);

} // namespace FocusRing
