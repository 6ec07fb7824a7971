#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <optional>

// The user's storage alert: fire when free space falls below a number of gigabytes, or when
// used space rises above a percentage of the volume.
struct StorageAlertRule {
    enum class Kind { freeBelow, usedAbove };

    bool enabled = false;
    Kind kind = Kind::freeBelow;
    double freeGigabytes = 50; // decimal gigabytes
    double usedPercent = 80;
    bool repeatDaily = true;

    static StorageAlertRule defaultRule() { return {}; }

    static QList<Kind> allKinds() { return {Kind::freeBelow, Kind::usedAbove}; }
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString &raw);

    // "below 50 GB free" / "above 80% full": what the user reads, and the key of the rule's state.
    QString label() const;
    // Whether a reading is past the limit, enabled or not.
    bool isPast(qint64 capacity, qint64 available) const;

    // Compact JSON; nullopt when a limit has no JSON form (not finite).
    std::optional<QByteArray> toJson() const;
    // Nullopt when the data is not a complete, valid rule (also when a limit lies outside the
    // signed 64-bit range, which the label could not show).
    static std::optional<StorageAlertRule> fromJson(const QByteArray &json);

    bool operator==(const StorageAlertRule &) const = default;
};

// When a rule last alerted; no date means armed.
struct StorageAlertState {
    std::optional<QDateTime> alertedAt;

    bool operator==(const StorageAlertState &) const = default;
};

// Label -> state of that rule.
using StorageAlertStates = QMap<QString, StorageAlertState>;

namespace StorageAlerts {

// Dates in the stored states count seconds from this moment.
QDateTime referenceDate();

double usedPercent(qint64 capacity, qint64 available);
// Enabled and past the limit: the volume is shown as past the alert.
bool isTriggered(const StorageAlertRule &rule, qint64 capacity, qint64 available);
// Decides one reading for one rule: fires (and records now) or re-arms past the margin.
bool advance(const StorageAlertRule &rule, std::optional<QDateTime> &alertedAt, qint64 capacity,
             qint64 available, const QDateTime &now);
// Keeps only the rule's own state in the map, advances it, and returns the rule when it fired.
std::optional<StorageAlertRule> evaluateAlerts(const StorageAlertRule &rule, StorageAlertStates &states,
                                               qint64 capacity, qint64 available, const QDateTime &now);

QString ruleSummary(const StorageAlertRule &rule);

struct NotificationText {
    QString title;
    QString body;
};
NotificationText notificationText(const StorageAlertRule &rule, qint64 capacity, qint64 available,
                                  const QString &computer);

QByteArray statesToJson(const StorageAlertStates &states);
std::optional<StorageAlertStates> statesFromJson(const QByteArray &json);

} // namespace StorageAlerts
