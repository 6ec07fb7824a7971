/*
 * Records a folder tree as a map from raw path to a short description, so that states before and
 * after a removal can be compared. snapshot() encodes the root and hands one map to walk(), which
 * fills it recursively; without() then drops the expected losses from its own copy. The root gets
 * no entry of its own, except a marker when it cannot be opened.
 */
#include "TreeSnapshot.h"

#include <QCryptographicHash>
#include <QFile>

#include <dirent.h>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Raw names: a name that is not valid text must still be seen, and compared, as it is.
void walk(const QByteArray &path, Snapshot &out)
{
    DIR *dir = ::opendir(path.constData());
    if (!dir) {
        // The trailing slash keeps this marker apart from the "dir" entry already stored for a
        // subfolder.
        out[(path + "/").toStdString()] = "unreadable";
        return;
    }
    while (dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray child = path + '/' + name;
        struct stat st;
        if (::lstat(child.constData(), &st) != 0) {
            out[child.toStdString()] = "unstatable";
        } else if (S_ISLNK(st.st_mode)) {
            QByteArray target(4096, 0);
            const ssize_t n = ::readlink(child.constData(), target.data(), size_t(target.size()));
            target.truncate(n < 0 ? 0 : n);
            out[child.toStdString()] = ("link:" + target).toStdString();
        } else if (S_ISDIR(st.st_mode)) {
            out[child.toStdString()] = "dir";
            walk(child, out);
        } else {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            // If a link has replaced the file since lstat, O_NOFOLLOW makes the open fail instead
            // of hashing the link's target.
            const int fd = ::open(child.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            char buffer[65536];
            ssize_t n = 0;
            while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
                hash.addData(QByteArrayView(buffer, n));
            if (fd >= 0)
                ::close(fd);
            out[child.toStdString()] = fd < 0 ? std::string("unopenable") : hash.result().toHex().toStdString();
        }
    }
    ::closedir(dir);
}

} // namespace

Snapshot snapshot(const QString &root)
{
    Snapshot out;
    walk(QFile::encodeName(root), out);
    return out;
}

Snapshot without(Snapshot snap, const QStringList &removed)
{
    std::vector<std::string> raw;
    for (const QString &r : removed)
        raw.push_back(QFile::encodeName(r).toStdString());
    for (auto it = snap.begin(); it != snap.end();) {
        bool gone = false;
        // The added slash limits the prefix match to whole names: removing "/w/chosen" drops
        // "/w/chosen/a.txt" but keeps "/w/chosen-neighbour.txt".
        for (const std::string &r : raw)
            gone = gone || it->first == r || it->first.rfind(r + "/", 0) == 0;
        it = gone ? snap.erase(it) : std::next(it);
    }
    return snap;
}

bool existsRaw(const QByteArray &path)
{
    struct stat st;
    // A dangling link counts as existing, since lstat does not follow it.
    return ::lstat(path.constData(), &st) == 0;
}

bool exists(const QString &path) { return existsRaw(QFile::encodeName(path)); }

QString readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened compares equal to an empty one.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
