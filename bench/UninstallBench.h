#pragma once

// What the uninstall benchmarks share: the model with the application analysed as given, on its
// applications page in the bench window, removals deleting for good (the sheet's choice, as the
// user left it), no usage events.
#include "BenchWindow.h"
#include "LatenessProbe.h"

#include <memory>

struct UninstallBench {
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    AppModel *model = nullptr;     // deleted by the benchmark, after the window
    MainView *window = nullptr;
    std::unique_ptr<BenchWindow> shell;

    explicit UninstallBench(const ApplicationReport &analysis)
    {
        AppModel::Environment env = AppModel::Environment::standard();
        env.trackJunkScanned = {};
        env.removal.trackCleanedUp = {};
        env.removal.trackAppUninstalled = {};
        // The applications page lists the bench's application alone.
        env.installedApplications = [app = analysis.application](std::stop_token) { return QList<InstalledApplication>{app}; };
        model = new AppModel(&AppModel::defaultMoveToTrash, &AppModel::defaultDeletePermanently, *settings, env);
        model->setRemovalMovesToTrash(false);
        shell = std::make_unique<BenchWindow>(*model, *settings);
        window = shell->window;
        model->setPage(Page::applications);
        settle([this] { return model->applicationsLoaded() && !model->busy(); }, 60'000);
        model->setApplicationReports({{analysis.application.path, analysis}});
        model->setApplicationID(analysis.application.path);
    }
};
