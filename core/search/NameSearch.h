#pragma once

#include "DiskEntry.h"
#include "PlatformProfile.h"
#include "ScanProgress.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

#include <sys/stat.h>

// Finds files and folders whose name contains a text, through the Spotlight tool or by a
// full walk. Both re-check every name with one rule and build entries from an lstat of the
// found item in its open folder, recording that folder's identity; found folders come back
// with 0 bytes until sized() measures them.
namespace NameSearch {

enum class Scope { home, mac };

// home, then mac.
QList<Scope> allScopes();
// "Home folder", "Whole Mac": the raw value, for storing and comparing.
QString title(Scope scope);
// The title as the user reads it, through the translators (context "NameSearch"): every text
// that names a scope is built from this one.
QString shownTitle(Scope scope);
// Exactly one of the two titles; anything else gives none.
std::optional<Scope> scopeFromTitle(const QString &title);
// The home folder, or "/".
QString root(Scope scope);

// The query trimmed of spaces and tabs (not line breaks) and folded once, for matching many
// names: contained anywhere, ignoring case and diacritics, no locale rules. An empty query
// matches nothing.
class Matcher
{
public:
    explicit Matcher(const QString &query);
    bool isEmpty() const { return m_folded.isEmpty(); }
    bool matches(const QString &name) const;
    // The same for a name as the file system stores it (UTF-8 bytes).
    bool matchesUtf8(QByteArrayView name) const;

private:
    QString m_folded;
    QByteArray m_asciiLower; // the folded query when it is ASCII
    bool m_ascii = false;
};

bool matches(const QString &name, const QString &query);

// kMDItemFSName == "*term*"cd, with " \ * ? in the term escaped by a backslash.
QString spotlightQuery(const QString &query);

// What a search through the Spotlight tool found.
struct Found {
    // A list alone is a complete answer.
    Found(QList<DiskEntry> entries = {}, bool complete = true) : entries(std::move(entries)), complete(complete) {}
    QList<DiskEntry> entries;
    // False when the answer may miss items: a result could not be read (other than being
    // gone), or the tool could not open some folder of its walk.
    bool complete = true;
};

// Asks the Spotlight tool for items under root whose name contains query; keeps, in the
// tool's order, at most limit entries that are not excluded (the path or anything below it),
// whose names match, and that can be read in their folder (Spotlight::entryAtPath: each entry
// carries its folder's identity). An empty query starts nothing.
// Blocks; throws std::system_error when the tool cannot be started, Spotlight::ToolError when
// it crashes, and Cancelled on stop (the tool is terminated and reaped first).
Found spotlightSearch(const QString &query, const QString &root, const QSet<QString> &excluded, qint64 limit,
                      std::stop_token stop = {});

// Receives found entries while a full walk runs; the walk waits for it to return.
using BatchCallback = std::function<void(QList<DiskEntry> batch)>;

// Visits every item under root (hidden items and package contents too, links not followed,
// unreadable folders skipped) and reports those whose names match, in batches handed over
// at every 500th visited item and at the end. Excluded folders are not entered; from "/" the
// profile's skipped roots are neither entered nor reported. Stops after max(limit, 1) found.
// Adds 500 to progress's items at every 500th item. Throws only Cancelled, noticed at each
// item; the pending batch is then dropped. Returns false when the walk was incomplete
// (some folder, or root itself, could not be read), true otherwise and for an empty query.
bool fullWalkSearch(const QString &query, const QString &root, const QSet<QString> &excluded, qint64 limit,
                    ScanProgress *progress, const BatchCallback &onBatch, std::stop_token stop = {},
                    const PlatformProfile *profile = nullptr);

// The entry of path read in its folder, with that folder's identity (Spotlight::entryAtPath);
// none when it cannot be read.
std::optional<DiskEntry> entryAtPath(const QString &path);

// The home folder's Library/Containers and Library/Group Containers.
QSet<QString> containerPaths(const QString &home);

// A found folder (not a link) measured by the disk scanner, without its children. One that
// cannot be measured (gone, no longer a folder, unreadable) comes back with 0 bytes and
// marked incomplete: measuringFailed() then holds. Any other entry, or a cancelled
// measurement, comes back unchanged.
DiskEntry sized(const DiskEntry &entry, std::stop_token stop = {});
// A found folder whose size could not be read at all.
bool measuringFailed(const DiskEntry &entry);

// A pre-order walk of a folder tree, folder by folder, each folder opened relative to its
// parent (no depth limit from PATH_MAX; a folder swapped for a link is not entered). It holds
// open only the deepest folders of the branch it is in, within a budget from the descriptor
// limit, so it reaches any depth; a shallower folder closed to make room is opened again from
// its subfolder when the walk climbs back to it, and only if it is still the same folder.
// Every folder it opened is closed when run() returns or throws. Item types come from the
// directory listing; an item is examined with lstat only when the listing does not tell its
// type. Links are never followed below the root; unreadable folders are skipped and make the
// walk incomplete. Shared by the full walk and the search tool.
class TreeWalk
{
public:
    enum Step { Continue, Prune, Stop };

    struct Item {
        const QByteArray &folder; // the listed folder's path
        const char *name;         // NUL-terminated
        qsizetype nameLength;
        unsigned char type; // DT_DIR, DT_REG, DT_LNK... (looked up when the listing had none)
        int folderFd;
        const struct stat *known; // the lstat made to learn the type, if one was
        FolderIdentity folderIdentity; // the listed folder, as the walk opened it

        QByteArrayView nameView() const { return QByteArrayView(name, nameLength); }
        QByteArray path() const;
        // lstat of the item relative to its open folder (made once at most).
        bool stat(struct stat *st) const;
    };

    virtual ~TreeWalk() = default;
    // Walks below root (followed when root itself is a link). Returns false when root
    // cannot be opened.
    bool run(const QByteArray &root);
    // Whether the last run left some folder unwalked: it, or part of its listing, could not be
    // read (one that vanished or became a link meanwhile hides nothing and does not count).
    bool incomplete() const { return m_incomplete; }
    // Absolute paths that skipped() reports.
    void skipPaths(const QSet<QString> &paths);

protected:
    // Whether the item is one of the skipped paths (cheap: only folders holding one look).
    bool skipped(const Item &item) const { return m_checkSkips && m_skipped.contains(item.path()); }
    // A folder has been opened; its items follow.
    virtual void enterFolder(const QByteArray &path) { Q_UNUSED(path); }
    // Continue descends into a folder; Prune does not; Stop ends the walk.
    virtual Step visit(const Item &item) = 0;

private:
    QSet<QByteArray> m_skipped;
    QSet<QByteArray> m_skipParents;
    bool m_checkSkips = false;
    bool m_incomplete = false;
};

} // namespace NameSearch
