/*
 * Sends arbitrary bytes through parsing, application reading and path generation, and returns the
 * first broken rule as text. Input that either reader turns down counts as a pass, so an empty
 * result means refused or well behaved.
 */
#include "InformationListCheck.h"

#include "ApplicationScanner.h"
#include "PropertyList.h"

QString checkInformationList(const QByteArray &data)
{
    const std::optional<QVariantMap> info = PropertyList::parseDictionary(data);
    if (!info)
        return QString();
    const QString bundle = QStringLiteral("/Applications/Fuzzed.app");
    const std::optional<InstalledApplication> app = ApplicationScanner::applicationFromInfo(*info, bundle);
    if (!app)
        return QString();
    if (app->path != bundle)
        return QStringLiteral("bundle path changed");

    // A home that does not exist: nothing is listed, only paths are formed.
    const QString home = QStringLiteral("/nonexistent-vellumo-home");
    for (const ApplicationLocation &location : ApplicationScanner::candidateLocations(*app, home)) {
        const QString &path = location.path;
        // The bundle is the one location that may lie outside the home folder.
        if (path == bundle)
            continue;
        // The slash matters: without it a sibling whose name merely begins like the home folder
        // would pass.
        if (!path.startsWith(home + QLatin1Char('/')))
            return QStringLiteral("location outside the home folder: ") + path;
        // Empty parts are kept by the split, so "a//b" yields an empty component and is reported.
        const QStringList parts = path.mid(home.size() + 1).split(QLatin1Char('/'));
        for (const QString &part : parts) {
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
                return QStringLiteral("location with an empty, \".\" or \"..\" component: ") + path;
            for (QChar c : part) {
                if (c.category() == QChar::Other_Control)
                    return QStringLiteral("control character in a location: ") + path;
            }
        }
    }
    return QString();
}
