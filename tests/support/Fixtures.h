#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

#include <sys/types.h>

// A temporary folder in which a test builds its fixture tree, removed with everything in it
// whatever its names and modes. Paths given to the helpers are relative to the root; every
// helper fails the current test when the call fails.
class FixtureTree
{
public:
    FixtureTree();
    ~FixtureTree();
    FixtureTree(const FixtureTree &) = delete;
    FixtureTree &operator=(const FixtureTree &) = delete;

    QString root() const { return m_root; }
    QString path(const QString &relative) const;

    QString mkdir(const QString &relative);
    // A file of exactly size bytes (written, so its blocks are allocated).
    QString file(const QString &relative, qint64 size = 0);
    QString file(const QString &relative, const QByteArray &contents);
    QString symlink(const QString &relative, const QString &target);
    QString hardlink(const QString &relative, const QString &existingRelative);
    void chmod(const QString &relative, mode_t mode);
    // A folder of count small files, as makeManyFiles makes it.
    QString manyFiles(const QString &relative, int count);
    // Allocated bytes of a path as lstat reports them (blocks × 512).
    static qint64 allocated(const QString &absolutePath);
    // The files (all but folders) at and below a path, links not followed.
    static qint64 fileCount(const QString &absolutePath);

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// Fills the folder (made if need be) with count small files (one block each), a thousand to a
// subfolder: a tree whose deletion takes long enough to be stopped in its middle.
void makeManyFiles(const QString &folder, int count);

// Removes path and everything below it by the names' bytes (QDir misses names that are not
// UTF-8), giving each folder its owner's permissions first. Never follows a link and never
// enters another file system. Quiet: what cannot go stays.
void removeTree(const QByteArray &path);

// Makes folders in where (an existing folder) until one takes the device and inode of a folder
// removed before; its path, or none when the file system gave that number to none of them.
// Inode numbers are reused: on ext4 a new folder very often takes a freed one at once.
std::optional<QString> folderTakingTheNumber(quint64 device, quint64 inode, const QString &where);

// True when this process can read anything regardless of permissions (root with DAC caps).
bool hasDacOverride();
// Fails the current test when path can still be opened for reading: tests that need a truly
// unreadable folder call it so they fail rather than pass vacuously.
void requireUnreadable(const QString &path);

// Sets an environment variable for this process (and so for the tools it starts) for the
// scope's life.
class EnvironmentScope
{
public:
    EnvironmentScope(const char *name, const QByteArray &value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;
    ~EnvironmentScope()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};
