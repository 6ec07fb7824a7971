// The settings window's tabs, and the General pane at full length.
#include "AnalyticsClient.h"
#include "CrashReporter.h"
#include "ContactSettings.h"
#include "FeedbackDraft.h"
#include "FeedbackSettings.h"
#include "GeneralSettings.h"
#include "LoginItem.h"
#include "Notifier.h"
#include "SettingsForm.h"
#include "SettingsNavigation.h"
#include "SettingsServices.h"
#include "SettingsStore.h"
#include "SettingsWindow.h"
#include "SnapshotSupport.h"
#include "StatusModel.h"
#include "StorageAlertMonitor.h"
#include "Telemetry.h"
#include "ThemeStore.h"
#include "UpdateSettingsSection.h"
#include "Updater.h"

#include <QCoreApplication>
#include <QTabWidget>

#include <memory>

namespace {

// Reports itself as available and authorized but posts and sounds nothing, so the alert code sees
// a working notifier without the desktop being touched. Both callbacks run before the call
// returns, not later from the event loop.
class QuietNotifier final : public Notifier
{
public:
    bool isAvailable() const override { return true; }
    void post(const QString &, const QString &, const QString &) override {}
    void beep() override {}
    void requestAuthorization(std::function<void()> done) override { done(); }
    void readAuthorization(std::function<void(NotificationAuthorization)> done) override
    {
        done(NotificationAuthorization::authorized);
    }
};

// Turning it on fails and it still reads as off afterwards, so a request to launch at login ends
// as refused. The machine's own login items are not consulted.
class RefusingLoginItem final : public LoginItemService
{
public:
    bool isEnabled() const override { return false; }
    bool setEnabled(bool) override { return false; }
};

// Claims that a check is possible but does nothing when asked for one. The observer is dropped,
// which is enough here because the answer to canCheckForUpdates doesn't change.
class ReadyController final : public UpdateController
{
public:
    void start() override {}
    bool canCheckForUpdates() const override { return true; }
    bool automaticallyChecks() const override { return true; }
    void setAutomaticallyChecks(bool) override {}
    void checkForUpdates() override {}
    void setCanCheckObserver(std::function<void()>) override {}
};

// The models behind the window: a 500 GB volume with 42 GB free and an enabled alert rule.
struct SettingsModels {
    // The order of the members matters. Telemetry, alerts and themes hold on to the store, and
    // alerts also takes the notifier and telemetry, so those come first. Members are destroyed in
    // reverse, which removes the users before what they use.
    std::unique_ptr<SettingsStore> store = SettingsStore::inMemory();
    QuietNotifier notifier;
    Telemetry telemetry{*store, TelemetryConfig{}, nullptr, nullptr};
    StorageAlertMonitor alerts{*store, notifier, telemetry};
    // Null until the constructor's body fills it, because its services include a lambda that reads
    // the alerts member.
    std::unique_ptr<StatusModel> status;
    ThemeStore themes{*store};
    SettingsNavigation navigation;
    Updater updater{QJsonObject{{QStringLiteral("SUFeedURL"), QStringLiteral("https://vellumo.example/feed.json")}},
                    std::make_unique<ReadyController>()};

    SettingsModels()
    {
        StatusModel::Services s;
        s.sample = [](std::stop_token) { return ResourceSample{}; };
        // Fixed figures in place of the real disk, so the picture is the same on every machine.
        s.readVolume = [] { return VolumeCapacity{500'000'000'000, 42'000'000'000}; };
        s.loginItem = std::make_shared<RefusingLoginItem>();
        // New readings trigger no evaluation. The question whether the limit is passed is answered
        // separately, from the rule as it stands at the time of the call, so a rule changed later
        // takes effect without building the status again.
        s.evaluateAlerts = [](qint64, qint64) {};
        s.isAlertTriggered = [this](qint64 c, qint64 a) { return StorageAlerts::isTriggered(alerts.rule(), c, a); };
        // Drops the callback instead of calling it later. Whatever is meant to follow a delay
        // doesn't happen, which keeps timed work out of the pictures.
        s.sleep = [](std::chrono::milliseconds, QObject *, std::function<void()>) {};
        status = std::make_unique<StatusModel>(std::move(s));
        StorageAlertRule rule;
        rule.enabled = true;
        rule.freeGigabytes = 50;
        alerts.setRule(rule);
        store->setInteger(QStringLiteral("largeFileThresholdMB"), 750);
        updater.start();
    }

