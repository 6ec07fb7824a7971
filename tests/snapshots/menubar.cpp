// The tray panel and the floating monitor over a status model with fixture readings.
#include "FloatingMonitor.h"
#include "MenuBarPanel.h"
#include "MiniMonitorView.h"
#include "SettingsStore.h"
#include "ShellServices.h"
#include "SnapshotSupport.h"
#include "StatusModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Saves pictures of the tray panel and the floating monitor, both fed by one StatusModel whose
// services are replaced with fixed answers. fixtureStatus() builds that model; the snapshot then
// runs the event loop until readings have arrived, refreshes each view and saves it. The panel
// comes first, and the monitor reuses the readings the model has gathered by then.
StatusModel *fixtureStatus()
{
    // The counter is shared so that copies of the sample function go on counting together instead
    // of each starting at zero.
    auto tick = std::make_shared<int>(0);
    StatusModel::Services s;
    s.sample = [tick](std::stop_token) {
        const int t = ++*tick;
        ResourceSample r;
        r.uptime = t * 2;
        // Totals grow with each call, so differences stay constant: from call 1 to call 2 they go
        // from 37 and 63 to 74 and 126, which is 37 of 100 ticks.
        r.cpuTicks = {quint32(t * 37), 0, quint32(t * 63), 0};
        r.activeMemory = 11'300'000'000ULL;
        struct P {
            qint32 pid;
            const char *path;
            quint64 perTick;
            quint64 rss;
        };
        static const P processes[] = {
            {11, "/Applications/Xcode.app/Contents/MacOS/Xcode", 1'150'000'000, 2'400'000'000},
            {12, "/Applications/Safari.app/Contents/MacOS/Safari", 420'000'000, 1'420'000'000},
            {13, "/Applications/Visual Studio Code with a long name.app/Contents/MacOS/Code", 90'000'000, 830'000'000},
        };
        for (const P &p : processes)
            r.processes.append(ProcessReading{p.pid, 1, QString::fromUtf8(p.path), p.perTick * quint64(t), p.rss, 10, 501});
        return r;
    };
    s.readVolume = [] { return VolumeCapacity{494'380'000'000, 61'200'000'000}; };
    s.largeFileQuery = [](const QString &, qint64, int) {
        return QList<DiskEntry>{
            DiskEntry("/home/user/Movies/Family holiday in the mountains, summer 2025 (edited).mov", 7'420'000'000, false,
                      false, std::nullopt, {}, false),
            DiskEntry("/home/user/Downloads/debian-12.8.0-amd64-DVD-1.iso", 3'900'000'000, false, false, std::nullopt, {},
                      false),
            DiskEntry("/home/user/VMs/windows.qcow2", 2'100'000'000, false, false, std::nullopt, {}, false),
        };
    };
    s.isAlertTriggered = [](qint64, qint64) { return true; };
    s.sleep = [](std::chrono::milliseconds interval, QObject *context, std::function<void()> then) {
        // Short pauses end on the next pass of the event loop, so sampling goes on without real
        // waiting. Pauses of ten seconds or more never end, so what follows them does not run.
        if (interval < std::chrono::milliseconds(10000))
            QTimer::singleShot(0, context, std::move(then));
    };
    // The same number is the last value of each process above.
    s.userID = 501;
    s.physicalMemory = 17'179'869'184ULL;
    s.home = "/home/user";
    return new StatusModel(s);
}

} // namespace

VELLUMO_SNAPSHOTS(menubar)
{
    StatusModel *status = fixtureStatus();
    ctx.model.setTrashBytes(1'840'000'000);

    MenuBarPanel::Environment env;
    env.accent = [] { return ThemeColors::fallback().accent; };
    env.alertRule = [] {
        StorageAlertRule rule = StorageAlertRule::defaultRule();
        rule.enabled = true;
        rule.kind = StorageAlertRule::Kind::freeBelow;
        // With 61.2 GB free, the volume is below this 75 GB limit, which agrees with
        // isAlertTriggered returning true.
        rule.freeGigabytes = 75;
        return rule;
    };
    env.largeFileMegabytes = [] { return qint64(100); };
    env.largeFileLabel = [](qint64 mb) { return QString::number(mb) + " MB"; };
    env.floating = [] { return true; };
    MenuBarPanel panel(*status, ctx.model, env);
    panel.show();
    QElapsedTimer waited;
    waited.start();
    // Waits for both the processor reading and the large-file list, for ten seconds at most.
    while ((!status->cpu() || !status->largestLoaded()) && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The panel was shown before the readings came, so it is refreshed before the save.
    panel.refresh();
    bool ok = ctx.save(panel, QStringLiteral("menubar-panel"));
    panel.hide();

    auto settings = SettingsStore::inMemory();
    FloatingMonitor::Environment monitorEnv;
    monitorEnv.status = status;
    // The monitor gets a plain pointer. The settings are declared before it and so are destroyed
    // after it.
    monitorEnv.settings = settings.get();
    monitorEnv.accent = [] { return ThemeColors::fallback().accent; };
    // A made-up screen keeps the monitor's placement independent of the displays on the machine.
    monitorEnv.screens = [] { return QList<QRect>{QRect(0, 0, 1600, 1000)}; };
    FloatingMonitor monitor(monitorEnv);
    monitor.show();
    waited.restart();
    while (!status->cpu() && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    monitor.view()->refresh();
    ok = ctx.save(*monitor.panel(), QStringLiteral("floating-monitor")) && ok;
    monitor.hide();
    delete status;
    return ok;
}
