// The General pane against the app-wide models: storage alert, notifications, privacy,
// launch at login and the floating monitor.
#include "GeneralSettings.h"
#include "NotificationBus.h"
#include "SettingsFixture.h"
#include "SettingsForm.h"
#include "ToggleSwitch.h"
#include "UrlOpener.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fills in both limits whatever the kind, so a case can show that the limit not in force is kept
// and has no say in the result.
StorageAlertRule rule(bool enabled, StorageAlertRule::Kind kind, double free, double used)
{
    StorageAlertRule r;
    r.enabled = enabled;
    r.kind = kind;
    r.freeGigabytes = free;
    r.usedPercent = used;
    return r;
}

constexpr auto kFree = StorageAlertRule::Kind::freeBelow;
constexpr auto kUsed = StorageAlertRule::Kind::usedAbove;

} // namespace

// The upper end of the free-space slider: capacity in decimal gigabytes, cut down to a multiple of
// 5 and held at 10 or more.
TEST(StorageAlertSection, FreeLimitUpperBound)
{
    // 494'384'795'648 bytes are 494.38 GB, which gives 490. 7 GB would give 5 and is raised to 10,
    // as are an empty and a negative capacity.
    const QList<std::pair<qint64, int>> cases = {
        {494'384'795'648, 490}, {12'000'000'000, 10}, {7'000'000'000, 10}, {0, 10}, {-5, 10}, {1'000'000'000'000, 1000},
    };
    for (const auto &[capacity, upper] : cases)
        EXPECT_EQ(StorageAlertSection::freeLimitUpperBound(capacity), upper) << capacity;
}

TEST(StorageAlertSection, StatusLine)
{
    // capacity and available are bytes. orange is the expected pastLimit.
    struct Case {
        StorageAlertRule rule;
        qint64 capacity, available;
        QString text;
        bool orange;
    };
    // The limit is compared with the exact figures and the text shows rounded ones, so the two can
    // seem to disagree: 49'999'999'999 bytes print as 50 GB and are past a limit of 50, while
    // exactly 50 GB is not. Being equal to the limit does not count for either kind. A disabled
    // rule adds no second sentence and is not past its limit, even at 80.4% against 80. With a
    // capacity of 0 the line says 0% used and raises no alarm although nothing is free, and a
    // limit of 50.9 is printed as 50.
    const QList<Case> cases = {
        {rule(false, kFree, 50, 80), 1'000'000'000'000, 125'000'000'000, "Now: 125 GB free, 88% used.", false},
        {rule(true, kFree, 50, 80), 1'000'000'000'000, 125'000'000'000,
         "Now: 125 GB free, 88% used. You'll be alerted when your Mac is below 50 GB free.", false},
        // 80.4 % used is past a limit of 80 though it shows as 80.
        {rule(true, kUsed, 50, 80), 1'000'000'000'000, 196'000'000'000, "Now: 196 GB free, 80% used. You're past your limit.",
         true},
        {rule(true, kUsed, 50, 80), 1'000'000'000'000, 200'000'000'000,
         "Now: 200 GB free, 80% used. You'll be alerted when your Mac is above 80% full.", false},
        {rule(false, kUsed, 50, 80), 1'000'000'000'000, 196'000'000'000, "Now: 196 GB free, 80% used.", false},
        {rule(true, kFree, 50, 80), 500'000'000'000, 50'000'000'000,
         "Now: 50 GB free, 90% used. You'll be alerted when your Mac is below 50 GB free.", false},
        {rule(true, kFree, 50, 80), 500'000'000'000, 49'999'999'999, "Now: 50 GB free, 90% used. You're past your limit.",
         true},
        {rule(true, kFree, 50.9, 80), 0, 0, "Now: Zero KB free, 0% used. You'll be alerted when your Mac is below 50 GB free.",
         false},
    };
    for (const Case &c : cases) {
        const StorageAlertSection::StatusLine line = StorageAlertSection::statusLine(c.rule, c.capacity, c.available);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.pastLimit, c.orange) << c.text.toStdString();
    }
}

// The rule may hold a limit larger than the present volume allows. The slider's range then
// shrinks, but the stored 50 GB must survive until the user moves the slider.
TEST(GeneralSettings, SliderRangeFollowsCapacityWithoutRewritingTheRule)
{
    SettingsFixture f;
    f.alerts->setRule(rule(true, kFree, 50, 80));
    f.setVolume(32'000'000'000, 20'000'000'000);
    GeneralSettings pane(f.services());
    // Created after setRule and after the pane, so the count below covers just the capacity
    // changes.
    QSignalSpy ruleChanges(f.alerts.get(), &StorageAlertMonitor::ruleChanged);

    struct Case {
        qint64 capacity;
        int sliderMax; // in 5 GB steps
    };
    // 50 GB is step 10, beyond the 6 steps of a 32 GB volume and the 2 of an unknown one. QSlider
    // pulls its value into a new range by itself, and that move must not be taken for the user's
    // and written to the rule. Coming back to 32 GB at the end shows that the larger volume in
    // between left nothing behind.
    for (const Case &c : QList<Case>{{32'000'000'000, 6}, {494'384'795'648, 98}, {0, 2}, {32'000'000'000, 6}}) {
        f.setVolume(c.capacity, c.capacity / 2);
        EXPECT_EQ(pane.limitSlider()->minimum(), 1);
        EXPECT_EQ(pane.limitSlider()->maximum(), c.sliderMax) << c.capacity;
        // The label shows the rule's limit, not the slider's position, which cannot reach 50 GB on
        // the small volumes.
        EXPECT_EQ(pane.limitValue()->text(), "50 GB");
    }
    EXPECT_EQ(f.alerts->rule().freeGigabytes, 50);
    EXPECT_EQ(ruleChanges.count(), 0);

    // The user's own move writes the rule in steps of 5 GB.
    pane.limitSlider()->setValue(3);
    // Step 3 times 5 GB.
    EXPECT_EQ(f.alerts->rule().freeGigabytes, 15);
    EXPECT_EQ(pane.limitValue()->text(), "15 GB");
}

// Switching the alert off disables the rows but keeps both limits, and each kind brings back its
// own limit when it is chosen.
TEST(GeneralSettings, DisabledRuleKeepsItsValuesAndKindSwitchesTheLimitRow)
{
    SettingsFixture f;
    f.alerts->setRule(rule(false, kFree, 50, 90));
    f.setVolume(500'000'000'000, 30'000'000'000);
    GeneralSettings pane(f.services());
    // The combo box and the repeat switch are checked through their parent widgets. The alert's
    // own switch has to stay enabled, or the rule could not be turned on again.
    EXPECT_FALSE(pane.alertKind()->parentWidget()->isEnabled());
    EXPECT_FALSE(pane.limitRow()->isEnabled());
    EXPECT_FALSE(pane.repeatToggle()->parentWidget()->isEnabled());
    EXPECT_TRUE(pane.alertToggle()->isEnabled());
    EXPECT_EQ(pane.limitValue()->text(), "50 GB");
    // 470 of 500 GB are used, which is 94%. The same volume serves for the whole test, so later
    // footers change only through the rule.
    EXPECT_EQ(pane.alertSection()->footerLabel()->text(), "Now: 30 GB free, 94% used.");

    pane.alertToggle()->click();
    EXPECT_TRUE(f.alerts->rule().enabled);
    EXPECT_TRUE(pane.limitRow()->isEnabled());
    // 30 GB free is under the 50 GB limit that the rule kept while it was disabled.
    EXPECT_EQ(pane.alertSection()->footerLabel()->text(), "Now: 30 GB free, 94% used. You're past your limit.");
    EXPECT_EQ(f.analytics->events(), QStringList{"storage_alert_changed"});

    // Index 1 is the used-space kind. Its slider counts in single percents from 50 to 99, and its
    // 90 comes from the rule's usedPercent, untouched so far.
    pane.alertKind()->setCurrentIndex(1);
    EXPECT_EQ(f.alerts->rule().kind, kUsed);
    EXPECT_EQ(pane.limitRow()->titleLabel()->text(), "Used space limit");
    EXPECT_EQ(pane.limitSlider()->minimum(), 50);
    EXPECT_EQ(pane.limitSlider()->maximum(), 99);
    EXPECT_EQ(pane.limitValue()->text(), "90%");
    EXPECT_EQ(pane.alertSection()->footerLabel()->text(),
              "Now: 30 GB free, 94% used. You're past your limit.");
    // A change made elsewhere shows at once.
    f.alerts->setRule(rule(true, kUsed, 50, 95));
    EXPECT_EQ(pane.limitValue()->text(), "95%");
    EXPECT_EQ(pane.alertSection()->footerLabel()->text(),
              "Now: 30 GB free, 94% used. You'll be alerted when your Mac is above 95% full.");
}

// Walks one row through its states: no service, permission denied, permission not yet asked. The
// fake notifier holds its replies until answerAll, so each state shows only after that call.
TEST(GeneralSettings, NotificationRowFollowsAvailabilityAndPermission)
{
    SettingsFixture f;
    f.notifier.available = false;
    // Built once the notifier is unavailable, and given to the pane in place of the fixture's
    // monitor. It is declared before the pane because services carries a bare pointer to it, and
    // locals are destroyed in reverse order.
    StorageAlertMonitor alerts(*f.store, f.notifier, *f.telemetry);
    SettingsServices services = f.services();
    services.alerts = &alerts;
    GeneralSettings pane(services);
    EXPECT_TRUE(pane.notificationText()->text().startsWith("Notifications need the installed app"));
    // isHidden rather than isVisible: the pane is not shown in this test, so isVisible would be
    // false for every child.
    EXPECT_TRUE(pane.notificationButton()->isHidden());
    // Without the service the test notification beeps.
    alerts.sendTestNotification();
    EXPECT_EQ(f.notifier.beeps, 1);

    f.notifier.setAvailable(true);
    f.notifier.status = NotificationAuthorization::denied;
    alerts.refreshAuthorization();
    f.notifier.answerAll();
    EXPECT_EQ(pane.notificationText()->text(), "Notifications are off for Vellumo");
    EXPECT_EQ(pane.notificationButton()->text(), "Open Notification Settings");
    QList<QUrl> opened;
    // Catches the address instead of opening it on the machine that runs the test.
    UrlOpener::setForTesting([&](const QUrl &url) {
        opened << url;
        return true;
    });
    pane.notificationButton()->click();
    // The lambda refers to the local list opened, so it must not stay installed after this test.
    UrlOpener::setForTesting({});
    EXPECT_EQ(opened, QList<QUrl>{QUrl("x-apple.systempreferences:com.apple.Notifications-Settings.extension")});

    f.notifier.status = NotificationAuthorization::notDetermined;
    alerts.refreshAuthorization();
    f.notifier.answerAll();
    EXPECT_EQ(pane.notificationText()->text(), "Storage is checked every minute while Vellumo runs.");
    // The same button opens the settings when permission is denied. Stop here if it has not
    // changed back, since the opener is no longer replaced and the click below would reach the
    // real one.
    ASSERT_EQ(pane.notificationButton()->text(), "Send test notification");
    // Permission is asked first, then the notice is posted whatever the answer.
    pane.notificationButton()->click();
    EXPECT_EQ(f.notifier.requests, 1);
    // Nothing may be posted while the permission request is still unanswered.
    EXPECT_TRUE(f.notifier.posts.isEmpty());
    f.notifier.answerAll();
    ASSERT_EQ(f.notifier.posts.size(), 1);
    EXPECT_EQ(f.notifier.posts[0].title, "Vellumo alerts are on");
}

// The same row against a notifier that talks to a service on a bus. Answers come through the event
// loop, so each change of state is waited for, up to 5 seconds, before the widgets are read.
TEST(GeneralSettings, NotificationRowWithTheDesktopsService)
{
    BusFixture bus;
    REQUIRE_BUS(bus);
    SettingsFixture f;
    auto notifier = bus.notifier();
    StorageAlertMonitor alerts(*f.store, *notifier, *f.telemetry);
    SettingsServices services = f.services();
    services.alerts = &alerts;
    GeneralSettings pane(services);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.notificationsAvailable(); }, 5000));
    EXPECT_TRUE(pane.notificationText()->text().startsWith("Notifications need the installed app"));
    EXPECT_TRUE(pane.notificationButton()->isHidden());

    // The service appears while the pane is open, and the row must follow without being rebuilt.
    ASSERT_TRUE(bus.publish());
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.notificationsAvailable(); }, 5000));
    EXPECT_EQ(pane.notificationButton()->text(), "Send test notification");
    EXPECT_FALSE(pane.notificationButton()->isHidden());
    pane.notificationButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.service.calls.size() == 1; }, 5000));
    EXPECT_EQ(bus.service.calls[0].summary, "Vellumo alerts are on");
}

