#pragma once

#include "FolderIdentity.h"
#include "RemovalError.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <stop_token>

// Permanent deletion for the whole app. Never follows a symbolic link (a link is removed, never
// its target), never enters another mount, and goes on past failures; what could not be
// removed is reported. QDir::removeRecursively is never used on user data.
namespace Remover {

// What the caller of a removal may hand it: a stop, checked before each entry goes (an entry
// under way is removed whole), and a count of the files (all but folders) removed so far,
// which others may read while it grows.
struct Control {
    std::stop_token stop;
    std::atomic<qint64> *filesDone = nullptr;
};

struct Report {
    qint64 removed = 0;      // items removed (the item itself included)
    qint64 files = 0;        // of them, all but folders
    qint64 allocated = 0;    // the allocated size of the files removed (a link's own)
    bool stopped = false;    // the stop came before everything went; the rest is where it was
    QStringList failures;    // "<path relative to the item>: <reason>", in the order met
    int firstError = 0;      // errno of the first failure
    // Once an item that is no folder went: its allocated size (a link's own). None for a
    // folder, whose tree is not measured here.
    std::optional<qint64> bytes;
    bool ok() const { return failures.isEmpty() && !stopped; }
};

// Removes path and everything below it; reports instead of throwing. A folder where another
// volume is mounted is left alone, whether it is the item itself or lies inside it. With
// expectedParent, the folder the item is taken from must be that one (links above it followed),
// else nothing is touched and the failure is RemovalError::changedSinceReview()'s.
Report remove(const QString &path, const std::optional<FolderIdentity> &expectedParent = std::nullopt,
              const Control &control = {});

// The same, throwing RemovalError when anything was left behind (the app's delete operation).
Report deletePermanently(const QString &path, const std::optional<FolderIdentity> &expectedParent = std::nullopt,
                         const Control &control = {});
// What deletePermanently throws for a report that is not ok: the first failure, and how many
// more; for one stopped, that it was stopped.
RemovalError failureOf(const Report &report);

// The reason given for a folder where another volume is mounted.
QString mountPointText();
// The reason given for an item whose removal was stopped before all of it went.
QString stoppedText();

} // namespace Remover
