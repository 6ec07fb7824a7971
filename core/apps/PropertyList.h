#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// Property lists (XML or binary) read through libplist. Values come back as QVariant:
// text as QString, integers as qint64, reals as double, booleans, dates as QDateTime (UTC),
// data as QByteArray, arrays as QVariantList and dictionaries as QVariantMap.
namespace PropertyList {

// An application's information list is a few kilobytes; anything far larger is not one.
inline constexpr qint64 maximumBytes = 1024 * 1024;
// Lists nested deeper than this, or holding more values than maximumValues, are refused.
inline constexpr int maximumDepth = 128;
inline constexpr qint64 maximumValues = 200000;

// The top-level dictionary of the list in data, or none when data is not a well-formed list
// with a dictionary at the top, or is larger, deeper or bigger than the limits above.
std::optional<QVariantMap> parseDictionary(const QByteArray &data);

// The same for a file (symbolic links followed); none when it is not a readable regular file
// of at most maximumBytes.
std::optional<QVariantMap> readDictionary(const QString &path);

} // namespace PropertyList
