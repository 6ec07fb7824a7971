#pragma once

#include "AppTheme.h"

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

// A theme's colours for painting.
namespace ThemePaint {
QColor color(const AppTheme::RGB &rgb);
inline QColor accent(const AppTheme &theme) { return color(theme.accentRGB); }
inline QColor top(const AppTheme &theme) { return color(theme.topRGB); }
inline QColor bottom(const AppTheme &theme) { return color(theme.bottomRGB); }
// The theme's background gradient across rect.
QLinearGradient background(const AppTheme &theme, const QRectF &rect);
}
