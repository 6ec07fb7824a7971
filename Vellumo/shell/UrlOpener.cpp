#include "UrlOpener.h"

#include "MimeApps.h"

#include <QDesktopServices>

namespace UrlOpener {

namespace {
std::function<bool(const QUrl &)> &replacement()
{
    static std::function<bool(const QUrl &)> f;
    return f;
}

// Schemes the opener handles itself, with or without a registered application.
bool openerHandles(const QString &scheme)
{
    return scheme == QLatin1String("file") || scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto");
}
} // namespace

bool hasHandler(const QString &scheme)
{
    return !scheme.isEmpty() && MimeApps::defaultApplication(QStringLiteral("x-scheme-handler/") + scheme.toLower());
}

bool canOpen(const QUrl &url)
{
    return url.isValid() && !url.isEmpty() && (openerHandles(url.scheme()) || hasHandler(url.scheme()));
}

bool open(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (replacement())
        return replacement()(url);
    if (!canOpen(url))
        return false;
    return QDesktopServices::openUrl(url);
}

void setForTesting(std::function<bool(const QUrl &)> opener) { replacement() = std::move(opener); }

} // namespace UrlOpener
