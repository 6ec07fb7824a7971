/*
 * Gives each kind of application data its fixed texts and symbol, and answers questions about a
 * finished report. The report methods all work from its list of areas, each a location with its
 * measured tree: they order and total them, find the one that holds a path, or choose what is
 * selected at first. None changes the report; removing builds a new one from what is left.
 * dataKind builds on areaContaining and then looks further into the path for one family of
 * editors.
 */
#include "ApplicationTypes.h"

#include "Paths.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace ApplicationDataKinds {

QString title(ApplicationDataKind kind)
{
    // There is no default case, so a compiler can warn when a new kind is missing. The empty text
    // after the switch covers values outside the enumeration.
    switch (kind) {
    case ApplicationDataKind::bundle: return QStringLiteral("Application bundle");
    case ApplicationDataKind::extensions: return QStringLiteral("Extensions");
    case ApplicationDataKind::cache: return QStringLiteral("Cache");
    case ApplicationDataKind::logs: return QStringLiteral("Logs");
    case ApplicationDataKind::support: return QStringLiteral("App data");
    case ApplicationDataKind::settings: return QStringLiteral("Settings & saved state");
    }
    return QString();
}

QString note(ApplicationDataKind kind)
{
    switch (kind) {
    case ApplicationDataKind::bundle:
        return QStringLiteral("Installed application files are read-only here. Removing internal files can break the app.");
    case ApplicationDataKind::extensions:
        return QStringLiteral("Installed extensions are not junk. Uninstall unused extensions in the app when possible; "
                              "removing their files can break them.");
    case ApplicationDataKind::cache:
        return QStringLiteral("Generated cache files may be recreated. Quit the app before removing selected items.");
    case ApplicationDataKind::logs:
        return QStringLiteral("Diagnostic history. Keep logs you need for troubleshooting.");
    case ApplicationDataKind::support:
        return QStringLiteral("May include personal data, downloads, databases, and extension state. "
                              "Inspect contents before choosing individual items.");
    case ApplicationDataKind::settings:
        return QStringLiteral("Contains settings or saved state. Removing items may reset preferences or lose work.");
    }
    return QString();
}

