#include "FloatingMonitor.h"

#include "ChartPalette.h"
#include "DesktopWindows.h"
#include "Material.h"
#include "MiniMonitorView.h"
#include "SettingsStore.h"
#include "StatusModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

// ---- FloatingMonitorPanel ----

FloatingMonitorPanel::FloatingMonitorPanel(QWidget *parent)
    // An ordinary window rather than a tool window: weston places a tool window of XWayland
    // once and lets nothing move it after, neither the app nor a window-system move.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    Material::prepareWindow(this);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Vellumo"));
    // A window-system move reports no release where it ends; a pause ends it too.
    m_settle.setSingleShot(true);
    m_settle.setInterval(800);
    connect(&m_settle, &QTimer::timeout, this, &FloatingMonitorPanel::endDrag);
}

void FloatingMonitorPanel::closeEvent(QCloseEvent *event)
{
    if (event->spontaneous()) {
        // The user closed it through the window system: that hides the monitor; the panel is kept.
        event->ignore();
        emit closeRequested();
        return;
    }
    // The application closes its windows (quitting): the monitor stays on for the next launch.
    QWidget::closeEvent(event);
}

void FloatingMonitorPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_drag == Drag::none)
        return;
    m_moved = true;
    if (m_drag == Drag::system)
        m_settle.start();
}

void FloatingMonitorPanel::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || m_drag != Drag::none)
        return;
    m_moved = false;
    m_pressedAt = event->globalPosition().toPoint();
    m_grab = m_pressedAt - frameGeometry().topLeft();
    if (startSystemMove && windowHandle() && startSystemMove(windowHandle())) {
        m_drag = Drag::system;
        m_settle.start();
    } else {
        m_drag = Drag::own;
    }
}

void FloatingMonitorPanel::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    // A window system that has taken a move holds the pointer until it ends. Some accept the
    // request and do nothing (weston under XWayland): the pointer still comes here and the
    // window has stayed, so the panel follows it itself.
    if (m_drag == Drag::system && !m_moved && (event->buttons() & Qt::LeftButton)
        && (event->globalPosition().toPoint() - m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_settle.stop();
        m_drag = Drag::own;
        grabMouse(); // the pointer may outrun the panel before it catches up
    }
    if (m_drag != Drag::own)
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        endDrag();
        return;
    }
    const QRect frame(event->globalPosition().toPoint() - m_grab, frameGeometry().size());
    move(onScreen ? onScreen(frame) : frame.topLeft());
}

void FloatingMonitorPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_drag == Drag::own)
        endDrag();
}

void FloatingMonitorPanel::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // The window system gives the pointer back when its move ends.
    if (m_drag == Drag::system && m_moved)
        endDrag();
}

void FloatingMonitorPanel::endDrag()
{
    m_settle.stop();
    if (mouseGrabber() == this)
        releaseMouse();
    const bool moved = m_drag != Drag::none && m_moved;
    m_drag = Drag::none;
    m_moved = false;
    if (moved)
        emit dragEnded(frameGeometry());
}

// ---- FloatingMonitor ----

namespace {
std::function<QWidget *(int, QWidget *)> &sharedSmartCleanButton()
{
    static std::function<QWidget *(int, QWidget *)> maker;
    return maker;
}
} // namespace

FloatingMonitor::Environment FloatingMonitor::Environment::standard()
{
    Environment e;
    e.status = &StatusModel::shared();
    e.settings = &SettingsStore::standard();
    e.accent = &Dashboard::accent;
    e.screens = [] {
        QList<QRect> areas;
        if (QScreen *primary = QGuiApplication::primaryScreen())
            areas.append(primary->availableGeometry());
        for (QScreen *screen : QGuiApplication::screens())
            if (screen != QGuiApplication::primaryScreen())
                areas.append(screen->availableGeometry());
        return areas;
    };
    e.smartCleanButton = [](int diameter, QWidget *parent) -> QWidget * {
        return sharedSmartCleanButton() ? sharedSmartCleanButton()(diameter, parent) : nullptr;
    };
    e.framesKnown = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    e.startSystemMove = [](QWindow *window) { return window->startSystemMove(); };
    return e;
}

FloatingMonitor::FloatingMonitor(Environment environment, QObject *parent) : QObject(parent), m_env(std::move(environment))
{
}

FloatingMonitor::~FloatingMonitor()
{
    delete m_panel;
}

