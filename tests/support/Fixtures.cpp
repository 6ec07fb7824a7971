#include "Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

FixtureTree::FixtureTree() : m_dir(QDir::tempPath() + QStringLiteral("/vellumo-fixture-XXXXXX"))
{
    EXPECT_TRUE(m_dir.isValid());
    // Resolve the temporary folder itself so tests compare against canonical paths.
    m_root = QFileInfo(m_dir.path()).canonicalFilePath();
}

FixtureTree::~FixtureTree()
{
    // Restore permissions so the folder can be removed.
    const QByteArray root = QFile::encodeName(m_root);
    std::string cmd = "chmod -R u+rwX '" + root.toStdString() + "' 2>/dev/null";
    [[maybe_unused]] int rc = system(cmd.c_str());
}

QString FixtureTree::path(const QString &relative) const
{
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
    EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(p).constData()), 0) << p.toStdString();
    return p;
}

QString FixtureTree::hardlink(const QString &relative, const QString &existingRelative)
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    EXPECT_EQ(::link(QFile::encodeName(path(existingRelative)).constData(), QFile::encodeName(p).constData()), 0);
    return p;
}

void FixtureTree::chmod(const QString &relative, mode_t mode)
{
    EXPECT_EQ(::chmod(QFile::encodeName(path(relative)).constData(), mode), 0);
}

qint64 FixtureTree::allocated(const QString &absolutePath)
{
    struct stat st;
    if (::lstat(QFile::encodeName(absolutePath).constData(), &st) != 0)
        return -1;
    return qint64(st.st_blocks) * 512;
}

bool hasDacOverride()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0) {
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
    const int fd = dir ? -1 : ::open(p.constData(), O_RDONLY);
    const bool readable = dir != nullptr || fd >= 0;
    if (dir)
        ::closedir(dir);
    if (fd >= 0)
        ::close(fd);
    ASSERT_FALSE(readable) << "fixture " << path.toStdString()
                           << " is still readable: run this test without the DAC capabilities "
                              "(tests/support/unprivileged.sh)";
}
