/*
 * Pins down the rules that decide what telemetry may be sent and in what form, with no client or
 * network involved. Consent is read from the settings store, events turn raw numbers into coarse
 * text buckets, and the configuration drops addresses it does not accept. The activity rules take
 * the time and zone as arguments and keep their memory in the store alone, so the steps of those
 * tests build on each other and must run in order.
 */
#include "SettingsStore.h"
#include "TelemetryModel.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {
// Noon leaves room on both sides: the step that goes back to 11:15 still falls on 7 March.
const QDateTime t0(QDate(2026, 3, 7), QTime(12, 0), QTimeZone::utc());
}

// Consent is opt-out: an empty store grants it, and so does a value of the wrong type.
TEST(TelemetryConsent, OnUnlessTheSwitchIsOff)
{
    auto store = SettingsStore::inMemory();
    EXPECT_EQ(TelemetryConsent::key, "shareAnonymousData");
    EXPECT_TRUE(TelemetryConsent::isGranted(*store));
    store->setString(TelemetryConsent::key, "no");
    EXPECT_TRUE(TelemetryConsent::isGranted(*store));
    // Zero is not converted to false; a stored boolean is needed to refuse.
    store->setInteger(TelemetryConsent::key, 0);
    EXPECT_TRUE(TelemetryConsent::isGranted(*store));
    store->setBool(TelemetryConsent::key, false);
    EXPECT_FALSE(TelemetryConsent::isGranted(*store));
    store->setBool(TelemetryConsent::key, true);
    EXPECT_TRUE(TelemetryConsent::isGranted(*store));
}

