#include "TrashPolicy.h"

#include "FileSystem.h"
#include "Paths.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <functional>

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

QString homeJoined(const QString &home, const QString &suffix)
{
    // A home of "/" must not turn "/Library" into "//Library".
    return home == QLatin1String("/") && !suffix.isEmpty() ? suffix : home + suffix;
}

// Every path the profile protects exactly (lists 1 and 2).
QSet<QString> exactlyProtected(const PlatformProfile &profile)
{
    QSet<QString> paths(profile.extraHomeProtected.begin(), profile.extraHomeProtected.end());
    for (const QString &suffix : profile.homeProtectedSuffixes)
        paths.insert(homeJoined(profile.home, suffix));
    for (const QString &root : profile.protectedRoots)
        paths.insert(root);
    return paths;
}

// Where each protected area really is, when a link takes it elsewhere; none when it cannot be
// resolved or is where it is written.
std::optional<QString> realArea(const QString &area)
{
    const std::optional<QString> real = resolvedStrictly(area);
    return real && *real != area ? real : std::nullopt;
}

// realAreas: the areas' real places, one per area in profile order; resolved here when absent.
bool isInProtectedArea(const QString &judgedPath, const PlatformProfile &profile,
                       const QList<std::optional<QString>> *realAreas = nullptr)
{
    for (qsizetype i = 0; i < profile.protectedAreas.size(); ++i) {
        const QString &area = profile.protectedAreas.at(i);
        if (Paths::isAtOrUnder(judgedPath, area))
            return true;
        // The judged path is resolved, so an area reached through a link (a Trash inside a
        // ~/.local/share kept elsewhere, /bin on a merged /usr) must be matched where it really is.
        const std::optional<QString> real = realAreas ? realAreas->at(i) : realArea(area);
        if (real && Paths::isAtOrUnder(judgedPath, *real))
            return true;
    }
    return false;
}

// Where a parent folder really is, when nothing about the folder itself refuses its items: it
// is inside no bundle, as written or where it leads, and it could be resolved.
std::optional<QString> usableParent(const QString &parent)
{
    if (hasBundleComponent(parent))
        return std::nullopt;
    std::optional<QString> realParent = resolvedStrictly(parent);
    if (!realParent || hasBundleComponent(*realParent))
        return std::nullopt;
    return realParent;
}

// The checks for an item whose last component is a name (not "." or ".."). A judge passes what
// it prepared for earlier items: each parent's answer, the exactly protected paths and the
// areas' real places.
bool allowsNamedItem(const QString &path, const PlatformProfile &profile,
                     const std::function<std::optional<QString>(const QString &)> &parentOf = usableParent,
                     const QSet<QString> *exact = nullptr, const QList<std::optional<QString>> *realAreas = nullptr)
{
    const std::optional<QString> realParent = parentOf(Paths::parent(path));
    if (!realParent)
        return false;
    if ((exact ? *exact : exactlyProtected(profile)).contains(Paths::standardized(path)))
        return false;
    // The item itself is not resolved: a link is judged by where it lies.
    return !isInProtectedArea(Paths::appending(*realParent, Paths::lastComponent(path)), profile, realAreas);
}

} // namespace

namespace TrashPolicy {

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

Judge::Judge(const PlatformProfile &profile) : m_profile(profile), m_exactlyProtected(exactlyProtected(profile))
{
    for (const QString &area : profile.protectedAreas)
        m_realAreas.append(realArea(area));
}

bool Judge::allowsTrash(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QString name = Paths::lastComponent(path);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return TrashPolicy::allowsTrash(path, m_profile);
    const auto parentOf = [this](const QString &parent) {
        auto it = m_usableParents.constFind(parent);
        if (it == m_usableParents.constEnd())
            it = m_usableParents.insert(parent, usableParent(parent));
        return *it;
    };
    return allowsNamedItem(path, m_profile, parentOf, &m_exactlyProtected, &m_realAreas);
}

} // namespace TrashPolicy
