/*
 * Draws values as a ring of sectors and reacts to the pointer over them. A mouse move is turned
 * into a segment id by segmentAt(); setHovered() then starts an animation and updateTip() places
 * or hides the tip. Painting asks currentLook() for each sector's inner radius and opacity, which
 * blends the look saved in m_from with targetLook() by the shared m_progress. Hit testing and
 * painting both walk the segments in list order from 12 o'clock, so they must keep the same order
 * and the same total.
 */
#include "DonutChart.h"

#include "DisplayText.h"
#include "Style.h"
#include "TipOverlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace {

constexpr qreal kAngularInset = 1.5;
constexpr qreal kCornerRadius = 3;
constexpr int kAnimationMs = 150;

// A ring sector between two angles (radians clockwise from 12 o'clock), with its straight
// edges pulled in by `inset` pixels and its corners rounded.
QPainterPath sectorPath(QPointF c, qreal outer, qreal inner, qreal from, qreal to)
{
    // Build the sector shrunk by the corner radius, then grow it back with a round pen.
    const qreal rOut = outer - kCornerRadius;
    // An outer radius of 100 and an inner one of 72 become 97 and 75. A ring 6 px thick or less
    // has no core left and yields an empty path.
    const qreal rIn = inner + kCornerRadius;
    if (rOut <= rIn)
        return {};
    // This is a length along the arc, 4.5 px. Dividing it by each radius gives a larger angle on
    // the inner arc (0.060 at 75) than on the outer (0.046 at 97), which keeps the gap about
    // equally wide all along.
    const qreal edge = kAngularInset + kCornerRadius;
    const qreal a0Out = from + edge / rOut, a1Out = to - edge / rOut;
    const qreal a0In = from + edge / rIn, a1In = to - edge / rIn;
    // Without this a narrow slice would have its edges crossed. At an inner core radius of 75 a
    // slice needs more than 0.12 radians, about 1.9 % of the circle, to be drawn.
    if (a1Out <= a0Out || a1In <= a0In)
        return {};
    // Qt's angles run counter-clockwise from 3 o'clock, in degrees.
    const auto qtDeg = [](qreal a) { return 90.0 - a * 180.0 / std::numbers::pi; };
    // Angle 0 lands straight above the centre and a quarter turn to its right, matching qtDeg(),
    // which gives 90 and 0 degrees for them.
    const auto at = [&](qreal r, qreal a) { return QPointF(c.x() + r * std::sin(a), c.y() - r * std::cos(a)); };
    QPainterPath core;
    core.moveTo(at(rOut, a0Out));
    // A negative sweep is clockwise in Qt. The outer arc runs clockwise and the inner one back, so
    // the outline closes without crossing itself.
    core.arcTo(QRectF(c.x() - rOut, c.y() - rOut, 2 * rOut, 2 * rOut), qtDeg(a0Out), -(a1Out - a0Out) * 180.0 / std::numbers::pi);
    core.lineTo(at(rIn, a1In));
    core.arcTo(QRectF(c.x() - rIn, c.y() - rIn, 2 * rIn, 2 * rIn), qtDeg(a1In), (a1In - a0In) * 180.0 / std::numbers::pi);
    core.closeSubpath();
    QPainterPathStroker stroker;
    // A pen of twice the corner radius reaches 3 px beyond the core, which restores both radii and
    // leaves 1.5 px of the 4.5 px edge as the gap.
    stroker.setWidth(2 * kCornerRadius);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    return core.united(stroker.createStroke(core));
}

} // namespace

DonutChart::DonutChart(QWidget *parent)
    : QWidget(parent), m_overlay(new TipOverlay(this)), m_animation(new QVariantAnimation(this))
{
    // Without tracking, Qt sends move events only while a mouse button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
}

void DonutChart::setSegments(QList<ChartSegment> segments)
{
    m_segments = std::move(segments);
    m_from.clear();
    m_animation->stop();
    // A finished progress makes currentLook() return the target look, so new data appears at once
    // instead of animating.
    m_progress = 1.0;
    if (total(m_segments) <= 0) {
        // The placeholder tracks nothing.
        m_hovered.reset();
    }
    updateTip();
    update();
}

void DonutChart::setCenter(QWidget *center)
{
    // The QPointer is null if the old centre was already destroyed elsewhere, and deleting null
    // does nothing.
    delete m_center.data();
    m_center = center;
    if (center) {
        center->setParent(this);
        center->setAttribute(Qt::WA_TransparentForMouseEvents);
        center->setGeometry(rect());
        // setParent() hides the widget, so it has to be shown again.
        center->show();
    }
}

double DonutChart::total(const QList<ChartSegment> &segments)
{
    double sum = 0;
    for (const ChartSegment &s : segments)
        sum += s.value;
    return sum;
}

