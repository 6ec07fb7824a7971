/*
 * Maps each application data kind to its fixed texts (title, caution note, symbol name) and turns
 * a title back into its kind. Titles also serve as keys: fromTitle searches with the very strings
 * that title returns, so the two directions cannot drift apart. A separate path test on locations
 * uses none of these tables.
 */
#include "ApplicationTypes.h"

#include "Paths.h"

namespace ApplicationDataKinds {

QString title(ApplicationDataKind kind)
{
    switch (kind) {
    case ApplicationDataKind::bundle: return QStringLiteral("Application bundle");
    case ApplicationDataKind::extensions: return QStringLiteral("Extensions");
    case ApplicationDataKind::cache: return QStringLiteral("Cache");
    case ApplicationDataKind::logs: return QStringLiteral("Logs");
    case ApplicationDataKind::support: return QStringLiteral("App data");
    case ApplicationDataKind::settings: return QStringLiteral("Settings & saved state");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point out a new kind missing here.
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

std::optional<ApplicationDataKind> fromTitle(const QString &text)
{
    // This list is kept by hand: a kind added to the enumeration but not here would have a title
    // that never maps back.
    for (auto kind : {ApplicationDataKind::bundle, ApplicationDataKind::extensions, ApplicationDataKind::cache,
                      ApplicationDataKind::logs, ApplicationDataKind::support, ApplicationDataKind::settings}) {
        // The comparison is exact and case-sensitive: "Logs" gives logs, while "logs" or an empty
        // text gives none.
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
    // Only the folder directly above counts: "/x/Containers/org.app" passes,
    // "/x/Containers/org.app/Data" does not, since its parent is "org.app".
    return Paths::lastComponent(Paths::parent(path)) == QLatin1String("Containers");
}
