#include "DiskEntry.h"

#include "Paths.h"
#include "TextOrder.h"

#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>
#include <unordered_set>
#include <vector>

#include <sys/mman.h>

namespace {

// Entries and folder paths are carved from 64 KiB blocks, one block per thread at a time; a
// block goes back to the system when the last thing carved from it is freed. A scan makes a
// million of them: this costs far less than one allocation each, and packs them tighter.
namespace Carving {

constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kBlocksPerMapping = 32;
constexpr size_t kLargest = 1024; // anything bigger gets an allocation of its own
constexpr qint64 kInUse = qint64(1) << 40; // held while the block is its thread's current one

struct alignas(16) Block {
    std::atomic<qint64> live;
};

// Blocks are aligned to their size, so that anything carved finds its block from its address.
// They are mapped a few at a time and unmapped one by one.
class BlockSource
{
public:
    void *take()
    {
        std::lock_guard lock(m_mutex);
        if (m_next == m_end) {
            const size_t bytes = kBlockBytes * kBlocksPerMapping;
            void *raw = ::mmap(nullptr, bytes + kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (raw == MAP_FAILED)
                throw std::bad_alloc();
            const quintptr start = (quintptr(raw) + kBlockBytes - 1) & ~quintptr(kBlockBytes - 1);
            const quintptr rawEnd = quintptr(raw) + bytes + kBlockBytes;
            if (start > quintptr(raw))
                ::munmap(raw, start - quintptr(raw));
            if (rawEnd > start + bytes)
                ::munmap(reinterpret_cast<void *>(start + bytes), rawEnd - (start + bytes));
            m_next = start;
            m_end = start + bytes;
        }
        void *block = reinterpret_cast<void *>(m_next);
        m_next += kBlockBytes;
        return block;
    }

private:
    std::mutex m_mutex;
    quintptr m_next = 0;
    quintptr m_end = 0;
};

BlockSource &blockSource()
{
    static BlockSource *source = new BlockSource; // outlives every thread's last entry
    return *source;
}

void release(Block *block, qint64 count)
{
    if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count)
        ::munmap(block, kBlockBytes);
}

struct Carver {
    Block *block = nullptr;
    char *next = nullptr;
    char *end = nullptr;
    qint64 carved = 0;

    Carver() = default;
    Carver(const Carver &) = delete;
    Carver &operator=(const Carver &) = delete;
    ~Carver() { retire(); }
    void retire()
    {
        if (block)
            release(std::exchange(block, nullptr), kInUse - carved);
    }
};

thread_local Carver carver;

void *allocate(size_t bytes, bool *carved)
{
    bytes = (bytes + 7) & ~size_t(7);
    if (bytes > kLargest) {
        *carved = false;
        return ::operator new(bytes);
    }
    Carver &c = carver;
    if (size_t(c.end - c.next) < bytes) {
        c.retire();
        void *memory = blockSource().take();
        c.block = new (memory) Block{{kInUse}};
        c.carved = 0;
        c.next = static_cast<char *>(memory) + sizeof(Block);
        c.end = static_cast<char *>(memory) + kBlockBytes;
    }
    void *p = c.next;
    c.next += bytes;
    ++c.carved;
    *carved = true;
    return p;
}

void deallocate(const void *p, bool carved)
{
    if (!carved) {
        ::operator delete(const_cast<void *>(p));
        return;
    }
    release(reinterpret_cast<Block *>(reinterpret_cast<quintptr>(p) & ~quintptr(kBlockBytes - 1)), 1);
}

} // namespace Carving

} // namespace

// A folder path: one name (or, at the top, a whole path) and the folder it lies in.
struct DiskEntry::ParentPath::Node {
    static constexpr quint32 Carved = 1u << 31;
    static constexpr quint32 Identified = 1u << 30;
    mutable std::atomic<int> ref;
    quint32 sizeAndCarved;
    const Node *parent;
    FolderIdentity identity; // when Identified: the folder as its lister found it

    quint32 size() const { return sizeAndCarved & ~(Carved | Identified); }
    const char *text() const { return reinterpret_cast<const char *>(this + 1); }
};

// The entry itself, with its UTF-8 name stored right after it, carved as one.
struct DiskEntry::Data {
    using Flag = quint32;
    static constexpr Flag Directory = 1u << 28;
    static constexpr Flag SymbolicLink = 1u << 29;
    static constexpr Flag Incomplete = 1u << 30;
    static constexpr Flag HasModified = 1u << 31;
    static constexpr Flag Carved = 1u << 27;
    static constexpr quint32 SizeMask = (1u << 27) - 1;
    mutable std::atomic<int> ref;
    quint32 sizeAndFlags;
    qint64 bytes;
    qint64 modifiedNs;
    const ParentPath::Node *parent;
    QList<DiskEntry> *children; // null when there are none

