#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class MiniMonitorView;
class QWindow;
class SettingsStore;
class StatusModel;

// The floating monitor's window: frameless, above other windows, shown without taking focus,
// on every workspace where the window manager allows it, dragged by its background. A close
// the user asks of the window system hides the monitor instead; a close by the application
// (as when it quits) closes the window and leaves the monitor's state alone.
//
// A drag goes through the window system (which alone can move a window on Wayland); where
// it declines, or accepts and then leaves the window where it was while the pointer moves on,
// the panel follows the pointer itself, kept on screen at every step. A drag
// ends at the button's release, when the pointer comes back after a window-system move, or
// when the window has not moved for a moment. Owned by FloatingMonitor.
class FloatingMonitorPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit FloatingMonitorPanel(QWidget *parent = nullptr);

    // Starts a window-system move; false when the window system declines.
    std::function<bool(QWindow *window)> startSystemMove;
    // The place nearest to a frame where the whole panel is on a screen.
    std::function<QPoint(const QRect &frame)> onScreen;

    bool isDragging() const { return m_drag != Drag::none; }

signals:
    void closeRequested();
    // Once per drag that moved the panel, with its frame then.
    void dragEnded(const QRect &frame);

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    void endDrag();

    enum class Drag { none, own, system };
    Drag m_drag = Drag::none;
    QPoint m_pressedAt;
    QPoint m_grab;
    bool m_moved = false;
    QTimer m_settle;
};

// Shows and hides the floating mini monitor. The panel is built by the first show and kept
// (hidden) for the next one. While shown the monitor is one viewer of the status model and its
// floating flag is true; every show stores true and every hide false under
// "floatingMonitorVisible" (quitting neither hides nor stores). The panel takes its content's
// size. Where frames are known, the panel's place is stored under "VellumoMiniMonitor" once at
// the end of each drag and restored after a restart, moved onto a screen that still exists.
//
// One process-wide instance (shared()), living for the whole process; tests make their own.
// GUI thread only.
class FloatingMonitor final : public QObject
{
    Q_OBJECT
public:
    struct Environment {
        StatusModel *status = nullptr;
        SettingsStore *settings = nullptr;
        std::function<QColor()> accent;
        // The screens' available areas, the primary first; empty when there is no screen.
        std::function<QList<QRect>()> screens;
        // The Smart Clean button of a diameter; empty: a placeholder.
        std::function<QWidget *(int diameter, QWidget *parent)> smartCleanButton;
        // Whether the window system tells where a window is and lets it place itself (not on
        // Wayland): only then is a frame restored and kept.
        bool framesKnown = true;
        // A window-system move; empty: the panel always moves itself.
        std::function<bool(QWindow *window)> startSystemMove;
        // The app's: the shared status model and settings, the theme, Qt's screens.
        static Environment standard();
    };

    static inline const QString visibleKey = QStringLiteral("floatingMonitorVisible");
    static inline const QString frameKey = QStringLiteral("VellumoMiniMonitor");

    explicit FloatingMonitor(Environment environment, QObject *parent = nullptr);
    ~FloatingMonitor() override;

    static FloatingMonitor &shared();
    // Replaces the Smart Clean button maker of the shared monitor before its first show.
    static void setSmartCleanButton(std::function<QWidget *(int diameter, QWidget *parent)> maker);

    // Shows the monitor when the stored "floatingMonitorVisible" is true.
    void restoreIfNeeded();
    void show();
    void hide();
    // Hides a shown monitor, shows a hidden one (the "Float" toggles).
    void toggle();

    FloatingMonitorPanel *panel() const { return m_panel; }
    MiniMonitorView *view() const { return m_view; }

    // The first place: 20 px from the right edge and 20 px below the top of the area.
    static QPoint initialPosition(const QRect &area, const QSize &size);
    // A saved frame moved fully onto the screen it overlaps most (or the first screen when it
    // overlaps none); nothing without screens.
    static std::optional<QPoint> restoredPosition(const QRect &saved, const QList<QRect> &screens);

private:
    void makePanel();
    std::optional<QRect> savedFrame() const;
    void dragEnded(const QRect &frame);

    Environment m_env;
    QPointer<FloatingMonitorPanel> m_panel;
    MiniMonitorView *m_view = nullptr;
};
