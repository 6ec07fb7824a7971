/*
 * Drives a monitor through rule changes, disk readings, permission answers and restarts, and
 * checks what reaches the store, the notifier and telemetry. Every test starts from a Fixture,
 * whose lambdas feed the monitor a settable clock and settable volume figures. Changing the rule
 * takes effect in two stages: the new rule and emptied states are stored at once, while the
 * permission request and the alert that may follow need settle() to run the event loop and answer
 * the notifier. Calling evaluate() directly acts immediately. Alert dates are kept under the
 * rule's label, which is why the expected states use keys such as "below 50 GB free".
 */
#include "AlertFakes.h"
#include "SettingsStore.h"
#include "StorageAlertMonitor.h"
#include "Telemetry.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Decimal gigabytes, as in the expected texts: 30 * GB must read "30 GB", whereas 30 * 2^30 bytes
// would come to about 32.2 GB.
constexpr qint64 GB = 1'000'000'000;
const QDateTime t0(QDate(2026, 3, 7), QTime(12, 0), QTimeZone::utc());

// A monitor over an in-memory store, a fake notifier and telemetry with a fake client,
// with the volume figures and the clock in the test's hands.
struct Fixture {
    Fixture()
    {
        store = SettingsStore::inMemory();
        auto client = std::make_unique<FakeAnalytics>();
        // Taken before the move below empties client. The pointer does not own the fake.
        analytics = client.get();
        telemetry = std::make_unique<Telemetry>(
            *store, TelemetryConfig::make("phc_test", "https://events.example.com", ""), std::move(client), nullptr);
        telemetry->setEnabled(true);
        // Drops whatever switching telemetry on recorded, so the list starts empty for the test.
        analytics->calls.clear();
    }
    // Creates the monitor on first use, so a test can fill the store or change the notifier
    // beforehand. Later calls return the same object.
    StorageAlertMonitor &monitor()
    {
        if (!m_monitor) {
            m_monitor = std::make_unique<StorageAlertMonitor>(*store, notifier, *telemetry);
            // Both lambdas read the fixture's fields when called, so a test moves time or changes
            // the free space by assigning to them, even after the monitor exists.
            m_monitor->setClock([this] { return now; });
            m_monitor->setFiguresSource([this] { return StorageAlertMonitor::VolumeFigures{capacity, available}; });
        }
        return *m_monitor;
    }
    // Lets the monitor's queued work run, then answers the notifier, until all is done.
    void settle()
    {
        // Queued work may put a question to the notifier, and an answer may queue more work, so
        // the two alternate. Five rounds is a fixed bound: a longer chain of steps would need a
        // higher number.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            notifier.answerAll();
        }
    }
    QByteArray stored(const QString &key) const { return store->dataValue(key).value_or("<none>"); }

    // Declaration order matters: members are destroyed in reverse, and both telemetry and the
    // monitor are built on *store, so the store has to go after them.
    std::unique_ptr<SettingsStore> store;
    FakeAnalytics *analytics = nullptr;
    std::unique_ptr<Telemetry> telemetry;
    FakeNotifier notifier;
    QDateTime now = t0;
    qint64 capacity = 500 * GB;
    // Already below the default 50 GB limit, so enabling the default rule alerts without any
    // further setup.
    qint64 available = 30 * GB;

private:
    // Last, so that it is destroyed before the store, telemetry and notifier it was given.
    std::unique_ptr<StorageAlertMonitor> m_monitor;
};

// The label does not depend on the switch, so this rule's state has the same key as the disabled
// default, "below 50 GB free".
StorageAlertRule enabledDefault()
{
    StorageAlertRule rule = StorageAlertRule::defaultRule();
    rule.enabled = true;
    return rule;
}

} // namespace

// Creating a monitor stores nothing. Evaluating stores the states but not the rule, and since the
// default rule is off, 10 GB free leaves an entry without a date.
TEST(StorageAlertMonitor, FirstLaunchWritesOneStateWithoutADate)
{
    Fixture f;
    StorageAlertMonitor &m = f.monitor();
    EXPECT_EQ(m.rule(), StorageAlertRule::defaultRule());
    EXPECT_TRUE(m.states().isEmpty());
    EXPECT_FALSE(f.store->contains(StorageAlertMonitor::ruleKey));
    EXPECT_FALSE(f.store->contains(StorageAlertMonitor::statesKey));
    EXPECT_EQ(m.authorization(), NotificationAuthorization::notDetermined);

    QSignalSpy states(&m, &StorageAlertMonitor::statesChanged);
    m.evaluate(f.capacity, 10 * GB);
    m.evaluate(f.capacity, 10 * GB);
    EXPECT_EQ(states.count(), 2); // every evaluation tells, changed or not
    EXPECT_EQ(f.stored(StorageAlertMonitor::statesKey), R"({"below 50 GB free":{}})");
    EXPECT_FALSE(f.store->contains(StorageAlertMonitor::ruleKey));
    EXPECT_TRUE(f.notifier.posts.isEmpty());
    EXPECT_EQ(f.notifier.beeps, 0);
}

