#pragma once

#include <QString>

#include <functional>

// Shows an item selected in the desktop's file manager: the freedesktop FileManager1
// ShowItems call on the session bus, or, where no file manager answers on the bus, the
// item's folder opened by the desktop. Never waits for the file manager.
namespace FileViewer {

// Only absolute paths are shown; anything else does nothing and answers false.
bool reveal(const QString &path);
// Replaces the desktop (tests); an empty function restores it.
void setForTesting(std::function<bool(const QString &path)> reveal);

} // namespace FileViewer
