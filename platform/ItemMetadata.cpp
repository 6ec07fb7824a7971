/*
 * Finds when an item was last used by parsing the desktop's recently-used list and caching its
 * dates by path. lastUsed stats the list on each call and parses it again when its stamp has
 * changed, so other lookups cost one stat and one hash search. One mutex guards the stamp and the
 * dates, because const calls change them.
 */
#include "ItemMetadata.h"

#include "Bundles.h"

#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>

#include <sys/stat.h>

namespace {

// Folders that macOS shows as one item.
QDateTime isoDate(QStringView text)
{
    QDateTime date = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    return date.isValid() ? date : QDateTime();
}

// An invalid candidate, such as one from a missing attribute, changes nothing, and an invalid
// latest gives way to the first valid date.
void keepLatest(QDateTime &latest, const QDateTime &candidate)
{
    if (candidate.isValid() && (!latest.isValid() || candidate > latest))
        latest = candidate;
}

} // namespace

ItemMetadata::ItemMetadata(const QString &recentlyUsedFile, qint64 maximumSize)
    : m_file(recentlyUsedFile)
    , m_maximumSize(maximumSize)
{
}

QString ItemMetadata::defaultRecentlyUsedFile()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.startsWith(QLatin1Char('/')))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return Paths::standardized(dataHome) + QStringLiteral("/recently-used.xbel");
}

bool ItemMetadata::hasBundleExtension(const QString &path)
{
    return Bundles::isPackageName(path);
}

QHash<QString, QDateTime> ItemMetadata::parseRecentlyUsed(const QByteArray &xml)
{
    QHash<QString, QDateTime> dates;
    QXmlStreamReader reader(xml);
    // Names are compared with their prefix as written, so bookmark:application matches without the
    // prefix being resolved.
    reader.setNamespaceProcessing(false);
    QString current; // the local path of the bookmark being read
    QDateTime latest;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (reader.qualifiedName() == QLatin1String("bookmark")) {
                const QUrl url(attributes.value(QLatin1String("href")).toString());
                // An empty path marks a bookmark to skip: its application elements and its end tag
                // then add nothing.
                current = url.isLocalFile() ? Paths::standardized(url.toLocalFile()) : QString();
                latest = QDateTime();
                for (const char *name : {"added", "modified", "visited"})
                    keepLatest(latest, isoDate(attributes.value(QLatin1String(name))));
            } else if (!current.isEmpty() && reader.qualifiedName() == QLatin1String("bookmark:application")) {
                keepLatest(latest, isoDate(attributes.value(QLatin1String("modified"))));
                // Older writers give seconds since 1970.
                bool ok = false;
                const qint64 seconds = attributes.value(QLatin1String("timestamp")).toLongLong(&ok);
                if (ok)
                    keepLatest(latest, QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
            }
        } else if (token == QXmlStreamReader::EndElement && reader.qualifiedName() == QLatin1String("bookmark")) {
            if (!current.isEmpty() && latest.isValid()) {
                // A file listed twice keeps its later date: with 100 s in one bookmark and 200 s
                // in another the result is 200 s in either order, since a new entry starts out
                // invalid.
                QDateTime &kept = dates[current];
                keepLatest(kept, latest);
            }
            current.clear();
        }
    }
    if (reader.hasError())
        return {};
    return dates;
}

std::optional<QDateTime> ItemMetadata::lastUsed(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    struct stat st;
    const QByteArray encoded = Paths::encoded(m_file);
    std::optional<Stamp> stamp;
    // The inode catches a list replaced by renaming a new file over it, even where size and time
    // agree.
    if (::stat(encoded.constData(), &st) == 0 && S_ISREG(st.st_mode))
        stamp = Stamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, quint64(st.st_ino)};
    if (stamp != m_stamp) {
        // Stored before the read, so a list that is too large or unreadable is not tried again
        // until it changes. A list that vanishes empties the dates.
        m_stamp = stamp;
        m_dates.clear();
        if (stamp && stamp->size <= m_maximumSize) {
            QFile file(m_file);
            // At most one byte past the limit is read, even if the list grew after the stat; the
            // size check below then drops the dates.
            if (file.open(QIODevice::ReadOnly))
                m_dates = parseRecentlyUsed(file.read(m_maximumSize + 1));
            if (file.error() != QFileDevice::NoError || file.size() > m_maximumSize)
                m_dates.clear();
        }
    }
    const auto it = m_dates.constFind(Paths::standardized(path));
    if (it == m_dates.constEnd())
        return std::nullopt;
    return *it;
}
