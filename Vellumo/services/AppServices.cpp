/*
 * Fills one ShellServices value with callbacks, so the shell reaches the app-wide singletons
 * without naming them. Most hooks look up their singleton when they run, but some work happens
 * during the call itself: the alert monitor and the status model are connected to each other, and
 * the floating monitor gets its button factory. Order matters, because several lambdas copy hooks
 * already stored in s, and a hook assigned afterwards does not reach those copies. The page
 * factory is built in layers, each new one wrapping the one before.
 */
#include "AppServices.h"

#include "AccessBanner.h"
#include "ActivityView.h"
#include "FloatingMonitor.h"
#include "MenuBarLabel.h"
#include "MenuBarPanel.h"
#include "BrowserView.h"
#include "OverviewView.h"
#include "ReviewSheets.h"
#include "SettingsNavigation.h"
#include "SettingsWindow.h"
#include "SmartCleanButton.h"
#include "SmartCleaner.h"
#include "StatusModel.h"
#include "StorageAlertMonitor.h"
#include "Telemetry.h"
#include "ThemePaint.h"
#include "ThemeStore.h"
#include "Updater.h"

#include <QAction>
#include <QCoreApplication>
#include <QLayout>
#include <QMenu>

namespace AppServices {

ShellServices shellServices()
{
    ShellServices s;
    s.telemetryLaunch = [] { Telemetry::shared().launch(); };
    s.notificationsAvailable = [] { return StorageAlertMonitor::shared().notificationsAvailable(); };
    s.setNotificationClickHandler = [](ShellServices::Slot onClick) {
        // The monitor is both sender and context, so the handler stays connected as long as the
        // monitor lives. Setting a second handler adds to the first instead of replacing it.
        QObject::connect(&StorageAlertMonitor::shared(), &StorageAlertMonitor::notificationActivated,
                         &StorageAlertMonitor::shared(), std::move(onClick));
    };
    s.trackActivity = [](const QString &surface) { Telemetry::shared().trackActivity(surface); };
    s.setSmartCleanerModel = [](AppModel *model) { SmartCleaner::shared().setModel(model); };
    ReviewSheets::install(s);
    s.startUpdater = [] { Updater::shared().start(); };
    s.addApplicationCommands = [](QMenu *menu) {
        Updater &updater = Updater::shared();
        // Without an available updater the menu gets no command at all, rather than a disabled
        // one.
        if (!updater.isAvailable())
            return;
        QAction *check = menu->addAction(QCoreApplication::translate("AppServices", "Check for Updates…"));
        check->setEnabled(updater.canCheck());
        // The action is the receiver, so deleting its menu also ends this connection. The state
        // set just before covers the time until the first change.
        QObject::connect(&updater, &Updater::canCheckChanged, check, &QAction::setEnabled);
        QObject::connect(check, &QAction::triggered, &updater, &Updater::checkForUpdates);
    };
    s.openSettings = [](SettingsPane pane) {
        // The tab is chosen before the window opens. A pane other than these two leaves the tab as
        // it was.
        if (pane == SettingsPane::general)
            SettingsNavigation::shared().setTab(SettingsNavigation::Tab::general);
        else if (pane == SettingsPane::feedback)
            SettingsNavigation::shared().setTab(SettingsNavigation::Tab::feedback);
        SettingsWindow::open(SettingsServices::shared());
    };

    s.theme = [] {
        // Read afresh on each call and returned as plain colours, so a caller that wants to stay
        // current must also use observeTheme.
        const AppTheme &theme = ThemeStore::shared().theme();
        return ThemeColors{ThemePaint::accent(theme), ThemePaint::top(theme), ThemePaint::bottom(theme)};
    };
    s.observeTheme = [](QObject *receiver, ShellServices::Slot slot) {
        QObject::connect(&ThemeStore::shared(), &ThemeStore::themeChanged, receiver, [slot = std::move(slot)] { slot(); });
    };

    // The five pages that share the disk browser.
    s.makePage = [theme = s.theme, observeTheme = s.observeTheme,
                  label = s.largeFileLabel](Page page, AppModel &model, QWidget *parent) -> QWidget * {
        // A null result means the page is not one of the browser's. The theme and label hooks were
        // copied when this lambda was made.
        if (!BrowserRules::serves(page))
            return nullptr;
        auto *view = new BrowserView(model, BrowserView::Look{theme, observeTheme, label}, parent);
        // The clean-up page keeps a place for the Full Disk Access banner.
        if (QWidget *place = view->accessBannerSlot())
            place->layout()->addWidget(new AccessBanner(model, place));
        return view;
    };

    s.storageAlertRule = [] { return StorageAlertMonitor::shared().rule(); };
    s.observeStorageAlertRule = [](QObject *receiver, ShellServices::Slot slot) {
        QObject::connect(&StorageAlertMonitor::shared(), &StorageAlertMonitor::ruleChanged, receiver, std::move(slot));
    };

    // The activity page, made afresh with a new model each time it comes into view.
    s.makePage = [previous = s.makePage](Page page, AppModel &model, QWidget *parent) -> QWidget * {
        // The capture copies the earlier factory before the assignment replaces it; without that
        // copy the browser pages would be lost.
        if (page == Page::activity)
            return new ActivityView(ActivityView::makeModel(), ActivityView::Environment::standard(), parent);
        return previous ? previous(page, model, parent) : nullptr;
    };

    // The overview page, made afresh each time it comes into view.
    s.makePage = [previous = s.makePage](Page page, AppModel &model, QWidget *parent) -> QWidget * {
        // The outermost layer, asked first. Page::overview ends here, Page::activity goes one
        // layer down, a browser page two, and a page that no layer serves comes back as nullptr.
        if (page == Page::overview)
            return new OverviewView(model, OverviewView::Sources::standard(), parent);
        return previous ? previous(page, model, parent) : nullptr;
    };

    // What the app removed leaves the status model's largest files at once.
    s.connectModel = [](AppModel &model) { StatusModel::shared().followRemovals(model); };

    // The alerts evaluate what the status model last read of the volume, and the status model
    // hears when the rule changes.
    StatusModel &status = StatusModel::shared();
    // Set only after the status model has been built: a source called from within that model's
    // constructor would enter StatusModel::shared() again while its static is still being
    // initialised.
    StorageAlertMonitor::shared().setFiguresSource([] {
        return StorageAlertMonitor::VolumeFigures{StatusModel::shared().capacity(), StatusModel::shared().available()};
    });
    QObject::connect(&StorageAlertMonitor::shared(), &StorageAlertMonitor::ruleChanged, &status,
                     &StatusModel::alertRuleChanged);

    // The tray: its symbol and tooltip follow the free space and the alert; its panel; the
    // floating monitor. Set last, so the panel uses the hooks wired above.
    s.restoreFloatingMonitor = [] { FloatingMonitor::shared().restoreIfNeeded(); };
    s.trayIcon = &MenuBarLabel::currentIcon;
    s.trayToolTip = &MenuBarLabel::currentToolTip;
    s.observeTrayToolTip = [](QObject *receiver, ShellServices::Slot slot) {
        // The slot is copied into each connection, not moved, because three signals share it.
        for (auto signal : {&StatusModel::availableChanged, &StatusModel::isPastAlertLimitChanged})
            QObject::connect(&StatusModel::shared(), signal, receiver, slot);
        QObject::connect(&StorageAlertMonitor::shared(), &StorageAlertMonitor::ruleChanged, receiver, slot);
    };
    s.reportTray = [](bool shown) { StatusModel::shared().setTrayShown(shown); };
    const auto smartCleanButton = [](int diameter, QWidget *parent) -> QWidget * {
        return new SmartCleanButton(diameter, SmartCleaner::shared(), parent);
    };
    // The floating monitor takes the button factory through a static setter, the tray panel
    // through its environment below; both make buttons for the same cleaner.
    FloatingMonitor::setSmartCleanButton(smartCleanButton);
    s.makeTrayPanel = [setModel = s.setSmartCleanerModel, smartCleanButton](AppModel &model, QWidget *parent) -> QWidget * {
        MenuBarPanel::Environment env = MenuBarPanel::Environment::standard();
        env.setSmartCleanerModel = setModel;
        env.smartCleanButton = smartCleanButton;
        return new MenuBarPanel(StatusModel::shared(), model, env, parent);
    };
    return s;
}

} // namespace AppServices
