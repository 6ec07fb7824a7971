#include "HeldFiles.h"

#include "ProcReader.h"
#include "RunningApplications.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The path a /proc link or maps line names, or nothing when it names no file.
std::optional<QString> heldPath(QByteArray text)
{
    static const QByteArray deleted(" (deleted)");
    if (!text.startsWith('/'))
        return std::nullopt;
    if (text.endsWith(deleted))
        text.chop(deleted.size());
    return QFile::decodeName(text);
}

void readDescriptors(const QByteArray &folder, QStringList &out)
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
        if (n <= 0 || n >= target.size())
            continue;
        if (std::optional<QString> path = heldPath(QByteArray(target.constData(), n)))
            out.append(*path);
    }
    ::closedir(dir);
}

// Each line: address perms offset dev inode [path]; the path starts at the first "/" after
// the inode field and may hold spaces.
void readMaps(const QByteArray &file, QStringList &out)
{
    QFile maps(QFile::decodeName(file));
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
        if (slash >= 0 && slash < end) {
            const QByteArray text = all.mid(slash, end - slash);
            // Consecutive segments of one file name it again.
            if (text != last) {
                last = text;
                if (std::optional<QString> path = heldPath(text))
                    out.append(*path);
            }
        }
        start = end + 1;
    }
}

} // namespace

HeldFiles::HeldFiles(const QStringList &paths) : m_paths(paths.cbegin(), paths.cend())
{
    std::sort(m_paths.begin(), m_paths.end());
    m_paths.erase(std::unique(m_paths.begin(), m_paths.end()), m_paths.end());
}

HeldFiles HeldFiles::read(const QString &procRoot, uid_t uid, pid_t exceptPid)
{
    const ProcReader reader(procRoot);
    QStringList paths;
    for (pid_t pid : RunningApplications::userProcesses(reader, uid)) {
        if (pid == exceptPid)
            continue;
        const QByteArray folder = QFile::encodeName(procRoot) + '/' + QByteArray::number(pid);
        readDescriptors(folder + "/fd", paths);
        readMaps(folder + "/maps", paths);
    }
    return HeldFiles(paths);
}

bool HeldFiles::holdsAnyUnder(const QString &path) const
{
    if (m_paths.empty())
        return false;
    if (std::binary_search(m_paths.begin(), m_paths.end(), path))
        return true;
    // Everything below path sorts together, right after path + "/".
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    const auto it = std::lower_bound(m_paths.begin(), m_paths.end(), prefix);
    return it != m_paths.end() && it->startsWith(prefix);
}
