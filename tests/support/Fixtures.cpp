/*
 * Builds file trees for tests and takes them down again, mostly by system calls on the names'
 * bytes. FixtureTree turns relative paths into absolute ones through path() and gives its folder
 * to removeTree() when it goes; removeTree() opens up the top folder and leaves the descent to
 * emptyFolder(). The other functions check what this process may read and whether inode numbers
 * come back. Most checks are EXPECTs, so a helper that fails marks the test and still returns.
 */
#include "Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

FixtureTree::FixtureTree() : m_dir(QDir::tempPath() + QStringLiteral("/vellumo-fixture-XXXXXX"))
{
    EXPECT_TRUE(m_dir.isValid());
    m_dir.setAutoRemove(false); // QTemporaryDir would leave names that are not UTF-8
    // Resolve the temporary folder itself so tests compare against canonical paths.
    m_root = QFileInfo(m_dir.path()).canonicalFilePath();
}

FixtureTree::~FixtureTree()
{
    if (m_dir.isValid())
        removeTree(QFile::encodeName(m_dir.path()));
}

QString FixtureTree::path(const QString &relative) const
{
    // An empty name means the root itself, without a trailing slash.
    return relative.isEmpty() ? m_root : m_root + QLatin1Char('/') + relative;
}

QString FixtureTree::mkdir(const QString &relative)
{
    const QString p = path(relative);
    EXPECT_TRUE(QDir().mkpath(p)) << p.toStdString();
    return p;
}

QString FixtureTree::file(const QString &relative, qint64 size)
{
    return file(relative, QByteArray(size, 'x'));
}

QString FixtureTree::file(const QString &relative, const QByteArray &contents)
{
    const QString p = path(relative);
    // Missing parent folders are made here, so file("a/b/c") needs no mkdir() first.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << p.toStdString();
    f.write(contents);
    f.close();
    return p;
}

QString FixtureTree::symlink(const QString &relative, const QString &target)
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    // The target is stored as given, not resolved against the root: a relative one counts from the
    // link's own folder, and it need not exist.
    EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(p).constData()), 0) << p.toStdString();
    return p;
}

QString FixtureTree::hardlink(const QString &relative, const QString &existingRelative)
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    // Unlike a symlink's target, the existing name is relative to the root and must be there
    // already.
    EXPECT_EQ(::link(QFile::encodeName(path(existingRelative)).constData(), QFile::encodeName(p).constData()), 0);
    return p;
}

void FixtureTree::chmod(const QString &relative, mode_t mode)
{
    EXPECT_EQ(::chmod(QFile::encodeName(path(relative)).constData(), mode), 0);
}

QString FixtureTree::manyFiles(const QString &relative, int count)
{
    const QString root = mkdir(relative);
    makeManyFiles(root, count);
    return root;
}

void makeManyFiles(const QString &root, int count)
{
    EXPECT_TRUE(QDir().mkpath(root)) << root.toStdString();
    // made runs on over all folders while i starts again in each: a count of 2500 gives part-0 and
    // part-1 with 1000 files each and part-2 with 500. A count of 0 makes only the root.
    for (int made = 0, part = 0; made < count; ++part) {
        const QByteArray folder = QFile::encodeName(root + "/part-" + QString::number(part));
        // Fails if the folder exists, so a root can be filled only once.
        EXPECT_EQ(::mkdir(folder.constData(), 0755), 0) << folder.constData();
        for (int i = 0; i < 1000 && made < count; ++i, ++made) {
            const QByteArray name = folder + "/file-" + QByteArray::number(i);
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            EXPECT_GE(fd, 0) << name.constData();
            // Stops at the first failure instead of reporting one for each file left.
            if (fd < 0)
                return;
            EXPECT_EQ(::write(fd, "x", 1), 1);
            ::close(fd);
        }
    }
}

qint64 FixtureTree::fileCount(const QString &absolutePath)
{
    struct stat st;
    const QByteArray path = QFile::encodeName(absolutePath);
    // lstat() makes a link count as one file, even when it points to a folder, and keeps the
    // recursion from leaving the tree. A path that does not exist counts 0.
    if (::lstat(path.constData(), &st) != 0)
        return 0;
    if (!S_ISDIR(st.st_mode))
        return 1;
    qint64 count = 0;
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return 0;
    while (dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            count += fileCount(absolutePath + '/' + QFile::decodeName(name));
    }
    ::closedir(dir);
    return count;
}

