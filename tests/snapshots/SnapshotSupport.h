#pragma once

// What every snapshot renderer gets: the fixture model and window, the settings and the output
// folder. Each subsystem registers its renderers in a file of its own in this folder:
//
//     VELLUMO_SNAPSHOTS(dashboard) { ok = ctx.save(widget, "kit-dark") && ok; }
//
// Renderers run in the order of their names, after the main window's pages.
#include "Model.h"
#include "ShellServices.h"

#include <QString>

#include <functional>

class MainView;
class QWidget;
class SettingsStore;

struct SnapshotContext {
    AppModel &model;
    ShellServices &services;
    SettingsStore &settings;
    MainView &window;
    QString out;

    // Shows widget, lets it lay out and paint, and writes <out>/<name>.png. False on failure.
    bool save(QWidget &widget, const QString &name) const;
};

using SnapshotRenderer = std::function<bool(SnapshotContext &ctx)>;

// Registers a renderer under name (called from a static initialiser).
bool registerSnapshots(const char *name, SnapshotRenderer renderer);

#define VELLUMO_SNAPSHOTS(name)                                                                      \
    static bool vellumoSnapshots_##name(SnapshotContext &ctx);                                       \
    [[maybe_unused]] static const bool vellumoSnapshotsRegistered_##name =                           \
        registerSnapshots(#name, &vellumoSnapshots_##name);                                          \
    static bool vellumoSnapshots_##name([[maybe_unused]] SnapshotContext &ctx)