FloatingMonitor &FloatingMonitor::shared()
{
    static FloatingMonitor *instance = new FloatingMonitor(Environment::standard());
    return *instance;
}

void FloatingMonitor::setSmartCleanButton(std::function<QWidget *(int, QWidget *)> maker)
{
    sharedSmartCleanButton() = std::move(maker);
}

QPoint FloatingMonitor::initialPosition(const QRect &area, const QSize &size)
{
    Q_UNUSED(size);
    return {area.x() + area.width() - 260, area.y() + 20};
}

std::optional<QPoint> FloatingMonitor::restoredPosition(const QRect &saved, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return std::nullopt;
    QRect target = screens.first();
    qint64 best = 0;
    for (const QRect &screen : screens) {
        const QRect overlap = screen.intersected(saved);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (area > best) {
            best = area;
            target = screen;
        }
    }
    const int x = std::clamp(saved.x(), target.left(), std::max(target.left(), target.x() + target.width() - saved.width()));
    const int y = std::clamp(saved.y(), target.top(), std::max(target.top(), target.y() + target.height() - saved.height()));
    return QPoint(x, y);
}

std::optional<QRect> FloatingMonitor::savedFrame() const
{
    const auto text = m_env.settings ? m_env.settings->stringValue(frameKey) : std::nullopt;
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(' '));
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

void FloatingMonitor::makePanel()
{
    m_panel = new FloatingMonitorPanel;
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is always its content's size: it grows when the busiest line appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_view = new MiniMonitorView(*m_env.status, m_env.accent, m_env.smartCleanButton, m_panel);
    layout->addWidget(m_view);
    m_panel->adjustSize();
    connect(m_view, &MiniMonitorView::closeRequested, this, &FloatingMonitor::hide);
    connect(m_panel, &FloatingMonitorPanel::closeRequested, this, &FloatingMonitor::hide);

    m_panel->startSystemMove = m_env.startSystemMove;
    m_panel->onScreen = [this](const QRect &frame) {
        const QList<QRect> screens = m_env.screens ? m_env.screens() : QList<QRect>();
        return restoredPosition(frame, screens).value_or(frame.topLeft());
    };
    connect(m_panel, &FloatingMonitorPanel::dragEnded, this, &FloatingMonitor::dragEnded);

    // Where the window system places windows itself, it decides.
    if (!m_env.framesKnown)
        return;
    const QList<QRect> screens = m_env.screens ? m_env.screens() : QList<QRect>();
    std::optional<QPoint> place;
    if (const auto saved = savedFrame())
        place = restoredPosition(QRect(saved->topLeft(), m_panel->size()), screens);
    else if (!screens.isEmpty())
        place = initialPosition(screens.first(), m_panel->size());
    m_panel->move(place.value_or(QPoint(0, 0)));
}

void FloatingMonitor::dragEnded(const QRect &frame)
{
    if (!m_env.framesKnown)
        return;
    // A window-system move may leave it partly off screen: it comes back whole.
    const QPoint place = m_panel->onScreen(frame);
    if (place != frame.topLeft())
        m_panel->move(place);
    // Kept once per drag, so the monitor comes back where the user left it.
    if (m_env.settings)
        m_env.settings->setString(frameKey, QStringLiteral("%1 %2 %3 %4").arg(place.x()).arg(place.y()).arg(frame.width()).arg(frame.height()));
}

void FloatingMonitor::restoreIfNeeded()
{
    if (m_env.settings && m_env.settings->boolValue(visibleKey).value_or(false))
        show();
}

void FloatingMonitor::show()
{
    if (!m_panel)
        makePanel();
    m_panel->winId(); // the native window, for the workspace and taskbar hints
    DesktopWindows::showOnAllWorkspaces(m_panel->windowHandle());
    DesktopWindows::keepOffTaskbar(m_panel->windowHandle());
    m_panel->show();
    m_panel->raise();
    if (m_env.status && !m_env.status->floating()) {
        m_env.status->addViewer();
        m_env.status->setFloating(true);
    }
    if (m_env.settings)
        m_env.settings->setBool(visibleKey, true);
}

void FloatingMonitor::hide()
{
    if (m_panel)
        m_panel->hide();
    if (m_env.status && m_env.status->floating()) {
        m_env.status->removeViewer();
        m_env.status->setFloating(false);
    }
    if (m_env.settings)
        m_env.settings->setBool(visibleKey, false);
}

void FloatingMonitor::toggle()
{
    if (m_env.status && m_env.status->floating())
        hide();
    else
        show();
}