    QByteArrayView name() const { return {reinterpret_cast<const char *>(this + 1), qsizetype(sizeAndFlags & SizeMask)}; }
    bool has(Flag f) const { return sizeAndFlags & f; }
};

namespace {

const QList<DiskEntry> kNoChildren;

void appendSegment(QByteArray &out, QByteArrayView segment)
{
    if (!out.isEmpty() && !out.endsWith('/'))
        out.append('/');
    out.append(segment);
}

const DiskEntry::ParentPath::Node *retain(const DiskEntry::ParentPath::Node *n)
{
    if (n)
        n->ref.fetch_add(1, std::memory_order_relaxed);
    return n;
}

// Iterative, so that dropping the last entry of a very deep tree costs no stack.
void releaseChain(const DiskEntry::ParentPath::Node *n)
{
    while (n && n->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        const auto *parent = n->parent;
        Carving::deallocate(n, n->sizeAndCarved & DiskEntry::ParentPath::Node::Carved);
        n = parent;
    }
}

QByteArray chainText(const DiskEntry::ParentPath::Node *n, QByteArrayView leaf)
{
    QVarLengthArray<const DiskEntry::ParentPath::Node *, 32> chain;
    qsizetype size = leaf.size() + 1;
    for (; n; n = n->parent) {
        chain.append(n);
        size += n->size() + 1;
    }
    QByteArray out;
    out.reserve(size);
    for (qsizetype i = chain.size() - 1; i >= 0; --i)
        appendSegment(out, QByteArrayView(chain[i]->text(), chain[i]->size()));
    if (!leaf.isNull())
        appendSegment(out, leaf);
    return out;
}

const DiskEntry::ParentPath::Node *newPathNode(const DiskEntry::ParentPath::Node *parent, QByteArrayView text,
                                               std::optional<FolderIdentity> identity = std::nullopt)
{
    using Node = DiskEntry::ParentPath::Node;
    bool carved = false;
    void *memory = Carving::allocate(sizeof(Node) + size_t(text.size()), &carved);
    auto *node = static_cast<Node *>(memory);
    new (&node->ref) std::atomic<int>(1);
    node->sizeAndCarved = quint32(text.size()) | (carved ? Node::Carved : 0u) | (identity ? Node::Identified : 0u);
    node->parent = retain(parent);
    node->identity = identity.value_or(FolderIdentity());
    std::memcpy(reinterpret_cast<char *>(node + 1), text.data(), size_t(text.size()));
    return node;
}

} // namespace

DiskEntry::ParentPath::ParentPath(const QString &folderPath, std::optional<FolderIdentity> identity)
{
    if (!folderPath.isEmpty())
        n = newPathNode(nullptr, Paths::encoded(folderPath), identity);
}

DiskEntry::ParentPath::ParentPath(const ParentPath &other) : n(retain(other.n)) {}

DiskEntry::ParentPath &DiskEntry::ParentPath::operator=(ParentPath other) noexcept
{
    std::swap(n, other.n);
    return *this;
}

DiskEntry::ParentPath::~ParentPath() { releaseChain(n); }

DiskEntry::ParentPath DiskEntry::ParentPath::child(QByteArrayView utf8Name, std::optional<FolderIdentity> identity) const
{
    return ParentPath(newPathNode(n, utf8Name, identity));
}

QString DiskEntry::ParentPath::path() const
{
    return n ? Paths::decoded(chainText(n, QByteArrayView())) : QString();
}

DiskEntry DiskEntry::make(const ParentPath &parent, QByteArrayView utf8Name, qint64 bytes, bool isDirectory,
                          bool isSymbolicLink, bool hasModified, qint64 modifiedNs, QList<DiskEntry> children,
                          bool incomplete)
{
    const QByteArrayView name = utf8Name;
    const qsizetype size = std::min<qsizetype>(name.size(), Data::SizeMask);

    bool carved = false;
    void *memory = Carving::allocate(sizeof(Data) + size_t(size), &carved);
    auto *data = static_cast<Data *>(memory);
    new (&data->ref) std::atomic<int>(1);
    data->sizeAndFlags = quint32(size) | (isDirectory ? Data::Directory : 0u) | (isSymbolicLink ? Data::SymbolicLink : 0u)
        | (incomplete ? Data::Incomplete : 0u) | (hasModified ? Data::HasModified : 0u) | (carved ? Data::Carved : 0u);
    data->bytes = bytes;
    data->modifiedNs = hasModified ? modifiedNs : 0;
    data->parent = retain(parent.n);
    data->children = children.isEmpty() ? nullptr : new QList<DiskEntry>(std::move(children));
    std::memcpy(reinterpret_cast<char *>(data + 1), name.data(), size_t(size));
    return DiskEntry(data);
}