std::optional<ChartSegment> DonutChart::segmentAt(const QList<ChartSegment> &segments, QPointF p, QSizeF size)
{
    const double sum = total(segments);
    // Written as a negation so that a NaN total is refused as well.
    if (!(sum > 0) || segments.isEmpty())
        return std::nullopt;
    const double r = std::min(size.width(), size.height()) / 2;
    const double dx = p.x() - size.width() / 2;
    const double dy = p.y() - size.height() / 2;
    const double d = std::sqrt(dx * dx + dy * dy);
    // The band is fixed at 0.6 to 1 of the radius, wider than the drawn ring, so a sector's growth
    // on hover does not change what the pointer hits.
    if (d > r || d < kHoverInnerLimit * r)
        return std::nullopt;
    // Swapping the arguments measures clockwise from the top: straight right gives a quarter turn,
    // straight left gives minus a quarter, corrected below to three quarters.
    double angle = std::atan2(dx, -dy);
    if (angle < 0)
        angle += 2 * std::numbers::pi;
    // The angle becomes a position within the sum. For values 1, 1, 2 and a pointer straight left,
    // the target is 3; taking off 1 and 1 leaves 1, which is below 2, so the third segment is hit.
    // A segment of value 0 is passed over.
    double target = sum * angle / (2 * std::numbers::pi);
    for (const ChartSegment &s : segments) {
        if (target < s.value)
            return s;
        target -= s.value;
    }
    return segments.last();
}

QString DonutChart::percentLine(double value, double total)
{
    if (!(total > 0) || !std::isfinite(total) || !std::isfinite(value))
        return QString();
    const double share = value / total * 100;
    // Two finite numbers can still overflow when divided, such as 1e300 by 1e-300, and infinity
    // has no integer form.
    if (!std::isfinite(share))
        return QString();
    return tr("%1% of this chart").arg(qint64(std::round(share)));
}

std::optional<ChartTipContent> DonutChart::tipFor(const QList<ChartSegment> &segments, const std::optional<QUuid> &hovered)
{
    if (!hovered)
        return std::nullopt;
    for (const ChartSegment &s : segments) {
        if (s.id != *hovered)
            continue;
        ChartTipContent tip;
        QColor color = s.color;
        color.setAlphaF(1.0f);
        tip.color = color;
        tip.title = DisplayText::oneLine(s.label);
        for (const QString &line : {s.detail, percentLine(s.value, total(segments))}) {
            if (!line.isEmpty())
                tip.lines << line;
        }
        return tip;
    }
    return std::nullopt;
}

DonutChart::Look DonutChart::targetLook(const ChartSegment &segment) const
{
    if (!m_hovered)
        return {};
    if (segment.id == *m_hovered)
        return {kHoveredInnerRatio, 1.0};
    return {kInnerRatio, kDimmedOpacity};
}

DonutChart::Look DonutChart::currentLook(const ChartSegment &segment) const
{
    const Look to = targetLook(segment);
    const auto from = m_from.constFind(segment.id);
    // A segment with no saved look takes its target look directly.
    if (from == m_from.constEnd() || m_progress >= 1.0)
        return to;
    const qreal t = m_progress;
    // The easing is already in m_progress, so a straight blend is enough: halfway from 0.72 to
    // 0.68 is 0.70.
    return {from->inner + (to.inner - from->inner) * t, from->opacity + (to.opacity - from->opacity) * t};
}

void DonutChart::setHovered(std::optional<QUuid> hovered)
{
    // Every mouse move comes through here; without this return each one would restart the
    // animation.
    if (hovered == m_hovered)
        return;
    // Start from wherever each sector is now, mid-animation included.
    QHash<QUuid, Look> from;
    // currentLook() reads m_from, m_hovered and m_progress, so all looks are gathered before those
    // three change.
    for (const ChartSegment &s : m_segments)
        from.insert(s.id, currentLook(s));
    m_from = std::move(from);
    m_hovered = hovered;
    m_progress = 0.0;
    m_animation->stop();
    m_animation->start();
    update();
}

void DonutChart::updateTip()
{
    const std::optional<ChartTipContent> tip = total(m_segments) > 0 ? tipFor(m_segments, m_hovered) : std::nullopt;
    if (tip)
        m_overlay->show(m_pointer, *tip);
    else
        m_overlay->hide();
}

void DonutChart::mouseMoveEvent(QMouseEvent *event)
{
    // An ignored move goes on to the parent widget, so the chart does not swallow it.
    event->ignore();
    if (!(total(m_segments) > 0))
        return;
    m_pointer = event->position();
    const std::optional<ChartSegment> segment = segmentAt(m_segments, m_pointer, size());
    setHovered(segment ? std::optional(segment->id) : std::nullopt);
    // Runs even when the segment is unchanged, because the tip has to follow the pointer.
    updateTip();
}

void DonutChart::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(std::nullopt);
    updateTip();
}

void DonutChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_center)
        m_center->setGeometry(rect());
}

void DonutChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    const qreal outer = std::min(area.width(), area.height()) / 2;
    const QPointF c = area.center();
    const double sum = total(m_segments);
    if (!(sum > 0)) {
        constexpr qreal kWidth = 14;
        p.setPen(QPen(Style::white(0.08), kWidth));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on the circle, so the radius gives up half its width: with an outer
        // radius of 100 the stroke covers 86 to 100.
        const qreal r = outer - kWidth / 2;
        if (r > 0)
            p.drawEllipse(c, r, r);
        return;
    }
    p.setPen(Qt::NoPen);
    double start = 0;
    for (const ChartSegment &s : m_segments) {
        const double span = s.value / sum * 2 * std::numbers::pi;
        const Look look = currentLook(s);
        if (span > 0) {
            const QPainterPath path = sectorPath(c, outer, outer * look.inner, start, start + span);
            QColor color = s.color;
            // Dimming scales the colour's own alpha: 0.8 becomes 0.28 at an opacity of 0.35.
            color.setAlphaF(float(color.alphaF() * look.opacity));
            p.fillPath(path, color);
        }
        start += span;
    }
}
