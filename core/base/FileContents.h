#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

// Reads small files that other programs wrote (information lists, manifests) without ever
// blocking on a FIFO or a device and without reading more than the caller allows.
namespace FileContents {

enum class Links { follow, refuse };

// The whole contents of a regular file of at most maxBytes; none when the file is missing,
// unreadable, not a regular file, larger than maxBytes, or a symbolic link while links are
// refused. Opens through the FileSystem seam.
std::optional<QByteArray> read(const QString &path, qint64 maxBytes, Links links = Links::follow);

// Vellumo's own files (settings, ids, caches, reports) and their folders follow one rule:
// opened without blocking, accepted only as a regular file (or a real folder) owned by the
// user, read up to a cap. A symbolic link is followed only when what it finally reaches is
// such a file or folder (dotfile managers link ~/.config/...). Anything else (a FIFO, socket
// or device, a link to one, a link loop or a link to nothing, someone else's file) is
// corrupt: it is set aside or refused, never opened for writing, never waited on.
struct Owned {
    enum class State { missing, usable, corrupt, unreadable };
    State state = State::missing;
    QByteArray contents; // when usable
    int error = 0;       // errno when unreadable
};

// The contents of an owned file of at most maxBytes. A larger file is corrupt too; a failing
// open or read is unreadable.
Owned readOwned(const QString &path, qint64 maxBytes);
// Renames whatever is at path (never following it) to "<path>.corrupt-<time>"; false when it
// could not be moved.
bool setAside(const QString &path);
// Replaces the file atomically with contents by writing a new file in its own folder and
// renaming it over: a new file is 0600, a file written over keeps its mode. A link at path to an
// owned regular file stays a link: the file it leads to is replaced; any other link is refused.
// Sets *error on failure.
bool writeOwned(const QString &path, const QByteArray &contents, QString *error = nullptr);
// The folder at path, made private (0700, with its missing parents) when absent. True only
// when it is (or a link leads to) a real folder owned by the user; a folder that was there
// keeps its mode. Anything else is refused and left as it is.
bool ensureOwnedFolder(const QString &path);

// Tests: files count as the user's when uid owns them, while the scope lasts.
struct OwnerScope {
    explicit OwnerScope(uid_t uid);
    ~OwnerScope();
    OwnerScope(const OwnerScope &) = delete;
    OwnerScope &operator=(const OwnerScope &) = delete;
};

} // namespace FileContents
