/*
 * Serves a FUSE file system from inside the test process: the constructor mounts it and starts a
 * background loop, whose threads call the handlers below, and these reach the shared State through
 * the private data given to fuse_new. The delay sits in getattr, which counts a lookup and then
 * waits until the time is up, release() is called or the lookup is interrupted. The destructor
 * depends on its order: end the waits, stop the loop, unmount, wait for the loop's end, and only
 * then destroy what the loop was using.
 */
#include "SlowFolder.h"

#define FUSE_USE_VERSION 312
#include <fuse.h>

#include <QFile>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

struct SlowFolder::State {
    QString path;
    QByteArrayList names;
    std::chrono::milliseconds delay;
    std::atomic<int> lookups{0};
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex, like loopEnded; a change of either is announced through changed.
    bool released = false;
    bool loopEnded = false;
    QString error;
    // Null whenever the folder is not mounted: mounted() and the destructor go by this.
    struct fuse *fuse = nullptr;
    dev_t device = 0;
    std::thread loop;

    // False when the lookup was given up: the process waiting on it is being killed.
    bool wait()
    {
        const auto until = std::chrono::steady_clock::now() + delay;
        std::unique_lock lock(mutex);
        while (!released && std::chrono::steady_clock::now() < until) {
            if (fuse_interrupted())
                return false;
            // An interrupt does not notify the condition variable, so the wait is cut into slices
            // of 10 ms and fuse_interrupted() is asked again between them.
            changed.wait_for(lock, std::chrono::milliseconds(10));
        }
        return true;
    }
    bool knows(const char *path) const
    {
        return path[0] == '/' && names.contains(QByteArray(path + 1));
    }
};

namespace {

SlowFolder::State &stateOf() { return *static_cast<SlowFolder::State *>(fuse_get_context()->private_data); }

void *init(struct fuse_conn_info *connection, struct fuse_config *config)
{
    // Every walk looks each name up again (a listing brings no attributes), and an lstat is
    // one lookup: the attributes it brings are kept.
    config->entry_timeout = 0;
    config->attr_timeout = 60;
    config->negative_timeout = 0;
    connection->want &= ~unsigned(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
    // FUSE takes the returned pointer as the private data from here on; returning anything else
    // would break stateOf().
    return fuse_get_context()->private_data;
}

int getattr(const char *path, struct stat *st, struct fuse_file_info *)
{
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    SlowFolder::State &state = stateOf();
    // An unknown name fails before the counter and the delay, so only the files given to the
    // constructor count as lookups.
    if (!state.knows(path))
        return -ENOENT;
    ++state.lookups;
    if (!state.wait())
        return -EINTR;
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = 4096;
    st->st_blocks = 8;
    return 0;
}

int readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info *, enum fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOTDIR;
    struct stat st = {};
    st.st_mode = S_IFDIR;
    // Offset 0 in each fill call has FUSE collect the whole listing in one go, which is why the
    // offset parameter goes unused.
    fill(buffer, ".", &st, 0, fuse_fill_dir_flags(0));
    fill(buffer, "..", &st, 0, fuse_fill_dir_flags(0));
    st.st_mode = S_IFREG;
    for (const QByteArray &name : stateOf().names)
        fill(buffer, name.constData(), &st, 0, fuse_fill_dir_flags(0));
    return 0;
}

int open(const char *path, struct fuse_file_info *) { return stateOf().knows(path) ? 0 : -ENOENT; }

int read(const char *, char *buffer, size_t size, off_t offset, struct fuse_file_info *)
{
    if (offset >= 4096)
        return 0;
    // The content ends at the 4096 bytes that getattr reports: 100 bytes asked for at offset 4090
    // give 6, and the next read gives 0, the end of the file.
    const size_t n = std::min(size, size_t(4096 - offset));
    std::memset(buffer, 'x', n);
    return int(n);
}

} // namespace

SlowFolder::SlowFolder(const QString &mountPoint, const QStringList &fileNames, std::chrono::milliseconds delay)
    : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    s.path = mountPoint;
    s.delay = delay;
    for (const QString &name : fileNames)
        s.names.append(QFile::encodeName(name));

    static const fuse_operations operations = [] {
        fuse_operations o = {};
        o.init = init;
        o.getattr = getattr;
        o.readdir = readdir;
        o.open = open;
        o.read = read;
        return o;
    }();
    char program[] = "slowfolder";
    char *argv[] = {program, nullptr};
    struct fuse_args args = FUSE_ARGS_INIT(1, argv);
    // The handlers keep this address for as long as the loop runs; State lives on the heap, so it
    // stays put.
    s.fuse = fuse_new(&args, &operations, sizeof operations, &s);
    fuse_opt_free_args(&args);
    if (!s.fuse) {
        s.error = QStringLiteral("fuse_new failed");
        return;
    }
    if (fuse_mount(s.fuse, QFile::encodeName(mountPoint).constData()) != 0) {
        s.error = QStringLiteral("could not mount a FUSE folder at ") + mountPoint + QStringLiteral(" (is /dev/fuse there, and may this user mount?)");
        fuse_destroy(s.fuse);
        s.fuse = nullptr;
        return;
    }
    s.loop = std::thread([&s] {
        struct fuse_loop_config *config = fuse_loop_cfg_create();
        fuse_loop_cfg_set_max_threads(config, 64);
        fuse_loop_mt(s.fuse, config);
        fuse_loop_cfg_destroy(config);
        std::lock_guard lock(s.mutex);
        s.loopEnded = true;
        s.changed.notify_all();
    });
    // Served from here on.
    struct stat st;
    // The root is answered without the delay, so this returns as soon as the loop serves requests.
    // The device number is kept for the destructor.
    if (::stat(QFile::encodeName(mountPoint).constData(), &st) == 0)
        s.device = st.st_dev;
}

SlowFolder::~SlowFolder()
{
    State &s = *m_state;
    if (!s.fuse)
        return;
    release();
    fuse_exit(s.fuse);
    // A lazy unmount: the connection ends once nothing uses the folder any more.
    fuse_unmount(s.fuse);
    std::unique_lock lock(s.mutex);
    // A join cannot time out, so the loop's end is awaited through loopEnded first.
    if (!s.changed.wait_for(lock, std::chrono::seconds(5), [&] { return s.loopEnded; })) {
        // Something still holds the folder: the connection is ended for it.
        const QByteArray abort = "/sys/fs/fuse/connections/" + QByteArray::number(minor(s.device)) + "/abort";
        const int fd = ::open(abort.constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            (void)::write(fd, "1", 1);
            ::close(fd);
        }
        if (!s.changed.wait_for(lock, std::chrono::seconds(5), [&] { return s.loopEnded; })) {
            // Left to the process's end rather than hang the test.
            lock.unlock();
            // The detached thread still uses State and the fuse handle, so neither is freed:
            // giving up the pointer keeps the memory valid for it.
            s.loop.detach();
            (void)m_state.release();
            return;
        }
    }
    lock.unlock();
    s.loop.join();
    fuse_destroy(s.fuse);
}

bool SlowFolder::mounted() const { return m_state->fuse != nullptr; }

QString SlowFolder::error() const { return m_state->error; }

QString SlowFolder::path() const { return m_state->path; }

int SlowFolder::lookupsBegun() const { return m_state->lookups.load(); }

void SlowFolder::release()
{
    std::lock_guard lock(m_state->mutex);
    // A waiter that checks the flag just after this returns without sleeping, so later lookups are
    // quick too.
    m_state->released = true;
    m_state->changed.notify_all();
}
