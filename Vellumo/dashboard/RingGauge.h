#pragma once

#include <QColor>
#include <QWidget>

class FittingLabel;
class QLabel;

// A progress ring with a figure and an optional caption in its middle. The track is a full
// circle in white at 0.08; the arc, in the gauge's colour with round caps, starts at
// 12 o'clock and grows clockwise over the clamped fraction (arcFraction). Both are lineWidth
// wide. The ring is inscribed in the widget with its stroke kept inside the widget. The label
// (14 px semibold, equal-width digits) shrinks to 0.6 of its size to fit; the caption (9 px,
// secondary colour) shows only when not empty. The texts keep lineWidth away from the edge.
// Takes the size its caller gives it. Owned by its Qt parent; GUI thread only.
class RingGauge final : public QWidget
{
    Q_OBJECT
public:
    explicit RingGauge(QWidget *parent = nullptr);

    void setFraction(double fraction);
    void setColor(const QColor &color);
    void setLineWidth(qreal width);
    void setLabel(const QString &label);
    void setCaption(const QString &caption);

    double fraction() const { return m_fraction; }
    QColor color() const { return m_color; }
    FittingLabel *labelWidget() const { return m_label; }
    QLabel *captionWidget() const { return m_caption; }

    // The share of the circle the arc covers: the fraction clamped to 0…1; NaN counts as 0.
    static double arcFraction(double fraction);
    // The arc's span in Qt's sixteenths of a degree, negative (clockwise); 0 for no arc.
    static int arcSpan16(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
    QColor m_color;
    qreal m_lineWidth = 9;
    FittingLabel *m_label;
    QLabel *m_caption;
};
