/*
 * Plays whole runs of the app through the telemetry object and checks what reaches its two
 * outlets, the analytics client and the crash reporter. Fakes log their calls in order, and the
 * last test puts the real HTTP client before a local server. The settings store outlives a run, so
 * a second run over the same store stands for the next launch. Consent is both a stored value and
 * a call to setEnabled; the tests write the store first, because tracking reads it again.
 */
#include "AlertFakes.h"
#include "SettingsStore.h"
#include "Telemetry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QDateTime t0(QDate(2026, 3, 7), QTime(12, 0), QTimeZone::utc());
const TelemetryConfig kFullConfig =
    TelemetryConfig::make("phc_test", "https://events.example.com", "https://key@reports.example.com/7");

// A telemetry object over fakes, as one run of the app sees it.
struct AppRun {
    // The clock and zone are set before launch is called, since launch already sends and records
    // activity.
    explicit AppRun(SettingsStore &store, const TelemetryConfig &config = kFullConfig, QDateTime now = t0)
    {
        // The plain pointers are taken before the fakes are moved away. The telemetry object owns
        // them from then on, so they are valid only as long as it lives.
        auto a = std::make_unique<FakeAnalytics>();
        auto c = std::make_unique<FakeCrashReporter>();
        analytics = a.get();
        crashes = c.get();
        telemetry = std::make_unique<Telemetry>(store, config, std::move(a), std::move(c));
        // The time is copied into the clock and stands still for the whole run, unless a test sets
        // another clock.
        telemetry->setClock([now] { return now; });
        telemetry->setTimeZone(QTimeZone::utc());
    }
    FakeAnalytics *analytics;
    FakeCrashReporter *crashes;
    std::unique_ptr<Telemetry> telemetry;
};

} // namespace

TEST(Telemetry, FirstLaunchWithConsentSetsUpAndSendsTheOpeningEvents)
{
    auto store = SettingsStore::inMemory();
    AppRun run(*store);
    // The spy has to exist before launch, which emits the signal.
    QSignalSpy configured(run.telemetry.get(), &Telemetry::analyticsConfiguredChanged);
    run.telemetry->launch();
    EXPECT_EQ(store->boolValue("hasLaunchedBefore"), true);
    EXPECT_TRUE(run.telemetry->analyticsConfigured());
    EXPECT_TRUE(run.telemetry->crashReportingStarted());
    EXPECT_EQ(configured.count(), 1);
    // The order matters: the client is set up, given its shared properties and opted in before the
    // first capture. The activity pair follows the opening events.
    EXPECT_EQ(run.analytics->calls,
              (QStringList{"setup", "register", "optIn", "capture app_opened", "capture first_launch",
                           "capture app_active", "capture daily_active"}));
    // Index 2 is app_active; launch itself supplies "launch" as the surface.
    EXPECT_EQ(run.analytics->captured.at(2).second, (QVariantMap{{"surface", "launch"}}));

    const AnalyticsConfiguration &c = run.analytics->configuration;
    EXPECT_EQ(c.projectKey, "phc_test");
    EXPECT_EQ(c.host, QUrl("https://events.example.com"));
    EXPECT_FALSE(c.captureApplicationLifecycleEvents);
    EXPECT_FALSE(c.preloadFeatureFlags);
    EXPECT_EQ(c.personProfiles, AnalyticsConfiguration::PersonProfiles::never);
    EXPECT_EQ(run.analytics->superProperties, (QVariantMap{{"platform", "Linux"}}));

    EXPECT_EQ(run.crashes->calls, QStringList{"start"});
    EXPECT_EQ(run.crashes->options.reportAddress, QUrl("https://key@reports.example.com/7"));
    EXPECT_FALSE(run.crashes->options.sendDefaultPersonalData);
    EXPECT_EQ(run.crashes->options.tracesSampleRate, 0);

    // The next launch, ten minutes later: no first launch, the activity event still throttled.
    AppRun next(*store, kFullConfig, t0.addSecs(600));
    next.telemetry->launch();
    // The daily event is missing as well, because the stored day is still 7 March. The new run has
    // fresh fakes, so nothing from the first run is in this list.
    EXPECT_EQ(next.analytics->events(), QStringList{"app_opened"});
}

