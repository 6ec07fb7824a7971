/*
 * Builds the default set of callbacks that removal works through, binding them to the process
 * reader, the resource monitor, telemetry and the disk scanner. The two helpers turn failures into
 * plain results: an unreadable process list becomes an empty one, and a folder that cannot be
 * scanned comes back as it was.
 */
#include "RemovalServices.h"

#include "DiskScanner.h"
#include "ProcReader.h"
#include "Telemetry.h"

#include <string>

#include <unistd.h>

namespace {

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
        // Processes come and go while the list is walked, so one whose executable, record or start
        // time cannot be read is skipped and the rest are kept.
        const std::optional<QString> executable = reader.executable(pid);
        if (!executable)
            continue;
        const std::optional<ProcReader::Process> process = reader.process(pid, scratch);
        const std::optional<quint64> started = process ? reader.startTime(*process) : std::nullopt;
        if (!process || !started)
            continue;
        // The start time is stored beside the pid because the system reuses pids; the pair tells a
        // later process from this one.
        out.append(RunningProcess{ProcessIdentity{pid, *started}, process->uid, *executable});
    }
    return out;
}

// Until the name search's own measuring is wired in.
DiskEntry measureFolder(const DiskEntry &entry, std::stop_token stop)
{
    // Files and symbolic links keep the size they came with; only real directories are scanned.
    if (!entry.isDirectory() || entry.isSymbolicLink())
        return entry;
    try {
        const DiskEntry tree = DiskScanner::scan(entry.path(), nullptr, stop);
        const std::optional<qint64> modified = entry.modifiedNs();
        // Joins the scanned total and its incomplete flag to the original parent, name and
        // modification time. A missing time is passed as false with 0 as filler.
        return DiskEntry::make(entry.parentPath(), entry.name(), tree.bytes(), true, false, modified.has_value(),
                               modified.value_or(0), {}, tree.incomplete());
    } catch (...) {
        return entry;
    }
}

} // namespace

RemovalServices RemovalServices::standard()
{
    RemovalServices s;
    s.uninstallRefusal = [](const InstalledApplication &) { return std::optional<QString>(); };
    s.processes = &systemProcesses;
    s.uid = ::geteuid();
    // The false asks for the polite signal, not the forced one. The lambda returns nothing, so
    // pids that could not be signalled are not reported to its caller.
    s.terminate = [](const QList<ProcessIdentity> &processes) { ResourceMonitor::terminate(processes, false); };
    s.trackCleanedUp = [](qint64 bytes, qint64 items, const QString &source) {
        Telemetry::shared().track(TelemetryEvent::cleanedUp(bytes, items, source));
    };
    s.trackAppUninstalled = [](qint64 bytes) { Telemetry::shared().track(TelemetryEvent::appUninstalled(bytes)); };
    s.measureFoundFolder = &measureFolder;
    return s;
}
