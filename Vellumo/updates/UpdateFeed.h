#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The update feed: a small JSON object {"version": "1.2.0", "notes": "…", "url": "https://…"}
// naming the latest version, its release notes (plain text) and its download page.
struct UpdateFeedEntry {
    QString version;
    QString notes;
    QUrl downloadPage;
    bool operator==(const UpdateFeedEntry &) const = default;
};

namespace UpdateFeed {
constexpr qint64 maximumBytes = 256 * 1024;
constexpr int maximumNotes = 4000; // characters kept of the notes

// Dotted numbers ("1", "1.2", "10.0.3"); none for anything else.
std::optional<QList<int>> versionNumbers(const QString &version);
// <0, 0, >0 as a is older than, the same as or newer than b; missing parts count as 0.
// Versions that are not dotted numbers compare as equal (nothing is offered).
int compareVersions(const QString &a, const QString &b);
// None for anything but a JSON object with a dotted-number version and an https download page.
std::optional<UpdateFeedEntry> parse(const QByteArray &json);
} // namespace UpdateFeed