qint64 FixtureTree::allocated(const QString &absolutePath)
{
    struct stat st;
    // -1 marks a failed call, since 0 is a valid answer for a file without blocks.
    if (::lstat(QFile::encodeName(absolutePath).constData(), &st) != 0)
        return -1;
    return qint64(st.st_blocks) * 512;
}

namespace {

// Removes everything in the folder open as fd, then closes fd. By descriptor, so that depth
// and the names' length never matter.
void emptyFolder(int fd, dev_t device)
{
    // On success the stream owns fd, and closedir() at the end closes both; fd stays usable for
    // the calls by descriptor until then. Only on failure does it have to be closed here.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // All names are read before anything is removed, because removing entries during readdir()
    // leaves it open which ones are still returned.
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    for (const QByteArray &name : std::as_const(names)) {
        struct stat st;
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(fd, name.constData(), 0);
            continue;
        }
        if (st.st_dev != device)
            continue; // something mounted here: not ours to empty
        ::fchmodat(fd, name.constData(), st.st_mode | S_IRWXU, 0);
        // The owner's permissions had to come first: reading the folder and removing its entries
        // need them. O_NOFOLLOW makes the open fail if the name has become a link since fstatat().
        // If the open fails, the removal below still works on an empty folder.
        const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0)
            emptyFolder(child, device);
        ::unlinkat(fd, name.constData(), AT_REMOVEDIR);
    }
    ::closedir(dir);
}

} // namespace

void removeTree(const QByteArray &path)
{
    struct stat st;
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    ::chmod(path.constData(), st.st_mode | S_IRWXU);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The top folder's device is handed down through all levels, so anything mounted below is
    // recognised by a different number.
    if (fd >= 0)
        emptyFolder(fd, st.st_dev);
    ::rmdir(path.constData());
}

bool hasDacOverride()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0) {
            // The value is hexadecimal, and stoull() skips the tab before it. Capability n is bit
            // n, so 1 and 2 give the mask 2 + 4 = 6: a value of 3 has bit 1 and yields true, a
            // value of 1 yields false.
            const unsigned long long caps = std::stoull(line.substr(7), nullptr, 16);
            // CAP_DAC_OVERRIDE = 1, CAP_DAC_READ_SEARCH = 2
            return (caps & 0x6ULL) != 0;
        }
    }
    return false;
}

void requireUnreadable(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    DIR *dir = ::opendir(p.constData());
    // Tried as a folder first and as a file only if that fails. A path that does not exist cannot
    // be opened either, so the fixture must have been made before this check.
    const int fd = dir ? -1 : ::open(p.constData(), O_RDONLY);
    const bool readable = dir != nullptr || fd >= 0;
    if (dir)
        ::closedir(dir);
    if (fd >= 0)
        ::close(fd);
    // ASSERT leaves only this function; a caller that must stop as well has to check
    // HasFatalFailure().
    ASSERT_FALSE(readable) << "fixture " << path.toStdString()
                           << " is still readable: run this test without the DAC capabilities "
                              "(tests/support/unprivileged.sh)";
}

std::optional<QString> folderTakingTheNumber(quint64 device, quint64 inode, const QString &where)
{
    // The folders made stay in place and keep their inode numbers, so each try gets another one.
    // The names d0 to d63 must be free in where, as a failing mkdir() ends the search.
    for (int i = 0; i < 64; ++i) {
        const QString path = where + QStringLiteral("/d") + QString::number(i);
        const QByteArray raw = QFile::encodeName(path);
        struct stat st;
        if (::mkdir(raw.constData(), 0755) != 0 || ::stat(raw.constData(), &st) != 0)
            return std::nullopt;
        // Both are compared, as an inode number is unique only within its file system.
        if (quint64(st.st_dev) == device && quint64(st.st_ino) == inode)
            return path;
    }
    return std::nullopt;
}
