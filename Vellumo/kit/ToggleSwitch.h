#pragma once

#include "FocusRingButton.h"

// An on/off switch drawn like the design's toggles: a pill whose track takes the palette's
// highlight (the theme accent) when on. Checkable; clicked/toggled fire only for the user's
// own clicks and keys, setChecked from code fires toggled only.
class ToggleSwitch final : public FocusRingButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Sets the state without emitting anything (a model changed elsewhere).
    void showChecked(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
};
