#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QUrl>

// Path helpers on plain path strings. A path's identity is its text: no helper here touches
// the file system except resolvingSymlinks.
//
// A path as text is lossless: the file system's bytes decode as UTF-8, and each byte that is
// not part of valid UTF-8 becomes the lone surrogate U+DC80..U+DCFF, which no valid UTF-8
// decodes to. encoded() gives back the very bytes, so two names that differ only in invalid
// bytes stay two paths. Use encoded()/decoded() (never QFile::encodeName, QString::toUtf8 or
// QUrl::fromLocalFile) wherever a path crosses to or from the system, and displayed() to
// match or compare one as people read it; drawing one goes through DisplayText.
namespace Paths {

// The file system's bytes as lossless text.
QString decoded(QByteArrayView bytes);
// The bytes the text stands for (the inverse of decoded).
QByteArray encoded(const QString &path);
// The text as people read it: each byte that is not UTF-8 as U+FFFD (other characters kept).
QString displayed(const QString &path);
// A file URL naming exactly these bytes (percent-encoded where not UTF-8).
QUrl url(const QString &path);
// The path as text to copy: itself when it is UTF-8, else its file URL, which names the very
// bytes (the repaired text could name another item).
QString copyableText(const QString &path);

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
// path is one of roots, or lies below one: one look-up per folder above path, or one comparison
// per root when there are fewer roots than folders above it.
bool isAtOrUnderAny(const QString &path, const QSet<QString> &roots);

} // namespace Paths
