#pragma once

#include <QString>
#include <QUrl>

// Whether the user has granted Full Disk Access, found by opening two protected files.
namespace Permissions {

// Quick and synchronous: at most two lstat and two open calls, through the FileSystem seam.
// A home without either file answers true.
bool hasFullDiskAccess(const QString &home);

// The System Settings address of the Full Disk Access pane.
const QUrl &fullDiskAccessSettingsURL();

} // namespace Permissions
