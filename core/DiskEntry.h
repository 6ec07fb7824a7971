#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSharedData>
#include <QString>
#include <QUrl>

#include <optional>

// One measured item of the file system: a file, or a folder with the tree below it.
// Immutable and implicitly shared: copying an entry, or a tree of a million, copies a pointer.
// Its path is its identity. Siblings share their parent's path text, so a large tree stores
// each path once as a name.
class DiskEntry
{
public:
    // An empty entry (no path); only for containers that need a default value.
    DiskEntry();
    // Memberwise construction; path is an absolute path (the URL's path).
    DiskEntry(const QString &path, qint64 bytes, bool isDirectory, bool isSymbolicLink,
              std::optional<QDateTime> modified, QList<DiskEntry> children, bool incomplete);
    // Construction from a parent path and a name, sharing the parent's text; modified in
    // nanoseconds since 1970 (absent when hasModified is false). The scanners' fast path.
    static DiskEntry make(const QString &parentPath, const QString &name, qint64 bytes, bool isDirectory,
                          bool isSymbolicLink, bool hasModified, qint64 modifiedNs, QList<DiskEntry> children,
                          bool incomplete);

    bool isNull() const { return !d; }
    QString path() const;
    QString id() const { return path(); }
    QUrl url() const { return QUrl::fromLocalFile(path()); }
    QString name() const;
    QString parentPath() const;
    qint64 bytes() const;
    bool isDirectory() const;
    bool isSymbolicLink() const;
    std::optional<QDateTime> modified() const;
    std::optional<qint64> modifiedNs() const;
    const QList<DiskEntry> &children() const;
    bool incomplete() const;

    // The same entry with other bytes / children / incomplete mark (new values; this one stays).
    DiskEntry withChildren(QList<DiskEntry> children, qint64 bytes) const;
    DiskEntry withBytes(qint64 bytes) const;

    // The one order of entries: more bytes first, then by name in the Finder's order.
    static bool bySizeThenName(const DiskEntry &a, const DiskEntry &b);
    static void sortBySizeThenName(QList<DiskEntry> &entries);
    // The entry with every removed path pruned; none when the entry itself was removed.
    static std::optional<DiskEntry> removing(const DiskEntry &entry, const QSet<QString> &removedPaths);
    // Non-folder items below the entry whose bytes reach the minimum, largest first.
    static QList<DiskEntry> largeFiles(const DiskEntry &entry, qint64 minimumBytes);
    struct Counts {
        qint64 files = 0;
        qint64 folders = 0;
        bool operator==(const Counts &) const = default;
    };
    static Counts counts(const DiskEntry &entry);
    // The list without entries lying inside another entry of the list, in list order.
    static QList<DiskEntry> outermost(const QList<DiskEntry> &entries);

    // Same item (same path).
    bool operator==(const DiskEntry &other) const;
    // Same item and same values throughout the tree.
    static bool identical(const DiskEntry &a, const DiskEntry &b);

private:
    struct Data;
    explicit DiskEntry(Data *data);
    QExplicitlySharedDataPointer<const Data> d;
};

struct DiskEntry::Data : QSharedData {
    QString parent; // "" for "/" and for relative paths
    QString name;
    qint64 bytes = 0;
    qint64 modifiedNs = 0;
    QList<DiskEntry> children;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    bool incomplete = false;
    bool hasModified = false;
};

Q_DECLARE_TYPEINFO(DiskEntry, Q_RELOCATABLE_TYPE);
