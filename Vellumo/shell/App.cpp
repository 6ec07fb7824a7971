#include "App.h"

#include "AppInfo.h"
#include "Brand.h"
#include "FileContents.h"
#include "MainView.h"
#include "Paths.h"
#include "SessionBus.h"
#include "SettingsStore.h"
#include "Style.h"
#include "Symbols.h"
#include "Tasks.h"
#include "Wording.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- SingleInstance ----

namespace {
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
}

SingleInstance::SingleInstance(QString name, QString lockPath, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_lockPath(std::move(lockPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::defaultName()
{
    // One socket per settings folder, however that folder is reached (a linked config folder
    // is the same folder): two folders run two instances side by side.
    const QString settings = Paths::resolvingSymlinks(Paths::parent(SettingsStore::defaultFilePath()));
    const QString folder = QString::fromLatin1(
        QCryptographicHash::hash(Paths::encoded(settings), QCryptographicHash::Sha256).toHex().left(16));
    // In the user's runtime folder when there is one (private to the user), else by uid.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("vellumo-%1.socket").arg(folder));
    return QStringLiteral("vellumo-%1-%2").arg(::getuid()).arg(folder);
}

QString SingleInstance::defaultLockPath()
{
    return SettingsStore::instanceLockPath();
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

namespace {

// A socket path, and nothing else, fits in this.
constexpr qint64 kLockBytes = 4096;

// The lock file by the rules of our own files: in a folder of the user's, a regular file of the
// user's (a link to one is followed), made when missing; anything else standing there is set
// aside. -1 when there is none to use.
int openLockFile(const QString &path)
{
    if (!FileContents::ensureOwnedFolder(Paths::parent(path)))
        return -1;
    const FileContents::Owned existing = FileContents::readOwned(path, kLockBytes);
    if (existing.state == FileContents::Owned::State::unreadable
        || (existing.state == FileContents::Owned::State::corrupt && !FileContents::setAside(path)))
        return -1;
    const bool follow = existing.state == FileContents::Owned::State::usable;
    const int fd = ::open(Paths::encoded(path).constData(),
                          O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW), 0600);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QString SingleInstance::socketPath() const
{
    // A bare name's socket lives in the temporary folder.
    return m_name.startsWith(QLatin1Char('/')) ? m_name : QDir::temp().filePath(m_name);
}

QString SingleInstance::holderSocket() const
{
    const FileContents::Owned lock = FileContents::readOwned(m_lockPath, kLockBytes);
    const QString socket = lock.state == FileContents::Owned::State::usable ? Paths::decoded(lock.contents) : QString();
    return socket.startsWith(QLatin1Char('/')) ? socket : QString();
}

SingleInstance::Claim SingleInstance::claim(int handOverTimeoutMs)
{
    m_lock = openLockFile(m_lockPath);
    if (m_lock >= 0 && ::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(m_lock);
        m_lock = -1;
        if (error == EWOULDBLOCK) {
            // A live instance holds it; it may not be listening yet when it is starting too. It
            // listens where it wrote, which is our own socket only in the same session.
            const QDeadlineTimer deadline(handOverTimeoutMs);
            do {
                const QString holder = holderSocket();
                if ((!holder.isEmpty() && notifyRunning(holder, 500)) || (holder != socketPath() && notifyRunning(m_name, 500)))
                    return Claim::handedOver;
                QThread::msleep(50);
            } while (!deadline.hasExpired());
            return Claim::failed;
        }
    }
    if (m_lock >= 0) {
        // Where this instance listens, for launches from any session.
        const QByteArray socket = Paths::encoded(socketPath());
        if (::ftruncate(m_lock, 0) != 0 || ::pwrite(m_lock, socket.constData(), size_t(socket.size()), 0) != socket.size())
            qWarning("Vellumo: could not note the instance's socket beside the settings");
    }
    if (m_beforeListen)
        m_beforeListen();
    // With the lock held, a socket already there was left by an instance that has ended
    // (unless one that took no lock answers on it).
    if (m_lock >= 0) {
        if (notifyRunning(m_name, 200))
            return Claim::handedOver;
        QLocalServer::removeServer(m_name);
    }
    if (listen())
        return Claim::first;
    // Without a lock (none could be opened) the socket decides: listen() asked the instance
    // that answers on it to come forward.
    return m_lock < 0 && m_server->serverError() == QAbstractSocket::AddressInUseError ? Claim::handedOver
                                                                                        : Claim::failed;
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

namespace {
// Whether the "Live status" button's last press came from the pointer (else a key).
const char *const kPressedByPointer = "vellumoPressedByPointer";
} // namespace

App::App(ShellServices services, SettingsStore &settings, Options options, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_settings(settings), m_options(std::move(options)),
      m_trayState(m_options.useTray ? Tray::pending : Tray::none)
{
    m_model = std::make_unique<AppModel>(m_options.moveToTrash, m_options.deletePermanently, m_settings, m_options.environment);
    m_services.connectModel(*m_model);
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
    // Counted texts are written once with their count; these forms make "1 item" read right.
    Wording::installPluralForms();
#ifdef Q_OS_LINUX
    // The designed texts name a Mac's things; here they name this computer's.
    Wording::install();
#endif
    Style::apply(app);
}

void App::start()
{
    QApplication::setWindowIcon(Brand::windowIcon());
    // The process outlives its window only while the tray icon offers a way back in.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_windowGone.setSingleShot(true);
    m_windowGone.setInterval(0);
    connect(&m_windowGone, &QTimer::timeout, this, &App::quitWhenNoWindowIsLeft);
    qApp->installEventFilter(this);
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
        if (m_trayState == Tray::none)
            addLiveStatusButton();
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

void App::addLiveStatusButton()
{
    if (!m_window || !m_services.makeTrayPanel)
        return;
    auto *button = new QToolButton;
    button->setIcon(Symbols::icon(QStringLiteral("internaldrive"), Style::white(0.6)));
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tr("Live status"));
    button->setAccessibleName(tr("Live status"));
    // At the button, however it was pressed (the pointer may be anywhere for a key).
    connect(button, &QToolButton::pressed, button, [button] {
        button->setProperty(kPressedByPointer, QGuiApplication::mouseButtons() != Qt::NoButton);
    });
    connect(button, &QToolButton::clicked, this, [this, button] {
        showTrayPanelAt(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()),
                        button->property(kPressedByPointer).toBool() ? PanelOpening::byPointer
                                                                     : PanelOpening::byKeyboard);
    });
    m_window->setStatusAccessory(button);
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

bool App::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+Q in any window of the app (a sheet or menu open in it too) quits as "Quit Vellumo" does.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
            quit();
            return true;
        }
    }
    // A window closed, or hidden by its owner (the floating monitor hides itself): checked once
    // the event has settled, so a window shown again at once is still there.
    if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
        m_windowGone.start();
    return QObject::eventFilter(watched, event);
}

bool App::anyWindowShown()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow *window) {
        // Menus, tooltips and popups go with the window they belong to.
        const Qt::WindowType type = window->type();
        return window->isVisible() && type != Qt::Popup && type != Qt::ToolTip;
    });
}

void App::quitWhenNoWindowIsLeft()
{
    if (!keepsRunningWithoutWindows() && !anyWindowShown())
        quit();
}

void App::quit()
{
    // Not QCoreApplication::quit(): it gives up at the first window that ignores its close, and
    // Smart Clean's review window does (closing it hides it for the next review), as does a
    // message box without an escape button. Each window still gets its close, as the
    // application's own rather than the user's (the floating monitor then stays on for the next
    // launch); then every event loop ends, a modal one's too. Held weakly: closing one window
    // may take another with it.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget> &window : windows)
        if (window && window->isVisible() && !window->testAttribute(Qt::WA_DontShowOnScreen))
            window->close();
    QCoreApplication::exit(0);
}

void App::setUpTray()
{
    if (!m_options.useTray)
        return;
    // Qt asks the tray host over the session bus on this thread, waiting 25 s per call on a host
    // that hangs: it is asked first on a worker, on a connection of its own, for a short time.
    Tasks::runDetached<SessionBus::Service>(
        this, TaskHandle(),
        [](std::stop_token) {
            constexpr int kTrayHostTimeoutMs = 3000;
            return SessionBus::serviceAnswers(SessionBus::namedAddress().value_or(QByteArray()),
                                              "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", kTrayHostTimeoutMs);
        },
        [this](TaskResult<SessionBus::Service> host) {
            settleTray(host.value && *host.value != SessionBus::Service::silent);
        });
}

void App::settleTray(bool hostUsable)
{
    if (!hostUsable || !QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayState = Tray::none;
        addLiveStatusButton();
        m_services.reportTray(false);
        emit traySettled();
        return;
    }
    m_tray = new QSystemTrayIcon(m_services.trayIcon ? m_services.trayIcon() : Brand::windowIcon(), this);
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
    m_trayMenu->addAction(tr("Quit Vellumo"), this, &App::quit);
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            showTrayPanel();
    });
    m_tray->show();
    m_trayState = Tray::shown;
    m_services.reportTray(true);
    emit traySettled();
}

