/*
 * Draws a CPU history as a line over a time axis and follows the pointer with a tip. Painting and
 * hit testing both take their geometry from plotArea and their time range from domainOf, so the
 * point highlighted is the one drawn near the pointer. Mouse events go through hoverChanged, which
 * maps x to a time, picks the nearest point and stores it for updateTip and paintEvent to read.
 */
#include "ActivityChart.h"

#include "Style.h"
#include "TipOverlay.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kAxisWidth = 30;  // y labels at the trailing edge
constexpr qreal kAxisHeight = 16; // time labels below
constexpr qreal kTop = 6;

struct Domain {
    QDateTime start;
    qint64 spanMs = 0;
};

// Finds the earliest and latest time by scanning, so the list need not be in time order. An empty
// list gives a null start and a zero span, which is why callers check for points first.
Domain domainOf(const QList<ActivityModel::CPUPoint> &history)
{
    if (history.isEmpty())
        return {};
    QDateTime first = history.first().time;
    QDateTime last = history.first().time;
    for (const auto &p : history) {
        first = std::min(first, p.time);
        last = std::max(last, p.time);
    }
    // One point still gets a span to sit in.
    if (first == last) {
        // Widening by a second each way gives a span of 2000 ms, puts the point in the middle and
        // keeps the division by spanMs in paintEvent away from zero.
        first = first.addMSecs(-1000);
        last = last.addMSecs(1000);
    }
    return {first, first.msecsTo(last)};
}

} // namespace

