#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads small files that other programs wrote (information lists, manifests) without ever
// blocking on a FIFO or a device and without reading more than the caller allows.
namespace FileContents {

enum class Links { follow, refuse };

// The whole contents of a regular file of at most maxBytes; none when the file is missing,
// unreadable, not a regular file, larger than maxBytes, or a symbolic link while links are
// refused. Opens through the FileSystem seam.
std::optional<QByteArray> read(const QString &path, qint64 maxBytes, Links links = Links::follow);

// Vellumo's own files (settings, ids, caches, reports) and their folders follow one rule:
// opened without following a link and without blocking, accepted only as a regular file (or
// a real folder) owned by the user, read up to a cap. Anything else is corrupt: it is set
// aside or refused, never followed, never waited on.
struct Owned {
    enum class State { missing, usable, corrupt, unreadable };
    State state = State::missing;
    QByteArray contents; // when usable
    int error = 0;       // errno when unreadable
};

// The contents of an owned file of at most maxBytes. A link, FIFO, socket, device, folder,
// someone else's file or a larger file is corrupt; a failing open or read is unreadable.
Owned readOwned(const QString &path, qint64 maxBytes);
// Renames whatever is at path (never following it) to "<path>.corrupt-<time>"; false when it
// could not be moved.
bool setAside(const QString &path);
// Replaces path atomically with contents (mode 0600) by writing a new file beside it and
// renaming it over: a link at path is replaced, never written through. Sets *error on failure.
bool writeOwned(const QString &path, const QByteArray &contents, QString *error = nullptr);
// The folder at path, made (0700, with its missing parents) when absent. True only when it
// is a real folder owned by the user; it is then made private (0700). A link or anything
// else is refused and left as it is.
bool ensureOwnedFolder(const QString &path);

} // namespace FileContents
