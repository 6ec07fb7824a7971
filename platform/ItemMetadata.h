#pragma once

#include "SafeToDelete.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

// What the desktop knows about an item beyond the file system. The last-used date comes from
// the recently-used list that desktop applications keep, never from access times (our own
// scans touch those). Nothing on Linux is a cloud placeholder. A folder is a package when its
// extension is one of the bundle extensions.
class ItemMetadata final : public SafeToDelete::MetadataSource
{
public:
    // Lists larger than this give no dates rather than a long parse.
    static constexpr qint64 maximumListSize = 32 * 1024 * 1024;

    // The recently-used list read from the given file (the desktop's own by default), when it
    // is no larger than maximumSize.
    explicit ItemMetadata(const QString &recentlyUsedFile = defaultRecentlyUsedFile(),
                          qint64 maximumSize = maximumListSize);

    // $XDG_DATA_HOME/recently-used.xbel, or ~/.local/share/recently-used.xbel.
    static QString defaultRecentlyUsedFile();
    // Latest use of every local file the list names, by standardized path; empty when the
    // document is malformed.
    static QHash<QString, QDateTime> parseRecentlyUsed(const QByteArray &xml);
    static bool hasBundleExtension(const QString &path);

    std::optional<QDateTime> lastUsed(const QString &path) const override;
    bool isCloudOnly(const QString &) const override { return false; }
    bool isPackage(const QString &path) const override { return hasBundleExtension(path); }

private:
    struct Stamp {
        qint64 size = -1;
        qint64 modifiedNs = -1;
        quint64 inode = 0;
        bool operator==(const Stamp &) const = default;
    };
    QString m_file;
    qint64 m_maximumSize;
    mutable std::mutex m_mutex;
    mutable std::optional<Stamp> m_stamp; // of the list last read
    mutable QHash<QString, QDateTime> m_dates;
};

// Metadata given directly, for tests.
class FakeItemMetadata final : public SafeToDelete::MetadataSource
{
public:
    QHash<QString, QDateTime> lastUsedDates; // by path as asked
    QSet<QString> cloudOnlyPaths;

    std::optional<QDateTime> lastUsed(const QString &path) const override
    {
        const auto it = lastUsedDates.find(path);
        return it == lastUsedDates.end() ? std::nullopt : std::optional<QDateTime>(*it);
    }
    bool isCloudOnly(const QString &path) const override { return cloudOnlyPaths.contains(path); }
    bool isPackage(const QString &path) const override { return ItemMetadata::hasBundleExtension(path); }
};
