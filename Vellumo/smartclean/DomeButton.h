#pragma once

#include "DomeButtonStyle.h"
#include "FocusRingButton.h"

#include <QBasicTimer>
#include <QElapsedTimer>

#include <functional>

// A push button drawn with DomeButtonStyle: diameter × diameter, clickable only inside its
// circle, the press animated with a spring (response 0.22 s, damping 0.65), recoloured at once
// when the theme changes. The label is drawn by the function its owner sets. Owned by its Qt
// parent.
class DomeButton final : public FocusRingButton
{
    Q_OBJECT
public:
    explicit DomeButton(qreal diameter, QWidget *parent = nullptr);

    qreal diameter() const { return m_style.diameter(); }
    void setLabel(DomeButtonStyle::Label label);
    // Where the spring has the press now: 0 at rest, 1 pressed.
    qreal press() const { return m_press; }
    // Skips the animation (snapshots and tests).
    void settle();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void timerEvent(QTimerEvent *event) override;

private:
    void pressTargetChanged();

    DomeButtonStyle m_style;
    DomeButtonStyle::Label m_label;
    qreal m_press = 0;
    qreal m_velocity = 0;
    QBasicTimer m_spring;
    QElapsedTimer m_clock;
};
