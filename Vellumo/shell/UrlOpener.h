#pragma once

#include <QUrl>

#include <functional>

// The one way the app opens a link, a folder or a settings page in another program.
// A link the desktop cannot open does nothing; the answer says whether it was handed on.
namespace UrlOpener {

bool open(const QUrl &url);
// Replaces the opener (tests); an empty function restores the desktop's.
void setForTesting(std::function<bool(const QUrl &)> opener);

} // namespace UrlOpener
