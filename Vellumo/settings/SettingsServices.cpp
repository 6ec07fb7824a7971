/*
 * Fills the settings window's set of services with the process-wide models and with functions that
 * build the sections and forms. The models are fetched at once, while the functions run their
 * bodies only when called, so the links, app information and floating monitor they use are looked
 * up at that time. Each factory call creates a new widget under the given parent.
 */
#include "SettingsServices.h"

#include "DesktopWindows.h"
#include "FloatingMonitor.h"

#include "AnalyticsClient.h"
#include "AppInfo.h"
#include "BuildLinks.h"
#include "ContactSettings.h"
#include "FeedbackDraft.h"
#include "FeedbackSettings.h"

#include "SettingsNavigation.h"
#include "SettingsStore.h"
#include "SmartCleanSettingsSection.h"
#include "StatusModel.h"
#include "StorageAlertMonitor.h"
#include "Telemetry.h"
#include "ThemeStore.h"
#include "UpdateSettingsSection.h"
#include "Updater.h"

#include <QSysInfo>

SettingsServices SettingsServices::shared()
{
    // Returned by value: each caller gets its own set of pointers and functions, but they lead to
    // the same shared models.
    SettingsServices s;
    s.settings = &SettingsStore::standard();
    s.alerts = &StorageAlertMonitor::shared();
    s.status = &StatusModel::shared();
    s.telemetry = &Telemetry::shared();
    s.themes = &ThemeStore::shared();
    s.navigation = &SettingsNavigation::shared();
    // The floating monitor keeps the setting and the status model's viewer and flag itself.
    s.setFloatingMonitorVisible = [](bool show) {
        if (show)
            FloatingMonitor::shared().show();
        else
            FloatingMonitor::shared().hide();
    };
    s.floatingMonitorStaysOnTop = &DesktopWindows::keepsWindowsAboveOnEveryWorkspace;
    s.makeSmartCleanSection = [](QWidget *parent) -> QWidget * {
        return new SmartCleanSettingsSection(SettingsStore::standard(), parent);
    };
    s.makeFeedbackForm = [](QWidget *parent) -> QWidget * {
        auto *draft = new FeedbackDraft(AnalyticsClient::platformName(),
                                        FeedbackSender(BuildLinks::feedbackEndpoint(), BuildLinks::feedbackStyle()),
                                        AppInfo::versionText(AppInfo::load()), QSysInfo::prettyProductName());
        return new FeedbackSettings(draft, BuildLinks::supportEmail(), BuildLinks::socialProfile(), ThemeStore::shared(),
                                    &Telemetry::shared(), parent);
    };
    s.makeUpdatesSection = [](QWidget *parent) {
        const QJsonObject info = AppInfo::load();
        // A missing or non-string entry gives an empty version text below.
        const QJsonValue version = info.value(QStringLiteral("CFBundleShortVersionString"));
        // Without a maker's domain, the feed's own host is where the checks go.
        QString domain = BuildLinks::makerDomain();
        // Only the host part of the feed address is used. If the feed entry is missing too, the
        // domain stays empty.
        if (domain.isEmpty())
            domain = QUrl(info.value(Updater::feedEntry).toString()).host();
        return UpdateSettingsSection::make(Updater::shared(), version.isString() ? version.toString() : QString(), domain,
                                           parent);
    };
    s.makeContactForm = [](QWidget *parent) -> QWidget * {
        return new ContactSettings(ContactLinks::fromBuild(), ThemeStore::shared(), parent);
    };
    return s;
}
