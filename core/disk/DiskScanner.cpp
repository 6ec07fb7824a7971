#include "DiskScanner.h"

#include "Cancellation.h"
#include "FileSystem.h"
#include "FolderListing.h"
#include "Paths.h"
#include "WorkerPriority.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// How a scan runs: every folder is a job on a queue served by a fixed set of threads (the
// caller's plus one per further core). A job lists its folder, builds the entries of its files
// at once and queues its subfolders; the thread that finishes a folder's last subfolder
// assembles that folder, and so on up to the root. No thread waits for another's result, so
// neither the depth nor the width of a tree can exhaust threads or stack. A very large folder
// is read by one thread and its entries examined in slices by all of them.
namespace {

// The size of a slice (each entry looks at the stop token).
constexpr qsizetype kSliceEntries = 4096;
// Open folders kept for their subfolders to open relative to (never more than this per scan).
constexpr int kMostHeldFolders = 256;

struct Inode {
    dev_t device;
    ino_t number;
    bool operator==(const Inode &) const = default;
};

struct InodeHash {
    size_t operator()(const Inode &i) const noexcept
    {
        return std::hash<ino_t>()(i.number) * 31 + std::hash<dev_t>()(i.device);
    }
};

// The multiply linked files of one scan. The link counted is the one a sequential walk meets
// first (a folder's own files in listing order, then its subfolders in listing order), so the
// result never depends on which thread got somewhere first: each link carries its place in that
// order, and a link found later but placed earlier takes the bytes over. Sharded, so threads
// rarely meet on one lock; each claim is one critical section.
class HardLinks
{
public:
    using Place = std::vector<quint32>;
    enum Outcome {
        First,  // the first link of this file seen: counted
        Better, // placed before the link counted so far: counted, that one is not
        Later,  // placed after the link counted: not counted
    };

    // entry is the link's entry with the file's bytes; it goes into the tree unless Later.
    Outcome claim(const Inode &inode, Place &&place, const DiskEntry &entry)
    {
        Shard &shard = m_shards[InodeHash()(inode) % kShards];
        std::lock_guard lock(shard.mutex);
        auto [it, inserted] = shard.claims.try_emplace(inode);
        Claim &claim = it->second;
        if (inserted) {
            claim = {std::move(place), entry};
            return First;
        }
        if (!std::lexicographical_compare(place.begin(), place.end(), claim.place.begin(), claim.place.end()))
            return Later;
        {
            std::lock_guard displacedLock(m_displacedMutex);
            m_displaced.append(claim.entry);
        }
        claim = {std::move(place), entry};
        return Better;
    }

    // The entries that were counted and then lost their bytes to a link placed before them.
    QList<DiskEntry> displaced() const { return m_displaced; }

private:
    struct Claim {
        Place place;
        DiskEntry entry;
    };
    static constexpr size_t kShards = 32;
    struct alignas(64) Shard {
        std::mutex mutex;
        std::unordered_map<Inode, Claim, InodeHash> claims;
    };
    Shard m_shards[kShards];
    std::mutex m_displacedMutex;
    QList<DiskEntry> m_displaced;
};

using FolderListing::Names;

struct Context;

// An open folder whose subfolders open themselves relative to it: no path is resolved again,
// and paths longer than the kernel accepts in one call still open.
struct HeldFolder {
    HeldFolder(int fd, Context &ctx);
    ~HeldFolder();
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;
    int fd;
    Context &ctx;
};

// One folder of the walk, from the moment it is queued until its entry is handed up.
struct Node {
    Node *parent = nullptr;
    qsizetype slot = 0;                      // its place among the parent's entries (listing order)
    std::atomic<qsizetype> pending{0};       // subfolders, and slices of its listing, not yet done
    QByteArray rawPath;                      // as the file system names it; dropped once listed
    QByteArray rawName;
    std::shared_ptr<HeldFolder> parentFolder; // the parent, still open, when it could be kept
    DiskEntry::ParentPath entryParent;       // where its own entry lies
    DiskEntry::ParentPath path;              // this folder, as its entries' parent, once opened
    qint64 modifiedNs = 0;
    QList<DiskEntry> children;               // one per name listed, in listing order until assembled
    DiskEntry *listed = nullptr;             // children's storage, fixed once listed
    std::atomic<bool> incomplete{false};
};

// A large folder examined in slices: what the slices share.
struct Slices {
    std::shared_ptr<HeldFolder> folder;
    Names names;
    std::atomic<qsizetype> left{0};
    std::atomic<qint64> count{0};
    std::atomic<qint64> bytes{0};
};

// A folder to list, or a slice [begin, end) of a large folder's names to examine.
struct Job {
    Node *node = nullptr;
    std::shared_ptr<Slices> slices;
    qsizetype begin = 0;
    qsizetype end = 0;
    explicit operator bool() const { return node != nullptr; }
};

struct Context {
    QString root;
    std::optional<FolderIdentity> rootParent; // the folder the root lies in, as the scan began
    ScanProgress *progress = nullptr;
    std::stop_token stop;
    QSet<QByteArray> skipped;
    qsizetype longestSkipped = 0;
    HardLinks hardLinks;
    int folderBudget = kMostHeldFolders;
    std::atomic<int> heldFolders{0};
    std::atomic<bool> failing{false};

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Job> queue; // last in, first out: the walk goes deep first, which keeps it small
    std::vector<std::thread> helpers;
    int mostHelpers = 0;
    int idle = 0;
    bool finished = false;
    std::exception_ptr error;
    DiskEntry result;

