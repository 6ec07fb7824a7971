#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Path helpers on plain path strings. A path's identity is its text: no helper here touches
// the file system except resolvingSymlinks.
namespace Paths {

// "." and ".." removed, repeated and trailing "/" dropped ("/" stays "/"); links not resolved.
QString standardized(const QString &path);
// The standardized path with the symbolic links of its longest existing prefix resolved;
// the part that does not exist is appended unchanged.
QString resolvingSymlinks(const QString &path);
// "/a/b" -> "b"; "/" -> "/".
QString lastComponent(const QString &path);
// "/a/b" -> "/a"; "/a" -> "/"; "/" -> "/".
QString parent(const QString &path);
// The extension after the last dot of the last component, without the dot ("" for ".bashrc").
QString extension(const QString &path);
// parent + "/" + name, without doubling the slash after "/".
QString appending(const QString &parent, const QString &name);
// The same on encoded paths (the scanners work on the bytes the file system gives).
QByteArray appendingBytes(const QByteArray &parent, QByteArrayView name);
// path equals root, or lies below it ("/a/bc" is not under "/a/b").
bool isAtOrUnder(const QString &path, const QString &root);
// path lies strictly below root.
bool isStrictlyUnder(const QString &path, const QString &root);

} // namespace Paths