TEST(GeneralSettings, PrivacyToggleAppliesConsentAtOnce)
{
    SettingsFixture f;
    GeneralSettings pane(f.services());
    EXPECT_TRUE(pane.privacyToggle()->isChecked());
    // Drops whatever was recorded while the pane was set up, so the lists below hold the effect of
    // the clicks alone.
    f.analytics->calls.clear();

    pane.privacyToggle()->click();
    // Each click has two effects: the choice is stored, and analytics is told in the same call,
    // with no event loop in between.
    EXPECT_EQ(f.store->boolValue(TelemetryConsent::key), std::optional<bool>(false));
    EXPECT_EQ(f.analytics->calls, QStringList{"optOut"});
    pane.privacyToggle()->click();
    EXPECT_EQ(f.store->boolValue(TelemetryConsent::key), std::optional<bool>(true));
    EXPECT_EQ(f.analytics->calls, (QStringList{"optOut", "optIn"}));

    // Showing the pane again applies nothing; a change elsewhere shows at once.
    GeneralSettings again(f.services());
    again.show();
    // Still the two calls from the clicks: a second pane reads the stored consent without applying
    // it.
    EXPECT_EQ(f.analytics->calls.size(), 2);
    f.store->setBool(TelemetryConsent::key, false);
    EXPECT_FALSE(again.privacyToggle()->isChecked());
}