TEST(StorageAlertMonitor, EnablingARuleAlreadyPastPostsExactlyOneAlert)
{
    Fixture f;
    StorageAlertMonitor &m = f.monitor();
    // The rule is still off, so this leaves a dateless entry for setRule() to clear.
    m.evaluate(f.capacity, f.available);
    QSignalSpy rules(&m, &StorageAlertMonitor::ruleChanged);
    QSignalSpy authorization(&m, &StorageAlertMonitor::authorizationChanged);
    m.setRule(enabledDefault());
    EXPECT_EQ(rules.count(), 1);
    // The states are emptied inside setRule() itself, before the event loop has run.
    EXPECT_TRUE(m.states().isEmpty());
    EXPECT_EQ(f.stored(StorageAlertMonitor::statesKey), "{}");
    EXPECT_EQ(StorageAlertRule::fromJson(f.stored(StorageAlertMonitor::ruleKey)), enabledDefault());
    EXPECT_TRUE(f.notifier.posts.isEmpty()); // nothing before permission was asked

    f.settle();
    EXPECT_EQ(f.notifier.requests, 1);
    EXPECT_EQ(m.authorization(), NotificationAuthorization::authorized);
    EXPECT_EQ(authorization.count(), 1);
    ASSERT_EQ(f.notifier.posts.size(), 1);
    EXPECT_EQ(f.notifier.posts[0].identifier, "storage-alert");
    EXPECT_EQ(f.notifier.posts[0].title, "Storage is running low");
    EXPECT_EQ(f.notifier.posts[0].body,
              "Only 30 GB is free on your Mac, below your 50 GB alert. Open Vellumo to free up space.");
    EXPECT_EQ(m.states().value("below 50 GB free").alertedAt, t0);

    // The status model's next reading a minute later.
    f.now = t0.addSecs(60);
    // Only 60 seconds have passed since the alert, far short of the full day a daily repeat needs.
    m.evaluate(f.capacity, f.available);
    EXPECT_EQ(f.notifier.posts.size(), 1);
    EXPECT_EQ(f.notifier.beeps, 0);
}

TEST(StorageAlertMonitor, EveryRuleChangeRearmsAndAnIdenticalRuleDoesNothing)
{
    Fixture f;
    StorageAlertMonitor &m = f.monitor();
    m.setRule(enabledDefault());
    f.settle();
    ASSERT_EQ(f.notifier.posts.size(), 1);

    // Only repeatDaily changes: the date is dropped and the rule alerts again.
    StorageAlertRule noRepeat = enabledDefault();
    // The label stays the same, so the old date would still be found if setRule() did not clear
    // the states.
    noRepeat.repeatDaily = false;
    m.setRule(noRepeat);
    EXPECT_TRUE(m.states().isEmpty());
    f.settle();
    EXPECT_EQ(f.notifier.posts.size(), 2);

    // An identical rule: no signal, no write, no request.
    f.store->remove(StorageAlertMonitor::ruleKey);
    f.store->remove(StorageAlertMonitor::statesKey);
    QSignalSpy rules(&m, &StorageAlertMonitor::ruleChanged);
    QSignalSpy states(&m, &StorageAlertMonitor::statesChanged);
    const int requests = f.notifier.requests;
    m.setRule(noRepeat);
    f.settle();
    EXPECT_EQ(rules.count(), 0);
    EXPECT_EQ(states.count(), 0);
    EXPECT_FALSE(f.store->contains(StorageAlertMonitor::ruleKey));
    EXPECT_FALSE(f.store->contains(StorageAlertMonitor::statesKey));
    EXPECT_EQ(f.notifier.requests, requests);
    // The states in memory still hold the second alert, which shows that the identical rule did
    // not clear them.
    EXPECT_FALSE(m.states().isEmpty());
}

TEST(StorageAlertMonitor, RaisingTheLimitAsksAgainAndAlertsForTheNewLimit)
{
    Fixture f;
    f.available = 55 * GB;
    StorageAlertMonitor &m = f.monitor();
    m.setRule(enabledDefault());
    f.settle();
    EXPECT_TRUE(f.notifier.posts.isEmpty()); // 55 GB free is not below 50 GB
    StorageAlertRule sixty = enabledDefault();
    sixty.freeGigabytes = 60;
    m.setRule(sixty);
    EXPECT_TRUE(m.states().isEmpty());
    f.settle();
    // One request for each of the two changes, although permission was already settled by the
    // first.
    EXPECT_EQ(f.notifier.requests, 2);
    ASSERT_EQ(f.notifier.posts.size(), 1);
    EXPECT_EQ(f.notifier.posts[0].body,
              "Only 55 GB is free on your Mac, below your 60 GB alert. Open Vellumo to free up space.");
    EXPECT_EQ(m.states().keys(), QStringList{"below 60 GB free"});
}

