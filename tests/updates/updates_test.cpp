// The updater over a fake controller, the feed and its controller against a loopback server,
// and the updates section.
#include "AlertFakes.h"
#include "FeedUpdateController.h"
#include "SettingsForm.h"
#include "SettingsStore.h"
#include "ToggleSwitch.h"
#include "UpdateFeed.h"
#include "UpdateSettingsSection.h"
#include "Updater.h"

#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Stands in for the real controller: it counts the calls that reach it and keeps the observer, so
// a test can play the controller's report at a moment and on a thread of its choice.
struct FakeController final : UpdateController {
    // Setting this tells no one; the updater learns of it when the test calls the observer.
    // Atomic, as the observer is also called from worker threads.
    std::atomic<bool> can{false};
    bool automatic = true;
    int starts = 0;
    int checks = 0;
    std::function<void()> observer;
    void start() override { ++starts; }
    bool canCheckForUpdates() const override { return can; }
    bool automaticallyChecks() const override { return automatic; }
    void setAutomaticallyChecks(bool on) override { automatic = on; }
    void checkForUpdates() override { ++checks; }
    void setCanCheckObserver(std::function<void()> o) override { observer = std::move(o); }
};

// The SUFeedURL entry is what makes an updater available, whatever its value; the address is never
// contacted here, since the controller is a fake.
const QJsonObject withFeed{{"CFBundleShortVersionString", "1.2.0"}, {"SUFeedURL", "https://updates.example/feed.json"}};

} // namespace

