/*
 * Gathers the paths that a user's processes hold open or mapped and answers which items of a
 * folder they touch. read() takes the links in each process's fd folder and the lines of its maps,
 * passes both through heldPath(), and gives the pile to the byte constructor, which sorts it and
 * removes duplicates. The lookups rest on that order: namesHeldIn() finds a folder's contents as
 * one run by binary search, and holdsAnyUnder() asks it about the parent.
 */
#include "HeldFiles.h"

#include "Paths.h"
#include "ProcReader.h"
#include "RunningApplications.h"

#include <QFile>

#include <algorithm>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The path a /proc link or maps line names, as the file system's bytes, or nothing when it
// names no file.
std::optional<QByteArray> heldPath(QByteArray text)
{
    static const QByteArray deleted(" (deleted)");
    if (!text.startsWith('/'))
        return std::nullopt;
    if (text.endsWith(deleted))
        text.chop(deleted.size());
    return text;
}

void readDescriptors(const QByteArray &folder, std::vector<QByteArray> &out)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QByteArray target(4096, Qt::Uninitialized);
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const QByteArray link = folder + '/' + e->d_name;
        const ssize_t n = ::readlink(link.constData(), target.data(), size_t(target.size()));
        // readlink does not report a cut-off target, so a result that fills all 4096 bytes is
        // dropped as possibly incomplete.
        if (n <= 0 || n >= target.size())
            continue;
        if (std::optional<QByteArray> path = heldPath(QByteArray(target.constData(), n)))
            out.push_back(std::move(*path));
    }
    ::closedir(dir);
}

// Each line: address perms offset dev inode [path]; the path starts at the first "/" after
// the inode field and may hold spaces.
void readMaps(const QByteArray &file, std::vector<QByteArray> &out)
{
    QFile maps(Paths::decoded(file));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    const QByteArray all = maps.readAll();
    QByteArray last;
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        const qsizetype slash = all.indexOf('/', start);
        // The search runs on past this line, so for a mapping without a path it can find a later
        // line's slash; comparing with end rejects that.
        if (slash >= 0 && slash < end) {
            const QByteArray text = all.mid(slash, end - slash);
            // Consecutive segments of one file name it again.
            if (text != last) {
                last = text;
                if (std::optional<QByteArray> path = heldPath(text))
                    out.push_back(std::move(*path));
            }
        }
        start = end + 1;
    }
}

} // namespace

HeldFiles::HeldFiles(const QStringList &paths)
{
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(paths.size()));
    for (const QString &path : paths)
        bytes.push_back(Paths::encoded(path));
    *this = HeldFiles(std::move(bytes));
}

HeldFiles::HeldFiles(std::vector<QByteArray> paths) : m_paths(std::move(paths))
{
    std::sort(m_paths.begin(), m_paths.end());
    // unique removes neighbours only, hence the sort first; lower_bound in namesHeldIn() needs the
    // same order.
    m_paths.erase(std::unique(m_paths.begin(), m_paths.end()), m_paths.end());
}

HeldFiles HeldFiles::read(const QString &procRoot, uid_t uid, pid_t exceptPid)
{
    const ProcReader reader(procRoot);
    std::vector<QByteArray> paths;
    for (pid_t pid : RunningApplications::userProcesses(reader, uid)) {
        if (pid == exceptPid)
            continue;
        const QByteArray folder = Paths::encoded(procRoot) + '/' + QByteArray::number(pid);
        readDescriptors(folder + "/fd", paths);
        readMaps(folder + "/maps", paths);
    }
    return HeldFiles(std::move(paths));
}

bool HeldFiles::holdsAnyUnder(const QString &path) const
{
    // For /a/b this looks for b among the names held in /a.
    return !m_paths.empty() && namesHeldIn(Paths::parent(path)).contains(Paths::encoded(Paths::lastComponent(path)));
}

QSet<QByteArray> HeldFiles::namesHeldIn(const QString &folder) const
{
    QSet<QByteArray> names;
    const QByteArray bytes = Paths::encoded(folder);
    // Everything below the folder sorts together, right after folder + "/".
    const QByteArray prefix = bytes.endsWith('/') ? bytes : bytes + '/';
    // With /a/b/c and /a/bc held, folder /a gives prefix /a/ and the names b and bc; a held /a
    // itself sorts before the prefix and is not counted.
    for (auto it = std::lower_bound(m_paths.begin(), m_paths.end(), prefix); it != m_paths.end() && it->startsWith(prefix); ++it) {
        const qsizetype end = it->indexOf('/', prefix.size());
        const QByteArray name = it->mid(prefix.size(), end < 0 ? -1 : end - prefix.size());
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}
