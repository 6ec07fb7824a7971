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

} // namespace FileContents