    // Builds a new set of services on each call, but all of them point into this object or capture
    // it. The object must therefore outlive each window or form made from them and must stay at
    // the same address.
    SettingsServices services()
    {
        SettingsServices s;
        s.settings = store.get();
        s.alerts = &alerts;
        s.status = status.get();
        s.telemetry = &telemetry;
        s.themes = &themes;
        s.navigation = &navigation;
        // Only stores the choice; no monitor window is opened by it.
        s.setFloatingMonitorVisible = [this](bool show) { store->setBool(SettingsServices::floatingMonitorKey, show); };
        s.makeFeedbackForm = [this](QWidget *parent) -> QWidget * {
            // Platform and version are written out instead of being asked of the system, so the
            // form reads the same wherever it is drawn. Kind and message are set before the form
            // is built on the draft, so it opens already filled in.
            auto *draft = new FeedbackDraft(QStringLiteral("Linux"),
                                            FeedbackSender(QUrl(QStringLiteral("https://api.vellumo.example/feedback")),
                                                           FeedbackConfig::Style::json),
                                            QStringLiteral("1.0.0"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
            draft->setKind(FeedbackMessage::Kind::bug);
            draft->setMessage(QStringLiteral("The Large files page misses my videos folder."));
            return new FeedbackSettings(draft, std::nullopt, std::nullopt, themes, &telemetry, parent);
        };
        s.makeUpdatesSection = [this](QWidget *parent) {
            return UpdateSettingsSection::make(updater, QStringLiteral("1.0.0"), QStringLiteral("vellumo.example"), parent);
        };
        s.makeContactForm = [this](QWidget *parent) -> QWidget * {
            // Placeholder contact details under the reserved .example domain, so the picture shows
            // no real address.
            const ContactLinks links{QUrl(QStringLiteral("https://x.example/vellumo")), QStringLiteral("vellumo"),
                                     QUrl(QStringLiteral("https://chat.example/invite")),
                                     QStringLiteral("help@vellumo.example"), QUrl(QStringLiteral("https://coffee.example/vellumo"))};
            return new ContactSettings(links, themes, parent);
        };
        return s;
    }
};

} // namespace

VELLUMO_SNAPSHOTS(settings)
{
    // Declared before the window and the form, which keep pointers into it, and so destroyed after
    // them.
    SettingsModels models;
    bool ok = true;
    {
        // The window has a block of its own, so it is gone before the models are changed for the
        // full pane.
        SettingsWindow window(models.services());
        const QList<std::pair<SettingsNavigation::Tab, QString>> tabs = {
            {SettingsNavigation::Tab::general, QStringLiteral("settings-general")},
            {SettingsNavigation::Tab::feedback, QStringLiteral("settings-feedback")},
            {SettingsNavigation::Tab::contact, QStringLiteral("settings-contact")},
        };
        // The tab is chosen through the navigation object that the window was given, not on the
        // window itself. Fitting comes after the choice, since each tab is saved at the size that
        // suits it.
        for (const auto &[tab, name] : tabs) {
            models.navigation.setTab(tab);
            window.fitToCurrentTab();
            ok = ctx.save(window, name) && ok;
        }
    }
    {
        // The whole General pane, with the login item refused and past the alert limit.
        models.status->registerLaunchAtLogin(true);
        // Starts from the current rule so that it stays enabled, and changes just the limit. With
        // 42 GB free, a limit of 60 GB is passed by 18 GB.
        StorageAlertRule rule = models.alerts.rule();
        rule.freeGigabytes = 60;
        models.alerts.setRule(rule);
        // Takes the second theme in the list, so there must be at least two.
        models.themes.setTheme(AppTheme::all().at(1));
        QCoreApplication::processEvents(); // the updater's first report
        auto *form = new SettingsForm;
        form->addSection(new GeneralSettings(models.services()));
        form->setAutoFillBackground(true);
        // The width is fixed at 480 and the height follows from it, so the whole pane fits in one
        // picture without scrolling.
        form->resize(480, form->heightForWidth(480));
        ok = ctx.save(*form, QStringLiteral("settings-general-full")) && ok;
        // The form has no parent to delete it, so it is deleted by hand. This happens whether or
        // not the save worked, and while the models it points to still exist.
        delete form;
    }
    return ok;
}
