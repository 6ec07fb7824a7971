#pragma once

#include "FolderIdentity.h"
#include "RemovalError.h"

#include <QString>
#include <QStringList>

#include <optional>

// Permanent deletion for the whole app. Never follows a symbolic link (a link is removed, never
// its target), never enters another mount, and goes on past failures; what could not be
// removed is reported. QDir::removeRecursively is never used on user data.
namespace Remover {

struct Report {
    qint64 removed = 0;      // items removed (the item itself included)
    QStringList failures;    // "<path relative to the item>: <reason>", in the order met
    int firstError = 0;      // errno of the first failure
    // Once an item that is no folder went: its allocated size (a link's own). None for a
    // folder, whose tree is not measured here.
    std::optional<qint64> bytes;
    bool ok() const { return failures.isEmpty(); }
};

// Removes path and everything below it; reports instead of throwing. A folder where another
// volume is mounted is left alone, whether it is the item itself or lies inside it. With
// expectedParent, the folder the item is taken from must be that one (links above it followed),
// else nothing is touched and the failure is RemovalError::changedSinceReview()'s.
Report remove(const QString &path, const std::optional<FolderIdentity> &expectedParent = std::nullopt);

// The same, throwing RemovalError when anything was left behind (the app's delete operation).
Report deletePermanently(const QString &path, const std::optional<FolderIdentity> &expectedParent = std::nullopt);
// What deletePermanently throws for a report that is not ok: the first failure, and how many more.
RemovalError failureOf(const Report &report);

// The reason given for a folder where another volume is mounted.
QString mountPointText();

} // namespace Remover
