#pragma once

#include <QAbstractButton>

// A button that shows a focus ring only when focus came from the keyboard.
class FocusRingButton : public QAbstractButton
{
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

protected:
    bool showsFocusRing() const { return m_focusRing; }
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_focusRing = false;
};
