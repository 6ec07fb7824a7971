#pragma once

#include <QJsonObject>
#include <QString>

// The app's information list: a JSON resource the build writes (version, update feed).
namespace AppInfo {

// The list at path; an empty object when it is missing or not a JSON object.
QJsonObject load(const QString &path = QStringLiteral(":/AppInfo.json"));

// "CFBundleShortVersionString" when present and a text, else "dev".
QString versionText(const QJsonObject &info);
// True when "SUFeedURL" holds a non-empty text.
bool hasUpdateFeed(const QJsonObject &info);

// The app's bundle identifier, one constant for the whole build.
QString bundleIdentifier();
// Where the app keeps its own caches: ~/.cache/<bundle identifier> (XDG_CACHE_HOME honoured),
// named so that Smart Clean never offers them.
QString cacheFolder();

} // namespace AppInfo