DiskEntry DiskEntry::make(const QString &parentPath, const QString &name, qint64 bytes, bool isDirectory,
                          bool isSymbolicLink, bool hasModified, qint64 modifiedNs, QList<DiskEntry> children,
                          bool incomplete)
{
    // Builders make many siblings in a row: share their folder's path instead of copying it.
    thread_local QString lastPath;
    thread_local ParentPath lastParent;
    if (parentPath != lastPath) {
        lastParent = ParentPath(parentPath);
        lastPath = parentPath;
    }
    return make(lastParent, Paths::encoded(name), bytes, isDirectory, isSymbolicLink, hasModified, modifiedNs,
                std::move(children), incomplete);
}

DiskEntry DiskEntry::fromPath(const QString &path, qint64 bytes, bool isDirectory, bool isSymbolicLink,
                              bool hasModified, qint64 modifiedNs, QList<DiskEntry> children, bool incomplete)
{
    if (path == QLatin1String("/") || !path.contains(QLatin1Char('/')))
        return make(ParentPath(), Paths::encoded(path), bytes, isDirectory, isSymbolicLink, hasModified, modifiedNs,
                    std::move(children), incomplete);
    return make(ParentPath(Paths::parent(path)), Paths::encoded(Paths::lastComponent(path)), bytes, isDirectory,
                isSymbolicLink, hasModified, modifiedNs, std::move(children), incomplete);
}

DiskEntry::DiskEntry(const QString &path, qint64 bytes, bool isDirectory, bool isSymbolicLink,
                     std::optional<QDateTime> modified, QList<DiskEntry> children, bool incomplete)
{
    const bool hasModified = modified && modified->isValid();
    *this = fromPath(path, bytes, isDirectory, isSymbolicLink, hasModified,
                     hasModified ? modified->toMSecsSinceEpoch() * 1000000 : 0, std::move(children), incomplete);
}

DiskEntry::DiskEntry(const DiskEntry &other) noexcept : d(other.d)
{
    if (d)
        d->ref.fetch_add(1, std::memory_order_relaxed);
}

DiskEntry &DiskEntry::operator=(const DiskEntry &other) noexcept
{
    if (other.d)
        other.d->ref.fetch_add(1, std::memory_order_relaxed);
    release(std::exchange(d, other.d));
    return *this;
}

DiskEntry &DiskEntry::operator=(DiskEntry &&other) noexcept
{
    if (this != &other)
        release(std::exchange(d, std::exchange(other.d, nullptr)));
    return *this;
}

DiskEntry::~DiskEntry() { release(d); }

