#include "TrashPolicy.h"

#include "FileSystem.h"
#include "Paths.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <optional>

#include <unistd.h>

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

bool hasBundleComponent(const QString &path)
{
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part.toLower().endsWith(QLatin1String(".app")))
            return true;
    }
    return false;
}

std::optional<QString> readLink(const QString &path)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(Paths::encoded(path).constData(), buffer.data(), size_t(buffer.size()));
    if (n < 0 || n >= buffer.size())
        return std::nullopt;
    buffer.truncate(n);
    return Paths::decoded(buffer);
}

// The path with every symbolic link resolved, component by component, the way the kernel
// walks it ("x/.." is the parent of where x leads). Components that do not exist are kept
// as written: there is no link there to follow. None when a component cannot be examined
// (no search right, a loop, a link that cannot be read), so the caller cannot mistake a
// path it failed to resolve for a harmless one.
std::optional<QString> resolvedStrictly(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList pending = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList resolved;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!resolved.isEmpty())
                resolved.removeLast();
            continue;
        }
        resolved.append(part);
        const QString current = QLatin1Char('/') + resolved.join(QLatin1Char('/'));
        struct stat st;
        if (FileSystem::lstat(Paths::encoded(current), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode))
            continue;
        if (++links > kMaxLinks)
            return std::nullopt;
        const std::optional<QString> target = readLink(current);
        if (!target || target->isEmpty())
            return std::nullopt;
        resolved.removeLast();
        if (target->startsWith(QLatin1Char('/')))
            resolved.clear();
        pending = target->split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return QLatin1Char('/') + resolved.join(QLatin1Char('/'));
}

// Every path the profile protects exactly.
QSet<QString> exactlyProtected(const PlatformProfile &profile)
{
    const QStringList paths = profile.protectedItself();
    return QSet<QString>(paths.begin(), paths.end());
}

// A name as a listing holds it: one component that names an item, not a step.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'));
}

// Where each protected area really is, when a link takes it elsewhere; none when it cannot be
// resolved or is where it is written.
std::optional<QString> realArea(const QString &area)
{
    const std::optional<QString> real = resolvedStrictly(area);
    return real && *real != area ? real : std::nullopt;
}

// The areas' real places, one per area in profile order.
QList<std::optional<QString>> realAreas(const PlatformProfile &profile)
{
    QList<std::optional<QString>> real;
    for (const QString &area : profile.protectedAreas)
        real.append(realArea(area));
    return real;
}

} // namespace

namespace TrashPolicy {

// What a folder's items share. An item named n in the folder is judged where it lies: at
// realFolder/n, itself not resolved (a link is judged by where it lies). That is inside a
// protected area exactly when the real folder is at or inside one, or when realFolder/n is an
// area itself (written, or where a link takes it: a Trash inside a ~/.local/share kept
// elsewhere, /bin on a merged /usr).
struct Judge::Folder {
    std::optional<QString> real; // none: the folder refuses its items (inside a bundle, or not resolved)
    bool insideArea = false;
    QSet<QString> areaNames; // the names n for which realFolder/n is an area
    QSet<QString> exactNames; // the names n for which folder/n, standardized, is refused itself

    // exactlyProtected: given when the folder's items are judged by name only.
    Folder(const QString &folder, const PlatformProfile &profile, const QList<std::optional<QString>> &realAreas,
           const QSet<QString> *exactlyProtected = nullptr)
    {
        if (hasBundleComponent(folder))
            return;
        real = resolvedStrictly(folder);
        if (!real || hasBundleComponent(*real)) {
            real.reset();
            return;
        }
        const auto namesUnder = [](const QString &place, const QString &prefix, QSet<QString> &names) {
            if (place.size() > prefix.size() && place.startsWith(prefix) && place.indexOf(QLatin1Char('/'), prefix.size()) < 0)
                names.insert(place.mid(prefix.size()));
        };
        const QString prefix = withSlash(*real);
        for (qsizetype i = 0; i < profile.protectedAreas.size() && !insideArea; ++i) {
            for (const QString &area : {profile.protectedAreas.at(i), realAreas.at(i).value_or(QString())}) {
                if (area.isEmpty())
                    continue;
                if (Paths::isAtOrUnder(*real, area))
                    insideArea = true;
                else
                    namesUnder(area, prefix, areaNames);
            }
        }
        // Standardizing folder/n for a plain name n standardizes the folder and keeps the name.
        // A protected place is refused also where the item really lies (a link above it).
        if (exactlyProtected) {
            const QString standardPrefix = withSlash(Paths::standardized(folder));
            for (const QString &place : *exactlyProtected) {
                namesUnder(place, standardPrefix, exactNames);
                namesUnder(place, prefix, exactNames);
            }
        }
    }

    // For an item whose last component is a name (not "." or "..") in this folder.
    bool allows(const QString &path, const QSet<QString> &exactlyProtected) const
    {
        const QString name = Paths::lastComponent(path);
        return real && !insideArea && !exactlyProtected.contains(Paths::standardized(path))
            && !exactlyProtected.contains(withSlash(*real) + name) && !areaNames.contains(name);
    }

    // For a plain name, with the folder made knowing the protected places.
    bool allowsName(const QString &name) const
    {
        return real && !insideArea && !areaNames.contains(name) && !exactNames.contains(name);
    }

    static QString withSlash(const QString &path)
    {
        return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    }
};

namespace {

bool allowsNamedItem(const QString &path, const PlatformProfile &profile)
{
    return Judge::Folder(Paths::parent(path), profile, realAreas(profile)).allows(path, exactlyProtected(profile));
}

} // namespace

bool allowsTrash(const QString &path, const PlatformProfile &profile)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QString name = Paths::lastComponent(path);
    if (name != QLatin1String(".") && name != QLatin1String(".."))
        return allowsNamedItem(path, profile);

    // "x/.." or "x/." names a folder reached by a step, never a link: judge the text as
    // written, the folder it names lexically and the folder it really is; all must pass.
    if (hasBundleComponent(Paths::parent(path)))
        return false;
    const std::optional<QString> real = resolvedStrictly(path);
    return real && allowsNamedItem(Paths::standardized(path), profile) && allowsNamedItem(*real, profile);
}

Judge::Judge(const PlatformProfile &profile)
    : m_profile(profile), m_exactlyProtected(exactlyProtected(profile)), m_realAreas(realAreas(profile))
{
}

Judge::~Judge() = default;

bool Judge::allowsTrash(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QString name = Paths::lastComponent(path);
    if (!isPlainName(name))
        return TrashPolicy::allowsTrash(path, m_profile);
    return allowsTrash(Paths::parent(path), name);
}

bool Judge::allowsTrash(const QString &folder, const QString &name)
{
    if (!folder.startsWith(QLatin1Char('/')) || !isPlainName(name))
        return allowsTrash(Paths::appending(folder, name));
    // Items of one listing come in a row: most calls ask the folder of the one before.
    if (!m_last || folder != m_lastFolder) {
        auto it = m_folders.constFind(folder);
        if (it == m_folders.constEnd()) {
            // The item's parent as the path gives it, the same for every plain name.
            const QString parent = Paths::parent(Paths::appending(folder, name));
            it = m_folders.emplace(folder, std::make_shared<const Folder>(parent, m_profile, m_realAreas, &m_exactlyProtected));
        }
        m_lastFolder = folder;
        m_last = it->get();
    }
    return m_last->allowsName(name);
}

} // namespace TrashPolicy
