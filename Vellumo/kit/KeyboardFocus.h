#pragma once

#include <QObject>

// Focus shows as soon as the keyboard moves it, not only after a Tab: a window or sheet opened
// by a key (Return or Space on a button, a shortcut) shows its focused control at once, and so
// does a control that gets focus from the app while the keyboard is in use. The last input
// decides: a key press means the keyboard, a click or a touch means the pointer. Focus a click
// gives shows no ring, as on the platform, and the window stops showing focus until the
// keyboard moves it again.
//
// One rule for the whole app: made once over the application (by the style), which owns it.
class KeyboardFocus final : public QObject
{
    Q_OBJECT
public:
    explicit KeyboardFocus(QObject *application);
    ~KeyboardFocus() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_keyboard = false;
};