TEST(StorageAlertMonitor, TelemetryFollowsTheSwitchOnly)
{
    Fixture f;
    StorageAlertMonitor &m = f.monitor();
    StorageAlertRule rule = StorageAlertRule::defaultRule();
    // Changes pile up on one rule object, so each call differs from the previous rule in a single
    // field.
    const auto apply = [&](auto change) {
        change(rule);
        m.setRule(rule);
    };
    apply([](StorageAlertRule &r) { r.enabled = true; });
    apply([](StorageAlertRule &r) { r.freeGigabytes = 70; });
    apply([](StorageAlertRule &r) { r.kind = StorageAlertRule::Kind::usedAbove; });
    apply([](StorageAlertRule &r) { r.enabled = false; });
    apply([](StorageAlertRule &r) { r.repeatDaily = false; });
    // Of five changes only the first and fourth flip the switch. The events are there without
    // settle(), so they are sent from within setRule().
    ASSERT_EQ(f.analytics->captured.size(), 2);
    EXPECT_EQ(f.analytics->captured[0], std::make_pair(QString("storage_alert_changed"), QVariantMap{{"enabled", "true"}}));
    EXPECT_EQ(f.analytics->captured[1], std::make_pair(QString("storage_alert_changed"), QVariantMap{{"enabled", "false"}}));

    // Without consent the switch sends nothing.
    f.store->setBool(TelemetryConsent::key, false);
    apply([](StorageAlertRule &r) { r.enabled = true; });
    EXPECT_EQ(f.analytics->captured.size(), 2);
}

TEST(StorageAlertMonitor, WithoutANotificationServiceAlertsBeep)
{
    Fixture f;
    // Set before monitor() creates the monitor, so that it finds no service from the start.
    f.notifier.available = false;
    StorageAlertMonitor &m = f.monitor();
    EXPECT_FALSE(m.notificationsAvailable());
    m.setRule(enabledDefault());
    f.settle();
    // The alert itself still happens, as a beep, and permission is neither asked for nor read.
    EXPECT_EQ(f.notifier.beeps, 1);
    EXPECT_TRUE(f.notifier.posts.isEmpty());
    EXPECT_EQ(f.notifier.requests, 0);
    EXPECT_EQ(f.notifier.reads, 0);
    EXPECT_EQ(m.authorization(), NotificationAuthorization::notDetermined);
    m.sendTestNotification();
    EXPECT_EQ(f.notifier.beeps, 2);

    // The service turning up later is followed.
    QSignalSpy available(&m, &StorageAlertMonitor::notificationsAvailableChanged);
    f.notifier.setAvailable(true);
    f.notifier.setAvailable(true);
    EXPECT_TRUE(m.notificationsAvailable());
    // The second call repeats the same value, so only one change is signalled.
    EXPECT_EQ(available.count(), 1);
}

