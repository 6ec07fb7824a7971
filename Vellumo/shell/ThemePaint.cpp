/*
 * Turns a theme's colour triples and unit gradient points into Qt colours and a gradient in a
 * target's coordinates.
 */
#include "ThemePaint.h"

namespace ThemePaint {

QColor color(const AppTheme::RGB &rgb)
{
    return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), 1.0f);
}

QLinearGradient background(const AppTheme &theme, const QRectF &rect)
{
    const AppTheme::Gradient g = theme.background();
    // The unit point (0.5, 1) in a rect at (10, 20) sized 100 by 50 becomes (60, 70).
    const auto at = [&rect](QPointF unit) {
        return QPointF(rect.left() + unit.x() * rect.width(), rect.top() + unit.y() * rect.height());
    };
    QLinearGradient gradient(at(g.startPoint), at(g.endPoint));
    gradient.setColorAt(0, color(g.startColor));
    gradient.setColorAt(1, color(g.endColor));
    return gradient;
}

} // namespace ThemePaint
