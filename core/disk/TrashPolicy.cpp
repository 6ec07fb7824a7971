#include "TrashPolicy.h"

#include "FileSystem.h"
#include "Paths.h"

#include <QFile>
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

QString homeJoined(const QString &home, const QString &suffix)
{
    // A home of "/" must not turn "/Library" into "//Library".
    return home == QLatin1String("/") && !suffix.isEmpty() ? suffix : home + suffix;
}

// The places refused themselves (what lies inside them is not).
QStringList exactlyProtected(const PlatformProfile &profile)
{
    QStringList paths;
    for (const QString &suffix : profile.homeProtectedSuffixes)
        paths.append(homeJoined(profile.home, suffix));
    return paths + profile.extraHomeProtected + profile.protectedRoots;
}

bool isExactlyProtected(const QString &standardizedPath, const PlatformProfile &profile)
{
    return exactlyProtected(profile).contains(standardizedPath);
}

// A name as a listing holds it: one component that names an item, not a step.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'));
}

// The names n for which prefix + n is the place (prefix ends with "/"), as a plain name.
void addNameOf(const QString &place, const QString &prefix, QStringList &names)
{
    if (place.startsWith(prefix)) {
        const QString name = place.mid(prefix.size());
        if (isPlainName(name) && !names.contains(name))
            names.append(name);
    }
}

// Where each protected area really is, when a link takes it elsewhere; none when it cannot be
// resolved or is where it is written.
std::optional<QString> realArea(const QString &area)
{
    const std::optional<QString> real = resolvedStrictly(area);
    return real && *real != area ? real : std::nullopt;
}

bool isInProtectedArea(const QString &judgedPath, const PlatformProfile &profile)
{
    for (const QString &area : profile.protectedAreas) {
        if (Paths::isAtOrUnder(judgedPath, area))
            return true;
        // The judged path is resolved, so an area reached through a link (a Trash inside a
        // ~/.local/share kept elsewhere, /bin on a merged /usr) must be matched where it really is.
        const std::optional<QString> real = realArea(area);
        if (real && Paths::isAtOrUnder(judgedPath, *real))
            return true;
    }
    return false;
}

// The checks for an item whose last component is a name (not "." or ".."). The batch judge
// makes the same checks folder by folder (Judge::ruleFor).
bool allowsNamedItem(const QString &path, const PlatformProfile &profile)
{
    const QString parent = Paths::parent(path);
    if (hasBundleComponent(parent))
        return false;
    const std::optional<QString> realParent = resolvedStrictly(parent);
    if (!realParent || hasBundleComponent(*realParent))
        return false;
    if (isExactlyProtected(Paths::standardized(path), profile))
        return false;
    // The item itself is not resolved: a link is judged by where it lies.
    return !isInProtectedArea(Paths::appending(*realParent, Paths::lastComponent(path)), profile);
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

Judge::Judge(const PlatformProfile &profile) : m_profile(profile)
{
    for (const QString &area : profile.protectedAreas)
        m_realAreas.append(realArea(area));
}

std::optional<QString> Judge::realParent(const QString &parent)
{
    auto it = m_realParents.constFind(parent);
    if (it == m_realParents.constEnd())
        it = m_realParents.insert(parent, resolvedStrictly(parent));
    return *it;
}

bool Judge::allowsTrash(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QString name = Paths::lastComponent(path);
    if (!isPlainName(name))
        return TrashPolicy::allowsTrash(path, m_profile);
    // Judged as the item of its folder: the rule reads the path only through its parent, its
    // standard form and its last name, which these give back.
    return allowsTrash(Paths::parent(path), name);
}

bool Judge::allowsTrash(const QString &folder, const QString &name)
{
    if (!folder.startsWith(QLatin1Char('/')) || !isPlainName(name))
        return allowsTrash(Paths::appending(folder, name));
    if (folder != m_lastFolder || m_lastFolder.isNull()) {
        auto it = m_folders.constFind(folder);
        if (it == m_folders.constEnd())
            it = m_folders.insert(folder, ruleFor(folder, name));
        m_lastFolder = folder;
        m_lastRule = *it;
    }
    return !m_lastRule.allRefused && (m_lastRule.refusedNames.isEmpty() || !m_lastRule.refusedNames.contains(name));
}

// The checks of allowsNamedItem for path = folder + "/" + name, with every part that does not
// depend on the name worked out once. name is a plain name (any one serves: the rule holds
// for all of them).
Judge::FolderRule Judge::ruleFor(const QString &folder, const QString &name)
{
    FolderRule rule;
    // The item's parent as allowsNamedItem takes it from the path (the same for every name).
    const QString parent = Paths::parent(Paths::appending(folder, name));
    const std::optional<QString> real = hasBundleComponent(parent) ? std::nullopt : realParent(parent);
    if (!real || hasBundleComponent(*real)) {
        rule.allRefused = true;
        return rule;
    }
    // Refused itself: standardizing folder + "/" + name standardizes the folder and keeps the name.
    if (m_exactlyProtected.isEmpty())
        m_exactlyProtected = exactlyProtected(m_profile);
    const QString standardPrefix = Paths::appending(Paths::standardized(folder), QString());
    for (const QString &place : std::as_const(m_exactlyProtected))
        addNameOf(place, standardPrefix, rule.refusedNames);
    // In a protected area: real + "/" + name lies under an area for every name when the area
    // ends before that last "/", and is the area itself for one name at most (a name holds no
    // "/", so it cannot reach further down).
    const QString realPrefix = Paths::appending(*real, QString());
    const auto area = [&](const QString &root) {
        if (root == QLatin1String("/")
            || (realPrefix.size() > root.size() && realPrefix.startsWith(root) && realPrefix.at(root.size()) == QLatin1Char('/')))
            rule.allRefused = true;
        else
            addNameOf(root, realPrefix, rule.refusedNames);
    };
    for (qsizetype i = 0; i < m_profile.protectedAreas.size() && !rule.allRefused; ++i) {
        area(m_profile.protectedAreas.at(i));
        if (const std::optional<QString> &realArea = m_realAreas.at(i))
            area(*realArea);
    }
    return rule;
}

} // namespace TrashPolicy
