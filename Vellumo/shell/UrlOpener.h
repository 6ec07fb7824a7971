#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The one way the app opens a link, a folder or a settings page in another program.
// A link the desktop cannot open does nothing; the answer says whether it was handed on.
namespace UrlOpener {

// A link of a scheme other than file, http(s) and mailto goes on only when the desktop names
// an application for it (its MIME default for x-scheme-handler/<scheme>): the desktop's opener
// itself reports success as soon as it starts, handler or not. So does a folder: it goes on
// only when an application takes folders (inode/directory); where none does, the user is told
// that this computer has no file manager.
bool open(const QUrl &url);
// The same for a local item whose kind the caller read off the GUI thread (folder: a folder, or
// nothing there), which open(url) would look up on the caller's thread.
bool open(const QUrl &url, bool folder);
// Shows the item selected in the file manager (FileViewer::reveal), or, where there is none,
// tells the user so.
bool reveal(const QString &path);
// Whether open() would hand the link on here. A button whose link this desktop cannot open
// (a System Settings address, an address the build left empty) is not shown.
bool canOpen(const QUrl &url);
// Whether the desktop has an application for links of the scheme.
bool hasHandler(const QString &scheme);
// Replaces the desktop's opener and its handler check (tests); an empty function restores them.
void setForTesting(std::function<bool(const QUrl &)> opener);

} // namespace UrlOpener
