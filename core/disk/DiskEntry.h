#pragma once

#include "FolderIdentity.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// One measured item of the file system: a file, or a folder with the tree below it.
// Immutable and implicitly shared: copying an entry, or a tree of a million, copies a pointer.
// Its path is its identity. An entry stores its own name as the file system's bytes and a
// reference to its folder's path, which is itself a chain of names: a tree of any depth stores
// each name once, and freeing one costs no stack.
//
// Names are kept byte for byte, UTF-8 or not. path() and name() are lossless text (see
// Paths::decoded): they are the identity of rows, selections and removed sets, and
// Paths::encoded(path()) == pathBytes() names the very item. Act on an item through
// pathBytes(), url(), or a QString path that the callee encodes with Paths::encoded; match it
// as people type it with displayName()/displayPath(); draw it through DisplayText.
class DiskEntry
{
public:
    // A folder's path as the entries listed in it share it.
    class ParentPath
    {
    public:
        // No parent: the entry's name is its whole path ("/" and relative paths).
        ParentPath() = default;
        // A folder given by its (lossless) path; "" is no parent. identity: the folder as its
        // lister found it, when it read it.
        explicit ParentPath(const QString &folderPath, std::optional<FolderIdentity> identity = std::nullopt);
        ParentPath(const ParentPath &other);
        ParentPath(ParentPath &&other) noexcept : n(std::exchange(other.n, nullptr)) {}
        ParentPath &operator=(ParentPath other) noexcept;
        ~ParentPath();

        // The folder of this name (the file system's bytes) inside this one.
        ParentPath child(QByteArrayView utf8Name, std::optional<FolderIdentity> identity = std::nullopt) const;
        bool isNull() const { return !n; }
        QString path() const;

        struct Node; // defined and used by DiskEntry.cpp only

    private:
        friend class DiskEntry;
        explicit ParentPath(const Node *node) : n(node) {}
        const Node *n = nullptr;
    };

    // An empty entry (no path); only for containers that need a default value.
    DiskEntry() = default;
    // Memberwise construction; path is an absolute path (the URL's path).
    DiskEntry(const QString &path, qint64 bytes, bool isDirectory, bool isSymbolicLink,
              std::optional<QDateTime> modified, QList<DiskEntry> children, bool incomplete);
    // The same from a path, with modified in nanoseconds since 1970 (absent when hasModified
    // is false).
    static DiskEntry fromPath(const QString &path, qint64 bytes, bool isDirectory, bool isSymbolicLink,
                              bool hasModified, qint64 modifiedNs, QList<DiskEntry> children, bool incomplete);
    // Construction from a parent path and a name, sharing the parent's text. The scanners'
    // fast path.
    static DiskEntry make(const QString &parentPath, const QString &name, qint64 bytes, bool isDirectory,
                          bool isSymbolicLink, bool hasModified, qint64 modifiedNs, QList<DiskEntry> children,
                          bool incomplete);
    // The same with a shared parent and the name's bytes as the file system gives them.
    static DiskEntry make(const ParentPath &parent, QByteArrayView utf8Name, qint64 bytes, bool isDirectory,
                          bool isSymbolicLink, bool hasModified, qint64 modifiedNs, QList<DiskEntry> children,
                          bool incomplete);

    DiskEntry(const DiskEntry &other) noexcept;
    DiskEntry(DiskEntry &&other) noexcept : d(std::exchange(other.d, nullptr)) {}
    DiskEntry &operator=(const DiskEntry &other) noexcept;
    DiskEntry &operator=(DiskEntry &&other) noexcept;
    ~DiskEntry();

    bool isNull() const { return !d; }
    // The very same value (a copy of it), not only the same item: what a cache keys on.
    bool sharesDataWith(const DiskEntry &other) const { return d == other.d; }
    QString path() const;
    // The path as the file system names it: what every operation on the item uses.
    QByteArray pathBytes() const;
    // The row and selection key: the lossless path.
    QString id() const { return path(); }
    // A file URL of exactly pathBytes() (for opening and revealing).
    QUrl url() const;
    QString name() const;
    // For people to read: bytes that are not UTF-8 show as U+FFFD.
    QString displayName() const;
    QString displayPath() const;
    // The name as stored: the file system's bytes, without conversion.
    QByteArrayView utf8Name() const;
    QString parentPath() const;
    // The folder the entry was listed in, as the lister found it (none when it did not read
    // it): what a removal checks the folder it opens against.
    std::optional<FolderIdentity> parentIdentity() const;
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
    DiskEntry withIncomplete(bool incomplete) const;
    // The same entry recorded as listed in a folder of this identity (an entry without a folder
    // stays as it is).
    DiskEntry withParentIdentity(std::optional<FolderIdentity> identity) const;

    // The one order of entries: more bytes first, then by name in the Finder's order.
    static bool bySizeThenName(const DiskEntry &a, const DiskEntry &b);
    // A stable sort in that order.
    static void sortBySizeThenName(QList<DiskEntry> &entries);
    // The entry with every removed path pruned; none when the entry itself was removed.
    static std::optional<DiskEntry> removing(const DiskEntry &entry, const QSet<QString> &removedPaths);
    // The tree with each of these entries (the very entries of a scanned tree) at 0 bytes, and
    // the folders above them re-summed and re-sorted. For a scanner that learns late which link
    // of a hard-linked file counts.
    static DiskEntry uncounting(const DiskEntry &tree, const QList<DiskEntry> &entries);
    // Non-folder items below the entry whose bytes reach the minimum, largest first.
    static QList<DiskEntry> largeFiles(const DiskEntry &entry, qint64 minimumBytes);
    struct Counts {
        qint64 files = 0;
        qint64 folders = 0;
        bool operator==(const Counts &) const = default;
    };
    static Counts counts(const DiskEntry &entry);
    // removing, also giving what left the tree: every entry that went from below it, with all
    // it held, counted as counts() counts (so counts of the result is counts(entry) - dropped).
    // Costs what the removed entries hold, not what the tree holds.
    static std::optional<DiskEntry> removing(const DiskEntry &entry, const QSet<QString> &removedPaths, Counts &dropped);
    // The list without entries lying inside another entry of the list, in list order.
    static QList<DiskEntry> outermost(const QList<DiskEntry> &entries);

    // Same item (same path).
    bool operator==(const DiskEntry &other) const;
    // Same item and same values throughout the tree.
    static bool identical(const DiskEntry &a, const DiskEntry &b);

private:
    struct Data;
    explicit DiskEntry(const Data *data) : d(data) {}
    static void release(const Data *data) noexcept;
    bool samePath(const DiskEntry &other) const;
    const Data *d = nullptr;
};

Q_DECLARE_TYPEINFO(DiskEntry, Q_RELOCATABLE_TYPE);
