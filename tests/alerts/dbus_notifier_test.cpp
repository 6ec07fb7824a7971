// The D-Bus notifier against a notification service of our own on a private bus.
#include "AlertFakes.h"
#include "Fixtures.h"
#include "NotificationBus.h"
#include "Notifier.h"
#include "SettingsStore.h"
#include "StorageAlertMonitor.h"
#include "Telemetry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>


// Each test lets a notifier and a fake notification service share one thread and one event loop,
// so a notice sent by post reaches the service only while the test waits or spins the loop. The
// service records the calls it gets, and a beep counter shows when the notifier fell back to a
// sound. Expected events are awaited with a timeout, while expected silence is checked after a
// fixed spin. Replies matter as much as calls: the id in a reply decides what the next notice
// replaces and which clicks count.
TEST(DBusNotifier, PostsAsynchronouslyAndReplacesItsOwnNotice)
{
    BusFixture f;
    REQUIRE_BUS(f);
    ASSERT_TRUE(f.publish());
    auto notifier = f.notifier();
    EXPECT_TRUE(notifier->isAvailable());

    // The body holds three characters that have a meaning in markup, so the check below sees each
    // of them escaped: < becomes &lt;, > becomes &gt; and & becomes &amp;.
    notifier->post("storage-alert", "Storage is running low", "Only <1 GB> & falling");
    // The service runs on this thread: had the call blocked, it could never have answered.
    EXPECT_TRUE(f.service.calls.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(f.service.calls.size(), 1, 5000);
    const FakeNotificationService::Call &first = f.service.calls[0];
    EXPECT_EQ(first.app, "Vellumo");
    // In the notification protocol 0 replaces nothing and asks for a new notice.
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.summary, "Storage is running low");
    EXPECT_EQ(first.body, "Only &lt;1 GB&gt; &amp; falling");
    // The protocol runs the action keyed "default" when the notice itself is clicked. value(0)
    // gives an empty string for an empty list, so a missing action fails the comparison instead of
    // crashing.
    EXPECT_EQ(first.actions.value(0), "default");
    EXPECT_EQ(first.timeout, -1);
    EXPECT_TRUE(first.hints.contains("sound-name"));

    // The same identifier replaces the notice; once answered, markup follows the capabilities.
    spinEventLoop(50);
    // Without "body-markup" in the list the service shows bodies as plain text, so "a < b" has to
    // arrive unescaped.
    f.service.capabilities = QStringList{"body"};
    NotificationAuthorization status = NotificationAuthorization::notDetermined;
    notifier->readAuthorization([&](NotificationAuthorization s) { status = s; });
    // The answer is awaited before the next post, because the form of that body depends on the
    // capabilities known by then.
    QTRY_COMPARE_WITH_TIMEOUT(status, NotificationAuthorization::authorized, 5000);
    notifier->post("storage-alert", "Storage is 91% full", "a < b");
    // A second identifier shows that replacing goes by identifier: "storage-alert" replaces 41,
    // the id its first notice got, while "other" starts with 0.
    notifier->post("other", "Other", "x");
    QTRY_COMPARE_WITH_TIMEOUT(f.service.calls.size(), 3, 5000);
    EXPECT_EQ(f.service.calls[1].replacesId, 41u);
    EXPECT_EQ(f.service.calls[1].body, "a < b");
    EXPECT_EQ(f.service.calls[2].replacesId, 0u);
    EXPECT_EQ(f.beeps, 0);
}

