#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

class QScreen;
class QWidget;

// Keeps a top-level window inside the available area of its screen (without panels and docks),
// its window-system frame included: its size never asks for more than that area less the
// frame, and once shown and framed, a window whose frame reaches past the area is moved (and,
// if it must, shrunk) inside it. The contents scroll where they need more.
//
// A window system tells a window's frame only once it has framed it (on X11, just after the
// first show); until then the frame of the app's last framed window stands in. The window is
// fitted again when its frame becomes known or changes, when it moves to another screen and
// when that screen's area changes; a window the user moves or resizes is left alone, and a
// maximized or full-screen one too, and that one has no minimum: it takes the size the window
// system gives (on Wayland a size other than that is a protocol error, and the work area it
// fills is smaller than the screen by the desktop's bars, which Wayland does not tell). On
// Wayland a window cannot place itself: only its size is fitted.
//
// Made by the window it keeps (which owns it), before the window's first show.
class WindowFit final : public QObject
{
    Q_OBJECT
public:
    // roomChanged runs whenever room() or minimum() may give another answer, before the window
    // is fitted: the window sets its minimum there, through minimum().
    explicit WindowFit(QWidget *window, std::function<void()> roomChanged = {});

    // The largest size of the window's contents: its screen's available area less its frame.
    QSize room() const;
    // The window's minimum for a designed one: bounded by the room; none while the window is
    // maximized or full screen.
    QSize minimum(const QSize &designed) const;

    // The rules, for any area and frame.
    static QSize room(const QRect &area, const QMargins &frame);
    // A window's geometry (contents, without the frame) moved, and shrunk where it must, so that
    // its frame lies inside the area; one already inside is returned as it is.
    static QRect fitted(const QRect &geometry, const QMargins &frame, const QRect &area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMargins frame() const;
    QRect area() const;
    void watchScreen();
    void refit();

    QWidget *m_window;
    std::function<void()> m_roomChanged;
    QPointer<QScreen> m_screen;
    QSize m_room;
    QMargins m_frame;
    bool m_framed = false;
    bool m_filling = false; // maximized or full screen
};
