#pragma once

#include "ApplicationTypes.h"

#include <QString>

#include <optional>

// What may not be uninstalled.
namespace Uninstaller {

// Why the application may not be uninstalled, as the message to show, or none. ownBundleID
// is this program's own identifier when it runs from a bundle.
std::optional<QString> refusal(const InstalledApplication &app, const std::optional<QString> &ownBundleID);

} // namespace Uninstaller