TEST(DBusNotifier, ClickOnOurNoticeActivates)
{
    BusFixture f;
    REQUIRE_BUS(f);
    ASSERT_TRUE(f.publish());
    auto notifier = f.notifier();
    QSignalSpy activated(notifier.get(), &Notifier::activated);
    notifier->post("storage-alert", "Title", "Body");
    QTRY_COMPARE_WITH_TIMEOUT(f.service.calls.size(), 1, 5000);
    spinEventLoop(50); // the reply carries the id

    // The same signal from someone who is not the service is ignored.
    QDBusConnection impostor = f.bus.connect();
    // Path, interface and member equal those of the real signal, and the arguments below would
    // count as a click on notice 41. That leaves the sender as the one thing that can rule it out.
    QDBusMessage fake = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                                   "ActionInvoked");
    fake.setArguments({41u, "default"});
    ASSERT_TRUE(impostor.send(fake));
    spinEventLoop(100);
    EXPECT_EQ(activated.count(), 0);
    // The first two signals are wrong in one argument each, the action and then the id. They go
    // out before the valid one, so they have been delivered by the time that one is counted.
    f.service.emitSignal("ActionInvoked", {41u, "other-action"});
    f.service.emitSignal("ActionInvoked", {99u, "default"}); // not ours
    f.service.emitSignal("ActionInvoked", {41u, "default"});
    QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 5000);
    // The wait above ends at the first activation. This one gives a wrongly accepted signal time
    // to raise the count to 2.
    spinEventLoop(100);
    EXPECT_EQ(activated.count(), 1);

    // Once closed, the next notice is a new one.
    f.service.emitSignal("NotificationClosed", {41u, 2u});
    // The closing has to reach the notifier before the next post, or that post would still replace
    // 41.
    spinEventLoop(100);
    notifier->post("storage-alert", "Title", "Body");
    QTRY_COMPARE_WITH_TIMEOUT(f.service.calls.size(), 2, 5000);
    EXPECT_EQ(f.service.calls[1].replacesId, 0u);
}

