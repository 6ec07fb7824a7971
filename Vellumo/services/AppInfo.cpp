/*
 * Reads the app's information list from JSON and answers questions about it, with a fallback for
 * each value that is absent or not a text.
 */
#include "AppInfo.h"

#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

static void initInfoResources() { Q_INIT_RESOURCE(generated); }

namespace AppInfo {

QJsonObject load(const QString &path)
{
    // The initialiser runs once, on the first call, so the resource is registered before the
    // default ":/" path is opened.
    static const bool registered = (initInfoResources(), true);
    Q_UNUSED(registered);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 1,048,576 bytes; text cut short there that no longer parses gives an empty
    // object.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1 << 20));
    return doc.isObject() ? doc.object() : QJsonObject();
}

QString versionText(const QJsonObject &info)
{
    const QJsonValue value = info.value(QStringLiteral("CFBundleShortVersionString"));
    return value.isString() ? value.toString() : QStringLiteral("dev");
}

bool hasUpdateFeed(const QJsonObject &info)
{
    const QJsonValue value = info.value(QStringLiteral("SUFeedURL"));
    return value.isString() && !value.toString().trimmed().isEmpty();
}

QString bundleIdentifier() { return QStringLiteral("app.vellumo.Vellumo"); }

QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') + bundleIdentifier();
}

} // namespace AppInfo
