#pragma once

#include <QColor>
#include <QWidget>

// A filled circle of one colour: a legend's key, a live/paused light.
class ColorDot final : public QWidget
{
    Q_OBJECT
public:
    ColorDot(int diameter, QColor color, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
