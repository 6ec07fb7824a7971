#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

// The domed round button: a dark well filling a diameter × diameter square and, inset 7.5 %
// on each side, a dome in the theme's accent colour with a sheen, a highlight, a rim, a deep
// shadow and an accent glow. Pressed, the dome sinks 1.5 points, shrinks to 97.5 % and its
// shadows tighten. The look has no hover or disabled variant. The blurred shadows are drawn
// once per size, colour and screen density and reused for every frame.
class DomeButtonStyle
{
public:
    explicit DomeButtonStyle(qreal diameter) : m_diameter(diameter) {}

    qreal diameter() const { return m_diameter; }
    // The dome proper: 0.85 × diameter.
    qreal domeDiameter() const { return 0.85 * m_diameter; }

    // Where the press has taken the dome: 0 at rest, 1 pressed (a spring may overshoot both).
    struct Pose {
        qreal scale = 1;
        qreal offsetY = -0.5; // downwards positive
    };
    static Pose pose(qreal press);

    // Draws the control into the diameter × diameter square at topLeft, then label (with the
    // painter transformed with the dome) over the dome's rectangle.
    using Label = std::function<void(QPainter &painter, const QRectF &dome)>;
    void paint(QPainter &painter, const QPointF &topLeft, qreal press, const QColor &accent, const Label &label) const;

    // The hit area is the circle of the whole control.
    bool hits(const QPointF &pointInSquare) const;

private:
    qreal m_diameter;
};
