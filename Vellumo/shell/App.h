#pragma once

#include "Model.h"
#include "ShellServices.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QApplication;
class QLocalServer;
class QMenu;
class QSystemTrayIcon;
#include "MainView.h"
class SettingsStore;

// One instance per settings folder: the first launch holds a lock beside the settings and
// listens on a local socket (in the session's runtime folder) for the life of the process; a
// later launch finds the lock taken, asks the holder to bring its main window forward and
// exits. The holder writes where it listens into the lock file, so a launch from another
// session (another runtime folder, or none) finds it too. The lock (released by the kernel when
// its holder ends, however it ends) tells a live instance from a socket a crashed one left
// behind, so two launches racing never both run and a live instance's socket is never taken
// over. Made by main() and lives until the process ends.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        first,      // this process is the instance and listens
        handedOver, // another instance runs and was asked to come forward: exit
        failed,     // another instance holds the lock but never answered, or listening failed
    };

    // name: the socket; lockPath: the lock file, made (with its folder) by the rules of the
    // app's own files.
    SingleInstance(QString name, QString lockPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket name of the current user's session for the settings folder in use.
    static QString defaultName();
    // The lock beside the settings it protects.
    static QString defaultLockPath();
    // True when an instance answered on name and was asked to come forward.
    static bool notifyRunning(const QString &name, int timeoutMs = 1000);
    // Becomes the instance or hands over to the one that is; waits up to handOverTimeoutMs for
    // an instance that holds the lock but is not listening yet (it is starting).
    Claim claim(int handOverTimeoutMs = 10000);
    // Starts listening (replacing a socket nobody answers on); false when that fails.
    bool listen();
    // Runs between taking the lock and listening (tests pause there to race two launches).
    void setBeforeListen(std::function<void()> hook) { m_beforeListen = std::move(hook); }

signals:
    void activationRequested();

private:
    // Where the socket is, as a path another session can reach.
    QString socketPath() const;
    // Where the lock's holder said it listens; none when it has not said yet.
    QString holderSocket() const;

    QString m_name;
    QString m_lockPath;
    QLocalServer *m_server = nullptr;
    int m_lock = -1;
    std::function<void()> m_beforeListen;
};

// The application: owns the one model for the life of the process, the main window (made
// again when it was closed), the tray icon, the start-up sequence and its one way to end,
// quit() (Ctrl+Q in any of its windows from start() on, "Quit Vellumo" in the tray's menu and
// panel, the last window gone without a tray).
class App final : public QObject
{
    Q_OBJECT
public:
    struct Options {
        AppModel::RemovalOperation moveToTrash = &AppModel::defaultMoveToTrash;
        AppModel::RemovalOperation deletePermanently = &AppModel::defaultDeletePermanently;
        AppModel::Environment environment = AppModel::Environment::standard();
        QJsonObject appInfo;   // the information list (version, update feed)
        bool useTray = true;   // show the tray icon when the desktop has a tray
    };

    App(ShellServices services, SettingsStore &settings, Options options, QObject *parent = nullptr);
    ~App() override;

    // Names, style, palette and fonts of the whole app.
    static void configure(QApplication &app);

    AppModel &model() { return *m_model; }
    ShellServices &services() { return m_services; }

    // Sets the icon, the tray and shows the main window; the start-up sequence follows once
    // the event loop runs.
    void start();
    // Telemetry launch, floating monitor, updater (with an update feed only), notification hook.
    void finishLaunching();
    // Opens the main window, making it again if it was closed, and brings it forward.
    void showMainWindow();
    // A click on a notification: the registered opener (if any), then the app comes forward.
    void notificationClicked();

    MainView *mainWindow() const { return m_window; }
    bool hasMainWindowOpener() const { return bool(m_mainWindowOpener); }
    // The tray is known only once the desktop's tray host has answered (or is known to be
    // absent, or has not answered in time): until then the start goes on without it.
    enum class Tray { pending, shown, none };
    Tray tray() const { return m_trayState; }
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QWidget *trayPanel() const { return m_trayPanel; }
    // Where the tray panel goes: centred under an anchor (the tray icon, the "Live status"
    // button) in the top half of the area and above one in the bottom half, at the cursor
    // without an anchor, always wholly inside the screen's area.
    static QPoint trayPanelPosition(const QRect &anchor, const QPoint &cursor, const QSize &size, const QRect &area);
    enum class PanelOpening { byPointer, byKeyboard };
    // Opens the panel at the tray icon (or the pointer), or closes an open one.
    void showTrayPanel();
    // Opens the panel at an anchor in screen coordinates (none: the pointer), or closes an
    // open one: opened by the pointer while the main window is shown, a popup of that window;
    // else a focused window of its own. Escape closes it either way.
    void showTrayPanelAt(const QRect &anchor, PanelOpening opening);
    // Whether closing the last window keeps the process: only while a tray icon is shown.
    bool keepsRunningWithoutWindows() const;

public slots:
    // Ends the app from any state: every shown window gets its close, so each ends what it shows
    // (Smart Clean's review is cancelled), then the event loop ends whether or not a window
    // agreed. A removal under way stops after its current item when the
    // model goes with the app.
    void quit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The tray left pending: shown, or none (the window's status line then opens the panel).
    void traySettled();

private slots:
    // The tray panel's requests.
    void openMainWindowFromPanel();
    void openSettingsFromPanel();

private:
    void setUpTray();
    // Makes the tray when the host answered or is absent and Qt then finds a tray; else none.
    void settleTray(bool hostUsable);
    // Without a tray the status panel opens from the main window's status line.
    void addLiveStatusButton();
    // Without a tray icon the app ends when its last window has gone.
    void quitWhenNoWindowIsLeft();
    // Whether a window of the app is on screen (minimized counts; menus and popups do not).
    static bool anyWindowShown();
    void activate();

    ShellServices m_services;
    SettingsStore &m_settings;
    Options m_options;
    std::unique_ptr<AppModel> m_model;
    QPointer<MainView> m_window;
    std::function<void()> m_mainWindowOpener;
    Tray m_trayState = Tray::pending;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    QPointer<QWidget> m_trayPanel;
    QTimer m_windowGone;
};