TEST(StorageAlertMonitor, UnreadableStoredValuesFallBackAndStayUntilTheNextChange)
{
    struct Case {
        const char *name;
        // Fills the store before the monitor is created, as if an earlier run had left these
        // values.
        std::function<void(SettingsStore &)> store;
    };
    const Case cases[] = {
        {"invalid JSON",
         [](SettingsStore &s) {
             s.setData(StorageAlertMonitor::ruleKey, "{oops");
             s.setData(StorageAlertMonitor::statesKey, "[");
         }},
        {"wrong types",
         [](SettingsStore &s) {
             s.setString(StorageAlertMonitor::ruleKey, R"({"enabled":true})");
             s.setInteger(StorageAlertMonitor::statesKey, 3);
         }},
        {"limit out of range",
         [](SettingsStore &s) {
             s.setData(StorageAlertMonitor::ruleKey,
                       R"({"enabled":true,"kind":"usedAbove","freeGigabytes":50,"usedPercent":1e19,"repeatDaily":true})");
             s.setData(StorageAlertMonitor::statesKey, R"({"above 80% full":{"alertedAt":"x"}})");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.store(*f.store);
        // Read as a QVariant so that the later comparison also covers values stored with the wrong
        // type.
        const QVariant storedRule = f.store->value(StorageAlertMonitor::ruleKey);
        StorageAlertMonitor &m = f.monitor();
        EXPECT_EQ(m.rule(), StorageAlertRule::defaultRule());
        EXPECT_TRUE(m.states().isEmpty());
        // Neither an evaluation nor a test notification may overwrite the unreadable rule; only
        // setRule() replaces it.
        m.evaluate(f.capacity, f.available);
        m.sendTestNotification();
        EXPECT_EQ(f.store->value(StorageAlertMonitor::ruleKey), storedRule);
        m.setRule(enabledDefault());
        EXPECT_EQ(StorageAlertRule::fromJson(f.stored(StorageAlertMonitor::ruleKey)), enabledDefault());
    }
}

TEST(StorageAlertMonitor, AlertDatesSurviveARestart)
{
    Fixture f;
    f.monitor().setRule(enabledDefault());
    f.settle();
    ASSERT_EQ(f.notifier.posts.size(), 1);

    FakeNotifier notifier;
    // A second monitor on the same store stands in for a new launch. Its own notifier starts
    // empty, so the counts below belong to it alone.
    StorageAlertMonitor restarted(*f.store, notifier, *f.telemetry);
    restarted.setClock([] { return t0.addSecs(3600); });
    EXPECT_EQ(restarted.rule(), enabledDefault());
    EXPECT_EQ(restarted.states().value("below 50 GB free").alertedAt, t0);
    // At 3600 seconds the stored date keeps the rule quiet; at 86400 the daily repeat is due and
    // the alert is posted within evaluate().
    restarted.evaluate(f.capacity, f.available);
    EXPECT_TRUE(notifier.posts.isEmpty());
    restarted.setClock([] { return t0.addSecs(86400); });
    restarted.evaluate(f.capacity, f.available);
    EXPECT_EQ(notifier.posts.size(), 1);
}

TEST(StorageAlertMonitor, TestNotificationDescribesTheRuleAndLeavesTheStates)
{
    Fixture f;
    // Well above the limit, and the rule is off as well: a test notification is posted regardless
    // of both.
    f.available = 120 * GB;
    StorageAlertMonitor &m = f.monitor();
    m.sendTestNotification();
    ASSERT_EQ(f.notifier.posts.size(), 1);
    EXPECT_EQ(f.notifier.posts[0].identifier, "storage-alert");
    EXPECT_EQ(f.notifier.posts[0].title, "Vellumo alerts are on");
    EXPECT_EQ(f.notifier.posts[0].body,
              "You'll be notified when your Mac is below 50 GB free. Right now 120 GB is free.");
    EXPECT_TRUE(m.states().isEmpty());
    EXPECT_FALSE(f.store->contains(StorageAlertMonitor::statesKey));

    // Without a figures source the last evaluated reading is used.
    FakeNotifier notifier;
    StorageAlertMonitor plain(*f.store, notifier, *f.telemetry);
    // The default rule is off, so this reading posts nothing and is only remembered for the text.
    plain.evaluate(f.capacity, 7 * GB);
    plain.sendTestNotification();
    ASSERT_EQ(notifier.posts.size(), 1);
    EXPECT_TRUE(notifier.posts[0].body.endsWith("Right now 7 GB is free."));
}

TEST(StorageAlertMonitor, RefreshAndRequestAuthorization)
{
    Fixture f;
    f.notifier.status = NotificationAuthorization::denied;
    StorageAlertMonitor &m = f.monitor();
    QSignalSpy authorization(&m, &StorageAlertMonitor::authorizationChanged);
    bool refreshed = false;
    m.refreshAuthorization([&] { refreshed = true; });
    EXPECT_FALSE(refreshed); // asynchronous
    f.settle();
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(m.authorization(), NotificationAuthorization::denied);
    // Reads the same status again, so the signal count stays at one. The callback is optional.
    m.refreshAuthorization();
    f.settle();
    EXPECT_EQ(authorization.count(), 1);

    // A request evaluates once after the answer, even when refused.
    bool requested = false;
    m.requestAuthorization([&] { requested = true; });
    f.settle();
    EXPECT_TRUE(requested);
    // Nothing else in this test evaluates, so the single entry comes from the request.
    EXPECT_EQ(m.states().size(), 1);
    EXPECT_TRUE(f.notifier.posts.isEmpty()); // the default rule is off

    QSignalSpy clicked(&m, &StorageAlertMonitor::notificationActivated);
    f.notifier.click();
    EXPECT_EQ(clicked.count(), 1);
}

TEST(StorageAlertMonitor, NoCallbackAfterTheMonitorIsGone)
{
    Fixture f;
    {
        // Built directly in an inner scope, because the fixture's own monitor would outlive the
        // answers.
        StorageAlertMonitor m(*f.store, f.notifier, *f.telemetry);
        m.setRule(enabledDefault());
        // Lets the work queued by setRule() run, so that its request is waiting at the notifier
        // when the monitor is destroyed.
        QCoreApplication::processEvents();
        m.refreshAuthorization();
    }
    f.settle(); // answers arrive for a monitor that no longer exists
    EXPECT_TRUE(f.notifier.posts.isEmpty());
}
