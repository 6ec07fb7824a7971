/*
 * Measures the disk space of a file or folder tree and returns it as nested DiskEntry values. scan
 * looks at the starting path and hands a folder to walk, which calls itself for each subfolder and
 * adds the sizes up on the way back. One Context per scan goes through the whole recursion,
 * carrying the stop token, the folders to skip and the hard links already counted. Only a failure
 * at the starting path throws a system error; failures further down mark the entries above them
 * incomplete.
 */
#include "DiskScanner.h"

#include "Cancellation.h"
#include "FileSystem.h"
#include "Paths.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include <fcntl.h>

namespace {

// Inode numbers are unique only within one device, so both parts are needed to recognise a file.
struct Inode {
    dev_t device;
    ino_t number;
    bool operator==(const Inode &) const = default;
};

struct InodeHash {
    // Without the shift, equal device and inode hashes would cancel out to 0.
    size_t operator()(const Inode &i) const noexcept { return std::hash<ino_t>()(i.number) ^ (std::hash<dev_t>()(i.device) << 1); }
};

struct Context {
    QString root;
    ScanProgress *progress = nullptr;
    std::stop_token stop;
    QSet<QString> skipped;
    std::mutex inodeMutex;
    std::unordered_set<Inode, InodeHash> inodes;
};

qint64 modifiedNs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Gives allocated space, not file length: 8 blocks make 4096 bytes. A file with several hard links
// counts in full at the first name met and as 0 at later ones.
qint64 countedBytes(const struct stat &st, Context &ctx)
{
    const qint64 bytes = qint64(st.st_blocks) * 512;
    if (st.st_nlink > 1 && !S_ISDIR(st.st_mode)) {
        std::lock_guard lock(ctx.inodeMutex);
        if (!ctx.inodes.insert(Inode{st.st_dev, st.st_ino}).second)
            return 0;
    }
    return bytes;
}

QString decodeName(const char *name)
{
    return QString::fromUtf8(name);
}

DiskEntry walk(const QString &path, const struct stat &info, Context &ctx)
{
    const QString parent = Paths::parent(path);
    const QString name = path == QLatin1String("/") ? path : Paths::lastComponent(path);
    // The starting folder is exempt, so a skipped folder can still be measured when asked for
    // directly.
    if (path != ctx.root && ctx.skipped.contains(path))
        return DiskEntry::make(parent, name, 0, true, false, true, modifiedNs(info), {}, false);

    throwIfStopped(ctx.stop);
    const QByteArray encoded = QFile::encodeName(path);
    DIR *dir = FileSystem::opendir(encoded);
    if (!dir)
        return DiskEntry::make(parent, name, 0, true, false, true, modifiedNs(info), {}, true);

    QList<DiskEntry> children;
    QList<std::pair<QString, struct stat>> folders;
    bool incomplete = false;
    qint64 count = 0;
    qint64 fileBytes = 0;
    const int fd = dirfd(dir);
    while (dirent *entry = readdir(dir)) {
        const char *raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        ++count;
        struct stat st;
        if (FileSystem::fstatat(fd, encoded, raw, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            incomplete = true;
            continue;
        }
        const QString childName = decodeName(raw);
        if (S_ISDIR(st.st_mode)) {
            // Subfolders wait until this folder is closed, so deep trees do not hold one open
            // handle per level.
            folders.append({Paths::appending(path, childName), st});
        } else {
            const qint64 bytes = countedBytes(st, ctx);
            fileBytes += bytes;
            children.append(DiskEntry::make(path, childName, bytes, false, S_ISLNK(st.st_mode), true, modifiedNs(st), {}, false));
        }
    }
    closedir(dir);
    // Subfolders report their own contents, so only this folder's direct entries and file bytes
    // are added here.
    if (ctx.progress)
        ctx.progress->add(count, fileBytes);

    for (const auto &[childPath, st] : folders) {
        DiskEntry child = walk(childPath, st, ctx);
        incomplete = incomplete || child.incomplete();
        children.append(std::move(child));
    }
    qint64 total = 0;
    for (const DiskEntry &c : children)
        total += c.bytes();
    DiskEntry::sortBySizeThenName(children);
    return DiskEntry::make(parent, name, total, true, false, true, modifiedNs(info), std::move(children), incomplete);
}

} // namespace

namespace DiskScanner {

DiskEntry scan(const QString &path, ScanProgress *progress, std::stop_token stop, const PlatformProfile *profile)
{
    throwIfStopped(stop);
    const PlatformProfile fallback = profile ? PlatformProfile() : PlatformProfile::current();
    Context ctx;
    ctx.root = path;
    ctx.progress = progress;
    ctx.stop = stop;
    ctx.skipped = (profile ? *profile : fallback).scanSkippedRoots;

    struct stat st;
    if (FileSystem::lstat(QFile::encodeName(path), &st) != 0) {
        // Error code 0 would mean success, so EIO stands in when errno is unset.
        const int e = errno ? errno : EIO;
        throw std::system_error(e, std::generic_category(), path.toStdString());
    }
    if (S_ISDIR(st.st_mode))
        return walk(path, st, ctx);
    const qint64 bytes = countedBytes(st, ctx);
    const QString name = Paths::lastComponent(path);
    return DiskEntry::make(Paths::parent(path), name, bytes, false, S_ISLNK(st.st_mode), true, modifiedNs(st), {}, false);
}

} // namespace DiskScanner
