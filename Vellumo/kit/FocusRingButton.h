#pragma once

#include <QAbstractButton>

// A button that shows the app's focus ring (FocusRing) only for keyboard focus: focus reached
// with Tab, or handed to it after the window's focus has moved by keyboard.
class FocusRingButton : public QAbstractButton
{
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

protected:
    bool showsFocusRing() const { return m_focusRing && hasFocus(); }
    // Draws the ring inside rect when it shows.
    void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius) const;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_focusRing = false;
};
