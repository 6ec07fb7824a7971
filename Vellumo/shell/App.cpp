#include "App.h"

#include "AppInfo.h"
#include "Brand.h"
#include "MainView.h"
#include "SettingsStore.h"
#include "Style.h"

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
    m_tray = new QSystemTrayIcon(QIcon(QPixmap::fromImage(Brand::appIcon())), this);
    m_tray->setToolTip(m_services.trayToolTip ? m_services.trayToolTip() : QStringLiteral("Vellumo"));
    m_services.observeTrayToolTip(this, [this] {
        if (m_tray && m_services.trayToolTip)
            m_tray->setToolTip(m_services.trayToolTip());
    });
    m_trayMenu = new QMenu;
    m_trayMenu->addAction(tr("Open Vellumo"), this, &App::showMainWindow);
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
    m_trayPanel->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    m_trayPanel->setAttribute(Qt::WA_DeleteOnClose);
    m_trayPanel->adjustSize();
    // Near the icon; where the tray gives no place, near the pointer.
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    const QPoint anchor = icon.isValid() ? icon.center() : QCursor::pos();
    QRect panel(QPoint(0, 0), m_trayPanel->size());
    panel.moveTopLeft(anchor - QPoint(panel.width() / 2, 0));
    if (const QScreen *screen = QGuiApplication::screenAt(anchor)) {
        const QRect area = screen->availableGeometry();
        if (icon.isValid() && icon.center().y() > area.center().y())
            panel.moveBottom(icon.top() - 4);
        else if (icon.isValid())
            panel.moveTop(icon.bottom() + 4);
        panel.moveLeft(qBound(area.left(), panel.left(), area.right() - panel.width()));
        panel.moveTop(qBound(area.top(), panel.top(), area.bottom() - panel.height()));
    }
    m_trayPanel->move(panel.topLeft());
    m_trayPanel->show();
}