    bool isSkipped(const QByteArray &rawPath) const
    {
        return rawPath.size() <= longestSkipped && skipped.contains(rawPath);
    }
    void finish(DiskEntry entry);
    void fail(std::exception_ptr e);
    void push(std::vector<Job> &jobs);
    Job next();
};

HeldFolder::HeldFolder(int descriptor, Context &context) : fd(descriptor), ctx(context)
{
    ctx.heldFolders.fetch_add(1, std::memory_order_relaxed);
}

HeldFolder::~HeldFolder()
{
    ::close(fd);
    ctx.heldFolders.fetch_sub(1, std::memory_order_relaxed);
}

qint64 modifiedNs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Where a file listed at index of node comes in a sequential walk's order.
HardLinks::Place placeOf(const Node *node, qsizetype index)
{
    HardLinks::Place place;
    for (const Node *n = node; n->parent; n = n->parent)
        place.push_back(quint32(n->slot) + 1);
    std::reverse(place.begin(), place.end());
    place.push_back(0);
    place.push_back(quint32(index));
    return place;
}

int openFolder(const Node &node)
{
    if (const int e = FileSystem::faultFor(node.rawPath, FileSystem::OpenDir)) {
        errno = e;
        return -1;
    }
    // O_NOFOLLOW: a folder replaced by a link since its parent was listed is not followed.
    if (node.parentFolder)
        return ::openat(node.parentFolder->fd, node.rawName.constData(), FolderListing::kFolderFlags);
    return FolderListing::openPath(node.rawPath);
}

void drop(Node *node);
void complete(Context &ctx, Node *node);

// Gives up one of node's pending parts; the node goes when none is left.
void release(Node *node)
{
    if (node && node->pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
        drop(node);
}

// Frees a node of a failed scan, and every parent left with nothing more to wait for.
void drop(Node *node)
{
    while (node) {
        Node *parent = node->parent;
        delete node;
        node = parent && parent->pending.fetch_sub(1, std::memory_order_acq_rel) == 1 ? parent : nullptr;
    }
}

// Marks one of node's pending parts done; the last one assembles it.
void finishPart(Context &ctx, Node *node)
{
    if (node->pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
        complete(ctx, node);
}

// What one thread reuses from folder to folder.
struct Scratch {
    std::vector<quint64> buffer = std::vector<quint64>(FolderListing::kBufferBytes / sizeof(quint64));
    Names names;
};

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void throwIfAborted(const Context &ctx)
{
    throwIfStopped(ctx.stop);
    if (ctx.failing.load(std::memory_order_relaxed))
        throw Cancelled{};
}

// What examining some names found.
struct Found {
    qint64 count = 0;
    qint64 bytes = 0; // for the progress: each hard-linked file once
    bool incomplete = false;
    std::vector<Job> folders;
};

// Examines names [begin, end) of node's folder (open as fd): each file's entry goes to its
// slot at once, each subfolder becomes a node. Throws only when stopped; what it made is then
// freed with found.
void examine(Context &ctx, Node *node, int fd, const Names &names, qsizetype begin, qsizetype end, Found &found)
{
    DiskEntry *listed = node->listed;
    for (qsizetype i = begin; i < end; ++i) {
        throwIfAborted(ctx);
        ++found.count;
        const char *raw = names.at(i);
        struct stat st;
        if (FileSystem::fstatat(fd, node->rawPath, raw, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            found.incomplete = true; // the slot stays empty and is dropped when assembled
            continue;
        }
        const QByteArrayView name(raw, qsizetype(std::strlen(raw)));
        if (S_ISDIR(st.st_mode)) {
            QByteArray path = Paths::appendingBytes(node->rawPath, name);
            if (ctx.isSkipped(path)) {
                listed[i] = DiskEntry::make(node->path, name, 0, true, false, true, modifiedNs(st), {}, false);
                continue;
            }
            auto *child = new Node;
            found.folders.push_back(Job{child, {}, 0, 0});
            child->parent = node;
            child->slot = i;
            child->rawPath = std::move(path);
            child->rawName = name.toByteArray();
            child->entryParent = node->path;
            child->modifiedNs = modifiedNs(st);
            continue;
        }
        const qint64 bytes = qint64(st.st_blocks) * 512;
        DiskEntry file = DiskEntry::make(node->path, name, bytes, false, S_ISLNK(st.st_mode), true, modifiedNs(st), {},
                                         false);
        if (st.st_nlink > 1) {
            // Progress counts a file's bytes once, whichever of its links keeps them.
            switch (ctx.hardLinks.claim(Inode{st.st_dev, st.st_ino}, placeOf(node, i), file)) {
            case HardLinks::First:
                found.bytes += bytes;
                break;
            case HardLinks::Better:
                break;
            case HardLinks::Later:
                file = file.withBytes(0);
                break;
            }
        } else {
            found.bytes += bytes;
        }
        listed[i] = std::move(file);
    }
}

// Frees the nodes of subfolders found but never queued.
void discard(Found &found)
{
    for (Job &job : found.folders)
        delete job.node;
    found.folders.clear();
}

// Queues the subfolders found but the first, which is returned for this thread to go on
// with (so a chain of folders never waits in the queue).
Job queueFolders(Context &ctx, Found &found)
{
    if (found.folders.empty())
        return {};
    Job next = found.folders.front();
    found.folders.erase(found.folders.begin());
    ctx.push(found.folders);
    return next;
}

// Lists one folder. Throws only before anything is published, so the caller can drop the node.
Job listFolder(Context &ctx, Node *node, Scratch &scratch)
{
    throwIfAborted(ctx);
    Descriptor dir{openFolder(*node)};
    node->parentFolder.reset();
    if (dir.fd < 0) {
        // Unreadable or gone: an empty folder that says so. Nothing listed, nothing counted.
        node->incomplete = true;
        node->rawPath = QByteArray();
        complete(ctx, node);
        return {};
    }
    // Its entries are listed from this descriptor, so the folder they lie in is the one it opened.
    const std::optional<FolderIdentity> identity = FolderIdentity::ofOpen(dir.fd);
    node->path = node->parent ? node->entryParent.child(node->rawName, identity)
                              : DiskEntry::ParentPath(ctx.root, identity);
    Names &names = scratch.names;
    names.clear();
    // A listing cut short by an error is not the whole folder.
    node->incomplete = !FolderListing::readNames(dir.fd, reinterpret_cast<char *>(scratch.buffer.data()), names);
    const qsizetype count = names.size();
    node->children.resize(count);
    node->listed = node->children.data();

    if (count > 2 * kSliceEntries && ctx.mostHelpers > 0) {
        // Every thread takes slices of it; the last slice to finish publishes the progress.
        auto slices = std::make_shared<Slices>();
        slices->folder = std::make_shared<HeldFolder>(std::exchange(dir.fd, -1), ctx);
        slices->names = std::move(names);
        names = Names();
        std::vector<Job> jobs;
        for (qsizetype begin = 0; begin < count; begin += kSliceEntries)
            jobs.push_back(Job{node, slices, begin, std::min(begin + kSliceEntries, count)});
        slices->left = qsizetype(jobs.size());
        node->pending.store(qsizetype(jobs.size()), std::memory_order_relaxed);
        Job first = jobs.front();
        jobs.erase(jobs.begin());
        ctx.push(jobs);
        return first;
    }

    Found found;
    try {
        examine(ctx, node, dir.fd, names, 0, count, found);
    } catch (...) {
        discard(found);
        throw;
    }
    if (ctx.progress)
        ctx.progress->add(found.count, found.bytes);
    node->incomplete = node->incomplete || found.incomplete;
    node->rawPath = QByteArray();
    if (found.folders.empty()) {
        complete(ctx, node);
        return {};
    }
    // Subfolders open relative to this folder while the scan can hold it open.
    if (ctx.heldFolders.load(std::memory_order_relaxed) < ctx.folderBudget) {
        const auto held = std::make_shared<HeldFolder>(std::exchange(dir.fd, -1), ctx);
        for (Job &job : found.folders)
            job.node->parentFolder = held;
    }
    node->pending.store(qsizetype(found.folders.size()), std::memory_order_relaxed);
    return queueFolders(ctx, found);
}

// Examines one slice of a large folder. Throws only before anything is published.
Job examineSlice(Context &ctx, const Job &job)
{
    throwIfAborted(ctx);
    Slices &slices = *job.slices;
    Node *node = job.node;
    Found found;
    try {
        examine(ctx, node, slices.folder->fd, slices.names, job.begin, job.end, found);
    } catch (...) {
        discard(found);
        throw;
    }
    if (found.incomplete)
        node->incomplete = true;
    slices.count += found.count;
    slices.bytes += found.bytes;
    // The subfolders count before this slice stops counting, so the folder cannot be
    // assembled in between.
    for (Job &f : found.folders)
        f.node->parentFolder = slices.folder;
    node->pending.fetch_add(qsizetype(found.folders.size()), std::memory_order_relaxed);
    Job next = queueFolders(ctx, found);
    if (slices.left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (ctx.progress)
            ctx.progress->add(slices.count, slices.bytes);
        node->rawPath = QByteArray();
    }
    finishPart(ctx, node);
    return next;
}

// The root's own entry, with the folder it lies in when that was read.
DiskEntry withRootParent(const Context &ctx, DiskEntry root)
{
    return ctx.rootParent ? root.withParentIdentity(ctx.rootParent) : root;
}

// The entry of a folder whose subfolders are all measured.
DiskEntry assemble(const Context &ctx, Node &node)
{
    // Names whose status could not be read left empty slots.
    node.children.removeIf([](const DiskEntry &e) { return e.isNull(); });
    qint64 total = 0;
    bool incomplete = node.incomplete;
    for (const DiskEntry &c : std::as_const(node.children)) {
        total += c.bytes();
        incomplete = incomplete || c.incomplete();
    }
    DiskEntry::sortBySizeThenName(node.children);
    if (!node.parent)
        return withRootParent(ctx, DiskEntry::fromPath(ctx.root, total, true, false, true, node.modifiedNs,
                                                       std::move(node.children), incomplete));
    return DiskEntry::make(node.entryParent, node.rawName, total, true, false, true, node.modifiedNs,
                           std::move(node.children), incomplete);
}

// Hands a measured folder up, then assembles every parent that this completes.
void complete(Context &ctx, Node *node)
{
    while (node) {
        DiskEntry entry;
        try {
            entry = assemble(ctx, *node);
        } catch (...) {
            ctx.fail(std::current_exception());
            drop(node);
            return;
        }
        Node *parent = node->parent;
        const qsizetype slot = node->slot;
        delete node;
        if (!parent) {
            ctx.finish(std::move(entry));
            return;
        }
        parent->listed[slot] = std::move(entry);
        node = parent->pending.fetch_sub(1, std::memory_order_acq_rel) == 1 ? parent : nullptr;
    }
}

void Context::finish(DiskEntry entry)
{
    std::lock_guard lock(mutex);
    result = std::move(entry);
    finished = true;
    wake.notify_all();
}

void Context::fail(std::exception_ptr e)
{
    std::lock_guard lock(mutex);
    if (!error)
        error = std::move(e);
    failing.store(true, std::memory_order_relaxed);
    finished = true;
    wake.notify_all();
}

// Gives up a job that will not run: its folder, or its slice of one.
void abandon(const Job &job)
{
    if (job.slices)
        release(job.node);
    else
        drop(job.node);
}

void work(Context &ctx);

void Context::push(std::vector<Job> &jobs)
{
    if (jobs.empty())
        return;
    bool abandoned = false;
    {
        std::lock_guard lock(mutex);
        if (finished) {
            abandoned = true;
        } else {
            // Reversed, so that the first listed is taken first.
            queue.insert(queue.end(), jobs.rbegin(), jobs.rend());
            const size_t waiting = std::min(size_t(idle), jobs.size());
            for (size_t i = 0; i < waiting; ++i)
                wake.notify_one();
            // More threads only while there is more work than threads to take it.
            for (size_t extra = queue.size() - waiting; extra > 0 && int(helpers.size()) < mostHelpers; --extra) {
                try {
                    helpers.emplace_back(
                        [](Context &context) {
                            WorkerPriority::lowerThisThread();
                            work(context);
                        },
                        std::ref(*this));
                } catch (const std::system_error &) {
                    break; // the threads there are will do
                }
            }
        }
    }
    if (abandoned) {
        for (const Job &job : jobs)
            abandon(job);
    }
    jobs.clear();
}

Job Context::next()
{
    std::unique_lock lock(mutex);
    while (queue.empty() && !finished) {
        ++idle;
        wake.wait(lock);
        --idle;
    }
    if (finished)
        return {};
    Job job = std::move(queue.back());
    queue.pop_back();
    return job;
}

void work(Context &ctx)
{
    Scratch scratch;
    while (Job job = ctx.next()) {
        while (job) {
            try {
                job = job.slices ? examineSlice(ctx, job) : listFolder(ctx, job.node, scratch);
            } catch (...) {
                ctx.fail(std::current_exception());
                abandon(job);
                job = {};
            }
        }
    }
}

DiskEntry walk(Context &ctx, const struct stat &rootInfo)
{
    auto root = std::make_unique<Node>();
    root->rawPath = Paths::encoded(ctx.root);
    root->modifiedNs = modifiedNs(rootInfo);
    ctx.mostHelpers = FolderListing::usableCores() - 1;
    ctx.folderBudget = FolderListing::folderBudget(kMostHeldFolders);

    // The caller's thread starts with the root and then serves the queue like the helpers.
    {
        std::lock_guard lock(ctx.mutex);
        ctx.queue.push_back(Job{root.release(), {}, 0, 0});
    }
    WorkerPriority::lowerThisThread();
    work(ctx);

    std::vector<std::thread> helpers;
    std::vector<Job> left;
    {
        std::lock_guard lock(ctx.mutex);
        helpers.swap(ctx.helpers);
    }
    for (std::thread &t : helpers)
        t.join();
    {
        std::lock_guard lock(ctx.mutex);
        left.swap(ctx.queue);
    }
    for (const Job &job : left)
        abandon(job);
    if (ctx.error)
        std::rethrow_exception(ctx.error);
    const QList<DiskEntry> displaced = ctx.hardLinks.displaced();
    return displaced.isEmpty() ? std::move(ctx.result) : DiskEntry::uncounting(ctx.result, displaced);
}

} // namespace

namespace DiskScanner {

DiskEntry scan(const QString &givenPath, ScanProgress *progress, std::stop_token stop, const PlatformProfile *profile)
{
    throwIfStopped(stop);
    // One spelling of the root: children's paths and the hard-link correction's lookups
    // must agree ("/r/" and "/r/." are "/r").
    const QString path = Paths::standardized(givenPath);
    Context ctx;
    ctx.root = path;
    ctx.progress = progress;
    ctx.stop = stop;
    const QSet<QString> skipped = profile ? profile->scanSkippedRoots : PlatformProfile::current().scanSkippedRoots;
    for (const QString &s : skipped) {
        const QByteArray raw = Paths::encoded(s);
        ctx.skipped.insert(raw);
        ctx.longestSkipped = std::max(ctx.longestSkipped, raw.size());
    }

    // Read before the root itself, so a folder swapped in above it meanwhile is never recorded.
    if (path.startsWith(QLatin1Char('/')) && path != QLatin1String("/"))
        ctx.rootParent = FolderIdentity::at(Paths::parent(path));
    struct stat st;
    if (FileSystem::lstat(Paths::encoded(path), &st) != 0) {
        const int e = errno ? errno : EIO;
        throw std::system_error(e, std::generic_category(), path.toStdString());
    }
    if (S_ISDIR(st.st_mode))
        return walk(ctx, st);
    // A file alone: its first link seen in this scan, so counted.
    return withRootParent(ctx, DiskEntry::fromPath(path, qint64(st.st_blocks) * 512, false, S_ISLNK(st.st_mode), true,
                                                   modifiedNs(st), {}, false));
}

} // namespace DiskScanner
