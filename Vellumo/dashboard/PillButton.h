#pragma once

#include "FocusRingButton.h"

#include <functional>

// The compact button of the dashboard cards: its title (11 px semibold, black) on a capsule
// in the current theme's accent, read on every paint, so a theme change recolours it at once.
// 12 px of horizontal and 5 px of vertical padding. Pressing it runs the action (and emits
// clicked()); the press does not reach the card around it. Disabled, it is drawn faded.
// Owned by its Qt parent.
class PillButton final : public FocusRingButton
{
    Q_OBJECT
public:
    explicit PillButton(const QString &title, std::function<void()> action = {}, QWidget *parent = nullptr);

    void setAction(std::function<void()> action) { m_action = std::move(action); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::function<void()> m_action;
};
