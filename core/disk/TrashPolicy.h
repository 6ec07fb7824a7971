#pragma once

#include "PlatformProfile.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Whether an item may be moved to the Trash or deleted at all. Refuses the inside of
// application bundles, the system areas with everything in them, the top-level folders,
// the home folder, its standard folders and the well-known Library and developer folders
// (those folders themselves, not their contents).
namespace TrashPolicy {

// path: the item's absolute path; profile: the platform's lists, built for the user's home.
// Reads only the symbolic links of the item's parent folders; callable from any thread.
// A path that is not absolute, or whose parent folders cannot be resolved, is refused.
bool allowsTrash(const QString &path, const PlatformProfile &profile);

// The same judgement for many items in a row (a plan of thousands, a folder of a million):
// each protected area and each parent folder is resolved once per judge, and each folder is
// judged once for all the items in it, which are then told apart by name alone. What it
// resolved goes stale when links change, so a judge lives for one batch only. One thread at a
// time; profile must outlive it.
class Judge
{
public:
    explicit Judge(const PlatformProfile &profile);
    bool allowsTrash(const QString &path);
    // The answer allowsTrash gives for Paths::appending(folder, name), without spelling out
    // that path: for the items of one listing, given by their folder and names.
    bool allowsTrash(const QString &folder, const QString &name);

private:
    // What one folder's items share: whether all are refused, else the few names refused
    // (those of protected places lying directly in the folder).
    struct FolderRule {
        bool allRefused = false;
        QStringList refusedNames;
    };
    FolderRule ruleFor(const QString &folder, const QString &name);
    std::optional<QString> realParent(const QString &parent);

    const PlatformProfile &m_profile;
    QList<std::optional<QString>> m_realAreas; // per protected area, in profile order
    QStringList m_exactlyProtected;
    QHash<QString, std::optional<QString>> m_realParents;
    QHash<QString, FolderRule> m_folders;
    QString m_lastFolder; // the folder of the last item, with its rule: siblings come in a row
    FolderRule m_lastRule;
};

} // namespace TrashPolicy