namespace {

// Keeps an open tray panel where it belongs: placed again whenever its size changes (rows
// arrive after it opened), closed by Escape, and, for a panel in a window of its own, closed
// when that window loses activation, as a popup closes on a click outside. Owned by the panel.
class TrayPanelKeeper final : public QObject
{
public:
    TrayPanelKeeper(QWidget *panel, bool closeOnDeactivate, std::function<void()> place)
        : QObject(panel), m_panel(panel), m_closeOnDeactivate(closeOnDeactivate), m_place(std::move(place))
    {
        panel->installEventFilter(this);
        // A popup closes on Escape by itself; a window of its own needs telling.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), panel);
        connect(escape, &QShortcut::activated, panel, &QWidget::close);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_panel)
            return false;
        if (event->type() == QEvent::Resize)
            m_place();
        else if (event->type() == QEvent::WindowDeactivate && m_closeOnDeactivate)
            // Once the switch has settled: the panel's own menu opening is not a switch away.
            QTimer::singleShot(0, m_panel, [panel = m_panel] {
                if (panel->isVisible() && !panel->isActiveWindow() && !QApplication::activePopupWidget())
                    panel->close();
            });
        return false;
    }

private:
    QWidget *m_panel;
    bool m_closeOnDeactivate;
    std::function<void()> m_place;
};

} // namespace