void DiskEntry::release(const Data *data) noexcept
{
    if (!data || data->ref.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Freed with a work list rather than by recursion: a tree of any depth costs no stack.
    QVarLengthArray<const Data *, 64> work;
    work.append(data);
    while (!work.isEmpty()) {
        const Data *x = work.back();
        work.removeLast();
        if (QList<DiskEntry> *children = x->children) {
            // A list still shared with a copy elsewhere lives on there; only an unshared one
            // hands its entries over.
            if (children->isDetached()) {
                for (DiskEntry &child : *children) {
                    const Data *c = std::exchange(child.d, nullptr);
                    if (c && c->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
                        work.append(c);
                }
            }
            delete children;
        }
        releaseChain(x->parent);
        Carving::deallocate(x, x->has(Data::Carved));
    }
}

QString DiskEntry::path() const
{
    if (!d)
        return QString();
    return Paths::decoded(chainText(d->parent, d->name()));
}

QByteArray DiskEntry::pathBytes() const { return d ? chainText(d->parent, d->name()) : QByteArray(); }
QUrl DiskEntry::url() const { return Paths::url(path()); }
QString DiskEntry::name() const { return d ? Paths::decoded(d->name()) : QString(); }
QString DiskEntry::displayName() const { return Paths::displayed(name()); }
QString DiskEntry::displayPath() const { return Paths::displayed(path()); }
QByteArrayView DiskEntry::utf8Name() const { return d ? d->name() : QByteArrayView(); }
QString DiskEntry::parentPath() const
{
    return d && d->parent ? Paths::decoded(chainText(d->parent, QByteArrayView())) : QString();
}
qint64 DiskEntry::bytes() const { return d ? d->bytes : 0; }
bool DiskEntry::isDirectory() const { return d && d->has(Data::Directory); }
bool DiskEntry::isSymbolicLink() const { return d && d->has(Data::SymbolicLink); }
bool DiskEntry::incomplete() const { return d && d->has(Data::Incomplete); }
const QList<DiskEntry> &DiskEntry::children() const { return d && d->children ? *d->children : kNoChildren; }

std::optional<QDateTime> DiskEntry::modified() const
{
    if (!d || !d->has(Data::HasModified))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(d->modifiedNs / 1000000);
}

std::optional<qint64> DiskEntry::modifiedNs() const
{
    if (!d || !d->has(Data::HasModified))
        return std::nullopt;
    return d->modifiedNs;
}

DiskEntry DiskEntry::withChildren(QList<DiskEntry> children, qint64 bytes) const
{
    return make(ParentPath(retain(d->parent)), d->name(), bytes, isDirectory(), isSymbolicLink(),
                d->has(Data::HasModified), d->modifiedNs, std::move(children), incomplete());
}

DiskEntry DiskEntry::withBytes(qint64 bytes) const
{
    return withChildren(children(), bytes);
}

std::optional<FolderIdentity> DiskEntry::parentIdentity() const
{
    if (!d || !d->parent || !(d->parent->sizeAndCarved & ParentPath::Node::Identified))
        return std::nullopt;
    return d->parent->identity;
}

DiskEntry DiskEntry::withParentIdentity(std::optional<FolderIdentity> identity) const
{
    if (!d || !d->parent)
        return *this;
    // The same folder path, named whole by one node that carries the identity.
    const ParentPath parent(newPathNode(nullptr, chainText(d->parent, QByteArrayView()), identity));
    return make(parent, d->name(), bytes(), isDirectory(), isSymbolicLink(), d->has(Data::HasModified), d->modifiedNs,
                children(), incomplete());
}

DiskEntry DiskEntry::withIncomplete(bool incomplete) const
{
    return make(ParentPath(retain(d->parent)), d->name(), bytes(), isDirectory(), isSymbolicLink(),
                d->has(Data::HasModified), d->modifiedNs, children(), incomplete);
}

bool DiskEntry::bySizeThenName(const DiskEntry &a, const DiskEntry &b)
{
    if (a.bytes() != b.bytes())
        return a.bytes() > b.bytes();
    return TextOrder::localizedStandardCompareUtf8(a.utf8Name(), b.utf8Name()) < 0;
}

void DiskEntry::sortBySizeThenName(QList<DiskEntry> &entries)
{
    // The same result as a stable sort by bySizeThenName: first stably by size, then each run
    // of equal sizes stably by name. ASCII names are ordered by their sort prefixes and compared
    // as stored; other names are decoded once per sort rather than once per comparison.
    const qsizetype n = entries.size();
    if (n < 2)
        return;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DiskEntry &a, const DiskEntry &b) { return a.bytes() > b.bytes(); });
    std::vector<QString> names;
    std::vector<qsizetype> order;
    std::vector<DiskEntry> run;
    for (qsizetype start = 0; start < n;) {
        qsizetype end = start + 1;
        while (end < n && entries[end].bytes() == entries[start].bytes())
            ++end;
        const qsizetype count = end - start;
        if (count > 1) {
            order.resize(size_t(count));
            std::iota(order.begin(), order.end(), 0);
            // Names with a sort prefix are mostly ordered by it alone, in one contiguous array.
            struct Keyed {
                quint64 prefix[2];
                qsizetype index;
            };
            std::vector<Keyed> keyed;
            keyed.reserve(size_t(count));
            const DiskEntry *base = entries.constData() + start;
            for (qsizetype i = 0; i < count; ++i) {
                Keyed k;
                k.index = i;
                if (!TextOrder::localizedStandardSortPrefix(base[i].utf8Name(), k.prefix))
                    break;
                keyed.push_back(k);
            }
            if (qsizetype(keyed.size()) == count) {
                std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
                    if (a.prefix[0] != b.prefix[0])
                        return a.prefix[0] < b.prefix[0];
                    if (a.prefix[1] != b.prefix[1])
                        return a.prefix[1] < b.prefix[1];
                    return TextOrder::localizedStandardCompareUtf8(base[a.index].utf8Name(), base[b.index].utf8Name()) < 0;
                });
                for (qsizetype i = 0; i < count; ++i)
                    order[size_t(i)] = keyed[size_t(i)].index;
            } else {
                names.clear();
                for (qsizetype i = 0; i < count; ++i)
                    names.push_back(base[i].name());
                std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
                    return TextOrder::localizedStandardCompare(names[size_t(a)], names[size_t(b)]) < 0;
                });
            }
            run.clear();
            for (qsizetype i = start; i < end; ++i)
                run.push_back(std::move(entries[i]));
            for (qsizetype i = 0; i < count; ++i)
                entries[start + i] = std::move(run[size_t(order[size_t(i)])]);
        }
        start = end;
    }
}

