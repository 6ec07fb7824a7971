#pragma once

#include "LargeFileSetting.h"
#include "Model.h"
#include "StorageAlerts.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QMenu;
class QWidget;

// The colours of the current theme.
struct ThemeColors {
    QColor accent;
    QColor top;
    QColor bottom;

    // The default theme, used until a theme store is wired in.
    static ThemeColors fallback()
    {
        return {QColor::fromRgbF(0.47f, 0.94f, 0.80f), QColor::fromRgbF(0.12f, 0.09f, 0.25f),
                QColor::fromRgbF(0.08f, 0.10f, 0.21f)};
    }
};

// The settings pane to show when the settings window opens; `current` keeps the last one.
enum class SettingsPane { current, general, feedback };

// Everything the shell calls that lives in other parts of the app. Each hook has a harmless
// default, so the shell runs (and is tested) before those parts are wired in. `observe*`
// hooks connect a change of the outside state to a slot, with receiver as the connection's
// context.
struct ShellServices {
    using Slot = std::function<void()>;
    using Observer = std::function<void(QObject *receiver, Slot slot)>;

    // ---- start-up, in this order ----
    // Applies the telemetry consent, records the launch and sends the launch events.
    Slot telemetryLaunch = [] {};
    // Shows the floating monitor when the user left it on.
    Slot restoreFloatingMonitor = [] {};
    // Starts the updater and observes whether it can check; called only with an update feed.
    Slot startUpdater = [] {};
    // Whether desktop notifications can be shown (the storage-alert monitor knows).
    std::function<bool()> notificationsAvailable = [] { return false; };
    // Installs the handler a click on a notification runs.
    std::function<void(Slot onClick)> setNotificationClickHandler = [](Slot) {};

    // ---- the model ----
    // Connects the app's one model, once made, to the parts that follow it (what a removal took
    // leaves the status model's lists).
    std::function<void(AppModel &model)> connectModel = [](AppModel &) {};

    // ---- main window ----
    // Sends the activity event of a surface ("window") when the user allows anonymous data.
    std::function<void(const QString &surface)> trackActivity = [](const QString &) {};
    // Hands the model to Smart Clean (a weak reference on its side).
    std::function<void(AppModel *model)> setSmartCleanerModel = [](AppModel *) {};
    // Adds the application's own commands ("Check for Updates…") to the tray icon's menu.
    std::function<void(QMenu *menu)> addApplicationCommands = [](QMenu *) {};
    // Opens (or raises) the settings window on a pane.
    std::function<void(SettingsPane pane)> openSettings = [](SettingsPane) {};
    // The large-file threshold label of a setting in megabytes ("100 MB").
    std::function<QString(qint64 megabytes)> largeFileLabel = &LargeFileSetting::label;

    // ---- theme ----
    std::function<ThemeColors()> theme = &ThemeColors::fallback;
    Observer observeTheme = [](QObject *, Slot) {};

    // ---- storage alert ----
    std::function<StorageAlertRule()> storageAlertRule = [] { return StorageAlertRule::defaultRule(); };
    Observer observeStorageAlertRule = [](QObject *, Slot) {};

    // ---- places for the screens other parts build; empty until they are wired in ----
    // The page view of a page (made afresh each time the page comes into view).
    std::function<QWidget *(Page page, AppModel &model, QWidget *parent)> makePage;
    // The removal review sheet and the uninstall sheet (made afresh for each presentation).
    std::function<QWidget *(AppModel &model, QWidget *parent)> makeReviewSheet;
    std::function<QWidget *(AppModel &model, QWidget *parent)> makeUninstallSheet;
    // The panel the tray icon drops down.
    std::function<QWidget *(AppModel &model, QWidget *parent)> makeTrayPanel;
    // The tray icon's tooltip (the free-space line) and symbol, and when either changes.
    std::function<QString()> trayToolTip;
    std::function<QIcon()> trayIcon;
    Observer observeTrayToolTip = [](QObject *, Slot) {};
    // Tells the rest of the app whether the tray icon is shown, once the tray is known.
    std::function<void(bool shown)> reportTray = [](bool) {};

    // ---- build-time links ----
    QUrl donationUrl;
    // Where "Feedback & contact" leads in this build: a form that sends (to the endpoint or by
    // e-mail), and the Contact tab's channels. All there unless the launch finds otherwise.
    struct FeedbackReach {
        bool sends = true;
        bool x = true;
        bool discord = true;
        bool email = true;
    };
    FeedbackReach feedbackReach;
};
