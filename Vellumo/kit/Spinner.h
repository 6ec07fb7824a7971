#pragma once

#include <QWidget>

class QPainter;

// A small indeterminate spinner, drawn while a scan runs.
class Spinner final : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }
    // Draws frame step (0...7) of the spinner centred at centre, scale 1 being 16 pixels wide;
    // for views that paint a spinner of their own (list rows, button icons).
    static void draw(QPainter &painter, const QPointF &centre, qreal scale, int step);
    static constexpr int kFrames = 8;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_timer = 0;
    int m_step = 0;
};
