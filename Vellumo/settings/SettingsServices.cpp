#include "SettingsServices.h"

#include "SettingsNavigation.h"
#include "SettingsStore.h"
#include "StatusModel.h"
#include "StorageAlertMonitor.h"
#include "Telemetry.h"
#include "ThemeStore.h"

SettingsServices SettingsServices::shared()
{
    SettingsServices s;
    s.settings = &SettingsStore::standard();
    s.alerts = &StorageAlertMonitor::shared();
    s.status = &StatusModel::shared();
    s.telemetry = &Telemetry::shared();
    s.themes = &ThemeStore::shared();
    s.navigation = &SettingsNavigation::shared();
    // Until the floating monitor is wired in, the switch keeps the setting and the status model.
    s.setFloatingMonitorVisible = [](bool show) {
        SettingsStore::standard().setBool(floatingMonitorKey, show);
        StatusModel::shared().setFloating(show);
    };
    return s;
}
