#pragma once

#include "MimeApps.h"

#include <QString>

#include <functional>

class QDBusConnection;
class QUrl;

// Shows an item selected in the desktop's file manager: the freedesktop FileManager1
// ShowItems call on the session bus, or, where no file manager answers on the bus (none is
// there, it fails, or it does not answer in time), the item's folder opened by the desktop.
// Never waits: the call goes out and its answer is handled later on the calling thread.
// A desktop without an application for folders has no file manager: nothing is tried there.
namespace FileViewer {

// Only absolute paths are shown, and only where there is a file manager; otherwise nothing
// happens and the answer is false.
bool reveal(const QString &path);
// Whether an installed application opens folders (the MIME type inode/directory).
bool hasFileManager(const MimeApps::Folders &folders = MimeApps::Folders::current());
// The same through a given bus and folder opener, waiting at most timeoutMs for the file
// manager's answer (tests).
bool revealThrough(const QDBusConnection &bus, const QString &path, int timeoutMs,
                   std::function<void(const QUrl &folder)> openFolder);
// Replaces the desktop, its file manager included (tests); an empty function restores it.
void setForTesting(std::function<bool(const QString &path)> reveal);

} // namespace FileViewer
