#include "Remover.h"

#include "FileIdentity.h"
#include "Paths.h"
#include "RemovalError.h"
#include "UnbrokenStep.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One entry's removal: a step the process never ends in the middle of.
int removeEntry(int folderFd, const char *name, int flags)
{
    int result = 0;
    int error = 0;
    {
        const UnbrokenStep step;
        result = ::unlinkat(folderFd, name, flags);
        error = errno;
    }
    errno = error;
    return result;
}

// Deep trees keep at most this many folders open; ancestors beyond it are re-opened through
// ".." and checked against their recorded identity.
constexpr size_t kMaxOpenFolders = 128;

// One open level of the tree. Only its own name is kept: a path is put together from the
// levels when one is needed (a report), so memory grows with the depth, not its square.
struct Frame {
    int fd = -1;
    FileIdentity id;
    QByteArray name; // name inside the parent folder
    std::vector<QByteArray> names;
    bool failed = false;
};

std::vector<QByteArray> readNames(int fd)
{
    std::vector<QByteArray> names;
    const int dupfd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dupfd < 0)
        return names;
    DIR *dir = fdopendir(dupfd);
    if (!dir) {
        close(dupfd);
        return names;
    }
    rewinddir(dir);
    while (dirent *e = readdir(dir)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        names.emplace_back(n);
    }
    closedir(dir);
    return names;
}

class Run
{
public:
    explicit Run(const Remover::Control &control) : m_control(control) {}

    Remover::Report report;

    // Whether to go on: false once the stop came, which is then reported.
    bool goesOn()
    {
        if (m_control.stop.stop_requested())
            report.stopped = true;
        return !report.stopped;
    }

