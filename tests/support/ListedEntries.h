#pragma once

// Entries as a lister records them, for tests and the snapshot tool alike.
#include "DiskEntry.h"

#include <QList>
#include <QString>

// An item as a lister records it: with the identity of the folder it lies in as that is now
// (where there is no such folder, one that no folder has), so a removal takes it from there only.
inline DiskEntry listedNow(const DiskEntry &entry)
{
    return entry.withParentIdentity(FolderIdentity::at(entry.parentPath()).value_or(FolderIdentity{}));
}

inline DiskEntry fileEntry(const QString &path, qint64 bytes)
{
    return listedNow(DiskEntry(path, bytes, false, false, std::nullopt, {}, false));
}

inline DiskEntry folderEntry(const QString &path, QList<DiskEntry> children, bool incomplete = false)
{
    qint64 total = 0;
    for (const DiskEntry &c : children)
        total += c.bytes();
    return listedNow(DiskEntry(path, total, true, false, std::nullopt, std::move(children), incomplete));
}
