/*
 * Runs the search tool as a child process and turns the paths it prints into DiskEntry values read
 * from the disk. spotlightLargeFiles() drives the chain: run() passes raw chunks to
 * NulSplitter::feed(), finish() hands over the tail, foundPath() filters by root and entryAtPath()
 * examines the item. run() is a single poll loop over output, errors, stop request and child exit,
 * and it settles what to return or throw after the child is reaped. Started children sit in a
 * mutex-guarded table where killRunning() finds them, and a child leaves it before its pid is
 * given back.
 */
#include "Spotlight.h"

#include "Cancellation.h"
#include "FileDescriptor.h"
#include "FileSystem.h"
#include "FolderListing.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

std::mutex toolMutex;
QString toolOverride;

// How long a child may keep going after closing its output, and how long its leftovers may
// keep the pipe open after it exited.
constexpr std::chrono::milliseconds kLingerGrace{2000};
constexpr qsizetype kStandardErrorLimit = 64 * 1024;

// The children started and not reaped yet, each with whether it leads its own group.
struct Running {
    std::mutex mutex;
    std::vector<std::pair<pid_t, bool>> children;
};

Running &running()
{
    // Never destroyed: a worker left behind at the process's end may still reap its child.
    static auto *r = new Running;
    return *r;
}

// The started child. Its process group (its own pid, when it leads one) stays ours until it
// is reaped, so the group is signalled only before that; the destructor kills and reaps a
// child left running by an exception.
struct Child {
    pid_t pid = -1;
    bool ownGroup = true;
    bool reaped = false;
    int status = 0;

    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child()
    {
        if (pid > 0 && !reaped) {
            signalGroup(SIGKILL);
            reap();
        }
    }

    bool hasExited()
    {
        if (reaped)
            return true;
        siginfo_t info;
        // With WNOHANG, waitid also returns 0 when the child is still running; the zeroed si_pid
        // is what tells that case from an exit.
        std::memset(&info, 0, sizeof info);
        // WNOWAIT leaves the exited child unreaped, so its pid and group id cannot go to another
        // process while run() may still signal the group.
        if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno == ECHILD ? (reaped = true) : false;
        return info.si_pid == pid;
    }
    void signalGroup(int sig)
    {
        if (reaped)
            return;
        // A negative pid addresses the whole group. The child alone is signalled when it shares
        // our group, since signalling that group would hit this process too, or when the group
        // call fails.
        if (!ownGroup || ::kill(-pid, sig) != 0)
            ::kill(pid, sig);
    }
    void started()
    {
        std::lock_guard lock(running().mutex);
        running().children.emplace_back(pid, ownGroup);
    }
    void reap()
    {
        if (reaped)
            return;
        {
            // The entry goes before waitpid frees the pid: in the other order killRunning() could
            // signal an unrelated process that got the same number.
            std::lock_guard lock(running().mutex);
            auto &children = running().children;
            children.erase(std::remove_if(children.begin(), children.end(), [&](const auto &c) { return c.first == pid; }),
                           children.end());
        }
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
    }
};

[[noreturn]] void throwErrno(int error, const char *what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// This process's environment with the given NAME=value entries replacing or adding.
std::vector<char *> childEnvironment(const QByteArrayList &extra)
{
    std::vector<char *> env;
    for (char **e = environ; e && *e; ++e) {
        const QByteArrayView entry(*e);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const QByteArray &x) {
            // The name is compared with its '=' included: LANG=C has eq 4 and prefix LANG=, which
            // replaces LANG=de but leaves LANGUAGE=de alone.
            const qsizetype eq = x.indexOf('=');
            return eq > 0 && entry.startsWith(QByteArrayView(x).first(eq + 1));
        });
        if (!replaced)
            env.push_back(*e);
    }
    for (const QByteArray &x : extra)
        env.push_back(const_cast<char *>(x.constData()));
    env.push_back(nullptr);
    return env;
}