ActivityChart::ActivityChart(QWidget *parent) : QWidget(parent), m_tip(new TipOverlay(this))
{
    setFixedHeight(75);
    // Without tracking, move events would arrive only while a button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ActivityChart::setHistory(const QList<ActivityModel::CPUPoint> &history)
{
    // A resting pointer keeps its point until it moves.
    m_history = history;
    update();
}

void ActivityChart::setAccent(const QColor &accent)
{
    m_accent = accent;
    update();
    // The tip carries the accent in its content, so a visible one is refreshed at once and not at
    // the next pointer move.
    updateTip();
}

QRectF ActivityChart::plotArea() const
{
    // At the fixed height of 75 the plot is 75 - 6 - 16 = 53 px high, running from y 6 to 59.
    const QRectF area(0, kTop, width() - kAxisWidth, height() - kTop - kAxisHeight);
    return area.width() > 0 && area.height() > 0 ? area : QRectF();
}

std::optional<QDateTime> ActivityChart::dateAt(qreal x) const
{
    const QRectF plot = plotArea();
    if (plot.isEmpty() || m_history.isEmpty() || x < 0 || x > plot.width())
        return std::nullopt;
    const Domain d = domainOf(m_history);
    // Linear from the left edge: in a plot 300 px wide spanning 60000 ms, x 150 lands 30000 ms
    // after the start.
    return d.start.addMSecs(qint64(x / plot.width() * double(d.spanMs)));
}

std::optional<ActivityModel::CPUPoint> ActivityChart::nearestPoint(const QList<ActivityModel::CPUPoint> &history,
                                                                   const QDateTime &time)
{
    std::optional<ActivityModel::CPUPoint> best;
    qint64 bestDistance = 0;
    for (const auto &p : history) {
        const qint64 distance = std::abs(p.time.msecsTo(time));
        // The strict comparison lets the first of two equally near points win.
        if (!best || distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
    }
    return best;
}

QString ActivityChart::tipTitle(const ActivityModel::CPUPoint &point)
{
    // asprintf writes a decimal point in every locale, unlike the time texts, which follow the
    // user's.
    return QString::asprintf("%.1f%%", point.value) + tr(" CPU");
}

QString ActivityChart::tipTime(const QDateTime &time)
{
    // The locale's time with seconds, without the zone the long form adds.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale().toString(time.time(), format.trimmed());
}

void ActivityChart::hoverChanged(std::optional<QPoint> location)
{
    std::optional<ActivityModel::CPUPoint> hovered;
    if (location) {
        const QRectF plot = plotArea();
        // dateAt measures from the plot's edge, hence the subtraction. Only x counts, so a pointer
        // above or below the plot still selects a point, while one over the y labels selects none.
        if (const auto date = plot.isEmpty() ? std::nullopt : dateAt(location->x() - plot.left())) {
            m_pointer = *location;
            hovered = nearestPoint(m_history, *date);
        }
    }
    // Points are compared by id, so moving within reach of the same point still moves the tip but
    // emits no signal.
    const bool changed = hovered.has_value() != m_hovered.has_value() || (hovered && hovered->id != m_hovered->id);
    // Must be stored before updateTip, which reads it to choose between showing and hiding.
    m_hovered = hovered;
    updateTip();
    update();
    if (changed)
        emit hoveredPointChanged();
}

void ActivityChart::mouseMoveEvent(QMouseEvent *event)
{
    hoverChanged(event->position().toPoint());
}

void ActivityChart::leaveEvent(QEvent *)
{
    hoverChanged(std::nullopt);
}

void ActivityChart::updateTip()
{
    // The tip shows the stored point even after it left the history, until the pointer moves.
    if (!m_hovered) {
        m_tip->hide();
        return;
    }
    m_tip->show(m_pointer, ChartTipContent{m_accent, tipTitle(*m_hovered), {tipTime(m_hovered->time)}});
}

void ActivityChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotArea();
    if (plot.isEmpty())
        return;

    // Marks at 0, 50 and 100.
    p.setFont(Style::font(10));
    for (const int mark : {0, 50, 100}) {
        // y grows downwards, so marks are measured up from the bottom: with the plot from 6 to 59,
        // mark 50 sits at 59 - 26.5 = 32.5.
        const qreal y = plot.bottom() - plot.height() * mark / 100.0;
        p.setPen(QPen(Style::white(0.1), 1, mark == 0 ? Qt::SolidLine : Qt::DashLine));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(Style::color(Style::Color::secondaryText));
        p.drawText(QRectF(plot.right() + 4, y - 7, kAxisWidth - 4, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(mark));
    }
    // The marks are already drawn by now, so a chart without points still shows its scale.
    if (m_history.isEmpty())
        return;

    const Domain d = domainOf(m_history);
    auto at = [&](const ActivityModel::CPUPoint &pt) {
        const qreal x = plot.left() + plot.width() * double(d.start.msecsTo(pt.time)) / double(d.spanMs);
        // Clamping keeps a value outside 0 to 100 on the plot's edge instead of over the labels.
        const qreal y = plot.bottom() - plot.height() * std::clamp(pt.value, 0.0, 100.0) / 100.0;
        return QPointF(x, y);
    };

    // Time labels at both ends and in the middle.
    p.setPen(Style::color(Style::Color::secondaryText));
    const QString shortFormat = QLocale().timeFormat(QLocale::ShortFormat);
    for (int i = 0; i < 3; ++i) {
        const QDateTime t = d.start.addMSecs(d.spanMs * i / 2);
        const qreal x = plot.left() + plot.width() * i / 2;
        const Qt::Alignment align = i == 0 ? Qt::AlignLeft : (i == 1 ? Qt::AlignHCenter : Qt::AlignRight);
        // The boxes are 80 px wide and anchored by position: the first starts at the left edge,
        // the second is centred, and the last ends at the right edge so it stays clear of the y
        // label column.
        const QRectF box = i == 0 ? QRectF(x, plot.bottom() + 2, 80, kAxisHeight - 2)
                                  : (i == 1 ? QRectF(x - 40, plot.bottom() + 2, 80, kAxisHeight - 2)
                                            : QRectF(x - 80, plot.bottom() + 2, 80, kAxisHeight - 2));
        p.drawText(box, align | Qt::AlignVCenter, QLocale().toString(t.time(), shortFormat));
    }

    QPainterPath line;
    line.moveTo(at(m_history.first()));
    for (qsizetype i = 1; i < m_history.size(); ++i)
        line.lineTo(at(m_history.at(i)));
    p.setPen(QPen(m_accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);

    if (m_hovered) {
        for (const auto &pt : m_history) {
            // The marker is looked up by id in the current history, so a hovered point that has
            // since dropped out gets no marker even while its tip remains.
            if (pt.id != m_hovered->id)
                continue;
            const QPointF c = at(pt);
            p.setPen(QPen(Style::white(0.25), 1));
            p.drawLine(QPointF(c.x(), plot.top()), QPointF(c.x(), plot.bottom()));
            p.setPen(Qt::NoPen);
            p.setBrush(m_accent);
            p.drawEllipse(c, 3.5, 3.5); // symbol size 40: about 7 px across
        }
    }
}
