#pragma once

#include <QString>

#include <functional>

class QWidget;
class SettingsNavigation;
class SettingsStore;
class StatusModel;
class StorageAlertMonitor;
class Telemetry;
class ThemeStore;

// What the settings window reads and calls: the app-wide models (process-wide in the app,
// owned by the test otherwise; all must outlive the window) and the sections other parts build.
struct SettingsServices {
    SettingsStore *settings = nullptr;
    StorageAlertMonitor *alerts = nullptr;
    StatusModel *status = nullptr;
    Telemetry *telemetry = nullptr;
    ThemeStore *themes = nullptr;
    SettingsNavigation *navigation = nullptr;

    // Shows (true) or hides the floating monitor; showing and hiding keep floatingMonitorKey.
    std::function<void(bool show)> setFloatingMonitorVisible;
    // Whether the window system keeps the monitor above other windows on every workspace;
    // unset: it does.
    std::function<bool()> floatingMonitorStaysOnTop;
    // Sections other parts build; unset or returning null leaves the place empty.
    std::function<QWidget *(QWidget *parent)> makeSmartCleanSection;
    std::function<QWidget *(QWidget *parent)> makeUpdatesSection;
    // The Feedback and Contact tabs' forms.
    std::function<QWidget *(QWidget *parent)> makeFeedbackForm;
    std::function<QWidget *(QWidget *parent)> makeContactForm;

    // Whether the floating monitor is showing, as kept in the settings.
    static inline const QString floatingMonitorKey = QStringLiteral("floatingMonitorVisible");

    // The app's: the process-wide models and the standard settings store.
    static SettingsServices shared();
};