TEST(UpdateFeed, VersionsAndParsing)
{
    struct Case {
        QString a, b;
        int order;
    };
    // Missing parts count as zero, so 1.2.0 equals 1.2, and parts compare as numbers, so 1.10 is
    // above 1.9 and 2 is below 10. If either text is not a plain dotted number, the result is 0,
    // and such a version never passes for a newer one.
    for (const Case &c : QList<Case>{{"1.2.0", "1.2", 0}, {"1.10", "1.9", 1}, {"2", "10", -1}, {"1.2.1", "1.2", 1},
                                     {"1.2-beta", "1.0", 0}, {"", "1.0", 0}, {"1..2", "1.0", 0}})
        EXPECT_EQ(UpdateFeed::compareVersions(c.a, c.b), c.order) << c.a.toStdString() << " " << c.b.toStdString();

    // The notes come through with their markup untouched.
    EXPECT_EQ(UpdateFeed::parse(R"({"version":"1.3.0","notes":"<b>Faster</b>","url":"https://vellumo.example/download"})"),
              (UpdateFeedEntry{"1.3.0", "<b>Faster</b>", QUrl("https://vellumo.example/download")}));
    // Refused in turn: empty input, text that is not JSON, an array instead of an object, a link
    // over plain http, a version without numbers, a missing link, and 300 KiB of padding before an
    // empty object.
    for (const QByteArray &bad : QList<QByteArray>{"", "not json", "[]", R"({"version":"1.3","url":"http://vellumo.example"})",
                                                   R"({"version":"latest","url":"https://vellumo.example"})",
                                                   R"({"version":"1.3"})", QByteArray(300 * 1024, ' ') + "{}"})
        EXPECT_EQ(UpdateFeed::parse(bad), std::nullopt) << bad.left(60).toStdString();
}

TEST(Updater, WithoutAFeedEntryNothingStarts)
{
    auto controller = std::make_unique<FakeController>();
    // Taken before the move, which leaves the unique_ptr empty. The test counts on the updater
    // keeping the controller alive.
    FakeController &fake = *controller;
    // The controller itself would allow a check, so only the missing feed entry can keep
    // canCheck() false below.
    fake.can = true;
    Updater updater(QJsonObject{{"CFBundleShortVersionString", "1.2.0"}}, std::move(controller));
    EXPECT_FALSE(updater.isAvailable());
    updater.start();
    updater.checkForUpdates();
    // Gives anything queued by the two calls time to run before the counts are read.
    QTest::qWait(20);
    EXPECT_EQ(fake.starts, 0);
    EXPECT_EQ(fake.checks, 0);
    EXPECT_FALSE(updater.canCheck());
    EXPECT_EQ(UpdateSettingsSection::make(updater, "1.2.0", "vellumo.example", nullptr), nullptr);
    // An empty or non-text entry still counts as present.
    EXPECT_TRUE(Updater(QJsonObject{{"SUFeedURL", ""}}, std::make_unique<FakeController>()).isAvailable());
    EXPECT_TRUE(Updater(QJsonObject{{"SUFeedURL", 3}}, std::make_unique<FakeController>()).isAvailable());
}

TEST(Updater, ReportsFromAnyThreadReachCanCheckThroughTheEventLoop)
{
    auto controller = std::make_unique<FakeController>();
    FakeController &fake = *controller;
    Updater updater(withFeed, std::move(controller));
    // Set up before start(), so a signal sent during the start would be counted too, and the count
    // of 1 below belongs to the worker's report alone.
    QSignalSpy changes(&updater, &Updater::canCheckChanged);
    updater.start();
    EXPECT_EQ(fake.starts, 1);
    // Stops the test here, since calling an empty std::function throws.
    ASSERT_TRUE(fake.observer);
    EXPECT_FALSE(updater.canCheck());

    fake.can = true;
    std::thread worker([&] { fake.observer(); });
    // After the join the report has been made in full, so the false on the next line shows that it
    // is waiting in the event queue, not that the worker was slow.
    worker.join();
    EXPECT_FALSE(updater.canCheck()); // not before the event loop runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater.canCheck(); }, 2000));
    EXPECT_EQ(changes.count(), 1);
    fake.observer(); // the same value again notifies no one
    QCoreApplication::processEvents(); // delivers the queued report
    EXPECT_EQ(changes.count(), 1);

    // A report queued for an updater that is then deleted changes nothing and crashes nothing.
    auto late = std::make_unique<FakeController>();
    FakeController &lateFake = *late;
    auto doomed = std::make_unique<Updater>(withFeed, std::move(late));
    doomed->start();
    lateFake.can = true;
    // A copy, so the function and what it captured outlive the fake controller, which is deleted
    // together with the updater.
    std::function<void()> report = lateFake.observer;
    // The report is made while the updater still exists and the event loop has not run since, so
    // the deletion below comes between its queueing and its delivery.
    std::thread([&] { report(); }).join();
    doomed.reset();
    QCoreApplication::processEvents(); // delivers the queued report, if any is left
}

TEST(UpdateSettingsSection, CheckNowFollowsCanCheckAndTheToggleWritesTheSetting)
{
    auto controller = std::make_unique<FakeController>();
    FakeController &fake = *controller;
    Updater updater(withFeed, std::move(controller));
    // Made without a parent, so the unique_ptr is the sole owner.
    std::unique_ptr<QWidget> widget(UpdateSettingsSection::make(updater, "1.2.0", "vellumo.example", nullptr));
    auto *section = qobject_cast<UpdateSettingsSection *>(widget.get());
    ASSERT_TRUE(section);
    // Nothing has been started or reported yet, so the button begins disabled.
    EXPECT_FALSE(section->checkNow()->isEnabled());
    EXPECT_EQ(section->section()->footerLabel()->text(),
              "Vellumo checks vellumo.example for new versions and shows you where to download them.");
    EXPECT_EQ(section->section()->rows().at(1)->titleLabel()->text(), "Version 1.2.0");
    updater.start();
    fake.can = true;
    fake.observer();
    // click() does nothing on a disabled button, so the report has to arrive before the button is
    // pressed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->checkNow()->isEnabled(); }, 2000));
    section->checkNow()->click();
    EXPECT_EQ(fake.checks, 1);
    // Checked because the fake starts with automatic set to true; one click turns it off, and the
    // change must arrive at the controller.
    EXPECT_TRUE(section->automaticToggle()->isChecked());
    section->automaticToggle()->click();
    EXPECT_FALSE(fake.automatic);
    // An empty version leaves the label with its trailing space.
    UpdateSettingsSection noVersion(updater, QString(), "vellumo.example");
    EXPECT_EQ(noVersion.section()->rows().at(1)->titleLabel()->text(), "Version ");
}

namespace {

// Builds controllers that talk to a local stub server, keep their settings in memory and add their
// outcomes to a list. The options hold a plain pointer to the store and a callback into this
// object, so the fixture has to outlive its controllers: the tests declare it first, and it is
// destroyed last.
struct FeedFixture {
    HttpStub stub;
    std::unique_ptr<SettingsStore> store = SettingsStore::inMemory();
    QList<FeedUpdateController::Outcome> shown;

    std::unique_ptr<FeedUpdateController> controller(std::optional<QUrl> feed)
    {
        FeedUpdateController::Options o;
        o.feed = feed;
        o.currentVersion = "1.2.0";
        o.settings = store.get();
        o.present = [this](const FeedUpdateController::Outcome &outcome) { shown << outcome; };
        // Shorter than the 5000 ms that check() waits, so a request that times out can still
        // report its failure within that wait.
        o.timeoutMs = 2000;
        return std::make_unique<FeedUpdateController>(o);
    }
    FeedUpdateController::Outcome check(FeedUpdateController &c)
    {
        // Read before the call, so an outcome presented during checkForUpdates() itself, without
        // waiting for the network, is counted as new.
        const qsizetype before = shown.size();
        c.checkForUpdates();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.size() > before; }, 5000));
        // The expectation above does not stop the test. With an empty list the index is -1, for
        // which value() returns a default outcome instead of reading out of range.
        return shown.value(shown.size() - 1);
    }
};

} // namespace

