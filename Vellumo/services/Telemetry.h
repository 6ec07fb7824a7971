#pragma once

#include "TelemetryModel.h"

#include <QDateTime>
#include <QObject>
#include <QTimeZone>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AnalyticsClient;
class CrashReporter;
class SettingsStore;

// Anonymous usage events and crash reports, both only while the user allows them. Every
// sender goes through track(). Lives on the GUI thread.
class Telemetry final : public QObject
{
    Q_OBJECT
public:
    // The clients may be null (nothing configured for them); the store must outlive this.
    Telemetry(SettingsStore &store, const TelemetryConfig &config, std::unique_ptr<AnalyticsClient> analytics,
              std::unique_ptr<CrashReporter> crashReporter, QObject *parent = nullptr);
    ~Telemetry() override;

    // The app's instance: the standard settings store and the build's configuration.
    static Telemetry &shared();

    // Sends one event when the client is set up and consent holds.
    void track(const TelemetryEvent &event);
    // Applies the user's consent to the analytics client and the crash reporter.
    void setEnabled(bool consent);
    // Sends the activity events due for a surface ("launch", "window", "menu_bar").
    void trackActivity(const QString &surface);
    // Start-up: consent, the opening events and the launch activity.
    void launch();

    bool analyticsConfigured() const { return m_analyticsConfigured; }
    bool crashReportingStarted() const { return m_crashReportingStarted; }
    // Added to every event; built on first use.
    const TelemetryProperties &superProperties();
    static QVariantMap anyProperties(const TelemetryProperties &properties);

    // Tests pin the clock and the calendar's time zone.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setTimeZone(const QTimeZone &zone) { m_zone = zone; }

signals:
    void analyticsConfiguredChanged(bool configured);
    void crashReportingStartedChanged(bool started);

private:
    void setAnalyticsConfigured(bool configured);
    void setCrashReportingStarted(bool started);
    bool consentGranted() const;

    SettingsStore &m_store;
    TelemetryConfig m_config;
    std::unique_ptr<AnalyticsClient> m_analytics;
    std::unique_ptr<CrashReporter> m_crashReporter;
    bool m_analyticsConfigured = false;
    bool m_crashReportingStarted = false;
    std::optional<TelemetryProperties> m_superProperties;
    std::function<QDateTime()> m_clock;
    std::optional<QTimeZone> m_zone; // the system's current zone unless pinned
};