    // A file (anything but a folder) name in dirfd: removed and counted, or false with errno.
    // size: its allocated size, when it could be read.
    bool unlinkFile(int dirfd, const char *name, std::optional<qint64> *size = nullptr)
    {
        struct stat st;
        const bool measured = fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (removeEntry(dirfd, name, 0) != 0)
            return false;
        ++report.removed;
        ++report.files;
        if (measured) {
            report.allocated += qint64(st.st_blocks) * 512;
            if (size)
                *size = qint64(st.st_blocks) * 512;
        }
        if (m_control.filesDone)
            m_control.filesDone->fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    void fail(const QByteArray &relative, int error, const QString &text = QString())
    {
        if (report.failures.isEmpty())
            report.firstError = error;
        const QString where = relative.isEmpty() ? QStringLiteral(".") : Paths::displayed(Paths::decoded(relative));
        report.failures.append(where + QStringLiteral(": ") + (text.isEmpty() ? RemovalError::describe(error) : text));
    }

    // The path of the level at depth (below the removed item; 0 is the item) and of name in
    // it, relative to the item.
    static QByteArray relativePath(const std::vector<Frame> &stack, size_t depth, const QByteArray &name = QByteArray())
    {
        QByteArray out;
        for (size_t i = 1; i <= depth && i < stack.size(); ++i)
            out += (out.isEmpty() ? QByteArray() : QByteArray("/")) + stack[i].name;
        if (!name.isNull())
            out += (out.isEmpty() ? QByteArray() : QByteArray("/")) + name;
        return out;
    }

    // Whether the folder name in the top level is where a volume is mounted. With mount ids
    // a different id tells; without them, the process's mount table does.
    bool isMountPoint(const std::vector<Frame> &stack, const QByteArray &name, const FileIdentity &id,
                      const FileIdentity &rootId)
    {
        if (!id.sameMount(rootId))
            return true;
        if (id.mount != 0)
            return false;
        return isMountedHere(Paths::appendingBytes(m_realRoot, relativePath(stack, stack.size() - 1, name)), id);
    }

    // Removes the folder open at rootFd (identity rootId) and everything in it, then the
    // folder itself from parentFd.
    void removeFolder(const QByteArray &name, int rootFd, const FileIdentity &rootId)
    {
        std::vector<Frame> stack;
        stack.push_back(Frame{rootFd, rootId, name, readNames(rootFd), false});
        while (!stack.empty()) {
            if (!goesOn()) {
                // What is left stays as it is.
                for (const Frame &f : stack)
                    if (f.fd >= 0)
                        close(f.fd);
                return;
            }
            Frame &f = stack.back();
            if (f.names.empty()) {
                finishFrame(stack);
                continue;
            }
            const QByteArray child = std::move(f.names.back());
            f.names.pop_back();
            const auto here = [&] { return relativePath(stack, stack.size() - 1, child); };
            FileIdentity cid;
            if (!FileIdentity::read(f.fd, child.constData(), 0, cid)) {
                if (errno != ENOENT) {
                    fail(here(), errno);
                    f.failed = true;
                }
                continue;
            }
            if (!cid.isDirectory()) {
                if (!unlinkFile(f.fd, child.constData()) && errno != ENOENT) {
                    fail(here(), errno);
                    f.failed = true;
                }
                continue;
            }
            if (isMountPoint(stack, child, cid, rootId)) {
                fail(here(), EXDEV, Remover::mountPointText());
                f.failed = true;
                continue;
            }
            const int cfd = openat(f.fd, child.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            FileIdentity opened;
            if (cfd < 0 || !FileIdentity::read(cfd, "", AT_EMPTY_PATH, opened) || !opened.sameItem(cid)) {
                // Replaced between the look and the open (a link swapped in): leave it alone.
                fail(here(), cfd < 0 ? errno : EBUSY);
                if (cfd >= 0)
                    close(cfd);
                f.failed = true;
                continue;
            }
            stack.push_back(Frame{cfd, cid, child, readNames(cfd), false});
            if (stack.size() > kMaxOpenFolders) {
                Frame &far = stack[stack.size() - kMaxOpenFolders - 1];
                if (far.fd >= 0) {
                    close(far.fd);
                    far.fd = -1;
                }
            }
        }
    }

private:
    Remover::Control m_control;
    int m_parentOfRoot = -1;
    QByteArray m_realRoot; // the removed item's real path, for the mount table
    std::optional<MountTable> m_mounts;

public:
    void setParentOfRoot(int fd) { m_parentOfRoot = fd; }
    void setRealRoot(const QByteArray &path) { m_realRoot = path; }
    // Whether the item at this real path is a mount point, when mount ids cannot tell.
    bool isMountedHere(const QByteArray &realPath, const FileIdentity &id)
    {
        if (!m_mounts)
            m_mounts = MountTable::read();
        return m_mounts->mayBeMountPoint(id) && m_mounts->isMountPoint(realPath);
    }

private:
    void finishFrame(std::vector<Frame> &stack)
    {
        const QByteArray doneRelative = relativePath(stack, stack.size() - 1);
        Frame done = std::move(stack.back());
        stack.pop_back();
        int parentFd = m_parentOfRoot;
        Frame *parent = stack.empty() ? nullptr : &stack.back();
        if (parent) {
            if (parent->fd < 0) {
                const int pfd = openat(done.fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                FileIdentity pid;
                if (pfd < 0 || !FileIdentity::read(pfd, "", AT_EMPTY_PATH, pid) || !pid.sameItem(parent->id)) {
                    // The tree was moved while we worked in it: stop here, touch nothing more.
                    if (pfd >= 0)
                        close(pfd);
                    close(done.fd);
                    fail(relativePath(stack, stack.size() - 1), EBUSY);
                    for (Frame &f : stack) {
                        if (f.fd >= 0)
                            close(f.fd);
                        f.fd = -1;
                        f.failed = true;
                    }
                    stack.clear();
                    return;
                }
                parent->fd = pfd;
            }
            parentFd = parent->fd;
        }
        close(done.fd);
        if (done.failed) {
            if (parent)
                parent->failed = true;
            return;
        }
        if (parentFd >= 0 && removeEntry(parentFd, done.name.constData(), AT_REMOVEDIR) == 0) {
            ++report.removed;
        } else if (errno != ENOENT) {
            fail(doneRelative, errno);
            if (parent)
                parent->failed = true;
        }
    }
};

} // namespace

namespace Remover {

QString mountPointText() { return QStringLiteral("Another volume is mounted here"); }

QString stoppedText() { return QStringLiteral("Stopped before all of it was deleted"); }

Report remove(const QString &path, const std::optional<FolderIdentity> &expectedParent, const Control &control)
{
    Run run(control);
    if (!run.goesOn())
        return run.report;
    const QString standardized = Paths::standardized(path);
    if (standardized.isEmpty() || standardized == QLatin1String("/") || !standardized.startsWith(QLatin1Char('/'))) {
        run.fail(QByteArray(), EINVAL);
        return run.report;
    }
    const QByteArray parent = Paths::encoded(Paths::parent(standardized));
    const QByteArray name = Paths::encoded(Paths::lastComponent(standardized));
    const int parentFd = open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        if (expectedParent && (errno == ENOENT || errno == ENOTDIR)) {
            const RemovalError changed = RemovalError::changedSinceReview();
            run.fail(QByteArray(), changed.error(), changed.description());
        } else {
            run.fail(QByteArray(), errno);
        }
        return run.report;
    }
    FileIdentity parentId;
    if (!FileIdentity::read(parentFd, "", AT_EMPTY_PATH, parentId)) {
        run.fail(QByteArray(), errno);
        close(parentFd);
        return run.report;
    }
    // The folder opened by path must be the one the item was listed in: a folder above it
    // swapped for a link since would lead elsewhere.
    if (expectedParent && !FolderIdentity::isOpen(parentFd, *expectedParent)) {
        const RemovalError changed = RemovalError::changedSinceReview();
        run.fail(QByteArray(), changed.error(), changed.description());
        close(parentFd);
        return run.report;
    }
    std::unique_ptr<char, decltype(&free)> realParent(::realpath(parent.constData(), nullptr), &free);
    const QByteArray realRoot = Paths::appendingBytes(realParent ? QByteArray(realParent.get()) : parent, name);
    run.setRealRoot(realRoot);
    FileIdentity id;
    if (!FileIdentity::read(parentFd, name.constData(), 0, id)) {
        run.fail(QByteArray(), errno);
    } else if (!id.isDirectory()) {
        if (!run.unlinkFile(parentFd, name.constData(), &run.report.bytes))
            run.fail(QByteArray(), errno);
    } else if (!id.sameMount(parentId) || (id.mount == 0 && run.isMountedHere(realRoot, id))) {
        // The top of a mounted volume: emptying it is never what removing a folder means.
        run.fail(QByteArray(), EBUSY, mountPointText());
    } else {
        const int fd = openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        FileIdentity opened;
        if (fd < 0 || !FileIdentity::read(fd, "", AT_EMPTY_PATH, opened) || !opened.sameItem(id)) {
            run.fail(QByteArray(), fd < 0 ? errno : EBUSY);
            if (fd >= 0)
                close(fd);
        } else {
            run.setParentOfRoot(parentFd);
            run.removeFolder(name, fd, opened);
        }
    }
    close(parentFd);
    return run.report;
}

Report deletePermanently(const QString &path, const std::optional<FolderIdentity> &expectedParent,
                         const Control &control)
{
    Report report = remove(path, expectedParent, control);
    if (!report.ok())
        throw failureOf(report);
    return report;
}

RemovalError failureOf(const Report &report)
{
    if (report.stopped)
        return RemovalError(stoppedText(), ECANCELED);
    QString text = report.failures.value(0);
    // The item itself failed: the reason alone reads best after its name.
    const QString prefix = QStringLiteral(".: ");
    if (text.startsWith(prefix))
        text = text.mid(prefix.size());
    if (report.failures.size() > 1)
        text += QStringLiteral(" (and %1 more couldn’t be removed)").arg(report.failures.size() - 1);
    return RemovalError(text, report.firstError);
}

} // namespace Remover