void App::showTrayPanel()
{
    // Next to the tray icon; where the tray gives no place, at the pointer.
    showTrayPanelAt(m_tray ? m_tray->geometry() : QRect(), PanelOpening::byPointer);
}

void App::showTrayPanelAt(const QRect &anchor, PanelOpening opening)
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
    if (m_trayPanel->metaObject()->indexOfSignal("quitRequested()") >= 0)
        connect(m_trayPanel, SIGNAL(quitRequested()), this, SLOT(quit()));
    // Opened by the pointer while the main window is shown, a popup of that window: every
    // window system places a popup relative to its parent and dismisses it on a click outside.
    // Otherwise a window of its own, focused, that closes when it loses activation: a parentless
    // popup cannot place itself on Wayland, nor be dismissed there, and a Wayland compositor
    // dismisses at once a popup that a key press opened (its grab needs a pointer press). Not a
    // child of the main window either: weston then keeps it active when that window is clicked.
    const bool popup = m_window && m_window->isVisible() && !m_window->isMinimized()
                       && opening == PanelOpening::byPointer;
    if (popup)
        m_trayPanel->setParent(m_window, Qt::Popup | Qt::FramelessWindowHint);
    else
        m_trayPanel->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Whether its window lets what lies behind show through is the panel's own choice.
    m_trayPanel->setAttribute(Qt::WA_DeleteOnClose);
    // Placed once its size is known, and again whenever that changes.
    m_trayPanel->adjustSize();
    const QPoint cursor = QCursor::pos();
    auto place = [panel = QPointer<QWidget>(m_trayPanel), anchor, cursor] {
        if (!panel)
            return;
        const QScreen *screen = QGuiApplication::screenAt(anchor.isValid() ? anchor.center() : cursor);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        panel->move(trayPanelPosition(anchor, cursor, panel->size(), screen ? screen->availableGeometry() : QRect()));
    };
    place();
    new TrayPanelKeeper(m_trayPanel, !popup, place);
    m_trayPanel->show();
    if (!popup) {
        m_trayPanel->raise();
        m_trayPanel->activateWindow();
    }
}

QPoint App::trayPanelPosition(const QRect &anchor, const QPoint &cursor, const QSize &size, const QRect &area)
{
    QRect panel(QPoint(0, 0), size);
    panel.moveTopLeft((anchor.isValid() ? anchor.center() : cursor) - QPoint(panel.width() / 2, 0));
    // Below an anchor in the top half of the screen (a top bar), above one in the bottom half
    // (a bottom bar, the main window's status line).
    if (anchor.isValid() && area.isValid() && anchor.center().y() > area.center().y())
        panel.moveBottom(anchor.top() - 4);
    else if (anchor.isValid())
        panel.moveTop(anchor.bottom() + 4);
    // Wholly inside the area; one larger than the area keeps its top left corner in it.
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
