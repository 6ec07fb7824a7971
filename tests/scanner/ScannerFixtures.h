#pragma once

#include "DiskEntry.h"
#include "Fixtures.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <set>
#include <utility>

#include <sys/stat.h>

// What the scanner tests compare against: a plain sequential walk written independently of
// the scanner (opendir/readdir/fstatat, one folder at a time, a folder's own files before its
// subfolders, the first link of a file counted), sorted with the plain comparator.
struct SequentialWalk {
    QSet<QByteArray> skipped;            // folders below the root left unlisted
    std::set<std::pair<dev_t, ino_t>> seen;
    qint64 items = 0;                    // entries listed, as the progress counts them
    qint64 uniqueBytes = 0;              // allocated bytes of every non-folder, links once

    DiskEntry scan(const QString &root);
};

// A name as the file system gives it, decoded the way entries keep names.
QString decodedName(const QByteArray &raw);

// A tree of about `entries` items made from a fixed seed below relative: nested folders, sizes
// from a short list (so that names often decide the order), names the Finder orders specially,
// hard links in one folder and across folders, symbolic links, empty folders, and names that
// are not UTF-8 or start with U+FEFF.
void makeRandomTree(FixtureTree &tree, const QString &relative, quint32 seed, int entries);

// A file made through POSIX with a name given as raw bytes.
void rawFile(const QByteArray &path, qint64 size);

// Removes a tree of any depth (paths longer than PATH_MAX included) and names that are not
// UTF-8, which QTemporaryDir cannot remove.
void removeTree(const QString &path, bool keepTop = false);

// A fixture tree for such trees: emptied that way before the usual clean-up.
class DeepFixtureTree : public FixtureTree
{
public:
    ~DeepFixtureTree();
};

// The entry reached from root by following child names (none when a step is missing).
DiskEntry childAt(const DiskEntry &root, const QStringList &names);
