#include "UrlOpener.h"

#include <QDesktopServices>

namespace UrlOpener {

namespace {
std::function<bool(const QUrl &)> &replacement()
{
    static std::function<bool(const QUrl &)> f;
    return f;
}
} // namespace

bool open(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (replacement())
        return replacement()(url);
    return QDesktopServices::openUrl(url);
}

void setForTesting(std::function<bool(const QUrl &)> opener) { replacement() = std::move(opener); }

} // namespace UrlOpener
