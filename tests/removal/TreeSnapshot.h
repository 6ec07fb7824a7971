#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

// Path (raw bytes) -> what is there; printed readably when a comparison fails.
using Snapshot = std::map<std::string, std::string>;

// Every item under root (links not followed, names taken byte for byte) with its type and
// content: "dir", "link:<target>", or the file's SHA-256.
Snapshot snapshot(const QString &root);

// The snapshot without the entries at or under the given paths.
Snapshot without(Snapshot snap, const QStringList &removed);

// lstat succeeds.
bool exists(const QString &path);
bool existsRaw(const QByteArray &path);

QString readAll(const QString &path);
