#include "FloatingMonitor.h"

#include "ChartPalette.h"
#include "DesktopWindows.h"
#include "MiniMonitorView.h"
#include "SettingsStore.h"
#include "StatusModel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

// ---- FloatingMonitorPanel ----

FloatingMonitorPanel::FloatingMonitorPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Vellumo"));
}

void FloatingMonitorPanel::closeEvent(QCloseEvent *event)
{
    // A close from the window manager only hides the monitor; the panel is kept.
    event->ignore();
    emit closeRequested();
}

void FloatingMonitorPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    emit moved(frameGeometry());
}

void FloatingMonitorPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_grab = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void FloatingMonitorPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_grab && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_grab);
    else
        m_grab.reset();
    QWidget::mouseMoveEvent(event);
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
    m_view = new MiniMonitorView(*m_env.status, m_env.accent, m_env.smartCleanButton, m_panel);
    layout->addWidget(m_view);
    m_panel->adjustSize();
    connect(m_view, &MiniMonitorView::closeRequested, this, &FloatingMonitor::hide);
    connect(m_panel, &FloatingMonitorPanel::closeRequested, this, &FloatingMonitor::hide);

    const QList<QRect> screens = m_env.screens ? m_env.screens() : QList<QRect>();
    std::optional<QPoint> place;
    if (const auto saved = savedFrame())
        place = restoredPosition(QRect(saved->topLeft(), m_panel->size()), screens);
    else if (!screens.isEmpty())
        place = initialPosition(screens.first(), m_panel->size());
    m_placing = true;
    m_panel->move(place.value_or(QPoint(0, 0)));
    m_placing = false;

    // Later moves are kept, so the monitor comes back where the user left it.
    connect(m_panel, &FloatingMonitorPanel::moved, this, [this](const QRect &frame) {
        if (m_placing || !m_env.settings || !m_panel->isVisible())
            return;
        m_env.settings->setString(frameKey, QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
    });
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
    m_panel->winId(); // the native window, for the workspace hint
    DesktopWindows::showOnAllWorkspaces(m_panel->windowHandle());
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