bool isStandardAbsolute(QByteArrayView p)
{
    if (p.isEmpty() || p.front() != '/')
        return false;
    if (p.size() == 1)
        return true;
    if (p.back() == '/')
        return false;
    // No empty, "." or ".." component.
    qsizetype start = 1;
    // For /a//b the parts are a, then an empty one between the slashes, which fails. For /a/b, of
    // size 4, the last part ends at 4 and start becomes 5, which ends the loop.
    while (start <= p.size()) {
        qsizetype end = p.indexOf('/', start);
        if (end < 0)
            end = p.size();
        const QByteArrayView part = p.sliced(start, end - start);
        if (part.isEmpty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

QString toolName(const QByteArray &program)
{
    return Paths::lastComponent(Paths::decoded(program));
}

} // namespace

namespace Spotlight {

QString toolPath()
{
    {
        std::lock_guard lock(toolMutex);
        if (!toolOverride.isEmpty())
            return toolOverride;
    }
    const QString system = QStringLiteral("/usr/bin/mdfind");
    if (::access(Paths::encoded(system).constData(), X_OK) == 0)
        return system;
    // applicationDirPath() needs an application object; without one, the folder comes from the
    // link to the running executable. The result is not tested for existence, so a missing tool
    // shows up as a spawn error in run().
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                     : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return Paths::appending(dir, QStringLiteral("vellumo-mdfind"));
}

void setToolPathForTesting(const QString &path)
{
    std::lock_guard lock(toolMutex);
    toolOverride = path;
}

RunResult run(const QByteArray &program, const QByteArrayList &arguments,
              const std::function<bool(QByteArrayView)> &onOutput, const RunOptions &options)
{
    throwIfStopped(options.stop);

    int outPipe[2];
    // Close-on-exec keeps the write end out of children that other threads start at the same time;
    // a copy held there would delay the end of output. The copies made by dup2 below do not carry
    // the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        throwErrno(errno, "pipe");
    FileDescriptor out(outPipe[0]);
    FileDescriptor outWrite(outPipe[1]);
    FileDescriptor err;
    FileDescriptor errWrite;
    if (options.captureStandardError) {
        int errPipe[2];
        if (pipe2(errPipe, O_CLOEXEC) != 0)
            throwErrno(errno, "pipe");
        err.reset(errPipe[0]);
        errWrite.reset(errPipe[1]);
    }

    // File actions run in the child in the order added: the pipe ends must be copied onto 1 and 2
    // before everything from 3 up is closed.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    if (errWrite.isOpen())
        posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else of ours leaks into the tool, whoever opened it without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // Its own process group, so that termination reaches whatever it starts in turn; default
    // signal handling and an empty mask whatever this thread has.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, short((options.newProcessGroup ? POSIX_SPAWN_SETPGROUP : 0)
                                                | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    // Group 0 means a new group numbered like the child's pid, which is what kill(-pid) relies on;
    // it has no effect without the SETPGROUP flag.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so without this reset a tool could inherit an
    // ignored SIGTERM and outlast the grace period.
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.constData()));
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    std::vector<char *> env = childEnvironment(options.environment);

    Child child;
    child.ownGroup = options.newProcessGroup;
    const int spawned = posix_spawn(&child.pid, program.constData(), &actions, &attributes, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        // The pid is unspecified after a failed spawn; -1 keeps the destructor from signalling
        // some other process.
        child.pid = -1;
        throwErrno(spawned, program.constData());
    }
    child.started();
    // While this process holds a write end, read would not report the end of output even after the
    // child has gone.
    outWrite.reset();
    errWrite.reset();

    // Declared before onStop so that it is destroyed after it: destroying the callback waits for a
    // running call, so the write cannot reach a closed or reused descriptor.
    FileDescriptor stopEvent;
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (options.stop.stop_possible()) {
        stopEvent.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!stopEvent.isOpen())
            throwErrno(errno, "eventfd");
        const int fd = stopEvent.get();
        onStop.emplace(options.stop, std::function<void()>([fd] {
                           const uint64_t one = 1;
                           [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
                       }));
    }
    // Readable once the child exits (glibc's wrapper is not usable from C++ here).
    FileDescriptor exitEvent(int(::syscall(SYS_pidfd_open, child.pid, 0)));

    RunResult result;
    bool cancelled = false;
    bool tooLarge = false;
    bool terminating = false;
    bool killed = false;
    qint64 total = 0;
    Clock::time_point killAt;
    std::optional<Clock::time_point> exitedAt;
    std::optional<Clock::time_point> closedAt;
    std::vector<char> buffer(64 * 1024);

    // Asks the child to end, once: the first reason sets the SIGKILL time and later calls change
    // nothing. Closing our read ends drops output still in the pipe and leaves the child's exit as
    // the one thing the loop waits for.
    const auto terminate = [&](Clock::time_point now) {
        if (terminating)
            return;
        terminating = true;
        result.terminated = true;
        killAt = now + options.grace;
        child.signalGroup(SIGTERM);
        out.reset();
        err.reset();
    };

    while (true) {
        const Clock::time_point now = Clock::now();
        const bool exited = child.hasExited();
        if (exited && !out.isOpen() && !err.isOpen())
            break;
        std::optional<Clock::time_point> deadline;
        const auto until = [&](Clock::time_point t) { deadline = deadline ? std::min(*deadline, t) : t; };
        if (exited) {
            // Something it started still holds the pipe: end it and stop reading.
            if (!exitedAt)
                exitedAt = now;
            // The child exited on its own, so terminated stays false and its status still counts.
            // The group can still be killed because the unreaped child reserves the group id.
            if (now - *exitedAt >= kLingerGrace) {
                child.signalGroup(SIGKILL);
                out.reset();
                err.reset();
                break;
            }
            until(*exitedAt + kLingerGrace);
        } else if (!out.isOpen() && !terminating) {
            // Output ended but the child goes on.
            if (!closedAt)
                closedAt = now;
            if (now - *closedAt >= kLingerGrace)
                terminate(now);
            else
                until(*closedAt + kLingerGrace);
        }
        if (terminating && !killed) {
            if (now >= killAt) {
                child.signalGroup(SIGKILL);
                killed = true;
            } else {
                until(killAt);
            }
        }

        pollfd fds[4];
        nfds_t count = 0;
        const auto watch = [&](int fd) -> int {
            if (fd < 0)
                return -1;
            fds[count] = pollfd{fd, POLLIN, 0};
            return int(count++);
        };
        const int outIndex = watch(out.get());
        const int errIndex = watch(err.get());
        // The event is not read back and stays readable, so it is left out once noticed; otherwise
        // poll would return at once in each round.
        const int stopIndex = watch(cancelled ? -1 : stopEvent.get());
        watch(exited ? -1 : exitEvent.get()); // only wakes the poll when the child exits
        int timeout = -1;
        // Rounded up: with 0.4 ms left, a timeout of 0 would spin until the deadline, while 1 ms
        // sleeps past it.
        if (deadline)
            timeout = std::max(0, int(std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count()));
        // Without a pidfd nothing wakes poll for the exit, so the wait is capped: no deadline
        // gives 50 ms, 2000 gives 50, 20 stays 20.
        if (!exitEvent.isOpen() && !exited)
            timeout = timeout < 0 ? 50 : std::min(timeout, 50); // no pidfd: look now and then
        if (::poll(fds, count, timeout) < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, "poll");
        }
        // A pipe whose writers are gone may report POLLHUP without POLLIN; counting it lets the
        // read below see the end.
        const auto ready = [&](int index) { return index >= 0 && (fds[index].revents & (POLLIN | POLLHUP | POLLERR)); };

        if (ready(stopIndex)) {
            cancelled = true;
            terminate(Clock::now());
        }
        // A stop handled just above has closed out, although this round's poll marked it ready.
        if (ready(outIndex) && out.isOpen()) {
            const ssize_t n = ::read(out.get(), buffer.data(), buffer.size());
            if (n > 0) {
                total += n;
                if (total > options.outputLimit) {
                    tooLarge = true;
                    terminate(Clock::now());
                } else if (!onOutput(QByteArrayView(buffer.data(), n))) {
                    result.stoppedEarly = true;
                    terminate(Clock::now());
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                out.reset();
            }
        }
        if (ready(errIndex) && err.isOpen()) {
            const ssize_t n = ::read(err.get(), buffer.data(), buffer.size());
            if (n > 0) {
                // Text past the limit is read and dropped, so the child does not block on a full
                // pipe. With 65000 bytes held, room is 536.
                const qsizetype room = kStandardErrorLimit - result.standardError.size();
                result.standardError.append(buffer.data(), std::min<qsizetype>(room, n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                err.reset();
            }
        }
    }

    child.reap();
    if (WIFEXITED(child.status))
        result.exitCode = WEXITSTATUS(child.status);
    else if (WIFSIGNALED(child.status))
        result.signal = WTERMSIG(child.status);
    if (cancelled)
        throw Cancelled{};
    if (tooLarge)
        throw ToolError(QCoreApplication::translate("Spotlight", "The search tool “%1” printed more than a search can hold.")
                            .arg(toolName(program))
                            .toStdString());
    return result;
}

void killRunning()
{
    std::lock_guard lock(running().mutex);
    for (const auto &[pid, ownGroup] : running().children)
        if (!ownGroup || ::kill(-pid, SIGKILL) != 0)
            ::kill(pid, SIGKILL);
}

void throwIfCrashed(const RunResult &result, const QByteArray &program)
{
    if (result.crashed())
        throw ToolError(QCoreApplication::translate("Spotlight", "The search tool “%1” stopped unexpectedly (%2).")
                            .arg(toolName(program), QString::fromLocal8Bit(strsignal(result.signal)))
                            .toStdString());
}

// Works on views into chunk and copies a piece only when it spans chunks. Feeding ab NUL c, then d
// NUL, passes ab straight through, keeps c in m_partial and delivers cd on the second call.
bool NulSplitter::feed(QByteArrayView chunk, const std::function<bool(QByteArrayView)> &onPiece)
{
    while (!chunk.isEmpty()) {
        const qsizetype nul = chunk.indexOf('\0');
        const QByteArrayView head = nul < 0 ? chunk : chunk.first(nul);
        if (!m_overlong) {
            // The sum is tested before the append, so m_partial stays within maxPiece: 65536 bytes
            // still pass, 65537 do not.
            if (m_partial.size() + head.size() > maxPiece) {
                m_overlong = true;
                m_partial.clear();
            } else if (nul >= 0 && m_partial.isEmpty()) {
                if (!head.isEmpty() && !onPiece(head))
                    return false;
            } else {
                m_partial.append(head);
                if (nul >= 0) {
                    // Emptied before the call, so a handler that stops or throws leaves no old
                    // piece behind to join the next.
                    const QByteArray piece = std::exchange(m_partial, QByteArray());
                    if (!piece.isEmpty() && !onPiece(piece))
                        return false;
                }
            }
        }
        if (nul < 0)
            break;
        m_overlong = false;
        chunk = chunk.sliced(nul + 1);
    }
    return true;
}

bool NulSplitter::finish(const std::function<bool(QByteArrayView)> &onPiece)
{
    const QByteArray piece = std::exchange(m_partial, QByteArray());
    const bool overlong = std::exchange(m_overlong, false);
    if (overlong || piece.isEmpty())
        return true;
    return onPiece(piece);
}

std::optional<QString> foundPath(QByteArrayView piece, const QString &root, const QString &resolvedRoot)
{
    // A path such as /r/../x starts with /r but lies outside it, so it is dropped before the roots
    // are compared.
    if (!isStandardAbsolute(piece))
        return std::nullopt;
    const QString path = Paths::decoded(piece);
    if (!Paths::isAtOrUnder(path, root) && !Paths::isAtOrUnder(path, resolvedRoot))
        return std::nullopt;
    return path;
}

namespace {

// st_blocks counts 512-byte units whatever the file system's block size: 8 blocks give 4096 bytes.
qint64 foundBytes(const struct stat &st) { return S_ISDIR(st.st_mode) ? 0 : qint64(st.st_blocks) * 512; }
qint64 modifiedSeconds(const struct stat &st) { return qint64(st.st_mtim.tv_sec) * 1'000'000'000; }

} // namespace

DiskEntry entryFromStat(const QString &parentPath, const QString &name, const struct stat &st)
{
    return DiskEntry::make(parentPath, name, foundBytes(st), S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), true,
                           modifiedSeconds(st), {}, false);
}

DiskEntry entryFromStat(const DiskEntry::ParentPath &parent, QByteArrayView name, const struct stat &st)
{
    return DiskEntry::make(parent, name, foundBytes(st), S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), true,
                           modifiedSeconds(st), {}, false);
}

std::optional<DiskEntry> entryAtPath(const QString &path, unsigned *mode, int *error)
{
    const auto failed = [error](int e) -> std::optional<DiskEntry> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    if (path.isEmpty())
        return failed(ENOENT);
    struct stat st;
    if (path == QLatin1String("/")) {
        if (FileSystem::lstat(Paths::encoded(path), &st) != 0)
            return failed(errno);
        if (mode)
            *mode = st.st_mode;
        return entryFromStat(QString(), path, st);
    }
    // The folder the removal will open: it must be the one read now, so its identity goes with
    // the entry and a folder swapped for a link later is refused.
    const QString folder = Paths::parent(path);
    const QByteArray folderBytes = Paths::encoded(folder);
    const QByteArray name = Paths::encoded(Paths::lastComponent(path));
    if (const int e = FileSystem::faultFor(folderBytes, FileSystem::Open))
        return failed(e);
    const FileDescriptor fd(FolderListing::openPath(folderBytes, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::optional<FolderIdentity> folderIdentity = FolderIdentity::ofOpen(fd.get());
    if (!folderIdentity)
        return failed(errno);
    // Looked up through the descriptor whose identity was just taken, so both describe the same
    // folder even if its path is renamed meanwhile.
    if (FileSystem::fstatat(fd.get(), folderBytes, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(errno);
    if (mode)
        *mode = st.st_mode;
    return entryFromStat(DiskEntry::ParentPath(folder, folderIdentity), name, st);
}

QList<DiskEntry> spotlightLargeFiles(const QString &folder, qint64 minimum, qint64 limit)
{
    const QString root = Paths::standardized(folder);
    if (!root.startsWith(QLatin1Char('/')))
        throwErrno(EINVAL, "folder");
    const QString resolvedRoot = Paths::resolvingSymlinks(root);
    const QByteArray program = Paths::encoded(toolPath());
    // NUL separation keeps names with line breaks whole. The query is a single argument and needs
    // no quoting: a minimum of 1000 gives kMDItemFSSize > 1000.
    const QByteArrayList arguments = {"-0", "-onlyin", Paths::encoded(root),
                                      "kMDItemFSSize > " + QByteArray::number(minimum)};

    QList<DiskEntry> found;
    const auto onPiece = [&](QByteArrayView piece) {
        if (const auto path = foundPath(piece, root, resolvedRoot)) {
            unsigned mode = 0;
            // The index may be out of date, so the item's present mode decides: folders, links and
            // items that cannot be read are left out.
            if (auto entry = entryAtPath(*path, &mode); entry && S_ISREG(mode))
                found.append(*entry);
        }
        return true;
    };
    NulSplitter splitter;
    const RunResult ran = run(program, arguments, [&](QByteArrayView chunk) { return splitter.feed(chunk, onPiece); });
    splitter.finish(onPiece);
    throwIfCrashed(ran, program);

    // Sorted before the cut, so the largest remain; a negative limit counts as 0 and gives an
    // empty list.
    DiskEntry::sortBySizeThenName(found);
    if (found.size() > std::max<qint64>(limit, 0))
        found.resize(std::max<qint64>(limit, 0));
    return found;
}

} // namespace Spotlight
