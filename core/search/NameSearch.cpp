#include "NameSearch.h"

#include "Cancellation.h"
#include "DiskScanner.h"
#include "FileDescriptor.h"
#include "FileSystem.h"
#include "FolderListing.h"
#include "Paths.h"
#include "Spotlight.h"
#include "TextOrder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kBatchInterval = 500;

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

inline unsigned char lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// ASCII haystack contains the lower-case needle, ignoring case.
bool containsAsciiLower(QByteArrayView haystack, QByteArrayView needle)
{
    const qsizetype n = haystack.size();
    const qsizetype m = needle.size();
    if (m == 0)
        return true;
    const unsigned char first = static_cast<unsigned char>(needle[0]);
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (lowerAscii(static_cast<unsigned char>(haystack[i])) != first)
            continue;
        qsizetype j = 1;
        while (j < m && lowerAscii(static_cast<unsigned char>(haystack[i + j])) == static_cast<unsigned char>(needle[j]))
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

// At most this many folders of a walk's branch stay open (fewer under a low descriptor limit).
constexpr int kMostHeldFolders = 256;

// A folder opened through the test seam: the root by its path (a link to it followed), every
// other folder by its name relative to its parent, never following a link. -1 with errno.
int openFolder(int parentFd, const QByteArray &name, const QByteArray &path)
{
    if (const int e = FileSystem::faultFor(path, FileSystem::OpenDir)) {
        errno = e;
        return -1;
    }
    return parentFd < 0 ? ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                        : ::openat(parentFd, name.constData(), FolderListing::kFolderFlags);
}

class SearchWalk final : public NameSearch::TreeWalk
{
public:
    SearchWalk(const QString &query, qint64 cap, ScanProgress *progress, const NameSearch::BatchCallback &onBatch,
               std::stop_token stop)
        : m_matcher(query), m_cap(cap), m_progress(progress), m_onBatch(onBatch), m_stop(std::move(stop))
    {
    }

    void exclude(const QSet<QString> &excluded)
    {
        for (const QString &path : excluded) {
            const QByteArray name = Paths::encoded(Paths::lastComponent(path));
            if (!m_excludedNames.contains(name))
                m_excludedNames.append(name);
            m_resolvedExcluded.insert(Paths::resolvingSymlinks(path));
        }
    }

    void flush()
    {
        if (!m_batch.isEmpty())
            m_onBatch(std::exchange(m_batch, QList<DiskEntry>()));
    }

protected:
    void enterFolder(const QByteArray &) override { m_folderDecoded = false; }

    Step visit(const Item &item) override
    {
        // At each item: one that takes long to look at (a folder that hangs) stops the walk no later.
        throwIfStopped(m_stop);
        if (++m_visited % kBatchInterval == 0) {
            if (m_progress)
                m_progress->add(kBatchInterval, 0);
            flush();
        }
        const QByteArrayView name = item.nameView();
        if (isExcludedName(name) && m_resolvedExcluded.contains(Paths::resolvingSymlinks(Paths::decoded(item.path()))))
            return Prune;
        if (skipped(item))
            return Prune;
        if (!m_matcher.matchesUtf8(name))
            return Continue;

        struct stat st;
        if (!item.stat(&st))
            return Continue;
        // One shared folder for the entries found in it, as the walk listed it.
        if (!m_folderDecoded) {
            m_folderDecoded = true;
            m_folder = DiskEntry::ParentPath(Paths::decoded(item.folder), item.folderIdentity);
        }
        m_batch.append(Spotlight::entryFromStat(m_folder, name, st));
        return ++m_found >= m_cap ? Stop : Continue;
    }

private:
    bool isExcludedName(QByteArrayView name) const
    {
        return std::any_of(m_excludedNames.begin(), m_excludedNames.end(),
                           [&](const QByteArray &excluded) { return name == excluded; });
    }

    NameSearch::Matcher m_matcher;
    qint64 m_cap;
    ScanProgress *m_progress;
    const NameSearch::BatchCallback &m_onBatch;
    std::stop_token m_stop;

    QByteArrayList m_excludedNames;
    QSet<QString> m_resolvedExcluded;
    bool m_folderDecoded = false;
    DiskEntry::ParentPath m_folder;

    qint64 m_visited = 0;
    qint64 m_found = 0;
    QList<DiskEntry> m_batch;
};

} // namespace

