/*
 * Reads the feed's JSON into an UpdateFeedEntry and orders dotted version numbers. parse() and
 * compareVersions() both rely on versionNumbers() to decide what counts as a version.
 */
#include "UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace UpdateFeed {

std::optional<QList<int>> versionNumbers(const QString &version)
{
    // One to six parts of at most six digits each, so a part is at most 999999 and toInt() cannot
    // overflow.
    static const QRegularExpression dotted(QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,6}){0,5}$"));
    if (!dotted.match(version).hasMatch())
        return std::nullopt;
    QList<int> numbers;
    for (const QString &part : version.split(QLatin1Char('.')))
        numbers << part.toInt();
    return numbers;
}

int compareVersions(const QString &a, const QString &b)
{
    const std::optional<QList<int>> x = versionNumbers(a);
    const std::optional<QList<int>> y = versionNumbers(b);
    if (!x || !y)
        return 0;
    for (qsizetype i = 0; i < std::max(x->size(), y->size()); ++i) {
        // Past the end of the shorter list value() gives 0: 1.2 equals 1.2.0, but against 1.2.1
        // the third step compares 0 with 1 and returns -1.
        const int l = x->value(i, 0);
        const int r = y->value(i, 0);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateFeedEntry> parse(const QByteArray &json)
{
    if (json.size() > maximumBytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QString version = o.value(QStringLiteral("version")).toString();
    const QUrl page(o.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    // Missing or non-text fields arrive here as empty strings and are refused; only the notes may
    // be absent.
    if (!versionNumbers(version) || !page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty())
        return std::nullopt;
    return UpdateFeedEntry{version, o.value(QStringLiteral("notes")).toString().left(maximumNotes), page};
}

} // namespace UpdateFeed