TEST(TelemetryEvent, Buckets)
{
    // Limits are decimal and each bucket includes its lower one: 99'999'999 is still "<100MB",
    // 100'000'000 is "100MB-1GB". Negative sizes fall into the lowest bucket, and the largest
    // qint64 into the top one.
    const std::pair<qint64, const char *> sizes[] = {
        {-5, "<100MB"},          {0, "<100MB"},          {99'999'999, "<100MB"},     {100'000'000, "100MB-1GB"},
        {999'999'999, "100MB-1GB"}, {1'000'000'000, "1-10GB"}, {9'999'999'999, "1-10GB"}, {10'000'000'000, "10-50GB"},
        {49'999'999'999, "10-50GB"}, {50'000'000'000, "50GB+"}, {std::numeric_limits<qint64>::max(), "50GB+"},
    };
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(TelemetryEvent::sizeBucket(bytes), text) << bytes;
    // Zero and one have buckets of their own; a negative count reads as "0".
    const std::pair<qint64, const char *> counts[] = {
        {-3, "0"}, {0, "0"}, {1, "1"}, {2, "2-9"}, {9, "2-9"}, {10, "10-99"}, {99, "10-99"}, {100, "100+"},
    };
    for (const auto &[count, text] : counts)
        EXPECT_EQ(TelemetryEvent::countBucket(count), text) << count;
}

TEST(TelemetryEvent, NamesAndProperties)
{
    using P = TelemetryProperties;
    struct Case {
        TelemetryEvent event;
        const char *name;
        P properties;
    };
    // Raw numbers go in and only bucket text comes out: cleanedUp(150'000'000, 12, ...) yields
    // "100MB-1GB" and "10-99". Booleans become the words "true" and "false".
    const Case cases[] = {
        {TelemetryEvent::appActive("window"), "app_active", P{{"surface", "window"}}},
        {TelemetryEvent::junkScanned(9, 2'500'000'000), "junk_scanned", P{{"categories", "9"}, {"reclaimable", "1-10GB"}}},
        {TelemetryEvent::cleanedUp(150'000'000, 12, "clean up"), "cleaned_up",
         P{{"size", "100MB-1GB"}, {"items", "10-99"}, {"source", "clean up"}}},
        {TelemetryEvent::appUninstalled(60'000'000'000), "app_uninstalled", P{{"size", "50GB+"}}},
        {TelemetryEvent::photosScanned(1), "photos_scanned", P{{"candidates", "1"}}},
        {TelemetryEvent::photosDeleted(0), "photos_deleted", P{{"count", "0"}}},
        {TelemetryEvent::filesDeleted(5, 3), "files_deleted", P{{"size", "<100MB"}, {"items", "2-9"}}},
        {TelemetryEvent::storageAlertChanged(false), "storage_alert_changed", P{{"enabled", "false"}}},
        {TelemetryEvent::storageAlertChanged(true), "storage_alert_changed", P{{"enabled", "true"}}},
        {TelemetryEvent::themeChanged("ocean"), "theme_changed", P{{"theme", "ocean"}}},
        {TelemetryEvent::feedbackSent("bug"), "feedback_sent", P{{"kind", "bug"}}},
        {TelemetryEvent::safeToDeleteChecked(100, "review"), "safe_to_delete_checked", P{{"items", "100+"}, {"level", "review"}}},
        {TelemetryEvent::safeToDeleteExplained("keep"), "safe_to_delete_explained", P{{"level", "keep"}}},
        {TelemetryEvent::appOpened(), "app_opened", P{}},
        {TelemetryEvent::firstLaunch(), "first_launch", P{}},
        {TelemetryEvent::dailyActive(), "daily_active", P{}},
    };
    QSet<QString> names;
    // Lower-case words joined by single underscores, so a digit, a capital or a trailing
    // underscore fails.
    static const QRegularExpression snakeCase("^[a-z]+(_[a-z]+)*$");
    for (const Case &c : cases) {
        EXPECT_EQ(c.event.name(), c.name);
        EXPECT_EQ(c.event.properties(), c.properties) << c.name;
        EXPECT_TRUE(snakeCase.match(c.event.name()).hasMatch()) << c.name;
        names.insert(c.event.name());
    }
    // Sixteen cases give fifteen names, because storage_alert_changed appears twice. Two different
    // events sharing a name would lower the number.
    EXPECT_EQ(names.size(), 15);

    EXPECT_EQ(TelemetryEvent::cleanedUp(1, 2, "x"), TelemetryEvent::cleanedUp(1, 2, "x"));
    // Item counts 2 and 3 both land in "2-9", so the properties are equal, yet the events differ:
    // equality looks at the raw arguments.
    EXPECT_NE(TelemetryEvent::cleanedUp(1, 2, "x"), TelemetryEvent::cleanedUp(1, 3, "x"));
    EXPECT_NE(TelemetryEvent::photosScanned(1), TelemetryEvent::photosDeleted(1));
    EXPECT_EQ(TelemetrySuperProperties::properties("Linux"), (P{{"platform", "Linux"}}));
}

TEST(TelemetryActivity, ThrottlesTheActivityEventAndSendsOneDailyActivePerDay)
{
    auto store = SettingsStore::inMemory();
    const QList<TelemetryEvent> both{TelemetryEvent::appActive("window"), TelemetryEvent::dailyActive()};
    const QList<TelemetryEvent> active{TelemetryEvent::appActive("window")};
    const QList<TelemetryEvent> daily{TelemetryEvent::dailyActive()};
    const QList<TelemetryEvent> none;
    struct Step {
        QDateTime now;
        QList<TelemetryEvent> events;
        QDateTime lastActive; // after the step
    };
    const QDateTime beforeMidnight(QDate(2026, 3, 7), QTime(23, 59, 50), QTimeZone::utc());
    // The rows share one store. At 899 s the event is held back, at 900 s it goes out and the
    // stored time moves. When the clock goes back, the stored time lies in the future; the event
    // is sent and the time reset, otherwise activity would stay silent until the clock caught up.
    // The last two rows fall 20 and 40 s after a sent event, so only the change of day at 00:00:10
    // brings anything.
    const Step steps[] = {
        {t0, both, t0},
        {t0.addSecs(899), none, t0},
        {t0.addSecs(900), active, t0.addSecs(900)},
        {t0.addSecs(900 - 3600), active, t0.addSecs(900 - 3600)}, // clock set back an hour
        {beforeMidnight, active, beforeMidnight},
        {beforeMidnight.addSecs(20), daily, beforeMidnight}, // throttled, but a new day
        {beforeMidnight.addSecs(40), none, beforeMidnight},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.now.toString(Qt::ISODate).toStdString());
        // The call both decides and records, so it runs just once per step; a second call at the
        // same time would find the event throttled.
        EXPECT_EQ(TelemetryActivity::activityEvents("window", step.now, QTimeZone::utc(), *store), step.events);
        EXPECT_EQ(store->dateValue(TelemetryActivity::lastActiveKey), step.lastActive);
    }
    EXPECT_EQ(store->stringValue(TelemetryActivity::lastActiveDayKey), "2026-03-08");
}

TEST(TelemetryActivity, DayIsTheUsersCalendarDayAndBadValuesCountAsAbsent)
{
    auto store = SettingsStore::inMemory();
    // An offset in seconds; noon UTC becomes 02:00 on the 8th.
    const QTimeZone aheadFourteen = QTimeZone(14 * 3600);
    // Text that is no date must not throttle: app_active is sent and a proper time replaces it.
    store->setString(TelemetryActivity::lastActiveKey, "yesterday");
    // This is the UTC day of t0. Were the day taken in UTC, it would match and daily_active would
    // be missing.
    store->setString(TelemetryActivity::lastActiveDayKey, "2026-03-07");
    // 12:00 UTC is already the 8th fourteen hours ahead.
    EXPECT_EQ(TelemetryActivity::activityEvents("launch", t0, aheadFourteen, *store),
              (QList<TelemetryEvent>{TelemetryEvent::appActive("launch"), TelemetryEvent::dailyActive()}));
    EXPECT_EQ(store->stringValue(TelemetryActivity::lastActiveDayKey), "2026-03-08");
    EXPECT_EQ(store->dateValue(TelemetryActivity::lastActiveKey), t0);

    // The digits name the right day, but an integer is not the stored text form, so the day counts
    // as unknown and daily_active is sent again. One second after the last activity, app_active
    // stays throttled.
    store->setInteger(TelemetryActivity::lastActiveDayKey, 20260308);
    EXPECT_EQ(TelemetryActivity::activityEvents("launch", t0.addSecs(1), aheadFourteen, *store),
              QList<TelemetryEvent>{TelemetryEvent::dailyActive()});
    // The year is padded to four digits, which keeps the stored day in one fixed form.
    const QDateTime farPast(QDate(812, 1, 2), QTime(0, 0), QTimeZone::utc());
    TelemetryActivity::activityEvents("launch", farPast, QTimeZone::utc(), *store);
    EXPECT_EQ(store->stringValue(TelemetryActivity::lastActiveDayKey), "0812-01-02");
}

TEST(TelemetryConfig, OnlySafeAddressesAreKept)
{
    struct Case {
        const char *key;
        const char *host;
        const char *crash;
        bool analytics;
        bool crashes;
    };
    const Case cases[] = {
        {"", "", "", false, false},
        {"phc_key", "https://events.example.com", "https://k@reports.example.com/1", true, true},
        {"phc_key", "http://events.example.com", "http://reports.example.com/1", false, false},
        {"phc_key", "http://127.0.0.1:8080", "http://localhost:9/r", true, true},
        {"phc_key", "http://[::1]:8080", "ftp://reports.example.com", true, false},
        {"phc_key", "", "https://reports.example.com/1", false, true},
        {"  ", "https://events.example.com", "not a url", false, false},
        {"phc_key", "https://", "https:///path", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.host << " " << c.crash);
        const TelemetryConfig config = TelemetryConfig::make(c.key, c.host, c.crash);
        // Key and host are kept or dropped together: a good key with a refused host ends up empty
        // too, so analytics is never half configured.
        EXPECT_EQ(!config.projectKey.isEmpty(), c.analytics);
        EXPECT_EQ(!config.host.isEmpty(), c.analytics);
        EXPECT_EQ(!config.crashReportAddress.isEmpty(), c.crashes);
    }
}
