/*
 * Keeps a window's frame within its screen's available area by turning window events and screen
 * signals into calls to refit. That recomputes the room, runs the callback if the room or the
 * filling state changed, and only then adjusts the geometry. The frame is the window's own once it
 * is visible and has one, else the last one seen, which all instances share.
 */
#include "WindowFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The frame of the app's last framed window: windows of one app get the same decoration, so it
// stands in for a window that has not been framed yet.
QMargins &lastKnownFrame()
{
    static QMargins frame;
    return frame;
}

} // namespace

WindowFit::WindowFit(QWidget *window, std::function<void()> roomChanged)
    : QObject(window), m_window(window), m_roomChanged(std::move(roomChanged))
{
    // Computed here so that minimum() has a room to answer with before the first show; the
    // callback does not run for this first value.
    m_room = room(area(), frame());
    window->installEventFilter(this);
}

QSize WindowFit::room() const
{
    return m_room;
}

QSize WindowFit::minimum(const QSize &designed) const
{
    // One pixel rather than none: with none, the layout would set the contents' own minimum.
    return m_filling ? QSize(1, 1) : designed.boundedTo(m_room);
}

QSize WindowFit::room(const QRect &area, const QMargins &frame)
{
    return {std::max(0, area.width() - frame.left() - frame.right()),
            std::max(0, area.height() - frame.top() - frame.bottom())};
}

QRect WindowFit::fitted(const QRect &geometry, const QMargins &frame, const QRect &area)
{
    if (!area.isValid())
        return geometry;
    QRect outer = geometry.marginsAdded(frame);
    // Shrinking comes before moving, so that clamp's upper bound cannot fall below its lower one.
    // QRect's right() is the last pixel inside, hence the + 1 below. In an area of 1000 by 800 at
    // 0,0, with a frame of 30 on top and 5 on the other sides, a 300 by 200 window at 900,100 has
    // its outer left edge pulled from 895 to 690 and comes back at 695,100.
    outer.setWidth(std::min(outer.width(), area.width()));
    outer.setHeight(std::min(outer.height(), area.height()));
    outer.moveLeft(std::clamp(outer.left(), area.left(), area.right() + 1 - outer.width()));
    outer.moveTop(std::clamp(outer.top(), area.top(), area.bottom() + 1 - outer.height()));
    return outer.marginsRemoved(frame);
}

QMargins WindowFit::frame() const
{
    const QWindow *handle = m_window->windowHandle();
    const QMargins own = handle && m_window->isVisible() ? handle->frameMargins() : QMargins();
    return own.isNull() ? lastKnownFrame() : own;
}

QRect WindowFit::area() const
{
    const QScreen *screen = m_window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void WindowFit::watchScreen()
{
    QWindow *handle = m_window->windowHandle();
    if (!handle || m_screen == handle->screen())
        return;
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = handle->screen();
    if (m_screen)
        connect(m_screen, &QScreen::availableGeometryChanged, this, &WindowFit::refit);
    // Reached again for the same handle after it changes screen; a plain connect would then add
    // one more refit per change.
    connect(handle, &QWindow::screenChanged, this, &WindowFit::refit, Qt::UniqueConnection);
}

bool WindowFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowStateChange:
        refit();
        break;
    case QEvent::Move:
    case QEvent::Resize: {
        // The window system has framed the window, or framed it anew.
        const QWindow *handle = m_window->windowHandle();
        const QMargins own = handle && m_window->isVisible() ? handle->frameMargins() : QMargins();
        if (own != m_frame) {
            // Stored before refit, whose setGeometry can bring more Move and Resize events here:
            // with unchanged margins they start no further fit.
            m_frame = own;
            m_framed = !own.isNull();
            if (m_framed)
                lastKnownFrame() = own;
            refit();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void WindowFit::refit()
{
    watchScreen();
    const QRect area = this->area();
    if (!area.isValid())
        return;
    const QMargins frame = this->frame();
    const QSize room = WindowFit::room(area, frame);
    const bool filling = m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (room != m_room || filling != m_filling) {
        // Both are stored before the callback runs, since minimum() reads them.
        m_room = room;
        m_filling = filling;
        if (m_roomChanged)
            m_roomChanged();
    }
    if (filling || (m_window->windowState() & Qt::WindowMinimized))
        return;
    // Before the window system has placed the window only its size is known to be ours.
    QRect geometry = m_window->geometry();
    if (m_framed)
        geometry = fitted(geometry, frame, area);
    else
        geometry.setSize(geometry.size().boundedTo(room));
    if (geometry != m_window->geometry())
        m_window->setGeometry(geometry);
}
