#pragma once

#include "CleanupTypes.h"
#include "DiskEntry.h"
#include "HeldFiles.h"
#include "SafeToDelete.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class SettingsStore;
struct PlatformProfile;

// What Smart Clean offers to remove: the six categories it looks at, the setting that
// chooses the Trash or permanent deletion, and the plan built from a clean-up scan.
// Planning judges every entry by the scan's own facts; it never removes anything.
namespace SmartClean {

// Bool in the standard settings store; absent means false (delete permanently).
QString movesToTrashKey();
// The stored choice; false when absent or not a Bool.
bool movesToTrash(const SettingsStore &store);

// "Application caches", "Application logs", "Xcode build data", "Device support files",
// "Simulator caches", "Developer package caches".
const QStringList &categoryNames();
// The entries of the cleanup table with those names, in table order.
QList<CleanupCategory> categories();

struct Plan {
    QList<DiskEntry> items; // largest first, then by name in the Finder's order
    qint64 foundBytes = 0;  // sum of the items' bytes
    int skippedRunning = 0; // safe entries left out because a running application has them
    QHash<QString, QString> categories; // item path -> category name
    QHash<QString, QString> summaries;  // item path -> the verdict's summary
};

// The plan for a clean-up scan's groups. Only entries of the six categories with bytes, that
// the Trash policy accepts, that are not named after excludedName (any letter case), and whose
// verdict from the scan's facts alone is safe are offered; a safe entry that a running
// application owns (by name, or because a process of the user holds a file under it open or
// mapped, compared by bytes on real paths) is counted in skippedRunning instead. Callable from
// any thread; reads nothing but the symbolic links of the entries' parent folders (for the
// Trash policy and the held files). profile defaults to the Linux profile
// of home; now to the current time.
Plan buildPlan(const QList<JunkGroup> &groups, const SafeToDelete::Apps &apps, const QString &home,
               const std::optional<QString> &excludedName, const HeldFiles &held = {},
               const PlatformProfile *profile = nullptr, const QDateTime &now = QDateTime());

// The entry is named after a running installed application: its bundle identifier, that
// identifier followed by "." and more, or its display name (all compared lowercased).
bool belongsToRunningApp(const DiskEntry &entry, const SafeToDelete::Apps &apps);

} // namespace SmartClean
