/*
 * Walks a folder tree with several threads that share one stack of folders still to list. run()
 * opens the root, stacks it as the first job and has each thread, the caller's included, run
 * serve(). There next() hands out a job, and list() reads that folder, shows its items to the
 * visitor and collects the subfolders to descend into; serve() goes on with one of them and pushes
 * the rest. The walk ends when the stack is empty and no thread is busy, or when stop is
 * requested.
 */
#include "ParallelWalk.h"

#include "FolderListing.h"
#include "Paths.h"
#include "WorkerPriority.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace ParallelWalk {

namespace {

constexpr int kMostHeldFolders = 256;

// An open folder kept for its subfolders to open relative to.
struct Held {
    explicit Held(int descriptor, std::atomic<int> &count) : fd(descriptor), held(count) { held.fetch_add(1); }
    ~Held()
    {
        ::close(fd);
        held.fetch_sub(1);
    }
    // A copy would close the same descriptor twice.
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    int fd;
    std::atomic<int> &held;
};

struct Job {
    QByteArray path;
    QByteArray name;             // relative to parent, when parent is held
    std::shared_ptr<Held> parent;
};

struct Walk {
    Walk(const Visitor &v, std::stop_token s) : visit(v), stop(std::move(s)) {}
    const Visitor &visit;
    std::stop_token stop;
    int budget = kMostHeldFolders;
    // Declared before queue and so destroyed after it: a Held released with a leftover job can
    // still count down here.
    std::atomic<int> held{0};

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Job> queue; // last in, first out: deep first keeps it small
    int busy = 0;           // threads working on a job
    bool done = false;

    void push(std::vector<Job> &jobs)
    {
        if (jobs.empty())
            return;
        std::lock_guard lock(mutex);
        // Pushed back to front, because next() takes from the back: b, c, d go in as d, c, b, and
        // b comes out first.
        for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
            queue.push_back(std::move(*it));
        if (jobs.size() > 1)
            wake.notify_all();
        else
            wake.notify_one();
        jobs.clear();
    }

    bool next(Job &job)
    {
        std::unique_lock lock(mutex);
        // A thread counts as busy until it asks for more, so run() starts busy at the number of
        // threads. With 4 threads and only the root queued, the first takes busy from 4 to 3 and
        // back to 4, and the others wait with busy at 1. If the root has no subfolders, the first
        // thread returns, busy reaches 0 and the walk is done. While busy is above 0, an empty
        // queue may still fill.
        --busy;
        while (queue.empty() && busy > 0 && !done)
            wake.wait(lock);
        if (queue.empty() || done) {
            done = true;
            wake.notify_all();
            return false;
        }
        job = std::move(queue.back());
        queue.pop_back();
        ++busy;
        return true;
    }
};

void list(Walk &walk, Job &job, std::vector<char> &buffer, FolderListing::Names &names, std::vector<Job> &found)
{
    const int fd = job.parent ? ::openat(job.parent->fd, job.name.constData(), FolderListing::kFolderFlags)
                              : FolderListing::openPath(job.path);
    // Gives up the share in the parent whether or not the open succeeded; the last share to go
    // closes the parent's descriptor.
    job.parent.reset();
    if (fd < 0)
        return;
    names.clear();
    // The result is not looked at: names read before a failure are still visited.
    FolderListing::readNames(fd, buffer.data(), names);
    std::shared_ptr<Held> self;
    bool closeHere = true;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (walk.stop.stop_requested())
            break;
        const char *name = names.at(i);
        unsigned char type = names.typeAt(i);
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = IFTODT(st.st_mode);
        }
        // Borrows the descriptor, the path and the name, so a visitor must copy what it wants to
        // keep: names is cleared for the next folder.
        const Item item{fd, job.path, name, qsizetype(std::strlen(name)), type};
        if (!walk.visit(item) || type != DT_DIR)
            continue;
        Job child;
        child.path = Paths::appendingBytes(job.path, item.nameView());
        // fd has one owner: a Held, once there is a subfolder to descend into and the budget
        // allows it, or else the close at the end. A child without a parent is opened by its full
        // path instead.
        if (!self && closeHere && walk.held.load(std::memory_order_relaxed) < walk.budget) {
            self = std::make_shared<Held>(fd, walk.held);
            closeHere = false;
        }
        if (self) {
            child.parent = self;
            child.name = item.nameView().toByteArray();
        }
        found.push_back(std::move(child));
    }
    if (closeHere)
        ::close(fd);
}

void serve(Walk &walk)
{
    std::vector<char> buffer(FolderListing::kBufferBytes);
    FolderListing::Names names;
    std::vector<Job> found;
    Job job;
    while (walk.next(job)) {
        // A chain of folders goes on in this thread without a trip through the queue.
        while (true) {
            if (walk.stop.stop_requested()) {
                std::lock_guard lock(walk.mutex);
                walk.done = true;
                walk.queue.clear();
                walk.wake.notify_all();
                break;
            }
            list(walk, job, buffer, names, found);
            if (found.empty())
                break;
            // The thread stays counted as busy along the chain, so the others cannot take an empty
            // queue for the end of the walk.
            Job first = std::move(found.front());
            found.erase(found.begin());
            walk.push(found);
            job = std::move(first);
        }
    }
}

} // namespace

QByteArray Item::path() const { return Paths::appendingBytes(folder, nameView()); }

bool Item::stat(struct stat *st) const { return ::fstatat(folderFd, name, st, AT_SYMLINK_NOFOLLOW) == 0; }

bool run(const QByteArray &root, const Visitor &visit, std::stop_token stop)
{
    // The root itself may be a link the caller named.
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Walk walk(visit, stop);
    walk.budget = FolderListing::folderBudget(kMostHeldFolders);
    auto held = std::make_shared<Held>(fd, walk.held);
    {
        Job first;
        first.path = root;
        // list() opens with O_NOFOLLOW, which would refuse a root that is a link; "." relative to
        // the opened root gets past that.
        first.name = ".";
        first.parent = held;
        walk.queue.push_back(std::move(first));
    }
    // Leaves the job as the only owner, so this descriptor closes once list() has opened ".".
    held.reset();
    const int threads = FolderListing::usableCores();
    walk.busy = threads;
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(
                [](Walk &w) {
                    WorkerPriority::lowerThisThread();
                    serve(w);
                },
                std::ref(walk));
        } catch (const std::system_error &) {
            // A thread that did not start never calls next(), so its part of busy is taken back
            // here; otherwise the count could not reach 0 and the others would wait forever.
            std::lock_guard lock(walk.mutex);
            --walk.busy; // the threads there are will do
        }
    }
    WorkerPriority::lowerThisThread();
    // The caller works too, so the walk gets done even when no helper started.
    serve(walk);
    for (std::thread &t : helpers)
        t.join();
    return true;
}

} // namespace ParallelWalk
