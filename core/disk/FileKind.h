#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The kind of a file by its name extension. The large-files page groups and filters by it.
enum class FileKind { videos, installers, archives, images, audio, virtualMachines, documents, other };

namespace FileKinds {

// Every kind, in the order in which a name is tested against them.
const QList<FileKind> &allCases();
// The kind's title, which is also its raw value.
QString title(FileKind kind);
// The symbol shown for the kind.
QString symbol(FileKind kind);
// Exactly one of the eight titles (case-sensitive), or none.
std::optional<FileKind> fromTitle(const QString &title);
// The kind of the last path component's extension; folders and packages are judged by name too.
FileKind of(const QString &path);
FileKind of(const QUrl &url);

} // namespace FileKinds

// Hashes like the title, so a kind and its title spread alike in hashed containers.
size_t qHash(FileKind kind, size_t seed = 0) noexcept;
