#pragma once

#include <QSet>
#include <QString>

#include <sys/types.h>

#include <vector>

class ProcReader;

// The running applications as Smart Clean sees them: the bundle identifiers of the
// application bundles (".app" folders) whose programs the user's processes run.
namespace RunningApplications {

// Reads the proc folder and each running bundle's information list once. Processes that are
// gone or unreadable, and bundles without an identifier, are skipped. Never fails.
QSet<QString> bundleIDs(const QString &procRoot, uid_t uid);

// The pids of uid's processes, ascending; none when the folder cannot be listed.
std::vector<pid_t> userProcesses(const ProcReader &reader, uid_t uid);

} // namespace RunningApplications
