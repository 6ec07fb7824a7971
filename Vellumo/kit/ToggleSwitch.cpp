/*
 * Paints a checkable button as a pill with a sliding knob, reading the checked and enabled states
 * afresh at each paint, so a change of state needs only a repaint to show.
 */
#include "ToggleSwitch.h"

#include "Style.h"

#include <QPainter>
#include <QSignalBlocker>

ToggleSwitch::ToggleSwitch(QWidget *parent) : FocusRingButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::showChecked(bool checked)
{
    if (isChecked() == checked)
        return;
    // Without the blocker, setChecked would emit toggled.
    const QSignalBlocker blocker(this);
    setChecked(checked);
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 2, -2, -2);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? palette().color(QPalette::Active, QPalette::Highlight) : Style::white(0.16);
    if (!isEnabled())
        fill = Style::withOpacity(fill, fill.alphaF() * 0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);
    // At 38 by 22 the track is 34 by 18 and the knob 14 wide, its left edge at 4 when off and at
    // 20 when on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(isEnabled() ? QColor(Qt::white) : Style::white(0.5));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    paintFocusRing(p, QRectF(rect()), radius + 1);
}
