#pragma once

#include <QColor>
#include <QList>

class QWidget;

// The dashboard's colours. Everything here reads the current theme of ThemeStore::shared()
// on each call, so callers ask again when they redraw rather than keeping a colour.
namespace Dashboard {

// The five chart colours, built anew on every call: 0 the theme's accent, 1 cyan, 2 indigo,
// 3 purple, 4 an opaque mid grey (white level 0.45), the colour of a remainder segment.
// Callers take colours by position and never ask past 4.
QList<QColor> chartPalette();
inline constexpr int kRemainderColor = 4;

// The current theme's accent colour, opaque.
QColor accent();

// Repaints widget whenever the theme changes, for as long as the widget lives.
void repaintOnThemeChange(QWidget *widget);

} // namespace Dashboard