TEST(Telemetry, ConsentOffAtLaunchSetsUpNothingButRecordsTheLaunch)
{
    auto store = SettingsStore::inMemory();
    store->setBool(TelemetryConsent::key, false);
    AppRun run(*store);
    run.telemetry->launch();
    EXPECT_TRUE(run.analytics->calls.isEmpty());
    EXPECT_TRUE(run.crashes->calls.isEmpty());
    EXPECT_FALSE(run.telemetry->analyticsConfigured());
    // The launch is recorded even without consent, so that switching on later cannot report an old
    // installation as new.
    EXPECT_EQ(store->boolValue("hasLaunchedBefore"), true);
    // Refused activity leaves no trace in the store. If it did, the first activity after switching
    // on would be throttled.
    EXPECT_FALSE(store->contains(TelemetryActivity::lastActiveKey));
    EXPECT_FALSE(store->contains(TelemetryActivity::lastActiveDayKey));
    // Events refused here are dropped, not queued: app_opened does not turn up in the calls after
    // consent is given.
    run.telemetry->track(TelemetryEvent::appOpened());
    run.telemetry->trackActivity("window");
    EXPECT_TRUE(run.analytics->calls.isEmpty());

    // Switched on later in the run: set up then; the first launch is never sent.
    store->setBool(TelemetryConsent::key, true);
    run.telemetry->setEnabled(true);
    run.telemetry->trackActivity("window");
    EXPECT_EQ(run.analytics->calls, (QStringList{"setup", "register", "optIn", "capture app_active", "capture daily_active"}));
    EXPECT_EQ(run.crashes->calls, QStringList{"start"});
    AppRun next(*store, kFullConfig, t0.addDays(1));
    next.telemetry->launch();
    EXPECT_FALSE(next.analytics->events().contains("first_launch"));
}

TEST(Telemetry, TogglingConsentOptsOutAndInAndRestartsTheCrashReporter)
{
    auto store = SettingsStore::inMemory();
    AppRun run(*store);
    QSignalSpy crashes(run.telemetry.get(), &Telemetry::crashReportingStartedChanged);
    // The store is written before setEnabled, and the event comes last so that it meets the new
    // state.
    const auto toggle = [&](bool on) {
        store->setBool(TelemetryConsent::key, on);
        run.telemetry->setEnabled(on);
        run.telemetry->track(TelemetryEvent::storageAlertChanged(on));
    };
    // The first "on" sets everything up. "Off" opts out, and its own event is already refused. The
    // next "on" only opts in again, without a second setup or register.
    toggle(true);
    toggle(false);
    toggle(true);
    // A repeated "on" opts in once more but leaves the running crash reporter alone.
    toggle(true);
    EXPECT_EQ(run.analytics->calls,
              (QStringList{"setup", "register", "optIn", "capture storage_alert_changed", "optOut", "optIn",
                           "capture storage_alert_changed", "optIn", "capture storage_alert_changed"}));
    EXPECT_EQ(run.crashes->calls, (QStringList{"start", "close", "start"}));
    // Started, closed, started: the repeated "on" changes nothing and emits no signal.
    EXPECT_EQ(crashes.count(), 3);

    // Consent withdrawn in the store without setEnabled: track still refuses.
    store->setBool(TelemetryConsent::key, false);
    run.telemetry->track(TelemetryEvent::appOpened());
    EXPECT_FALSE(run.analytics->events().contains("app_opened"));
}

