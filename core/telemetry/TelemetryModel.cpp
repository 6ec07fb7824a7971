/*
 * Decides where telemetry may be sent, what an event says and when activity events are due;
 * sending is left to the caller. Configuration texts pass through the address rule and come out
 * either usable or empty. An event is built by a named factory that stores raw values, and these
 * are turned into buckets when properties() is asked for. The activity function keeps its state in
 * the settings store, so its intervals hold across runs.
 */
#include "TelemetryModel.h"

#include "SettingsStore.h"

#include <QRegularExpression>

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1"))
        return true;
    static const QRegularExpression ipv4(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    return ipv4.match(host).hasMatch();
}

} // namespace

namespace ServiceAddress {

bool isAllowed(const QUrl &url)
{
    // A relative or empty address has no host and stops here, before its scheme is looked at.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace ServiceAddress

// Key and host are set together or not at all: a key with a plain http host on another machine
// leaves both empty. The crash-report address is judged separately, so either service can work
// without the other. Strict parsing makes a malformed text an invalid URL, which isAllowed
// refuses, instead of letting QUrl repair it.
TelemetryConfig TelemetryConfig::make(const QString &projectKey, const QString &host,
                                      const QString &crashReportAddress)
{
    TelemetryConfig config;
    const QUrl hostUrl(host.trimmed(), QUrl::StrictMode);
    const QString key = projectKey.trimmed();
    if (!key.isEmpty() && ServiceAddress::isAllowed(hostUrl)) {
        config.projectKey = key;
        config.host = hostUrl;
    }
    const QUrl reportUrl(crashReportAddress.trimmed(), QUrl::StrictMode);
    if (ServiceAddress::isAllowed(reportUrl))
        config.crashReportAddress = reportUrl;
    return config;
}

namespace TelemetryConsent {

// A value that boolValue cannot supply counts as consent; a stored false is what turns sharing
// off.
bool isGranted(const SettingsStore &store)
{
    return store.boolValue(key).value_or(true);
}

} // namespace TelemetryConsent

// ---------------------------------------------------------------------------------------------

TelemetryEvent TelemetryEvent::make(Kind kind, const QString &text, qint64 bytes, qint64 count, bool flag)
{
    TelemetryEvent e(kind);
    e.m_text = text;
    e.m_bytes = bytes;
    e.m_count = count;
    e.m_flag = flag;
    return e;
}

TelemetryEvent TelemetryEvent::appActive(const QString &surface) { return make(Kind::appActive, surface); }
// The arguments change places: junkScanned(5, 2'000'000'000) stores m_count 5 and m_bytes
// 2'000'000'000, which properties() reports as "5" and "1-10GB".
TelemetryEvent TelemetryEvent::junkScanned(qint64 categories, qint64 reclaimable)
{
    return make(Kind::junkScanned, {}, reclaimable, categories);
}
TelemetryEvent TelemetryEvent::cleanedUp(qint64 bytes, qint64 items, const QString &source)
{
    return make(Kind::cleanedUp, source, bytes, items);
}
TelemetryEvent TelemetryEvent::appUninstalled(qint64 bytes) { return make(Kind::appUninstalled, {}, bytes); }
TelemetryEvent TelemetryEvent::photosScanned(qint64 candidates) { return make(Kind::photosScanned, {}, 0, candidates); }
TelemetryEvent TelemetryEvent::photosDeleted(qint64 count) { return make(Kind::photosDeleted, {}, 0, count); }
TelemetryEvent TelemetryEvent::filesDeleted(qint64 bytes, qint64 items)
{
    return make(Kind::filesDeleted, {}, bytes, items);
}
TelemetryEvent TelemetryEvent::storageAlertChanged(bool enabled)
{
    return make(Kind::storageAlertChanged, {}, 0, 0, enabled);
}
TelemetryEvent TelemetryEvent::themeChanged(const QString &theme) { return make(Kind::themeChanged, theme); }
TelemetryEvent TelemetryEvent::feedbackSent(const QString &kind) { return make(Kind::feedbackSent, kind); }
// The 0 fills the unused bytes position so that items lands in m_count.
TelemetryEvent TelemetryEvent::safeToDeleteChecked(qint64 items, const QString &level)
{
    return make(Kind::safeToDeleteChecked, level, 0, items);
}
TelemetryEvent TelemetryEvent::safeToDeleteExplained(const QString &level)
{
    return make(Kind::safeToDeleteExplained, level);
}
TelemetryEvent TelemetryEvent::appOpened() { return make(Kind::appOpened); }
TelemetryEvent TelemetryEvent::firstLaunch() { return make(Kind::firstLaunch); }
TelemetryEvent TelemetryEvent::dailyActive() { return make(Kind::dailyActive); }

// There is no default case, so a compiler can warn when a new Kind lacks a name. The empty return
// covers values outside the enumeration.
QString TelemetryEvent::name() const
{
    switch (m_kind) {
    case Kind::appActive: return QStringLiteral("app_active");
    case Kind::junkScanned: return QStringLiteral("junk_scanned");
    case Kind::cleanedUp: return QStringLiteral("cleaned_up");
    case Kind::appUninstalled: return QStringLiteral("app_uninstalled");
    case Kind::photosScanned: return QStringLiteral("photos_scanned");
    case Kind::photosDeleted: return QStringLiteral("photos_deleted");
    case Kind::filesDeleted: return QStringLiteral("files_deleted");
    case Kind::storageAlertChanged: return QStringLiteral("storage_alert_changed");
    case Kind::themeChanged: return QStringLiteral("theme_changed");
    case Kind::feedbackSent: return QStringLiteral("feedback_sent");
    case Kind::safeToDeleteChecked: return QStringLiteral("safe_to_delete_checked");
    case Kind::safeToDeleteExplained: return QStringLiteral("safe_to_delete_explained");
    case Kind::appOpened: return QStringLiteral("app_opened");
    case Kind::firstLaunch: return QStringLiteral("first_launch");
    case Kind::dailyActive: return QStringLiteral("daily_active");
    }
    return {};
}

// Picks out the fields that the event's factory filled in, so a new event needs matching changes
// in both places. The raw m_bytes leaves this class solely through sizeBucket.
TelemetryProperties TelemetryEvent::properties() const
{
    switch (m_kind) {
    case Kind::appActive:
        return {{QStringLiteral("surface"), m_text}};
    case Kind::junkScanned:
        // The number of categories is reported exactly, unlike item counts, which go through
        // countBucket.
        return {{QStringLiteral("categories"), QString::number(m_count)},
                {QStringLiteral("reclaimable"), sizeBucket(m_bytes)}};
    case Kind::cleanedUp:
        return {{QStringLiteral("size"), sizeBucket(m_bytes)},
                {QStringLiteral("items"), countBucket(m_count)},
                {QStringLiteral("source"), m_text}};
    case Kind::appUninstalled:
        return {{QStringLiteral("size"), sizeBucket(m_bytes)}};
    case Kind::photosScanned:
        return {{QStringLiteral("candidates"), countBucket(m_count)}};
    case Kind::photosDeleted:
        return {{QStringLiteral("count"), countBucket(m_count)}};
    case Kind::filesDeleted:
        return {{QStringLiteral("size"), sizeBucket(m_bytes)}, {QStringLiteral("items"), countBucket(m_count)}};
    case Kind::storageAlertChanged:
        return {{QStringLiteral("enabled"), m_flag ? QStringLiteral("true") : QStringLiteral("false")}};
    case Kind::themeChanged:
        return {{QStringLiteral("theme"), m_text}};
    case Kind::feedbackSent:
        return {{QStringLiteral("kind"), m_text}};
    case Kind::safeToDeleteChecked:
        return {{QStringLiteral("items"), countBucket(m_count)}, {QStringLiteral("level"), m_text}};
    case Kind::safeToDeleteExplained:
        return {{QStringLiteral("level"), m_text}};
    case Kind::appOpened:
    case Kind::firstLaunch:
    case Kind::dailyActive:
        return {};
    }
    return {};
}

// Limits are decimal and belong to the bucket above: 99'999'999 bytes give "<100MB" and
// 100'000'000 give "100MB-1GB". Zero and negative sizes fall into the first bucket.
QString TelemetryEvent::sizeBucket(qint64 bytes)
{
    if (bytes < 100'000'000)
        return QStringLiteral("<100MB");
    if (bytes < 1'000'000'000)
        return QStringLiteral("100MB-1GB");
    if (bytes < 10'000'000'000)
        return QStringLiteral("1-10GB");
    if (bytes < 50'000'000'000)
        return QStringLiteral("10-50GB");
    return QStringLiteral("50GB+");
}

// Zero and one have buckets of their own, and a negative count reads as "0". The tests run
// upwards, so 9 gives "2-9" and 10 gives "10-99".
QString TelemetryEvent::countBucket(qint64 count)
{
    if (count <= 0)
        return QStringLiteral("0");
    if (count == 1)
        return QStringLiteral("1");
    if (count < 10)
        return QStringLiteral("2-9");
    if (count < 100)
        return QStringLiteral("10-99");
    return QStringLiteral("100+");
}

namespace TelemetrySuperProperties {

TelemetryProperties properties(const QString &platform)
{
    return {{QStringLiteral("platform"), platform}};
}

} // namespace TelemetrySuperProperties

namespace TelemetryActivity {

// The two checks are independent, so a call may return no event, either one, or both. With nothing
// stored yet, both are returned. The store is updated as the events are built, before the caller
// sends them, so an event the caller drops is not offered again for that period.
QList<TelemetryEvent> activityEvents(const QString &surface, const QDateTime &now, const QTimeZone &zone,
                                     SettingsStore &store)
{
    QList<TelemetryEvent> events;
    // The interval is compared in milliseconds, 900 * 1000 = 900'000. After an event at 12:00:00,
    // a call at 12:14:59 is not due and one at 12:15:00 is. Without the test for an earlier now, a
    // clock set back would silence the event until it caught up.
    const std::optional<QDateTime> last = store.dateValue(lastActiveKey);
    // Due when never sent, after the interval, or when the clock went back past the last one.
    const bool due = !last || now < *last || last->msecsTo(now) >= minimumInterval * 1000;
    if (due) {
        events.append(TelemetryEvent::appActive(surface));
        // Written only when an event is due; otherwise frequent calls would keep pushing the next
        // one away.
        store.setDate(lastActiveKey, now);
    }
    const QDate day = now.toTimeZone(zone).date();
    const QString dayText = QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
    // Any difference counts, not just a later day, so a move to a zone with another date also
    // gives an event. The fixed-width text keeps the comparison independent of locale.
    if (store.stringValue(lastActiveDayKey) != dayText) {
        events.append(TelemetryEvent::dailyActive());
        store.setString(lastActiveDayKey, dayText);
    }
    return events;
}

} // namespace TelemetryActivity
