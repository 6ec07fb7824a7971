/*
 * Builds real settings, telemetry, alert, status and theme objects around fakes, so a test can
 * drive them and read back what was asked for. The constructor wires them in dependency order, and
 * services() then hands out the bundle of pointers the settings code works with. Volume figures
 * reach the status model through a callback that reads the fixture's own field.
 */
#pragma once

// The settings window's models over in-memory settings, a fake notifier, a fake analytics
// client and a fake login item; the volume figures are the test's.
#include "AlertFakes.h"
#include "LoginItem.h"
#include "SettingsNavigation.h"
#include "SettingsServices.h"
#include "SettingsStore.h"
#include "StatusModel.h"
#include "StorageAlertMonitor.h"
#include "Telemetry.h"
#include "ThemeStore.h"

#include <memory>

struct FakeLoginItem final : LoginItemService {
    bool enabled = false;
    bool succeed = true;
    QList<bool> requests;
    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool value) override
    {
        // Recorded before the outcome is decided, so a refused request is still listed while
        // enabled keeps its old value.
        requests.append(value);
        if (succeed)
            enabled = value;
        return succeed;
    }
};

// Members are destroyed in reverse order, so store outlives the objects built on it. Callbacks
// capture this, so the fixture must stay at one address.
struct SettingsFixture {
    std::unique_ptr<SettingsStore> store = SettingsStore::inMemory();
    FakeNotifier notifier;
    FakeAnalytics *analytics = new FakeAnalytics; // owned by telemetry
    std::unique_ptr<Telemetry> telemetry;
    std::unique_ptr<StorageAlertMonitor> alerts;
    std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
    VolumeCapacity volume{500'000'000'000, 120'000'000'000};
    std::unique_ptr<StatusModel> status;
    std::unique_ptr<ThemeStore> themes;
    SettingsNavigation navigation;
    QList<bool> floatingRequests;

    SettingsFixture()
    {
        telemetry = std::make_unique<Telemetry>(
            *store, TelemetryConfig::make("test-key", "https://analytics.example", QString()),
            std::unique_ptr<AnalyticsClient>(analytics), nullptr);
        telemetry->setEnabled(true);
        alerts = std::make_unique<StorageAlertMonitor>(*store, notifier, *telemetry);
        StatusModel::Services s;
        s.sample = [](std::stop_token) { return ResourceSample{}; };
        s.readVolume = [this] { return volume; };
        s.loginItem = login;
        s.evaluateAlerts = [](qint64, qint64) {};
        // The rule is looked up at each call, so a changed rule counts without rebuilding the
        // status model.
        s.isAlertTriggered = [this](qint64 c, qint64 a) { return StorageAlerts::isTriggered(alerts->rule(), c, a); };
        s.sleep = [](std::chrono::milliseconds, QObject *, std::function<void()>) {}; // the clock never ticks
        s.home = "/home/test";
        status = std::make_unique<StatusModel>(std::move(s));
        status->setTrayShown(true); // a desktop with a tray, as designed
        themes = std::make_unique<ThemeStore>(*store);
    }

    void setVolume(qint64 capacity, qint64 available)
    {
        // Set before the refresh, because readVolume returns this field: after setVolume(500, 40)
        // it gives capacity 500, available 40.
        volume = {capacity, available};
        status->refreshStorage();
    }

    // The raw pointers are borrowed, so the result must not outlive the fixture.
    SettingsServices services()
    {
        SettingsServices s;
        s.settings = store.get();
        s.alerts = alerts.get();
        s.status = status.get();
        s.telemetry = telemetry.get();
        s.themes = themes.get();
        s.navigation = &navigation;
        s.setFloatingMonitorVisible = [this](bool show) {
            // Repeated requests are kept too, whereas the store holds just the latest value.
            floatingRequests << show;
            store->setBool(SettingsServices::floatingMonitorKey, show);
        };
        return s;
    }
};