TEST(DBusNotifier, MissingServiceMeansBeepAndFollowsTheServiceAppearing)
{
    BusFixture f;
    REQUIRE_BUS(f);
    auto notifier = f.notifier();
    // The spy is in place before the event loop runs, so it sees the notifier turn unavailable as
    // well as available again. These are the two changes counted below.
    QSignalSpy availability(notifier.get(), &Notifier::availabilityChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!notifier->isAvailable(), 5000);
    // It starts at a value the answer must not have, so the check below fails unless the callback
    // really set it.
    NotificationAuthorization status = NotificationAuthorization::authorized;
    bool answered = false;
    notifier->readAuthorization([&](NotificationAuthorization s) {
        status = s;
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
    EXPECT_EQ(status, NotificationAuthorization::notDetermined);
    notifier->post("storage-alert", "Title", "Body");
    // No event loop runs between the post and this check: with the service known to be absent, the
    // beep comes from within post itself.
    EXPECT_EQ(f.beeps, 1);

    ASSERT_TRUE(f.publish());
    QTRY_VERIFY_WITH_TIMEOUT(notifier->isAvailable(), 5000);
    EXPECT_EQ(availability.count(), 2);
    f.serviceBus.unregisterService("org.freedesktop.Notifications");
    QTRY_VERIFY_WITH_TIMEOUT(!notifier->isAvailable(), 5000);
}

TEST(DBusNotifier, RefusedOrUnansweredNoticesBeepWithoutBlocking)
{
    BusFixture f;
    REQUIRE_BUS(f);
    ASSERT_TRUE(f.publish());
    auto notifier = f.notifier();

    f.service.mode = FakeNotificationService::Mode::fail;
    notifier->post("storage-alert", "Title", "Body");
    // A refusal is known only from the reply, so the beep cannot have come yet.
    EXPECT_EQ(f.beeps, 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.beeps, 1, 5000);

    // A service that never answers: the event loop keeps running, later notices with the same
    // identifier wait behind the first and only the newest is sent.
    f.service.mode = FakeNotificationService::Mode::silent;
    // Shortens the wait for a reply, so the unanswered call fails well within the limits used
    // below.
    notifier->setCallTimeout(500);
    notifier->post("storage-alert", "One", "1");
    notifier->post("storage-alert", "Two", "2");
    notifier->post("storage-alert", "Three", "3");
    bool timerRan = false;
    // The timer can fire only if the posts returned to the event loop without waiting for a reply.
    QTimer::singleShot(10, [&] { timerRan = true; });
    QTRY_VERIFY_WITH_TIMEOUT(timerRan, 1000);
    // One beep is from the refused notice, the second from "One" running into its timeout. That
    // timeout also lets the waiting notice go out.
    QTRY_COMPARE_WITH_TIMEOUT(f.beeps, 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(f.service.calls.size(), 3, 5000);
    // Index 0 is the refused notice. "Two" appears nowhere, since "Three" took its place while
    // "One" was unanswered.
    EXPECT_EQ(f.service.calls[1].summary, "One");
    EXPECT_EQ(f.service.calls[2].summary, "Three");

    bool answered = false;
    // The service is still silent, so this answer comes from the timeout and not from a reply.
    notifier->readAuthorization([&](NotificationAuthorization s) {
        answered = true;
        EXPECT_EQ(s, NotificationAuthorization::notDetermined);
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
}

TEST(DBusNotifier, TheSessionBusOnlyWhenTheSessionNamesOne)
{
    FixtureTree runtime;
    runtime.mkdir(QStringLiteral("with-socket"));
    // The server has to outlive the loop below, because closing it removes the socket file.
    QLocalServer socket;
    ASSERT_TRUE(socket.listen(runtime.path(QStringLiteral("with-socket/bus"))));
    runtime.file(QStringLiteral("with-file/bus"), QByteArray("not a socket"));
    const struct {
        const char *what;
        QByteArray address;
        QString runtimeFolder;
        // A named address is enough, even one where nothing listens. Without it, a socket called
        // "bus" has to exist in the runtime folder.
        bool set;
    } cases[] = {
        {"nothing", QByteArray(), runtime.path(QStringLiteral("none")), false},
        {"no runtime folder", QByteArray(), QString(), false},
        {"an address", "unix:path=/nonexistent/vellumo-bus", runtime.path(QStringLiteral("none")), true},
        {"the runtime folder's socket", QByteArray(), runtime.path(QStringLiteral("with-socket")), true},
        {"a file where the socket goes", QByteArray(), runtime.path(QStringLiteral("with-file")), false},
    };
    for (const auto &c : cases) {
        // Both variables are set for each case, so the session the tests run in cannot decide the
        // result.
        const EnvironmentScope address("DBUS_SESSION_BUS_ADDRESS", c.address);
        const EnvironmentScope folder("XDG_RUNTIME_DIR", QFile::encodeName(c.runtimeFolder));
        EXPECT_EQ(DBusNotifier::sessionBusIsSet(), c.set) << c.what;
    }
    // Without one, no connection is tried (the library would start a daemon of its own).
    const EnvironmentScope address("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    const EnvironmentScope folder("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path(QStringLiteral("none"))));
    int beeps = 0;
    const auto notifier = DBusNotifier::sessionBus([&] { ++beeps; });
    EXPECT_FALSE(notifier->isAvailable());
    notifier->post("storage-alert", "Title", "Body");
    EXPECT_EQ(beeps, 1);
}

TEST(DBusNotifier, NoBusMeansUnavailable)
{
    // Connecting fails, but the library still keeps a connection under this name until
    // disconnectFromBus is called.
    const QDBusConnection dead = QDBusConnection::connectToBus("unix:path=/nonexistent/vellumo-bus", "vellumo-dead-bus");
    int beeps = 0;
    {
        // The inner block destroys the notifier before its connection is dropped below.
        DBusNotifier notifier(dead, [&] { ++beeps; });
        EXPECT_FALSE(notifier.isAvailable());
        notifier.post("storage-alert", "Title", "Body");
        EXPECT_EQ(beeps, 1);
        bool answered = false;
        notifier.readAuthorization([&](NotificationAuthorization s) {
            answered = true;
            EXPECT_EQ(s, NotificationAuthorization::notDetermined);
        });
        // Even with the answer known at once, the callback runs later from the event loop, so a
        // caller is not re-entered during readAuthorization.
        EXPECT_FALSE(answered);
        QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
    }
    QDBusConnection::disconnectFromBus("vellumo-dead-bus");
}

TEST(DBusNotifier, MonitorPostsOneStorageAlertThroughTheService)
{
    BusFixture f;
    REQUIRE_BUS(f);
    ASSERT_TRUE(f.publish());
    auto notifier = f.notifier();
    auto store = SettingsStore::inMemory();
    Telemetry telemetry(*store, TelemetryConfig{}, nullptr, nullptr);
    StorageAlertMonitor monitor(*store, *notifier, telemetry);
    // 30 of 500 billion bytes is 6% free, low enough for the rule's default threshold.
    monitor.setFiguresSource([] { return StorageAlertMonitor::VolumeFigures{500'000'000'000, 30'000'000'000}; });
    StorageAlertRule rule;
    rule.enabled = true;
    monitor.setRule(rule);
    QTRY_COMPARE_WITH_TIMEOUT(f.service.calls.size(), 1, 5000);
    EXPECT_EQ(f.service.calls[0].summary, "Storage is running low");
    EXPECT_EQ(monitor.authorization(), NotificationAuthorization::authorized);
    // The same figures again: the alert has already been given, so no second notice may follow.
    monitor.evaluate(500'000'000'000, 30'000'000'000);
    spinEventLoop(200);
    EXPECT_EQ(f.service.calls.size(), 1);
    EXPECT_EQ(f.beeps, 0);
}