TEST(GeneralSettings, FailedLoginItemSnapsBackWithTheCaption)
{
    SettingsFixture f;
    // Makes the fake refuse the change, so the request is recorded but the login item is not set.
    f.login->succeed = false;
    GeneralSettings pane(f.services());
    EXPECT_TRUE(pane.loginError()->parentWidget()->isHidden());

    pane.loginToggle()->click();
    EXPECT_EQ(f.login->requests, QList<bool>{true});
    // The switch shows the real state, not the one asked for, so it goes back to off and the
    // caption explains why.
    EXPECT_FALSE(pane.loginToggle()->isChecked());
    EXPECT_FALSE(pane.loginError()->parentWidget()->isHidden());
    EXPECT_EQ(pane.loginError()->text(),
              "Launch at login works only for the installed app (dist/Vellumo.app or a signed build).");

    f.login->succeed = true;
    pane.loginToggle()->click();
    EXPECT_TRUE(pane.loginToggle()->isChecked());
    // A later success must clear the caption left by the failure.
    EXPECT_TRUE(pane.loginError()->parentWidget()->isHidden());
}

TEST(GeneralSettings, FloatingMonitorToggleFollowsTheOtherSurfaces)
{
    SettingsFixture f;
    GeneralSettings pane(f.services());
    EXPECT_FALSE(pane.floatingToggle()->isChecked());
    // Shown from the menu-bar panel.
    f.store->setBool(SettingsServices::floatingMonitorKey, true);
    EXPECT_TRUE(pane.floatingToggle()->isChecked());
    pane.floatingToggle()->click();
    // The list holds the click alone, so following a change made elsewhere sends no request of its
    // own.
    EXPECT_EQ(f.floatingRequests, QList<bool>{false});
    EXPECT_FALSE(pane.floatingToggle()->isChecked());
    // Closed elsewhere, then flipped here: shown.
    f.store->setBool(SettingsServices::floatingMonitorKey, false);
    pane.floatingToggle()->click();
    EXPECT_EQ(f.floatingRequests, (QList<bool>{false, true}));
    EXPECT_TRUE(pane.floatingToggle()->isChecked());
}

TEST(GeneralSettings, FloatingMonitorRowPromisesOnlyWhatTheWindowSystemKeeps)
{
    // Three cases: the fixture's service left as it is, one that says the monitor stays on top,
    // and one that says it does not.
    for (const std::optional<bool> staysOnTop : {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)}) {
        SettingsFixture f;
        SettingsServices services = f.services();
        if (staysOnTop)
            services.floatingMonitorStaysOnTop = [on = *staysOnTop] { return on; };
        GeneralSettings pane(services);
        // An empty optional does not equal false, so this picks the explicit "no" alone. Testing
        // !staysOnTop would also catch the unset case, where no note is expected.
        if (staysOnTop == false) {
            ASSERT_NE(pane.floatingNote(), nullptr);
            EXPECT_EQ(pane.floatingNote()->text(), "On this desktop the floating monitor is an ordinary window: other windows "
                                                   "can cover it, and it stays on one workspace.");
        } else {
            EXPECT_EQ(pane.floatingNote(), nullptr) << "where the window system keeps the monitor above, no note";
        }
    }
}
