// The settings window in the Linux wording: every tab names this computer's things, the
// notification row speaks of this desktop, and "Open Notification Settings" shows only where
// its address can be opened.
#include "ContactSettings.h"
#include "FeedbackDraft.h"
#include "FeedbackSender.h"
#include "FeedbackSettings.h"
#include "GeneralSettings.h"
#include "SchemeHandlers.h"
#include "SettingsFixture.h"
#include "SettingsWindow.h"
#include "ToggleSwitch.h"
#include "WordingCheck.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

TEST(Wording, SettingsWindowNamesThisComputersThings)
{
    const WordingCheck::Catalogue catalogue;
    ASSERT_TRUE(catalogue.installed());
    const WordingCheck::Requests requests;
    SettingsFixture f;
    f.notifier.available = false;
    StorageAlertMonitor alerts(*f.store, f.notifier, *f.telemetry);
    StorageAlertRule rule = StorageAlertRule::defaultRule();
    rule.enabled = true;
    alerts.setRule(rule);
    SettingsServices services = f.services();
    services.alerts = &alerts;
    services.makeFeedbackForm = [&](QWidget *parent) -> QWidget * {
        auto *draft = new FeedbackDraft(QStringLiteral("Linux"), FeedbackSender(std::nullopt, FeedbackConfig::Style::json),
                                        QStringLiteral("1.0.0"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
        return new FeedbackSettings(draft, std::nullopt, QUrl(QStringLiteral("https://x.example/vellumo")), *f.themes, f.telemetry.get(), parent);
    };
    services.makeContactForm = [&](QWidget *parent) -> QWidget * {
        const ContactLinks links{QUrl(QStringLiteral("https://x.example/vellumo")), QStringLiteral("vellumo"), std::nullopt,
                                 QStringLiteral("help@vellumo.example"), QUrl(QStringLiteral("https://coffee.example/vellumo"))};
        return new ContactSettings(links, *f.themes, parent);
    };
    SettingsWindow window(services);
    window.show();
    QStringList texts;
    for (int i = 0; i < window.tabs()->count(); ++i) {
        window.tabs()->setCurrentIndex(i);
        texts << WordingCheck::widgetTexts(&window);
    }
    EXPECT_TRUE(texts.contains("Notifications need a notification service on this desktop. Until then, the tray icon "
                               "changes to a warning."));
    EXPECT_TRUE(texts.contains("Now: 120 GB free, 76% used. You'll be alerted when your computer is below 50 GB free."));
    EXPECT_TRUE(texts.contains("Includes your app version and system version so we can reproduce problems. Nothing else "
                               "about your computer is sent."));
    EXPECT_EQ(WordingCheck::platformNames(texts), QStringList());
    EXPECT_EQ(WordingCheck::platformNames(requests.texts()), QStringList());
}

TEST(Wording, GeneralSettingsSayWhatHappensOnThisDesktop)
{
    const WordingCheck::Catalogue catalogue;
    // Without a notification service: the warning shows on the tray icon, or, without a tray,
    // in the main window. The pane follows the app's answer when it comes after the pane opened
    // (the tray host is asked off the GUI thread).
    for (bool tray : {true, false}) {
        SettingsFixture f;
        f.notifier.available = false;
        StorageAlertMonitor alerts(*f.store, f.notifier, *f.telemetry);
        SettingsServices services = f.services();
        services.alerts = &alerts;
        f.status->setTrayShown(!tray);
        GeneralSettings pane(services);
        f.status->setTrayShown(tray);
        EXPECT_EQ(pane.notificationText()->text().toStdString(),
                  tray ? "Notifications need a notification service on this desktop. Until then, the tray icon changes to a warning."
                       : "Notifications need a notification service on this desktop. Until then, the Alert tile in the main "
                         "window changes to a warning.");
        EXPECT_TRUE(pane.notificationButton()->isHidden());
    }
    // An autostart entry that cannot be written.
    SettingsFixture f;
    f.login->succeed = false;
    GeneralSettings pane(f.services());
    pane.loginToggle()->click();
    EXPECT_EQ(pane.loginError()->text().toStdString(),
              "Launch at login couldn’t be changed: Vellumo can’t write its entry in your autostart folder.");
}

TEST(Wording, NotificationSettingsShowOnlyWhereTheyOpen)
{
    for (bool handled : {false, true}) {
        const SchemeHandlers desktop(handled ? QStringList{QStringLiteral("x-apple.systempreferences")} : QStringList());
        SettingsFixture f;
        f.notifier.status = NotificationAuthorization::denied;
        GeneralSettings pane(f.services());
        f.alerts->refreshAuthorization();
        f.notifier.answerAll();
        EXPECT_EQ(pane.notificationText()->text(), "Notifications are off for Vellumo");
        EXPECT_EQ(!pane.notificationButton()->isHidden(), handled);
        // The rest of the row stays, and the test button comes back with permission.
        f.notifier.status = NotificationAuthorization::notDetermined;
        f.alerts->refreshAuthorization();
        f.notifier.answerAll();
        EXPECT_EQ(pane.notificationButton()->text(), "Send test notification");
        EXPECT_FALSE(pane.notificationButton()->isHidden());
    }
}
