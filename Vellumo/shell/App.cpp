#include "App.h"

#include "AppInfo.h"
#include "Brand.h"
#include "MainView.h"
#include "SettingsStore.h"
#include "Style.h"
#include "Symbols.h"
#include "Wording.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

// ---- SingleInstance ----

namespace {
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
}

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultName()
{
    // In the user's runtime folder when there is one (private to the user), else by uid.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("vellumo.socket"));
    return QStringLiteral("vellumo-%1").arg(::getuid());
}

bool SingleInstance::notifyRunning(const QString &name, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShowRequest);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
}

bool SingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    // Only a known request counts; anything else is read and dropped.
                    const QByteArray data = socket->read(64);
                    if (data.startsWith(kShowRequest.trimmed()))
                        emit activationRequested();
                });
            }
        });
    }
    if (m_server->listen(m_name))
        return true;
    // A socket left behind by an instance that crashed: nobody answers on it.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError && !notifyRunning(m_name, 200)) {
        QLocalServer::removeServer(m_name);
        return m_server->listen(m_name);
    }
    return false;
}

// ---- App ----

App::App(ShellServices services, SettingsStore &settings, Options options, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_settings(settings), m_options(std::move(options))
{
    m_model = std::make_unique<AppModel>(m_options.moveToTrash, m_options.deletePermanently, m_settings, m_options.environment);
}

App::~App()
{
    delete m_window;
    delete m_trayPanel;
    delete m_trayMenu;
}

void App::configure(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Vellumo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vellumo"));
    QApplication::setOrganizationName(QStringLiteral("Vellumo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vellumo"));
#ifdef Q_OS_LINUX
    // The designed texts name a Mac's things; here they name this computer's.
    Wording::install();
#endif
    Style::apply(app);
}

void App::start()
{
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(Brand::appIcon())));
    // The process outlives its window only while the tray icon offers a way back in.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &App::lastWindowClosed);
    setUpTray();
    showMainWindow();
    QTimer::singleShot(0, this, &App::finishLaunching);
}

void App::finishLaunching()
{
    m_services.telemetryLaunch();
    m_services.restoreFloatingMonitor();
    if (AppInfo::hasUpdateFeed(m_options.appInfo))
        m_services.startUpdater();
    if (m_services.notificationsAvailable())
        m_services.setNotificationClickHandler([this] { notificationClicked(); });
}

void App::showMainWindow()
{
    if (!m_window) {
        m_window = new MainView(*m_model, m_services, m_settings, AppInfo::versionText(m_options.appInfo));
        if (!m_tray && m_services.makeTrayPanel) {
            // Without a tray the status panel opens from the main window's status line.
            auto *button = new QToolButton;
            button->setIcon(Symbols::icon(QStringLiteral("internaldrive"), Style::white(0.6)));
            button->setIconSize(QSize(14, 14));
            button->setAutoRaise(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setToolTip(tr("Live status"));
            button->setAccessibleName(tr("Live status"));
            connect(button, &QToolButton::clicked, this, &App::showTrayPanel);
            m_window->setStatusAccessory(button);
        }
        m_window->registerMainWindowOpener = [this] {
            // Replaces (and releases) any earlier opener.
            m_mainWindowOpener = [this] { showMainWindow(); };
        };
    }
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    activate();
}

void App::notificationClicked()
{
    if (m_mainWindowOpener)
        m_mainWindowOpener();
    activate();
}

void App::activate()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
}

bool App::keepsRunningWithoutWindows() const { return m_tray && m_tray->isVisible(); }

void App::lastWindowClosed()
{
    if (!keepsRunningWithoutWindows())
        QCoreApplication::quit();
}

void App::setUpTray()
{
    if (!m_options.useTray || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(m_services.trayIcon ? m_services.trayIcon() : QIcon(QPixmap::fromImage(Brand::appIcon())), this);
    m_tray->setToolTip(m_services.trayToolTip ? m_services.trayToolTip() : QStringLiteral("Vellumo"));
    m_services.observeTrayToolTip(this, [this] {
        if (m_tray && m_services.trayToolTip)
            m_tray->setToolTip(m_services.trayToolTip());
        if (m_tray && m_services.trayIcon)
            m_tray->setIcon(m_services.trayIcon());
    });
    m_trayMenu = new QMenu;
    m_trayMenu->addAction(tr("Open Vellumo"), this, &App::showMainWindow);
    m_services.addApplicationCommands(m_trayMenu);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(tr("Quit Vellumo"), qApp, &QCoreApplication::quit);
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            showTrayPanel();
    });
    m_tray->show();
}

void App::showTrayPanel()
{
    if (!m_services.makeTrayPanel) {
        showMainWindow();
        return;
    }
    if (m_trayPanel && m_trayPanel->isVisible()) {
        m_trayPanel->close();
        return;
    }
    delete m_trayPanel;
    m_trayPanel = m_services.makeTrayPanel(*m_model, nullptr);
    if (!m_trayPanel) {
        showMainWindow();
        return;
    }
    if (m_trayPanel->metaObject()->indexOfSignal("openMainWindowRequested()") >= 0)
        connect(m_trayPanel, SIGNAL(openMainWindowRequested()), this, SLOT(openMainWindowFromPanel()));
    if (m_trayPanel->metaObject()->indexOfSignal("openSettingsRequested()") >= 0)
        connect(m_trayPanel, SIGNAL(openSettingsRequested()), this, SLOT(openSettingsFromPanel()));
    m_trayPanel->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    m_trayPanel->setAttribute(Qt::WA_TranslucentBackground);
    m_trayPanel->setAttribute(Qt::WA_DeleteOnClose);
    m_trayPanel->adjustSize();
    // Near the icon; where the tray gives no place, near the pointer.
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    const QPoint anchor = icon.isValid() ? icon.center() : QCursor::pos();
    const QScreen *screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_trayPanel->move(trayPanelPosition(icon, anchor, m_trayPanel->size(), screen ? screen->availableGeometry() : QRect()));
    m_trayPanel->show();
}

QPoint App::trayPanelPosition(const QRect &icon, const QPoint &cursor, const QSize &size, const QRect &area)
{
    const QPoint anchor = icon.isValid() ? icon.center() : cursor;
    QRect panel(QPoint(0, 0), size);
    panel.moveTopLeft(anchor - QPoint(panel.width() / 2, 0));
    // Below an icon in a top bar, above one in a bottom bar.
    if (icon.isValid() && area.isValid() && icon.center().y() > area.center().y())
        panel.moveBottom(icon.top() - 4);
    else if (icon.isValid())
        panel.moveTop(icon.bottom() + 4);
    if (area.isValid()) {
        panel.moveLeft(std::max(area.left(), std::min(panel.left(), area.right() + 1 - panel.width())));
        panel.moveTop(std::max(area.top(), std::min(panel.top(), area.bottom() + 1 - panel.height())));
    }
    return panel.topLeft();
}

void App::openMainWindowFromPanel()
{
    if (m_trayPanel)
        m_trayPanel->close();
    showMainWindow();
}

void App::openSettingsFromPanel()
{
    if (m_trayPanel)
        m_trayPanel->close();
    m_services.openSettings(SettingsPane::general);
}
