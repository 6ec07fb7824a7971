#pragma once

#include "ListedEntries.h"
#include "Model.h"
#include "SettingsStore.h"
#include "Tasks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

// An environment that reads nothing from this machine: fixed volume figures, access granted,
// a 100 MB threshold and a Trash scan that the test decides.
inline AppModel::Environment fakeEnvironment()
{
    AppModel::Environment env;
    env.home = QStringLiteral("/home/test");
    env.trashFilesFolder = QStringLiteral("/home/test/.local/share/Trash/files");
    env.readHomeVolumeCapacity = [] { return std::pair<qint64, qint64>(1000, 400); };
    env.hasFullDiskAccess = [](const QString &) { return true; };
    env.largeFileThresholdBytes = [] { return qint64(100'000'000); };
    env.scanTrash = [](const QString &path, std::stop_token) {
        return DiskEntry(path, 0, true, false, std::nullopt, {}, false);
    };
    return env;
}

struct ModelFixture {
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    std::unique_ptr<AppModel> model;

    explicit ModelFixture(AppModel::Environment env = fakeEnvironment())
    {
        model = std::make_unique<AppModel>([](const QString &) {}, [](const QString &) {}, *settings, std::move(env));
    }
};

// Runs the event loop until done() or the time limit.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return true;
}

// Lets every worker end and every finisher run. Only when no worker waits for the GUI thread.
inline void settle()
{
    Tasks::workPool().waitForDone(10000);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(2);
    }
}

// The review's checks, the removal run and the uninstall go on off the GUI thread: these start
// one and run the event loop until the model says it has ended. False when it did not end in time.
inline bool reviewAndWait(AppModel &model, int timeoutMs = 30000)
{
    model.reviewSelection();
    return waitUntil([&] { return !model.preparingReview(); }, timeoutMs);
}

inline bool removeAndWait(AppModel &model, int timeoutMs = 30000)
{
    model.removePending();
    return waitUntil([&] { return !model.removing(); }, timeoutMs);
}

inline bool uninstallAndWait(AppModel &model, int timeoutMs = 30000)
{
    model.uninstallSelectedApplication();
    return waitUntil([&] { return !model.removing(); }, timeoutMs);
}
