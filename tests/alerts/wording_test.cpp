// The storage-alert notices in the Linux wording name this computer, not a Mac.
#include "AlertFakes.h"
#include "SettingsStore.h"
#include "StorageAlertMonitor.h"
#include "Telemetry.h"
#include "WordingCheck.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(Wording, StorageAlertNoticesNameThisComputer)
{
    constexpr qint64 GB = 1'000'000'000;
    const WordingCheck::Catalogue catalogue;
    // Stops here if the catalogue is not in place, since the texts compared below depend on it.
    ASSERT_TRUE(catalogue.installed());
    const std::unique_ptr<SettingsStore> store = SettingsStore::inMemory();
    Telemetry telemetry(*store, TelemetryConfig::make("phc_test", "https://events.example.com", ""),
                        std::make_unique<FakeAnalytics>(), nullptr);
    FakeNotifier notifier;
    StorageAlertMonitor monitor(*store, notifier, telemetry);
    // With 30 of 500 GB free the volume is 94% full, which is past the 90% rule set below.
    monitor.setFiguresSource([] { return StorageAlertMonitor::VolumeFigures{500 * GB, 30 * GB}; });

    StorageAlertRule used = StorageAlertRule::defaultRule();
    used.enabled = true;
    used.kind = StorageAlertRule::Kind::usedAbove;
    used.usedPercent = 90;
    monitor.setRule(used);
    // Answers to the notifier's requests arrive through the event loop and may lead to further
    // ones, so several rounds let them all finish before evaluating.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        notifier.answerAll();
    }
    monitor.evaluate(500 * GB, 30 * GB);
    monitor.sendTestNotification();
    QStringList bodies;
    for (const auto &posted : notifier.posts)
        bodies << posted.body;
    // The alert comes first and the test notice second, in the order of the two calls; a repeated
    // alert would show up as a third text.
    EXPECT_EQ(bodies, (QStringList{"Your computer is past your 90% alert, with 30 GB free. Open Vellumo to free up space.",
                                   "You'll be notified when your computer is above 90% full. Right now 30 GB is free."}));
}
