#pragma once

#include <QString>

#include <functional>

// Shows a file selected in the desktop's file manager: the freedesktop FileManager1
// ShowItems call on the session bus when a file manager offers it, otherwise the file's
// folder through UrlOpener. Returns at once; a desktop that can do neither does nothing.
namespace FileReveal {

void reveal(const QString &path);
// Replaces the revealer (tests); an empty function restores the desktop's.
void setForTesting(std::function<void(const QString &path)> revealer);

} // namespace FileReveal
