#pragma once

#include "PlatformProfile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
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

// The same judgement for many items in a row (a plan of thousands): each protected area and
// each parent folder is resolved once per judge. What it resolved goes stale when links change,
// so a judge lives for one batch only. One thread at a time; profile must outlive it.
class Judge
{
public:
    explicit Judge(const PlatformProfile &profile);
    ~Judge();
    bool allowsTrash(const QString &path);
    // The answer allowsTrash gives for Paths::appending(folder, name), without spelling out
    // that path: for the items of one listing, given by their folder and names.
    bool allowsTrash(const QString &folder, const QString &name);

    // What the items of one folder share: judged once per folder, then each name cheaply.
    struct Folder;

private:
    const PlatformProfile &m_profile;
    QSet<QString> m_exactlyProtected;
    QList<std::optional<QString>> m_realAreas; // per protected area, in profile order
    QHash<QString, std::shared_ptr<const Folder>> m_folders;
    QString m_lastFolder;
    const Folder *m_last = nullptr;
};

} // namespace TrashPolicy
