#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <QtGlobal>

class SettingsStore;

using TelemetryProperties = QMap<QString, QString>;

// Addresses we send anything to: https, or http to a loopback host (never leaves the machine).
namespace ServiceAddress {
bool isAllowed(const QUrl &url);
}

// The build's analytics key and host and its crash-report address. An empty key means no
// analytics client is set up; an empty report address means no crash reporter is started.
struct TelemetryConfig {
    QString projectKey;
    QUrl host;
    QUrl crashReportAddress;

    // From the build's texts. An address that is not allowed counts as empty, and a key
    // without a usable host is dropped, so a bad build sends nothing rather than in clear.
    static TelemetryConfig make(const QString &projectKey, const QString &host, const QString &crashReportAddress);
};

// The user's switch for anonymous usage data and crash reports; on unless turned off.
namespace TelemetryConsent {
inline const QString key = QStringLiteral("shareAnonymousData");
bool isGranted(const SettingsStore &store);
}

// One usage event. Sizes leave only as size buckets and item counts only as count buckets.
class TelemetryEvent
{
public:
    enum class Kind {
        appActive,
        junkScanned,
        cleanedUp,
        appUninstalled,
        photosScanned,
        photosDeleted,
        filesDeleted,
        storageAlertChanged,
        themeChanged,
        feedbackSent,
        safeToDeleteChecked,
        safeToDeleteExplained,
        appOpened,
        firstLaunch,
        dailyActive,
    };

    static TelemetryEvent appActive(const QString &surface);
    static TelemetryEvent junkScanned(qint64 categories, qint64 reclaimable);
    static TelemetryEvent cleanedUp(qint64 bytes, qint64 items, const QString &source);
    static TelemetryEvent appUninstalled(qint64 bytes);
    static TelemetryEvent photosScanned(qint64 candidates);
    static TelemetryEvent photosDeleted(qint64 count);
    static TelemetryEvent filesDeleted(qint64 bytes, qint64 items);
    static TelemetryEvent storageAlertChanged(bool enabled);
    static TelemetryEvent themeChanged(const QString &theme);
    static TelemetryEvent feedbackSent(const QString &kind);
    static TelemetryEvent safeToDeleteChecked(qint64 items, const QString &level);
    static TelemetryEvent safeToDeleteExplained(const QString &level);
    static TelemetryEvent appOpened();
    static TelemetryEvent firstLaunch();
    static TelemetryEvent dailyActive();

    Kind kind() const { return m_kind; }
    QString name() const;
    TelemetryProperties properties() const;

    static QString sizeBucket(qint64 bytes);
    static QString countBucket(qint64 count);

    bool operator==(const TelemetryEvent &) const = default;

private:
    explicit TelemetryEvent(Kind kind) : m_kind(kind) {}
    static TelemetryEvent make(Kind kind, const QString &text = {}, qint64 bytes = 0, qint64 count = 0,
                               bool flag = false);

    Kind m_kind;
    // The payload; fields a case does not carry keep their defaults.
    QString m_text;
    qint64 m_bytes = 0;
    qint64 m_count = 0;
    bool m_flag = false;
};

// Properties added to every event; the platform's name comes from the platform layer.
namespace TelemetrySuperProperties {
TelemetryProperties properties(const QString &platform);
}

// The activity event at most once per interval per installation, and the daily-active event
// once per calendar day.
namespace TelemetryActivity {
constexpr qint64 minimumInterval = 900; // seconds
inline const QString lastActiveKey = QStringLiteral("telemetryLastActive");
inline const QString lastActiveDayKey = QStringLiteral("telemetryLastActiveDay");

// The events due now for a surface, activity first; updates the two bookkeeping keys.
// The calendar day is taken in zone.
QList<TelemetryEvent> activityEvents(const QString &surface, const QDateTime &now, const QTimeZone &zone,
                                     SettingsStore &store);
}
