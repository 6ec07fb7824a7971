#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One meter of the menu-bar panel and the floating monitor: symbol and title at the leading
// edge, the value at the trailing edge (equal-width digits), and under them a 5 px capsule bar
// filled from the leading edge with a gradient from the accent to cyan, or to orange past 85 %.
// Owned by its panel.
class MeterRow final : public QWidget
{
    Q_OBJECT

public:
    MeterRow(const QString &icon, const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setValue(const QString &value);
    // Any value; drawn clamped to 0…1.
    void setFraction(double fraction);
    void setAccent(const QColor &accent);

    QString icon() const { return m_icon; }
    QString title() const { return m_title; }
    QString value() const { return m_value; }
    double fraction() const { return m_fraction; }

    // The gradient's end colour for a fraction: orange above 0.85, cyan otherwise.
    static QColor gradientEnd(double fraction);
    // The fill's width in a bar of the given width (0 for 0 or less, full above 1).
    static qreal fillWidth(qreal barWidth, double fraction);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_title;
    QString m_value;
    double m_fraction = 0;
    QColor m_accent = Qt::cyan;
};
