#pragma once

#include "ActivityModel.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QWidget>

#include <optional>

// The activity page's CPU history chart: one line over the points, y fixed at 0…100 with
// marks at 0, 50 and 100, and under the pointer the nearest point highlighted with a tip.
// Owned by the activity page.
class TipOverlay;

class ActivityChart final : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityChart(QWidget *parent = nullptr);

    void setHistory(const QList<ActivityModel::CPUPoint> &history);
    void setAccent(const QColor &accent);

    std::optional<ActivityModel::CPUPoint> hoveredPoint() const { return m_hovered; }
    QPoint pointer() const { return m_pointer; }
    // The plot area inside the widget; empty when the widget is too small to plot.
    QRectF plotArea() const;
    // The time at x (measured from the plot area's left edge); nothing outside the plot or
    // without points.
    std::optional<QDateTime> dateAt(qreal x) const;
    // The pointer moved to location (or left, with nothing): sets the hovered point.
    void hoverChanged(std::optional<QPoint> location);

    // The point nearest in time; on a tie the earlier in the list. Nothing for no points.
    static std::optional<ActivityModel::CPUPoint> nearestPoint(const QList<ActivityModel::CPUPoint> &history,
                                                               const QDateTime &time);
    // "42.0% CPU" and the time with seconds.
    static QString tipTitle(const ActivityModel::CPUPoint &point);
    static QString tipTime(const QDateTime &time);
    TipOverlay *tipOverlay() const { return m_tip; }

signals:
    void hoveredPointChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateTip();

    QList<ActivityModel::CPUPoint> m_history;
    QColor m_accent = Qt::cyan;
    std::optional<ActivityModel::CPUPoint> m_hovered;
    QPoint m_pointer;
    TipOverlay *m_tip;
};