namespace NameSearch {

QList<Scope> allScopes()
{
    return {Scope::home, Scope::mac};
}

namespace {

// The raw values, marked for the wording catalogue: whatever the user reads is built from
// shownTitle, never from the raw value.
const char *rawTitle(Scope scope)
{
    return scope == Scope::home ? QT_TRANSLATE_NOOP("NameSearch", "Home folder") : QT_TRANSLATE_NOOP("NameSearch", "Whole Mac");
}

} // namespace

QString title(Scope scope)
{
    return QString::fromUtf8(rawTitle(scope));
}

QString shownTitle(Scope scope)
{
    return QCoreApplication::translate("NameSearch", rawTitle(scope));
}

std::optional<Scope> scopeFromTitle(const QString &text)
{
    for (Scope scope : allScopes()) {
        if (title(scope) == text)
            return scope;
    }
    return std::nullopt;
}

QString root(Scope scope)
{
    return scope == Scope::home ? QDir::homePath() : QStringLiteral("/");
}

Matcher::Matcher(const QString &query) : m_folded(TextOrder::folded(TextOrder::trimmedWhitespace(query)))
{
    const QByteArray utf8 = m_folded.toUtf8();
    m_ascii = isAscii(utf8);
    if (m_ascii)
        m_asciiLower = utf8.toLower();
}

bool Matcher::matches(const QString &name) const
{
    return !isEmpty() && TextOrder::containsPrefolded(name, m_folded);
}

bool Matcher::matchesUtf8(QByteArrayView name) const
{
    if (isEmpty())
        return false;
    // Most names are ASCII: those are matched on their bytes, without decoding. An ASCII name
    // folds to its lower case, which cannot hold a query that stays non-ASCII once folded.
    if (isAscii(name))
        return m_ascii && containsAsciiLower(name, m_asciiLower);
    return TextOrder::containsPrefolded(Paths::displayed(Paths::decoded(name)), m_folded);
}

bool matches(const QString &name, const QString &query)
{
    return Matcher(query).matches(name);
}

QString spotlightQuery(const QString &query)
{
    const QString term = TextOrder::trimmedWhitespace(query);
    QString escaped;
    escaped.reserve(term.size() + 8);
    for (QChar c : term) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('*') || c == QLatin1Char('?'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return QStringLiteral("kMDItemFSName == \"*") + escaped + QStringLiteral("*\"cd");
}

Found spotlightSearch(const QString &query, const QString &rootFolder, const QSet<QString> &excluded, qint64 limit,
                      std::stop_token stop)
{
    const Matcher matcher(query);
    if (matcher.isEmpty())
        return {};
    const QString rootPath = Paths::standardized(rootFolder);
    if (!rootPath.startsWith(QLatin1Char('/')))
        throw std::system_error(EINVAL, std::generic_category(), "root");
    const QString resolvedRoot = Paths::resolvingSymlinks(rootPath);
    const QByteArray program = Paths::encoded(Spotlight::toolPath());
    const QByteArrayList arguments = {"-0", "-onlyin", Paths::encoded(rootPath), spotlightQuery(query).toUtf8()};

    QList<DiskEntry> found;
    bool unread = false;
    const auto isExcluded = [&](const QString &path) {
        for (const QString &e : excluded) {
            if (Paths::isAtOrUnder(path, e))
                return true;
        }
        return false;
    };
    // Pieces after the limit are not looked at, so the tool is stopped once it is reached.
    const auto onPiece = [&](QByteArrayView piece) {
        if (found.size() >= limit)
            return false;
        const std::optional<QString> path = Spotlight::foundPath(piece, rootPath, resolvedRoot);
        if (path && !isExcluded(*path) && matcher.matches(Paths::lastComponent(*path))) {
            int error = 0;
            if (std::optional<DiskEntry> entry = Spotlight::entryAtPath(*path, nullptr, &error))
                found.append(*entry);
            else if (!Spotlight::isGone(error))
                unread = true; // it is there, and may be what was asked for
        }
        return found.size() < limit;
    };
    Spotlight::NulSplitter splitter;
    Spotlight::RunOptions options;
    options.stop = stop;
    const Spotlight::RunResult ran =
        Spotlight::run(program, arguments, [&](QByteArrayView chunk) { return splitter.feed(chunk, onPiece); }, options);
    if (!ran.stoppedEarly)
        splitter.finish(onPiece);
    throwIfStopped(stop);
    Spotlight::throwIfCrashed(ran, program);
    return Found(std::move(found), !unread && ran.exitCode != Spotlight::kIncompleteExit);
}

bool fullWalkSearch(const QString &query, const QString &rootFolder, const QSet<QString> &excluded, qint64 limit,
                    ScanProgress *progress, const BatchCallback &onBatch, std::stop_token stop,
                    const PlatformProfile *profile)
{
    if (TextOrder::trimmedWhitespace(query).isEmpty())
        return true;
    const QString rootPath = Paths::standardized(rootFolder);
    SearchWalk walk(query, std::max<qint64>(limit, 1), progress, onBatch, stop);
    walk.exclude(excluded);
    if (rootPath == QLatin1String("/"))
        walk.skipPaths(profile ? profile->nameSearchSkippedRoots : PlatformProfile::current().nameSearchSkippedRoots);
    walk.run(Paths::encoded(rootPath));
    walk.flush();
    return !walk.incomplete();
}

std::optional<DiskEntry> entryAtPath(const QString &path)
{
    return Spotlight::entryAtPath(path);
}

QSet<QString> containerPaths(const QString &home)
{
    return {Paths::appending(home, QStringLiteral("Library/Containers")),
            Paths::appending(home, QStringLiteral("Library/Group Containers"))};
}

DiskEntry sized(const DiskEntry &entry, std::stop_token stop)
{
    if (!entry.isDirectory() || entry.isSymbolicLink())
        return entry;
    // A size that cannot be read is shown as such, never as one still to come.
    const DiskEntry failed = entry.withChildren({}, 0).withIncomplete(true);
    try {
        const DiskEntry tree = DiskScanner::scan(entry.path(), nullptr, stop);
        if (!tree.isDirectory() || tree.isSymbolicLink())
            return failed; // swapped for a link or a file since it was listed
        return entry.withChildren({}, tree.bytes()).withIncomplete(tree.incomplete());
    } catch (const Cancelled &) {
        return entry;
    } catch (...) {
        return stop.stop_requested() ? entry : failed;
    }
}

bool measuringFailed(const DiskEntry &entry)
{
    return entry.isDirectory() && !entry.isSymbolicLink() && entry.bytes() == 0 && entry.incomplete();
}

QByteArray TreeWalk::Item::path() const
{
    return Paths::appendingBytes(folder, nameView());
}

bool TreeWalk::Item::stat(struct stat *st) const
{
    if (known) {
        *st = *known;
        return true;
    }
    return FileSystem::fstatat(folderFd, folder, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

void TreeWalk::skipPaths(const QSet<QString> &paths)
{
    for (const QString &path : paths) {
        m_skipped.insert(Paths::encoded(path));
        m_skipParents.insert(Paths::encoded(Paths::parent(path)));
    }
}

bool TreeWalk::run(const QByteArray &root)
{
    // Each folder is opened relative to its parent's descriptor, so the walk reaches below
    // PATH_MAX and never follows a folder swapped for a link. Only the deepest levels of the
    // branch stay open, within a budget from the descriptor limit; a shallower level closed to
    // make room is opened again from its subfolder's ".." when the walk climbs back to it, and
    // used only if it is still the same folder. Every level closes on any way out, a stop or a
    // throw from visit() included.
    struct Level {
        FileDescriptor fd; // closed while the level lies above the budget
        QByteArray path;
        FolderIdentity identity;
        QByteArrayList subfolders; // names, in listing order
        qsizetype next = 0;
        bool same(int fd) const { return FolderIdentity::isOpen(fd, identity); }
    };
    m_incomplete = false;
    std::vector<Level> levels;
    const size_t budget = size_t(std::max(FolderListing::folderBudget(kMostHeldFolders), 2));
    size_t lowestHeld = 0; // the levels from here to the deepest are open
    std::vector<char> buffer(FolderListing::kBufferBytes);
    FolderListing::Names names;

    // Opens a folder as the next level; false when it cannot be. One that is gone, or is no
    // longer a folder (a link now), hides nothing, so only other failures leave the walk incomplete.
    const auto enter = [&](int parentFd, const QByteArray &name, QByteArray path) {
        const int fd = openFolder(parentFd, name, path);
        const std::optional<FolderIdentity> identity = FolderIdentity::ofOpen(fd);
        if (!identity) {
            if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR && errno != ELOOP))
                m_incomplete = true;
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        levels.push_back(Level{FileDescriptor(fd), std::move(path), *identity, {}, 0});
        if (levels.size() - lowestHeld > budget)
            levels[lowestHeld++].fd.reset();
        return true;
    };
    // Leaves the deepest level, opening its parent again first when that was closed.
    const auto leave = [&] {
        const size_t deepest = levels.size() - 1;
        if (deepest > 0 && deepest == lowestHeld) {
            Level &parent = levels[deepest - 1];
            int fd = ::openat(levels[deepest].fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (!parent.same(fd)) {
                if (fd >= 0)
                    ::close(fd);
                // The subfolder was moved away meanwhile: the parent's path, if it still leads there.
                fd = FolderListing::openPath(parent.path);
                if (!parent.same(fd) && fd >= 0) {
                    ::close(fd);
                    fd = -1;
                }
            }
            parent.fd.reset(fd);
            lowestHeld = deepest - 1;
        }
        levels.pop_back();
    };
    // Visits the folder's items; false when the walk is to stop.
    const auto list = [&](Level &level) {
        m_checkSkips = m_skipParents.contains(level.path);
        enterFolder(level.path);
        const int fd = level.fd.get();
        names.clear();
        // What was read before a listing broke off is still visited.
        if (!FolderListing::readNames(fd, buffer.data(), names))
            m_incomplete = true;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const char *name = names.at(i);
            unsigned char type = names.typeAt(i);
            struct stat st;
            const struct stat *known = nullptr;
            if (type == DT_UNKNOWN && FileSystem::fstatat(fd, level.path, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                type = IFTODT(st.st_mode);
                known = &st;
            }
            const Item item{level.path, name, qsizetype(std::strlen(name)), type, fd, known, level.identity};
            const Step step = visit(item);
            if (step == Stop)
                return false;
            if (step == Continue && type == DT_DIR)
                level.subfolders.append(QByteArray(name, item.nameLength));
        }
        return true;
    };

    if (!enter(-1, root, root)) {
        m_incomplete = true;
        return false;
    }
    if (!list(levels.back()))
        return true;
    while (!levels.empty()) {
        Level &level = levels.back();
        if (level.next == level.subfolders.size()) {
            leave();
            continue;
        }
        const QByteArray name = level.subfolders[level.next++];
        if (!level.fd.isOpen()) {
            // It could not be opened again: its remaining subfolders stay unwalked.
            m_incomplete = true;
            continue;
        }
        if (enter(level.fd.get(), name, Paths::appendingBytes(level.path, name)) && !list(levels.back()))
            break;
    }
    return true;
}

} // namespace NameSearch
