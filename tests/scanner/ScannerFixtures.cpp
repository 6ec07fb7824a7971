/*
 * Provides the trees the scanner tests run on and the reference result they are compared with.
 * scan() hands the root to walk(), which recurses folder by folder and keeps the files already
 * seen and the running totals in the SequentialWalk, so a second scan with the same object would
 * give files it has seen 0 bytes. makeRandomTree() builds names and sizes from a seed through
 * FixtureTree, with rawFile() for names given as bytes, and removeTree() takes such trees down
 * through folder descriptors instead of full paths.
 */
#include "ScannerFixtures.h"

#include "Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

qint64 ns(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QString joined(const QString &folder, const QString &name)
{
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder == "/" ? folder + name : folder + '/' + name;
}

DiskEntry walk(SequentialWalk &w, const QByteArray &raw, const QString &path, const struct stat &info, bool isRoot)
{
    // A skipped folder is listed as empty but complete, whereas one that cannot be opened is
    // marked incomplete. The root is exempt from skipping.
    if (!isRoot && w.skipped.contains(raw))
        return DiskEntry::fromPath(path, 0, true, false, true, ns(info), {}, false);
    DIR *dir = ::opendir(raw.constData());
    if (!dir)
        return DiskEntry::fromPath(path, 0, true, false, true, ns(info), {}, true);
    QList<DiskEntry> children;
    // Subfolders wait until the listing ends, so a folder's own files claim shared hard links
    // first and one directory stream is open at a time.
    std::vector<std::tuple<QByteArray, QString, struct stat>> folders;
    bool incomplete = false;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        // Counted before the status is read, so an entry whose status fails still counts as
        // listed.
        ++w.items;
        struct stat st;
        if (::fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            incomplete = true;
            continue;
        }
        const QString childPath = joined(path, decodedName(name));
        if (S_ISDIR(st.st_mode)) {
            folders.emplace_back(joined(raw, name), childPath, st);
            continue;
        }
        // st_blocks counts units of 512 bytes, so 8 blocks are 4096 bytes on the disk. A later
        // link to the same device and inode adds 0.
        qint64 bytes = qint64(st.st_blocks) * 512;
        if (!w.seen.insert({st.st_dev, st.st_ino}).second)
            bytes = 0;
        w.uniqueBytes += bytes;
        children.append(DiskEntry::fromPath(childPath, bytes, false, S_ISLNK(st.st_mode), true, ns(st), {}, false));
    }
    ::closedir(dir);
    for (const auto &[childRaw, childPath, st] : folders) {
        DiskEntry child = walk(w, childRaw, childPath, st, false);
        incomplete = incomplete || child.incomplete();
        children.append(child);
    }
    // A folder is the sum of its children; its own blocks are not added.
    qint64 total = 0;
    for (const DiskEntry &c : children)
        total += c.bytes();
    std::stable_sort(children.begin(), children.end(), &DiskEntry::bySizeThenName);
    return DiskEntry::fromPath(path, total, true, false, true, ns(info), children, incomplete);
}

} // namespace

DiskEntry SequentialWalk::scan(const QString &root)
{
    const QByteArray raw = QFile::encodeName(root);
    struct stat st;
    EXPECT_EQ(::lstat(raw.constData(), &st), 0) << raw.constData();
    return walk(*this, raw, root, st, true);
}

QString decodedName(const QByteArray &raw)
{
    return Paths::decoded(raw);
}

void rawFile(const QByteArray &path, qint64 size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    const QByteArray data(size, 'r');
    ASSERT_EQ(::write(fd, data.constData(), size_t(size)), ssize_t(size));
    ::close(fd);
}