namespace {

// The folder above a path ("/a/b" -> "/a", "/a" -> "/"), none above "/" or a bare name.
std::optional<QString> parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || path == QLatin1String("/"))
        return std::nullopt;
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The entry's contents without the removed paths. Only folders that hold a removed path are
// rebuilt; every other subtree is shared as it is, so the cost follows the removed paths,
// not the size of the tree.
DiskEntry pruneBelow(const DiskEntry &entry, const QString &path, const QSet<QString> &removed,
                     const QSet<QString> &holders, DiskEntry::Counts *dropped)
{
    // A folder listed without its contents (as name search builds them) keeps its measured
    // size: there is nothing below it to prune.
    if (!entry.isDirectory() || entry.children().isEmpty() || !holders.contains(path))
        return entry;
    QList<DiskEntry> kept;
    kept.reserve(entry.children().size());
    qint64 total = 0;
    for (const DiskEntry &child : entry.children()) {
        const QString childPath = Paths::appending(path, child.name());
        if (removed.contains(childPath)) {
            if (dropped) {
                const DiskEntry::Counts inside = DiskEntry::counts(child);
                dropped->files += inside.files + (child.isDirectory() ? 0 : 1);
                dropped->folders += inside.folders + (child.isDirectory() ? 1 : 0);
            }
            continue;
        }
        DiskEntry pruned = pruneBelow(child, childPath, removed, holders, dropped);
        total += pruned.bytes();
        kept.append(std::move(pruned));
    }
    DiskEntry::sortBySizeThenName(kept);
    return entry.withChildren(std::move(kept), total);
}

std::optional<DiskEntry> pruned(const DiskEntry &entry, const QSet<QString> &removedPaths, DiskEntry::Counts *dropped)
{
    if (removedPaths.isEmpty())
        return entry;
    // The entry itself, or a folder above it, was removed ("/" counts only as itself).
    const QString path = entry.path();
    bool gone = removedPaths.contains(path);
    for (std::optional<QString> p = parentOf(path); !gone && p && *p != QLatin1String("/"); p = parentOf(*p))
        gone = removedPaths.contains(*p);
    if (gone) {
        if (dropped)
            *dropped = DiskEntry::counts(entry);
        return std::nullopt;
    }
    QSet<QString> holders;
    for (const QString &removed : removedPaths)
        for (std::optional<QString> p = parentOf(removed); p && !holders.contains(*p); p = parentOf(*p))
            holders.insert(*p);
    return pruneBelow(entry, path, removedPaths, holders, dropped);
}

} // namespace

std::optional<DiskEntry> DiskEntry::removing(const DiskEntry &entry, const QSet<QString> &removedPaths)
{
    return pruned(entry, removedPaths, nullptr);
}

std::optional<DiskEntry> DiskEntry::removing(const DiskEntry &entry, const QSet<QString> &removedPaths, Counts &dropped)
{
    dropped = {};
    return pruned(entry, removedPaths, &dropped);
}

