/*
 * Connects the removal and uninstall flows to the real system: a snapshot of the process table,
 * polite termination, the uninstall refusal check and usage events. The snapshot pairs each pid
 * with its start time, and the terminate hooks take the same identities, so a pid alone never
 * stands for a process.
 */
#include "RemovalServices.h"

#include "ApplicationScanner.h"
#include "ProcReader.h"
#include "Telemetry.h"
#include "Uninstaller.h"

#include <QCoreApplication>

#include <string>

#include <unistd.h>

namespace {

// Takes a best-effort snapshot. If the pid list cannot be read the result is empty, which a caller
// cannot tell from a table with no processes.
QList<RunningProcess> systemProcesses()
{
    const ProcReader &reader = ProcReader::system();
    QList<RunningProcess> out;
    std::vector<pid_t> pids;
    try {
        pids = reader.pids();
    } catch (const std::exception &) {
        return out;
    }
    std::string scratch;
    for (const pid_t pid : pids) {
        const std::optional<QString> executable = reader.executable(pid);
        // A process may exit between listing and reading, so one without a path, record or start
        // time is left out instead of being added half filled.
        if (!executable)
            continue;
        const std::optional<ProcReader::Process> process = reader.process(pid, scratch);
        const std::optional<quint64> started = process ? reader.startTime(*process) : std::nullopt;
        if (!process || !started)
            continue;
        out.append(RunningProcess{ProcessIdentity{pid, *started}, process->uid, *executable, process->parentPid});
    }
    return out;
}

// The identifier of the bundle this program runs from, if it runs from one.
const std::optional<QString> &ownBundleID()
{
    // Worked out on the first call and kept for the rest of the run, including a result of none.
    // The application object must exist by then, because applicationFilePath() depends on it.
    static const std::optional<QString> id = []() -> std::optional<QString> {
        ProcessReading self;
        self.path = QCoreApplication::applicationFilePath();
        const std::optional<QString> bundle = self.bundlePath();
        if (!bundle)
            return std::nullopt;
        const std::optional<InstalledApplication> app = ApplicationScanner::readApplication(*bundle);
        return app ? std::optional<QString>(app->bundleID) : std::nullopt;
    }();
    return id;
}

} // namespace

RemovalServices RemovalServices::standard()
{
    RemovalServices s;
    s.uninstallRefusal = [](const InstalledApplication &application) {
        return Uninstaller::refusal(application, ownBundleID());
    };
    s.processes = &systemProcesses;
    // The effective user id, to match the effective id stored in RunningProcess::uid.
    s.uid = ::geteuid();
    s.terminate = [](const QList<ProcessIdentity> &processes) { ResourceMonitor::terminate(processes, false); };
    s.endLeftovers = [](const QList<ProcessIdentity> &top, const QList<ProcessIdentity> &others) {
        // Waits at most ten seconds for the top processes, so call it from a worker.
        ResourceMonitor::endLeftovers(top, others, std::chrono::seconds(10));
    };
    s.trackCleanedUp = [](qint64 bytes, qint64 items, const QString &source) {
        Telemetry::shared().track(TelemetryEvent::cleanedUp(bytes, items, source));
    };
    s.trackAppUninstalled = [](qint64 bytes) { Telemetry::shared().track(TelemetryEvent::appUninstalled(bytes)); };
    return s;
}
