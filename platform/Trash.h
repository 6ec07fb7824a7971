#pragma once

#include "FolderIdentity.h"

#include <QString>

#include <optional>

#include <sys/types.h>

struct FileIdentity;

// The freedesktop Trash: the home Trash ($XDG_DATA_HOME/Trash) for items on the home's
// mount, $topdir/.Trash/$uid or $topdir/.Trash-$uid on other mounts. The .trashinfo file is
// written first (O_EXCL, with a suffix on collision), then the item is renamed into files/;
// nothing is ever copied across devices. A mount's Trash folders are made 0700 and refused
// when they are links or someone else's.
class Trash
{
public:
    // homeTrash defaults to $XDG_DATA_HOME/Trash (~/.local/share/Trash).
    explicit Trash(const QString &homeTrash = defaultHomeTrash(), uid_t uid = currentUid());
    static uid_t currentUid();

    static QString defaultHomeTrash();
    QString homeTrash() const { return m_homeTrash; }

    // Moves the item (a link as the link itself) into the Trash of its mount and returns the
    // path it now has. Throws RemovalError with the system's reason on failure; then the item
    // is where it was. With expectedParent, the folder the item is taken from must be that one
    // (links above it followed), else RemovalError::changedSinceReview() is thrown and nothing
    // moves. movedBytes gets, once it moved, the allocated size of an item that is no folder (a
    // link's own); none for a folder, whose tree is not measured here.
    QString moveToTrash(const QString &path, const std::optional<FolderIdentity> &expectedParent = std::nullopt,
                        std::optional<qint64> *movedBytes = nullptr) const;

    // The Trash folder that would take an item at path (for tests and messages).
    QString trashFor(const QString &path) const;

private:
    struct Place;
    // Where an item (given path, path with its parent's links resolved, identity) goes.
    Place placeFor(const QString &item, const QString &realItem, const FileIdentity &id) const;

    uid_t m_uid;
    QString m_homeTrash;
};

