/*
 * Filters a clean-up scan's entries down to the ones worth offering for removal. An entry passes
 * the category, size, Trash policy, excluded name and verdict tests in turn, and last the test for
 * a running owner, which counts it instead of offering it. The judges, the running keys and the
 * held-name cache are built once per plan and shared by its entries. Sorting and the byte total
 * wait until the item list is complete.
 */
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

// These texts are compared exactly with category names here and with group ids in buildPlan, so a
// changed letter silently drops that category from both.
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

namespace {

// The running applications' identifiers and names, lowercased once for a whole plan.
struct RunningKey {
    QString id;
    QString name; // empty for an application without a name
};

// A running identifier with no installed application yields no key. The lookup uses the
// identifier's own letter case; lowercasing happens afterwards, for comparing with entry names.
QList<RunningKey> runningKeys(const SafeToDelete::Apps &apps)
{
    QList<RunningKey> keys;
    for (const SafeToDelete::App &app : apps.installed)
        if (apps.runningBundleIDs.contains(app.bundleID))
            keys.append({app.bundleID.toLower(), app.name.toLower()});
    return keys;
}

// lowerName: the entry's name, lowercased.
bool namedAfterRunning(const QString &lowerName, const QList<RunningKey> &keys)
{
    for (const RunningKey &key : keys) {
        const QString &id = key.id;
        // The dot keeps the match on a whole identifier: for "com.example.app",
        // "com.example.app.helper" matches but "com.example.apple" does not. The size test keeps
        // at() within the string.
        if (lowerName == id
            || (lowerName.startsWith(id) && lowerName.size() > id.size() && lowerName.at(id.size()) == QLatin1Char('.')))
            return true;
        // An application without a name must not claim every nameless entry.
        if (!key.name.isEmpty() && lowerName == key.name)
            return true;
    }
    return false;
}

} // namespace

bool belongsToRunningApp(const DiskEntry &entry, const SafeToDelete::Apps &apps)
{
    return namedAfterRunning(entry.name().toLower(), runningKeys(apps));
}

Plan buildPlan(const QList<JunkGroup> &groups, const SafeToDelete::Apps &apps, const QString &home,
               const std::optional<QString> &excludedName, const HeldFiles &held, const PlatformProfile *profile,
               const QDateTime &now)
{
    // Both branches end in an object that outlives the judges below, since they are given paths by
    // reference or pointer. With a caller's profile the fallback is a blank one that nothing
    // reads.
    const PlatformProfile fallback = profile ? PlatformProfile() : PlatformProfile::linux(home);
    const PlatformProfile &paths = profile ? *profile : fallback;
    const QDateTime at = now.isValid() ? now : QDateTime::currentDateTime();
    const std::optional<QString> excluded = excludedName ? std::optional(excludedName->toLower()) : std::nullopt;
    // An empty identifier names nothing of ours.
    const bool excluding = excluded && !excluded->isEmpty();

    // The held files are real paths: each candidate's folder is resolved (once per plan), its
    // own name kept, since removing a link removes nothing under its target.
    QHash<QString, QSet<QByteArray>> heldNames; // folder -> names of its items held open
    // The cache key is the folder as the entry spells it, so siblings share one resolution and one
    // set of names. Matching on bytes also works for names that are not valid UTF-8.
    const auto isHeld = [&](const QString &path, const DiskEntry &entry) {
        const QString folder = Paths::parent(path);
        auto it = heldNames.constFind(folder);
        if (it == heldNames.cend())
            it = heldNames.insert(folder, held.namesHeldIn(Paths::resolvingSymlinks(folder)));
        return it->contains(QByteArray::fromRawData(entry.utf8Name().data(), entry.utf8Name().size()));
    };

    TrashPolicy::Judge policy(paths);
    const SafeToDelete::Judge judge(apps, home, &paths);
    const QList<RunningKey> running = runningKeys(apps);
    Plan plan;
    // An upper bound, counted before filtering, so that the two hashes need not grow while they
    // fill.
    qsizetype candidates = 0;
    for (const JunkGroup &group : groups)
        if (categoryNames().contains(group.id))
            candidates += group.entries.size();
    plan.categories.reserve(candidates);
    plan.summaries.reserve(candidates);
    for (const JunkGroup &group : groups) {
        if (!categoryNames().contains(group.id))
            continue;
        for (const DiskEntry &entry : group.entries) {
            if (entry.bytes() <= 0)
                continue;
            const QString path = entry.path();
            if (!policy.allowsTrash(path))
                continue;
            const QString lowerName = entry.name().toLower();
            if (excluding && lowerName == *excluded)
                continue;
            SafeToDelete::Facts facts;
            facts.isDirectory = entry.isDirectory();
            const SafeToDelete::Verdict verdict = judge.evaluate(path, facts, at);
            if (verdict.level != SafeToDelete::Level::safe)
                continue;
            // This test comes last so that skippedRunning counts just the entries that would
            // otherwise have been offered. The held-files lookup is the costlier half and runs
            // only when the name does not match.
            if (namedAfterRunning(lowerName, running) || (!held.isEmpty() && isHeld(path, entry))) {
                ++plan.skippedRunning;
                continue;
            }
            plan.items.append(entry);
            plan.categories.insert(path, group.id);
            plan.summaries.insert(path, verdict.summary);
        }
    }
    DiskEntry::sortBySizeThenName(plan.items);
    // Skipped entries are not in items, so their bytes are not in the total.
    for (const DiskEntry &item : plan.items)
        plan.foundBytes += item.bytes();
    return plan;
}

} // namespace SmartClean
