/*
 * Refuses an uninstall by path prefix or bundle identifier, returning the first reason that
 * applies.
 */
#include "Uninstaller.h"

namespace Uninstaller {

std::optional<QString> refusal(const InstalledApplication &app, const std::optional<QString> &ownBundleID)
{
    if (app.path.startsWith(QLatin1String("/System/")))
        return app.name + QStringLiteral(" is part of macOS and can't be removed.");
    // With no own identifier, this check is skipped.
    if (ownBundleID && app.bundleID == *ownBundleID)
        return QStringLiteral("Vellumo can't uninstall itself. Drag it to the Trash in Finder instead.");
    return std::nullopt;
}

} // namespace Uninstaller
