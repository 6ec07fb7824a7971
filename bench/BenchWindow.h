#pragma once

// The main window of the offscreen benchmarks: shown at its default size, with the browser pages
// and the review and uninstall sheets wired in as the app wires them.
#include "BrowserView.h"
#include "MainView.h"
#include "ReviewSheets.h"
#include "SettingsStore.h"

struct BenchWindow {
    ShellServices services; // the window keeps a reference
    MainView *window = nullptr; // deleted by the benchmark, before the model

    BenchWindow(AppModel &model, SettingsStore &settings)
    {
        services.makePage = [](Page page, AppModel &m, QWidget *parent) -> QWidget * {
            return BrowserRules::serves(page) ? new BrowserView(m, BrowserView::Look{}, parent) : nullptr;
        };
        ReviewSheets::install(services);
        window = new MainView(model, services, settings, QStringLiteral("bench"));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(MainView::kDefaultSize);
        window->show();
    }
};
