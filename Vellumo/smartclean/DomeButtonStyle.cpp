/*
 * Draws the domed button from a single press value and tests points against its circle. The paint
 * goes from back to front: the well, the shadows, then the dome with its sheen, highlight and rim,
 * and last the caller's label. Press feeds the pose, the shadow weights and the gradient strengths
 * together, so they stay in step through an animation. Blurred shadows come from a static pixmap
 * cache that all instances use.
 */
#include "DomeButtonStyle.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

// Linear and not clamped, so an overshooting press carries on past either end: mix(-0.5, 1.5,
// 1.05) gives 1.6.
qreal mix(qreal rest, qreal pressed, qreal press) { return rest + (pressed - rest) * press; }

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// A circle of the given diameter blurred by radius, as a soft disc in colour: cheap to draw,
// made once per key.
QPixmap shadowDisc(qreal diameter, qreal radius, const QColor &color, qreal dpr)
{
    // Everything that changes the pixels has to be in the key, or one button would get another's
    // shadow. Sizes are rounded to two decimals, so nearly equal ones share an entry.
    const QString key = QStringLiteral("dome-shadow:%1:%2:%3:%4")
                            .arg(diameter, 0, 'f', 2)
                            .arg(radius, 0, 'f', 2)
                            .arg(color.rgba(), 0, 16)
                            .arg(dpr, 0, 'f', 2);
    static QCache<QString, QPixmap> cache(64);
    if (const QPixmap *hit = cache.object(key))
        return *hit;
    const qreal outer = diameter / 2 + radius;
    const int side = int(std::ceil(2 * outer * dpr));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The centre is in logical units because the pixmap carries a device pixel ratio. It comes
    // from side, which was rounded up, so the disc sits in the middle of the real pixmap.
    const QPointF centre(side / dpr / 2, side / dpr / 2);
    QRadialGradient g(centre, outer);
    // Full colour reaches radius inside the circle's edge and fades to nothing radius outside it.
    // For diameter 88.4 and radius 5, outer is 49.2 and inner is 39.2 / 49.2, about 0.80; the 35 %
    // stop then falls at about 0.90. The max keeps the stop from going negative when the blur is
    // wider than the disc.
    const qreal inner = std::max<qreal>(0, diameter / 2 - radius) / outer;
    g.setColorAt(0, color);
    g.setColorAt(inner, color);
    g.setColorAt((inner + 1) / 2, withAlpha(color, color.alphaF() * 0.35));
    g.setColorAt(1, withAlpha(color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, outer, outer);
    p.end();
    cache.insert(key, new QPixmap(pixmap));
    return pixmap;
}

void drawShadow(QPainter &p, const QPointF &centre, qreal diameter, qreal radius, const QPointF &offset,
                const QColor &color, qreal opacity)
{
    // At rest or fully pressed, two of the four shadows weigh nothing, and this skips their lookup
    // and drawing.
    if (opacity <= 0.001)
        return;
    const QPixmap disc = shadowDisc(diameter, radius, color, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    const QSizeF size = QSizeF(disc.size()) / disc.devicePixelRatio();
    const qreal old = p.opacity();
    // Multiplies into the painter's own opacity, so a caller that draws the control faded gets
    // faded shadows too.
    p.setOpacity(old * std::clamp(opacity, 0.0, 1.0));
    p.drawPixmap(QPointF(centre.x() + offset.x() - size.width() / 2, centre.y() + offset.y() - size.height() / 2),
                 disc);
    p.setOpacity(old);
}

} // namespace

DomeButtonStyle::Pose DomeButtonStyle::pose(qreal press) { return {mix(1.0, 0.975, press), mix(-0.5, 1.5, press)}; }

bool DomeButtonStyle::hits(const QPointF &point) const
{
    // The point is relative to the square's top left corner, so the circle's centre is (r, r).
    // Points on the edge count as hits; the square's corners do not.
    const qreal r = m_diameter / 2;
    const QPointF d = point - QPointF(r, r);
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void DomeButtonStyle::paint(QPainter &p, const QPointF &topLeft, qreal press, const QColor &accent,
                            const Label &label) const
{
    const qreal d = m_diameter;
    const qreal s = domeDiameter();
    const QRectF frame(topLeft, QSizeF(d, d));
    const QPointF centre = frame.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // The well.
    QLinearGradient wellFill(frame.topLeft(), frame.bottomLeft());
    wellFill.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.55f));
    wellFill.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.06f));
    QLinearGradient wellEdge(frame.topLeft(), frame.bottomLeft());
    wellEdge.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.50f));
    wellEdge.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.18f));
    p.setPen(QPen(QBrush(wellEdge), 1));
    p.setBrush(wellFill);
    // Half a unit in on each side keeps the one-unit outline inside the frame.
    p.drawEllipse(frame.adjusted(0.5, 0.5, -0.5, -0.5));

    // The two shadows, at rest and pressed, cross-faded by the press.
    const Pose at = pose(press);
    // The weights are clamped though the pose is not: at a press of 1.05 the dome goes slightly
    // past its pressed place while the shadows stay at 0 and 1.
    const qreal restWeight = std::clamp(1 - press, 0.0, 1.0);
    const qreal pressWeight = std::clamp(press, 0.0, 1.0);
    const QPointF lifted(0, at.offsetY);
    const qreal shadowSize = s * at.scale;
    drawShadow(p, centre + lifted, shadowSize, 5, QPointF(0, 5), QColor::fromRgbF(0, 0, 0, 0.50f), restWeight);
    drawShadow(p, centre + lifted, shadowSize, 1.5, QPointF(0, 1), QColor::fromRgbF(0, 0, 0, 0.35f), pressWeight);
    drawShadow(p, centre + lifted, shadowSize, 10, QPointF(0, 4), withAlpha(accent, 0.30), restWeight);
    drawShadow(p, centre + lifted, shadowSize, 4, QPointF(0, 1), withAlpha(accent, 0.15), pressWeight);

    // The dome, moved and scaled about its centre.
    p.translate(centre + lifted);
    p.scale(at.scale, at.scale);
    const QRectF dome(-s / 2, -s / 2, s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(dome);

    QLinearGradient sheen(dome.topLeft(), dome.bottomLeft());
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, float(mix(0.32, 0.12, press))));
    sheen.setColorAt(0.48, Qt::transparent);
    sheen.setColorAt(1, QColor::fromRgbF(0, 0, 0, float(mix(0.24, 0.30, press))));
    p.setBrush(sheen);
    p.drawEllipse(dome);

    // Centred 0.22 × s above the dome's middle: for s = 100 it runs from y = -43 to y = -1, so it
    // stays in the upper half.
    const QRectF highlight(-0.36 * s, -0.21 * s - 0.22 * s, 0.72 * s, 0.42 * s);
    QLinearGradient shine(highlight.topLeft(), highlight.bottomLeft());
    shine.setColorAt(0, QColor::fromRgbF(1, 1, 1, float(mix(0.55, 0.28, press))));
    shine.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    p.setBrush(shine);
    p.drawEllipse(highlight);

    QLinearGradient rim(dome.topLeft(), dome.bottomLeft());
    rim.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.70f));
    rim.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.05f));
    rim.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.25f));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), 1.2));
    p.drawEllipse(dome.adjusted(0.6, 0.6, -0.6, -0.6));

    if (label)
        label(p, dome);
    p.restore();
}
