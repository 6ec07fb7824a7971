// The app's shell over a fake model environment and in-memory settings, without a tray icon:
// its panel is a stand-in with two buttons, so that keys can be seen moving inside it.
#pragma once

#include "../app/AppTestSupport.h"
#include "App.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

struct ShellFixture {
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    std::unique_ptr<App> app;

    ShellFixture()
    {
        ShellServices services;
        services.makeTrayPanel = [](AppModel &, QWidget *parent) {
            auto *panel = new QWidget(parent);
            auto *column = new QVBoxLayout(panel);
            for (const char *name : {"first", "second"}) {
                auto *button = new QPushButton(QString::fromLatin1(name), panel);
                button->setObjectName(QString::fromLatin1(name));
                column->addWidget(button);
            }
            panel->setFixedSize(340, 300);
            return panel;
        };
        App::Options o;
        o.moveToTrash = [](const QString &) {};
        o.deletePermanently = [](const QString &) {};
        o.environment = fakeEnvironment();
        o.useTray = false;
        app = std::make_unique<App>(std::move(services), *settings, std::move(o));
    }

    // The main window's "Live status" button.
    QToolButton *liveStatus() const
    {
        for (QToolButton *b : app->mainWindow()->findChildren<QToolButton *>())
            if (b->accessibleName() == QLatin1String("Live status"))
                return b;
        return nullptr;
    }
};