TEST(Telemetry, EmptyConfigurationSetsUpNothing)
{
    struct Case {
        TelemetryConfig config;
        bool analytics;
        bool crashes;
    };
    // The two outlets are independent: a missing crash address leaves analytics working, and a
    // missing project key leaves crash reporting working.
    const Case cases[] = {
        {TelemetryConfig{}, false, false},
        {TelemetryConfig::make("phc_test", "https://events.example.com", ""), true, false},
        {TelemetryConfig::make("", "https://events.example.com", "https://reports.example.com"), false, true},
    };
    for (const Case &c : cases) {
        auto store = SettingsStore::inMemory();
        AppRun run(*store, c.config);
        run.telemetry->launch();
        EXPECT_EQ(run.telemetry->analyticsConfigured(), c.analytics);
        EXPECT_EQ(!run.analytics->captured.isEmpty(), c.analytics);
        EXPECT_EQ(run.telemetry->crashReportingStarted(), c.crashes);
        EXPECT_EQ(!run.crashes->calls.isEmpty(), c.crashes);
        // Activity is recorded only when analytics is set up to send it; consent alone is not
        // enough.
        EXPECT_EQ(store->contains(TelemetryActivity::lastActiveKey), c.analytics);
    }
}

TEST(Telemetry, ActivityFollowsTheClock)
{
    auto store = SettingsStore::inMemory();
    AppRun run(*store);
    run.telemetry->setEnabled(true);
    QDateTime now = t0;
    // Captured by reference, so moving now also moves the clock that telemetry reads.
    run.telemetry->setClock([&now] { return now; });
    // These are increments, giving 0, 899, 900 and 1799 s. The last is 899 s after the event sent
    // at 900 s and is still throttled.
    for (const qint64 step : {0, 899, 1, 899}) {
        now = now.addSecs(step);
        run.telemetry->trackActivity("menu_bar");
    }
    // Two activity events at 0 and 900 s, one daily-active event.
    EXPECT_EQ(run.analytics->events(), (QStringList{"app_active", "daily_active", "app_active"}));
}

// The real client against a loopback server: nothing leaves without consent.
TEST(Telemetry, HttpClientSendsOnlyWithConsent)
{
    QTemporaryDir state;
    HttpStub stub;
    // The address has a path of its own, to show that the client appends to it and does not
    // replace it.
    const TelemetryConfig config = TelemetryConfig::make("phc_test", stub.url("/ingest").toString(), "");
    auto store = SettingsStore::inMemory();
    store->setBool(TelemetryConsent::key, false);
    {
        // No crash reporter is given, and the configuration has no address for one.
        Telemetry telemetry(*store, config, std::make_unique<HttpAnalyticsClient>(state.path()), nullptr);
        telemetry.launch();
        telemetry.trackActivity("window");
        telemetry.track(TelemetryEvent::cleanedUp(1, 1, "clean up"));
        // That nothing was sent can only be seen by giving the event loop time to send it.
        spinEventLoop(300);
        EXPECT_TRUE(stub.requests.isEmpty());

        store->setBool(TelemetryConsent::key, true);
        telemetry.setEnabled(true);
        telemetry.track(TelemetryEvent::cleanedUp(2'000'000'000, 3, "clean up"));
        QSignalSpy received(&stub, &HttpStub::received);
        ASSERT_TRUE(received.wait(5000));
    }
    // Exactly one request: the events refused earlier were not kept and sent once consent came.
    ASSERT_EQ(stub.requests.size(), 1);
    const HttpStub::Request &request = stub.requests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/ingest/capture/");
    EXPECT_EQ(request.contentType, "application/json");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("api_key").toString(), "phc_test");
    EXPECT_EQ(body.value("event").toString(), "cleaned_up");
    // The test fixes no value for the identifier, only that there is one.
    EXPECT_FALSE(body.value("distinct_id").toString().isEmpty());
    // The whole map is compared, so an extra property would fail too. The event's own properties
    // are joined by the shared platform, and 2'000'000'000 bytes and 3 items arrive as buckets
    // only.
    EXPECT_EQ(body.value("properties").toObject().toVariantMap(),
              (QVariantMap{{"size", "1-10GB"}, {"items", "2-9"}, {"source", "clean up"}, {"platform", "Linux"},
                           {"$process_person_profile", false}}));
}
