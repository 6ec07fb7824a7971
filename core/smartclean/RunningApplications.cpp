/*
 * Maps one user's processes to the identifiers of the applications they run, in stages: pid to
 * executable path, path to enclosing bundle, bundle to identifier. A stage that finds nothing
 * drops that item and goes on, so a process that exits midway costs one result.
 */
#include "RunningApplications.h"

#include "ApplicationScanner.h"
#include "ProcReader.h"
#include "ResourceMonitor.h"

#include <string>

namespace RunningApplications {

std::vector<pid_t> userProcesses(const ProcReader &reader, uid_t uid)
{
    std::vector<pid_t> pids;
    try {
        pids = reader.pids();
    } catch (...) {
        return {};
    }
    std::vector<pid_t> own;
    std::string scratch;
    for (pid_t pid : pids) {
        const std::optional<ProcReader::Process> process = reader.process(pid, scratch);
        if (process && process->uid == uid)
            own.push_back(pid);
    }
    return own;
}

QSet<QString> bundleIDs(const QString &procRoot, uid_t uid)
{
    const ProcReader reader(procRoot);
    // A set, so that several processes of one bundle lead to a single reading of its information.
    QSet<QString> bundles;
    for (pid_t pid : userProcesses(reader, uid)) {
        ProcessReading reading;
        reading.path = reader.executable(pid).value_or(QString());
        if (const std::optional<QString> bundle = reading.bundlePath())
            bundles.insert(*bundle);
    }
    QSet<QString> ids;
    for (const QString &bundle : bundles)
        if (const std::optional<InstalledApplication> app = ApplicationScanner::readApplication(bundle))
            ids.insert(app->bundleID);
    return ids;
}

} // namespace RunningApplications