DiskEntry DiskEntry::uncounting(const DiskEntry &tree, const QList<DiskEntry> &entries)
{
    // The entries themselves are known by their data; the folders on the way down to them by
    // their paths.
    std::unordered_set<const Data *> zeroed;
    QSet<QString> above;
    for (const DiskEntry &e : entries) {
        if (!e.d)
            continue;
        zeroed.insert(e.d);
        for (QString p = e.parentPath(); !p.isEmpty() && !above.contains(p); p = Paths::parent(p)) {
            above.insert(p);
            if (p == QLatin1String("/"))
                break;
        }
    }
    const auto rebuild = [&](const auto &self, const DiskEntry &folder, const QString &path) -> DiskEntry {
        QList<DiskEntry> children = folder.children();
        qint64 total = 0;
        for (DiskEntry &c : children) {
            if (zeroed.count(c.d)) {
                c = c.withBytes(0);
            } else if (c.isDirectory() && !c.children().isEmpty()) {
                const QString childPath = Paths::appending(path, c.name());
                if (above.contains(childPath))
                    c = self(self, c, childPath);
            }
            total += c.bytes();
        }
        sortBySizeThenName(children);
        return folder.withChildren(std::move(children), total);
    };
    const QString root = tree.path();
    return tree.isDirectory() && above.contains(root) ? rebuild(rebuild, tree, root) : tree;
}

QList<DiskEntry> DiskEntry::largeFiles(const DiskEntry &entry, qint64 minimumBytes)
{
    QList<DiskEntry> result;
    QList<DiskEntry> work = entry.children();
    while (!work.isEmpty()) {
        DiskEntry e = work.takeLast();
        if (e.bytes() < minimumBytes)
            continue;
        if (e.isDirectory())
            work.append(e.children());
        else
            result.append(std::move(e));
    }
    sortBySizeThenName(result);
    return result;
}

DiskEntry::Counts DiskEntry::counts(const DiskEntry &entry)
{
    Counts counts;
    QList<DiskEntry> work = entry.children();
    while (!work.isEmpty()) {
        DiskEntry e = work.takeLast();
        if (e.isDirectory()) {
            ++counts.folders;
            work.append(e.children());
        } else {
            ++counts.files;
        }
    }
    return counts;
}

QList<DiskEntry> DiskEntry::outermost(const QList<DiskEntry> &entries)
{
    // A review may hold tens of thousands of entries: each one looks its own folders up in a
    // set of the listed paths instead of comparing itself with every other entry. "Inside"
    // is Paths::isStrictlyUnder: q contains p when q is the text before one of p's slashes
    // that is not p's last character, or q is "/".
    QList<QString> paths;
    paths.reserve(entries.size());
    for (const DiskEntry &e : entries)
        paths.append(e.path());
    QSet<QStringView> listed;
    listed.reserve(paths.size());
    for (const QString &p : std::as_const(paths))
        listed.insert(p);
    const bool rootListed = listed.contains(u"/");
    QList<DiskEntry> result;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString &p = paths.at(i);
        bool inside = rootListed && p.size() > 1 && p.startsWith(QLatin1Char('/'));
        for (qsizetype k = 0; !inside && k + 1 < p.size(); ++k)
            inside = p.at(k) == QLatin1Char('/') && listed.contains(QStringView(p).left(k));
        if (!inside)
            result.append(entries.at(i));
    }
    return result;
}

bool DiskEntry::samePath(const DiskEntry &other) const
{
    if (d == other.d)
        return true;
    if (!d || !other.d)
        return false;
    if (d->name() != other.d->name()) {
        // Within folders, other names are other paths; an entry without a folder carries its
        // whole path as its name, and a name given with a slash in it spans folders.
        if (d->parent && other.d->parent && !d->name().contains('/') && !other.d->name().contains('/'))
            return false;
        return path() == other.path();
    }
    // The same folder, or folders named alike segment by segment (a tree scanned again), is
    // the same path without building either; only chains cut differently are spelt out.
    const ParentPath::Node *a = d->parent;
    const ParentPath::Node *b = other.d->parent;
    while (a && b && a != b && QByteArrayView(a->text(), a->size()) == QByteArrayView(b->text(), b->size())) {
        a = a->parent;
        b = b->parent;
    }
    if (a == b)
        return true;
    return path() == other.path();
}

bool DiskEntry::operator==(const DiskEntry &other) const
{
    return samePath(other);
}

bool DiskEntry::identical(const DiskEntry &a, const DiskEntry &b)
{
    if (a.d == b.d)
        return true;
    if (!a.samePath(b) || a.bytes() != b.bytes() || a.isDirectory() != b.isDirectory()
        || a.isSymbolicLink() != b.isSymbolicLink() || a.incomplete() != b.incomplete()
        || a.modifiedNs() != b.modifiedNs() || a.children().size() != b.children().size())
        return false;
    for (qsizetype i = 0; i < a.children().size(); ++i) {
        if (!identical(a.children()[i], b.children()[i]))
            return false;
    }
    return true;
}
