#pragma once

#include "ChartSegment.h"
#include "ChartTip.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QVariantAnimation;
class TipOverlay;

// A ring of segments, starting at 12 o'clock and running clockwise, each sector's angle in
// proportion to its value; an optional centre widget is laid over the middle and never takes
// the pointer. Sectors have an inner radius of 0.72 of the outer one (half the smaller side),
// gaps of 1.5 px on each side and rounded corners.
//
// Hover: the segment under the pointer (segmentAt) grows inward to 0.68 and the others dim
// to 0.35, animated over 0.15 s; a ChartTip (tipFor) follows the pointer in the window's tip
// layer. With a total of 0 or less the ring is a faint placeholder circle (white 0.08, 14 px
// wide, inset 7 px), with no hover and no tip. The hovered id and the pointer survive
// setSegments(): new segments with new ids leave every sector dimmed and no tip until the
// pointer moves again. Clicks are not taken: they reach the widget below (a card).
//
// Has no intrinsic size; fills what its parent gives it. Owned by its Qt parent; GUI thread only.
class DonutChart final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kInnerRatio = 0.72;
    static constexpr qreal kHoveredInnerRatio = 0.68;
    static constexpr qreal kDimmedOpacity = 0.35;
    static constexpr qreal kHoverInnerLimit = 0.6;

    explicit DonutChart(QWidget *parent = nullptr);

    void setSegments(QList<ChartSegment> segments);
    const QList<ChartSegment> &segments() const { return m_segments; }
    // The widget drawn over the middle (taken over; replaces the previous one, which is deleted).
    void setCenter(QWidget *center);
    QWidget *center() const { return m_center; }

    std::optional<QUuid> hovered() const { return m_hovered; }
    QPointF pointer() const { return m_pointer; }
    TipOverlay *overlay() const { return m_overlay; }

    // The sum of the values in list order, from 0.
    static double total(const QList<ChartSegment> &segments);
    // The segment under point p of an area of the given size: nothing when the total is not
    // positive, or p lies outside the radius or nearer the centre than 0.6 of it; otherwise
    // the segment whose share of the circle, walked clockwise from 12 o'clock, holds p's angle
    // (the last segment when rounding runs past the end).
    static std::optional<ChartSegment> segmentAt(const QList<ChartSegment> &segments, QPointF p, QSizeF size);
    // The tip for the hovered id: the first segment with that id gives dot, title and lines
    // (its detail, then the percentage line; empty lines dropped); nothing when none matches.
    static std::optional<ChartTipContent> tipFor(const QList<ChartSegment> &segments, const std::optional<QUuid> &hovered);
    // "n% of this chart", n = value / total × 100 rounded half away from zero; empty when the
    // share cannot be computed (a total of 0 or less, or not finite).
    static QString percentLine(double value, double total);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Look {
        qreal inner = kInnerRatio;
        qreal opacity = 1.0;
    };
    Look targetLook(const ChartSegment &segment) const;
    Look currentLook(const ChartSegment &segment) const;
    void setHovered(std::optional<QUuid> hovered);
    void updateTip();

    QList<ChartSegment> m_segments;
    QPointer<QWidget> m_center;
    std::optional<QUuid> m_hovered;
    QPointF m_pointer;
    TipOverlay *m_overlay;
    // The hover animation runs from each segment's look when it started to its target look.
    QVariantAnimation *m_animation;
    QHash<QUuid, Look> m_from;
    qreal m_progress = 1.0;
};