// Reverses title by trying each kind, so a text must match exactly: "Cache" is found, "cache" is
// not. A new kind has to be added to this list to be found.
std::optional<ApplicationDataKind> fromTitle(const QString &text)
{
    for (auto kind : {ApplicationDataKind::bundle, ApplicationDataKind::extensions, ApplicationDataKind::cache,
                      ApplicationDataKind::logs, ApplicationDataKind::support, ApplicationDataKind::settings}) {
        if (title(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QString symbol(ApplicationDataKind kind)
{
    switch (kind) {
    case ApplicationDataKind::bundle: return QStringLiteral("app");
    case ApplicationDataKind::extensions: return QStringLiteral("puzzlepiece.extension");
    case ApplicationDataKind::cache: return QStringLiteral("internaldrive");
    case ApplicationDataKind::logs: return QStringLiteral("list.bullet.rectangle");
    case ApplicationDataKind::support: return QStringLiteral("folder");
    case ApplicationDataKind::settings: return QStringLiteral("gearshape");
    }
    return QString();
}

} // namespace ApplicationDataKinds

bool ApplicationLocation::isContainer() const
{
    // Only the folder directly inside "Containers" counts. "Library/Containers/org.example.foo" is
    // a container, but a path below it is not.
    return Paths::lastComponent(Paths::parent(path)) == QLatin1String("Containers");
}

// Bundles come first whatever their size, then the rest by size. A bundle of 5 bytes, a cache of
// 90 and support data of 40 come out in just that order. Ties keep their order in areas.
QList<ApplicationArea> ApplicationReport::sortedAreas() const
{
    // The places are sorted, not the areas: thousands of areas are each copied once.
    std::vector<qsizetype> order(size_t(areas.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [this](qsizetype i, qsizetype j) {
        const ApplicationArea &a = areas.at(i);
        const ApplicationArea &b = areas.at(j);
        const bool aBundle = a.location.kind == ApplicationDataKind::bundle;
        const bool bBundle = b.location.kind == ApplicationDataKind::bundle;
        if (aBundle != bBundle)
            return aBundle;
        return a.tree.bytes() > b.tree.bytes();
    });
    QList<ApplicationArea> sorted;
    sorted.reserve(areas.size());
    for (const qsizetype i : order)
        sorted.append(areas.at(i));
    return sorted;
}

qint64 ApplicationReport::totalBytes() const
{
    qint64 total = 0;
    for (const ApplicationArea &area : areas) {
        // Stops at the limit instead of wrapping round. A sum can only overflow when both numbers
        // have the same sign, so the sign of the area's size tells which limit was passed: adding
        // 2 to the maximum less 1 gives the maximum.
        if (__builtin_add_overflow(total, area.tree.bytes(), &total))
            return area.tree.bytes() > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return total;
}

// A warning is enough, because a location that failed altogether has no area whose tree could be
// marked incomplete.
bool ApplicationReport::isPartial() const
{
    if (!warnings.isEmpty())
        return true;
    return std::any_of(areas.begin(), areas.end(), [](const ApplicationArea &a) { return a.tree.incomplete(); });
}

// Returns a copy of the first area whose root is the path or a parent of it. The "/" test keeps
// the root "/h/Foo" from claiming "/h/Foobar".
std::optional<ApplicationArea> ApplicationReport::areaContaining(const QString &path) const
{
    for (const ApplicationArea &area : areas) {
        const QString root = area.tree.path();
        if (path == root || (path.size() > root.size() && path.startsWith(root) && path.at(root.size()) == QLatin1Char('/')))
            return area;
    }
    return std::nullopt;
}

std::optional<ApplicationDataKind> ApplicationReport::dataKind(const QString &path) const
{
    const std::optional<ApplicationArea> area = areaContaining(path);
    if (!area)
        return std::nullopt;
    // The code editor keeps logs, caches and settings side by side in its one data folder.
    if (area->location.kind == ApplicationDataKind::support && application.bundleID.startsWith(QLatin1String("com.microsoft.VSCode"))) {
        // Only the part below the area's root is split. For an area ending in "Code" and a path
        // ending in "Code/User/settings.json" this gives "User" and "settings.json", and "User"
        // makes it settings. The root itself leaves no parts and keeps the area's own kind.
        const QStringList components = path.mid(area->tree.path().size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!components.isEmpty()) {
            static const QSet<QString> caches = {"Cache", "CachedData", "CachedExtensionVSIXs", "CachedExtensions",
                                                 "Code Cache", "GPUCache", "DawnCache"};
            const QString &first = components.first();
            if (first == QLatin1String("logs"))
                return ApplicationDataKind::logs;
            if (caches.contains(first))
                return ApplicationDataKind::cache;
            if (first == QLatin1String("User") || first == QLatin1String("Backups"))
                return ApplicationDataKind::settings;
        }
    }
    return area->location.kind;
}

ApplicationReport ApplicationReport::removing(const QSet<QString> &removedPaths) const
{
    ApplicationReport result;
    result.application = application;
    // Warnings are carried over, so a report that was partial remains partial after items are
    // removed. The extension names are copied whole and may include folders that are now gone.
    result.warnings = warnings;
    result.extensionNames = extensionNames;
    for (const ApplicationArea &area : areas) {
        // An area whose tree is removed entirely gives no value and drops out; the others keep
        // their location with the reduced tree.
        if (std::optional<DiskEntry> pruned = DiskEntry::removing(area.tree, removedPaths))
            result.areas.append(ApplicationArea{area.location, std::move(*pruned)});
    }
    return result;
}

QSet<QString> ApplicationReport::defaultSelection() const
{
    QSet<QString> selection;
    for (const ApplicationArea &area : areas) {
        // An inferred location may belong to another application with the same name, so it starts
        // unselected.
        if (!area.location.inferred)
            selection.insert(area.tree.path());
    }
    return selection;
}
