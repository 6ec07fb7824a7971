#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which application the desktop opens a type with (a file type or a link scheme as
// "x-scheme-handler/<scheme>"), after the freedesktop MIME applications rules: the
// [Default Applications] of the mimeapps.list files in their order of precedence (the desktop's
// own list before the common one), then the [Added Associations], then any installed desktop
// entry that names the type; an entry counts only when it is installed and not hidden, and
// [Removed Associations] take an entry away. Reads only small files.
namespace MimeApps {

struct Folders {
    QStringList config;      // $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS
    QStringList data;        // $XDG_DATA_HOME, then $XDG_DATA_DIRS
    QStringList desktops;    // $XDG_CURRENT_DESKTOP's names, lower case

    // The running session's folders, with the XDG defaults for unset variables.
    static Folders current();
};

// The desktop-file id (e.g. "org.gnome.Nautilus.desktop") of the application that opens type,
// or none when nothing installed does.
std::optional<QString> defaultApplication(const QString &type, const Folders &folders = Folders::current());

} // namespace MimeApps