TEST(FeedUpdateController, AgainstALoopbackFeed)
{
    FeedFixture f;
    // Written before start(), which would otherwise send a request of its own and upset the
    // expectation of no requests below.
    f.store->setBool(FeedUpdateController::automaticKey, false);
    auto controller = f.controller(f.stub.url("/feed.json"));
    EXPECT_FALSE(controller->canCheckForUpdates()); // not started
    controller->start();
    EXPECT_TRUE(controller->canCheckForUpdates());
    EXPECT_TRUE(f.stub.requests.isEmpty()); // automatic checks are off

    using Kind = FeedUpdateController::Outcome::Kind;
    f.stub.body = R"({"version":"1.3.0","notes":"Faster scans","url":"https://vellumo.example/download"})";
    FeedUpdateController::Outcome outcome = f.check(*controller);
    EXPECT_EQ(outcome.kind, Kind::newer);
    EXPECT_EQ(outcome.latest.version, "1.3.0");
    EXPECT_EQ(f.stub.requests.last().method, "GET");

    // 1.2 equals the current 1.2.0, so a shorter spelling of the same version is no update.
    f.stub.body = R"({"version":"1.2","notes":"","url":"https://vellumo.example/download"})";
    EXPECT_EQ(f.check(*controller).kind, Kind::upToDate);

    f.stub.body = "{ not json";
    outcome = f.check(*controller);
    EXPECT_EQ(outcome.kind, Kind::failed);
    EXPECT_FALSE(outcome.error.isEmpty());

    // Too large an answer is cut off and refused.
    f.stub.body = QByteArray(UpdateFeed::maximumBytes + 10, ' ');
    EXPECT_EQ(f.check(*controller).kind, Kind::failed);

    // A redirect to plain http on another host is not followed.
    f.stub.status = 302;
    f.stub.body.clear();
    f.stub.headers = {"Location: http://elsewhere.example/feed.json"};
    EXPECT_EQ(f.check(*controller).kind, Kind::failed);
    // A failed check does not block the next one.
    EXPECT_TRUE(controller->canCheckForUpdates());

    // Plain http to another machine is refused without a request.
    const qsizetype requests = f.stub.requests.size();
    auto plain = f.controller(QUrl("http://updates.example/feed.json"));
    plain->start();
    outcome = f.check(*plain);
    EXPECT_EQ(outcome.kind, Kind::failed);
    // The refusal is made before anything is sent, so the stub's count stays the same.
    EXPECT_EQ(f.stub.requests.size(), requests);
}

TEST(FeedUpdateController, AutomaticCheckAtMostOnceADayAndQuietUnlessNewer)
{
    FeedFixture f;
    // The same version as the current one, so the check succeeds but has nothing to announce.
    f.stub.body = R"({"version":"1.2.0","notes":"","url":"https://vellumo.example/download"})";
    auto first = f.controller(f.stub.url("/feed.json"));
    // The store holds no setting yet, and automatic checks are on by default, so the start alone
    // sends the request.
    first->start();
    // A quiet check adds nothing to shown, so the end is awaited through isChecking(); the
    // fixture's check() would run out of time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isChecking(); }, 5000));
    EXPECT_EQ(f.stub.requests.size(), 1);
    EXPECT_TRUE(f.shown.isEmpty()); // up to date: nothing shown for an automatic check

    // A new controller over the same store acts as the application's next start on the same day:
    // the first check, noted in the settings, holds this one back.
    auto second = f.controller(f.stub.url("/feed.json"));
    second->start();
    // Leaves time for an unwanted request to reach the stub before the count is compared.
    QTest::qWait(50);
    EXPECT_EQ(f.stub.requests.size(), 1);
}
