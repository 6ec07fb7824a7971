/*
 * Gates usage events and crash reports behind the stored consent and the build's configuration.
 * launch() opens the session: it applies the consent through setEnabled(), which sets up the
 * clients, and then sends the opening events. Events pass through track(), which checks both the
 * setup flag and the consent in the store. The two flags record what has been set up, and their
 * setters signal changes.
 */
#include "Telemetry.h"

#include "AnalyticsClient.h"
#include "BuildConfig.h"
#include "CrashReporter.h"
#include "SettingsStore.h"

namespace {
const QString kHasLaunchedBefore = QStringLiteral("hasLaunchedBefore");
}

// Nothing is set up or sent here; the clients stay idle until setEnabled() is called with consent.
Telemetry::Telemetry(SettingsStore &store, const TelemetryConfig &config, std::unique_ptr<AnalyticsClient> analytics,
                     std::unique_ptr<CrashReporter> crashReporter, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_config(config),
      m_analytics(std::move(analytics)),
      m_crashReporter(std::move(crashReporter)),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

// Defined here, where the client types are complete; the header only declares them, and unique_ptr
// could not delete them there.
Telemetry::~Telemetry() = default;

Telemetry &Telemetry::shared()
{
    static Telemetry *instance = [] {
        const TelemetryConfig config = TelemetryConfig::make(QString::fromUtf8(BuildConfig::analyticsKey),
                                                             QString::fromUtf8(BuildConfig::analyticsHost),
                                                             QString::fromUtf8(BuildConfig::crashReportUrl));
        // An empty setting leaves its pointer null, and setEnabled() then skips that half, so
        // analytics and crash reports can be configured independently.
        std::unique_ptr<AnalyticsClient> analytics;
        if (!config.projectKey.isEmpty())
            analytics = std::make_unique<HttpAnalyticsClient>(userStateFolder());
        std::unique_ptr<CrashReporter> crashes;
        if (!config.crashReportAddress.isEmpty())
            crashes = std::make_unique<LocalCrashReporter>(LocalCrashReporter::defaultFolder(),
                                                           QString::fromUtf8(BuildConfig::version));
        // Lives as long as the process; never destroyed after the application object.
        return new Telemetry(SettingsStore::standard(), config, std::move(analytics), std::move(crashes));
    }();
    return *instance;
}

bool Telemetry::consentGranted() const
{
    return TelemetryConsent::isGranted(m_store);
}

void Telemetry::track(const TelemetryEvent &event)
{
    // Consent is read from the store for each event, because m_analyticsConfigured stays true
    // after an opt-out. The flag is set only where m_analytics was found non-null, so the call
    // below needs no null check.
    if (!m_analyticsConfigured || !consentGranted())
        return;
    m_analytics->capture(event.name(), anyProperties(event.properties()));
}

// The argument steers the clients but is not stored. A caller changing the consent must write it
// to the store first, or track() goes on using the old value.
void Telemetry::setEnabled(bool consent)
{
    if (!m_config.projectKey.isEmpty() && m_analytics) {
        if (consent) {
            // Setup happens once per process. With consent going on, off, on, the third call finds
            // the flag set and only opts in again.
            if (!m_analyticsConfigured) {
                AnalyticsConfiguration configuration;
                configuration.projectKey = m_config.projectKey;
                configuration.host = m_config.host;
                configuration.captureApplicationLifecycleEvents = false;
                configuration.preloadFeatureFlags = false;
                configuration.personProfiles = AnalyticsConfiguration::PersonProfiles::never;
                m_analytics->setup(configuration);
                m_analytics->registerSuperProperties(anyProperties(superProperties()));
                setAnalyticsConfigured(true);
            }
            m_analytics->optIn();
        } else if (m_analyticsConfigured) {
            m_analytics->optOut(); // stays set up; track() stops on the consent check
        }
    }
    if (!m_config.crashReportAddress.isEmpty() && m_crashReporter) {
        // Unlike analytics, the reporter is closed when consent ends and the flag is reset, so a
        // later consent starts it afresh.
        if (consent && !m_crashReportingStarted) {
            CrashReporterOptions options;
            options.reportAddress = m_config.crashReportAddress;
            options.sendDefaultPersonalData = false;
            options.tracesSampleRate = 0;
            m_crashReporter->start(options);
            setCrashReportingStarted(true);
        } else if (!consent && m_crashReportingStarted) {
            m_crashReporter->close();
            setCrashReportingStarted(false);
        }
    }
}

void Telemetry::trackActivity(const QString &surface)
{
    // Checked before the events are worked out, not only in track(), because the calculation is
    // handed the store and should not run when nothing can be sent.
    if (!m_analyticsConfigured || !consentGranted())
        return;
    // Unless pinned, the zone is looked up on each call, so a change of the system's zone takes
    // effect while the app runs.
    const QList<TelemetryEvent> events = TelemetryActivity::activityEvents(
        surface, m_clock(), m_zone.value_or(QTimeZone::systemTimeZone()), m_store);
    for (const TelemetryEvent &event : events)
        track(event);
}

void Telemetry::launch()
{
    // Read before it is overwritten, or no launch would count as the first. The flag is written
    // even without consent, so a user who agrees later gets no first-launch event on the next
    // start.
    const bool launchedBefore = m_store.boolValue(kHasLaunchedBefore).value_or(false);
    m_store.setBool(kHasLaunchedBefore, true);
    // Must come before the events: track() drops them until this has set up the client.
    setEnabled(consentGranted());
    track(TelemetryEvent::appOpened());
    if (!launchedBefore)
        track(TelemetryEvent::firstLaunch());
    trackActivity(QStringLiteral("launch"));
}

const TelemetryProperties &Telemetry::superProperties()
{
    if (!m_superProperties)
        m_superProperties = TelemetrySuperProperties::properties(AnalyticsClient::platformName());
    return *m_superProperties;
}

QVariantMap Telemetry::anyProperties(const TelemetryProperties &properties)
{
    QVariantMap result;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

void Telemetry::setAnalyticsConfigured(bool configured)
{
    if (m_analyticsConfigured == configured)
        return;
    // Assigned before the signal, so a slot that asks analyticsConfigured() gets the new value.
    m_analyticsConfigured = configured;
    emit analyticsConfiguredChanged(configured);
}

void Telemetry::setCrashReportingStarted(bool started)
{
    if (m_crashReportingStarted == started)
        return;
    m_crashReportingStarted = started;
    emit crashReportingStartedChanged(started);
}
