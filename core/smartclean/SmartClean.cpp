#include "SmartClean.h"

#include "CleanupScanner.h"
#include "Paths.h"
#include "PlatformProfile.h"
#include "SettingsStore.h"
#include "TrashPolicy.h"

#include <QHash>
#include <QSet>

namespace SmartClean {

QString movesToTrashKey() { return QStringLiteral("smartCleanMovesToTrash"); }

bool movesToTrash(const SettingsStore &store) { return store.boolValue(movesToTrashKey()).value_or(false); }

const QStringList &categoryNames()
{
    static const QStringList names = {
        QStringLiteral("Application caches"), QStringLiteral("Application logs"),
        QStringLiteral("Xcode build data"),   QStringLiteral("Device support files"),
        QStringLiteral("Simulator caches"),   QStringLiteral("Developer package caches"),
    };
    return names;
}

QList<CleanupCategory> categories()
{
    QList<CleanupCategory> chosen;
    for (const CleanupCategory &category : CleanupCategory::all())
        if (categoryNames().contains(category.name))
            chosen.append(category);
    return chosen;
}

bool belongsToRunningApp(const DiskEntry &entry, const SafeToDelete::Apps &apps)
{
    const QString name = entry.name().toLower();
    for (const SafeToDelete::App &app : apps.installed) {
        if (!apps.runningBundleIDs.contains(app.bundleID))
            continue;
        const QString id = app.bundleID.toLower();
        if (name == id || (name.startsWith(id) && name.size() > id.size() && name.at(id.size()) == QLatin1Char('.')))
            return true;
        // An application without a name must not claim every nameless entry.
        if (!app.name.isEmpty() && name == app.name.toLower())
            return true;
    }
    return false;
}

Plan buildPlan(const QList<JunkGroup> &groups, const SafeToDelete::Apps &apps, const QString &home,
               const std::optional<QString> &excludedName, const HeldFiles &held, const PlatformProfile *profile,
               const QDateTime &now)
{
    const PlatformProfile fallback = profile ? PlatformProfile() : PlatformProfile::linux(home);
    const PlatformProfile &paths = profile ? *profile : fallback;
    const QDateTime at = now.isValid() ? now : QDateTime::currentDateTime();
    const std::optional<QString> excluded = excludedName ? std::optional(excludedName->toLower()) : std::nullopt;
    // An empty identifier names nothing of ours.
    const bool excluding = excluded && !excluded->isEmpty();

    // The held files are real paths: each candidate's folder is resolved (once per plan), its
    // own name kept, since removing a link removes nothing under its target.
    QHash<QString, QString> realFolders;
    const auto realPath = [&realFolders](const QString &path) {
        const QString folder = Paths::parent(path);
        auto it = realFolders.constFind(folder);
        if (it == realFolders.cend())
            it = realFolders.insert(folder, Paths::resolvingSymlinks(folder));
        return Paths::appending(*it, Paths::lastComponent(path));
    };

    TrashPolicy::Judge policy(paths);
    Plan plan;
    for (const JunkGroup &group : groups) {
        if (!categoryNames().contains(group.id))
            continue;
        for (const DiskEntry &entry : group.entries) {
            if (entry.bytes() <= 0)
                continue;
            const QString path = entry.path();
            if (!policy.allowsTrash(path))
                continue;
            if (excluding && entry.name().toLower() == *excluded)
                continue;
            SafeToDelete::Facts facts;
            facts.isDirectory = entry.isDirectory();
            const SafeToDelete::Verdict verdict = SafeToDelete::evaluate(path, facts, apps, home, at, &paths);
            if (verdict.level != SafeToDelete::Level::safe)
                continue;
            if (belongsToRunningApp(entry, apps) || (!held.isEmpty() && held.holdsAnyUnder(realPath(path)))) {
                ++plan.skippedRunning;
                continue;
            }
            plan.items.append(entry);
            plan.categories.insert(path, group.id);
            plan.summaries.insert(path, verdict.summary);
        }
    }
    DiskEntry::sortBySizeThenName(plan.items);
    for (const DiskEntry &item : plan.items)
        plan.foundBytes += item.bytes();
    return plan;
}

} // namespace SmartClean