void makeRandomTree(FixtureTree &tree, const QString &relative, quint32 seed, int entries)
{
    static const char *const kNames[] = {
        "file2", "file10", "File1", "readme", "README", "Äpfel", "apple", "a b", "a-b", "a_b", "x.txt", "X.TXT",
        "ß", "ss", "日本", "émile", "Emile", "e\u0301mile", "10", "9", "009", ".hidden", "IMG_0001.JPG", "Zebra",
        "zebra 2", "zebra 10", "naïve", "Ω", "(draft)", "#1",
    };
    static const qint64 kSizes[] = {0, 0, 1, 100, 4096, 4097, 9000, 20000};
    QRandomGenerator random(seed);
    QStringList folders{relative};
    QStringList files;
    QSet<QString> taken;
    tree.mkdir(relative);
    for (int i = 0; i < entries; ++i) {
        // Mostly into the folders made last, so that folders nest; sometimes anywhere.
        const qsizetype count = folders.size();
        // Half the time the parent is one of the last four folders: with 10 folders, index 6 to 9.
        // With a single folder it is index 0.
        const QString parent = random.bounded(2) ? folders[count - 1 - random.bounded(qMin<qsizetype>(count, 4))]
                                                 : folders[random.bounded(count)];
        QString name = QString::fromUtf8(kNames[random.bounded(int(std::size(kNames)))]);
        if (random.bounded(3) == 0)
            name += QString::number(random.bounded(30));
        QString path = parent + QLatin1Char('/') + name;
        if (taken.contains(path))
            path += QLatin1Char('~') + QString::number(i);
        taken.insert(path);
        const int kind = random.bounded(100);
        // Of 100 possible draws 9 make a folder, 5 a hard link, 2 a symbolic link and 84 a file.
        // While there is no file to link to, the hard link's draws make symbolic links.
        if (kind < 9) {
            folders.append(path);
            tree.mkdir(path);
        } else if (kind < 14 && !files.isEmpty()) {
            tree.hardlink(path, files[random.bounded(files.size())]);
        } else if (kind < 16) {
            tree.symlink(path, QStringLiteral("../nowhere"));
        } else {
            tree.file(path, kSizes[random.bounded(int(std::size(kSizes)))]);
            files.append(path);
        }
    }
    const QByteArray top = QFile::encodeName(tree.path(relative));
    rawFile(top + "/not utf-8 \xff\xfe.bin", 5000);
    rawFile(top + "/\xef\xbb\xbf" "starts with a BOM", 3000);
}

void removeTree(const QString &path, bool keepTop)
{
    // Depth first with one open folder at a time: down by name, back up through "..".
    const QByteArray top = QFile::encodeName(path);
    int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlink(top.constData());
        return;
    }
    // Names of the folders between the top and the open one; empty means that fd is the top.
    std::vector<QByteArray> below;
    while (true) {
        // The stream gets a descriptor of its own, as closedir() closes it while fd is still
        // needed, and each pass lists from the start.
        DIR *dir = ::fdopendir(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QByteArray descend;
        while (const dirent *e = dir ? ::readdir(dir) : nullptr) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                continue;
            // Tried as a file, then as an empty folder. Only a folder with contents is entered;
            // entries that fail for another reason are left in place.
            if (::unlinkat(fd, e->d_name, 0) == 0 || ::unlinkat(fd, e->d_name, AT_REMOVEDIR) == 0)
                continue;
            if (errno == ENOTEMPTY || errno == EEXIST) {
                descend = e->d_name;
                break;
            }
        }
        if (dir)
            ::closedir(dir);
        // The mode is widened first, so that a folder a test has locked can be opened.
        if (!descend.isEmpty()) {
            ::fchmodat(fd, descend.constData(), 0700, 0);
            const int next = ::openat(fd, descend.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                break;
            ::close(fd);
            fd = next;
            below.push_back(descend);
            continue;
        }
        if (below.empty())
            break;
        // This folder's listing is finished, so go up and remove it by the name stored on the way
        // down. No full path is needed, whatever the depth.
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (up < 0)
            return;
        fd = up;
        ::unlinkat(fd, below.back().constData(), AT_REMOVEDIR);
        below.pop_back();
    }
    ::close(fd);
    if (!keepTop)
        ::rmdir(top.constData());
}

// Runs before the base destructor, and keeps the root folder itself for the clean-up there.
DeepFixtureTree::~DeepFixtureTree()
{
    removeTree(root(), true);
}

DiskEntry childAt(const DiskEntry &root, const QStringList &names)
{
    DiskEntry at = root;
    for (const QString &name : names) {
        const auto &children = at.children();
        const auto it = std::find_if(children.begin(), children.end(), [&](const DiskEntry &c) { return c.name() == name; });
        if (it == children.end())
            return DiskEntry();
        at = *it;
    }
    return at;
}
