/*
 * Decides when a disk's fill level deserves a notification, words that notification, and stores
 * rules and alert states as JSON. A reading enters through evaluateAlerts(), which finds the state
 * saved under the rule's label and hands it to advance(). There the alert date acts as a latch:
 * empty means armed, set means already notified. The caller keeps the states between readings and
 * passes the current time in, as no clock is read here. The two JSON readers accept a document
 * whole or not at all.
 */
#include "StorageAlerts.h"

#include "ByteCountFormatter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

// Decimal gigabytes, 10^9 bytes, so a limit of 20 means 20,000,000,000 bytes.
constexpr double kGigabyte = 1'000'000'000.0;
constexpr qint64 kDayMSecs = 86'400'000;
constexpr double kRearmMargin = 2; // gigabytes or percentage points
constexpr double kTwoTo63 = 9223372036854775808.0;
// Stored alert dates beyond this many seconds from the reference date are not believed.
constexpr double kLargestStoredSeconds = 1e12;

// The upper bound is exclusive because 2^63 is exact as a double but one more than the largest
// qint64, which a double cannot hold exactly.
bool fitsInt64(double value)
{
    return value >= -kTwoTo63 && value < kTwoTo63; // false for NaN too
}

// The integer part of a limit, truncated toward zero; limits outside the 64-bit range (never
// written by the editor) are clamped rather than converted undefinedly.
qint64 integerPart(double value)
{
    if (std::isnan(value))
        return 0;
    if (!fitsInt64(value))
        return value < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return static_cast<qint64>(std::trunc(value));
}

// Subtracts as integers first, since doubles lose single bytes above 2^53. Only when that
// overflows, as with a huge capacity and a negative available figure, does it fall back to
// doubles. More available than capacity gives a negative result.
double usedBytes(qint64 capacity, qint64 available)
{
    qint64 used = 0;
    if (__builtin_sub_overflow(capacity, available, &used))
        return static_cast<double>(capacity) - static_cast<double>(available);
    return static_cast<double>(used);
}

// These names are the stored format, shared by the writers and readers below; renaming one makes
// rules saved earlier unreadable.
const QLatin1String kEnabled("enabled");
const QLatin1String kKind("kind");
const QLatin1String kFreeGigabytes("freeGigabytes");
const QLatin1String kUsedPercent("usedPercent");
const QLatin1String kRepeatDaily("repeatDaily");
const QLatin1String kAlertedAt("alertedAt");

} // namespace

QString StorageAlertRule::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::freeBelow: return QStringLiteral("freeBelow");
    case Kind::usedAbove: return QStringLiteral("usedAbove");
    }
    return {};
}

// Goes through rawValue() so that the two directions cannot drift apart. The match is exact,
// including case.
std::optional<StorageAlertRule::Kind> StorageAlertRule::kindFromRawValue(const QString &raw)
{
    for (Kind kind : allKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

// More than display text: evaluateAlerts() files the alert state under it, so changing the wording
// makes saved states unfindable. Fractions are cut, not rounded, so a limit of 20.9 reads "below
// 20 GB free".
QString StorageAlertRule::label() const
{
    switch (kind) {
    case Kind::freeBelow:
        return QStringLiteral("below ") + QString::number(integerPart(freeGigabytes)) + QStringLiteral(" GB free");
    case Kind::usedAbove:
        return QStringLiteral("above ") + QString::number(integerPart(usedPercent)) + QStringLiteral("% full");
    }
    return {};
}

// Both comparisons are strict, so a reading exactly at the limit is not past it: with a limit of
// 20 GB, 19,999,999,999 free bytes are past and 20,000,000,000 are not.
bool StorageAlertRule::isPast(qint64 capacity, qint64 available) const
{
    // Without a usable capacity there is no reading to judge, and even a free figure of zero must
    // not count as low.
    if (capacity <= 0)
        return false;
    switch (kind) {
    case Kind::usedAbove:
        return StorageAlerts::usedPercent(capacity, available) > usedPercent;
    case Kind::freeBelow:
        return static_cast<double>(available) < freeGigabytes * kGigabyte;
    }
    return false;
}

std::optional<QByteArray> StorageAlertRule::toJson() const
{
    // JSON has no form for NaN or infinity, and fromJson() would refuse whatever stood in place of
    // the number.
    if (!std::isfinite(freeGigabytes) || !std::isfinite(usedPercent))
        return std::nullopt;
    const QJsonObject object{
        {kEnabled, enabled},
        {kKind, rawValue(kind)},
        {kFreeGigabytes, freeGigabytes},
        {kUsedPercent, usedPercent},
        {kRepeatDaily, repeatDaily},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Every field is required and must have its exact type; a missing one is an undefined value and
// fails the same checks. No defaults are filled in, so the caller gets either a complete rule or
// nothing.
std::optional<StorageAlertRule> StorageAlertRule::fromJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue enabled = object.value(kEnabled);
    const QJsonValue kind = object.value(kKind);
    const QJsonValue freeGigabytes = object.value(kFreeGigabytes);
    const QJsonValue usedPercent = object.value(kUsedPercent);
    const QJsonValue repeatDaily = object.value(kRepeatDaily);
    if (!enabled.isBool() || !kind.isString() || !freeGigabytes.isDouble() || !usedPercent.isDouble()
        || !repeatDaily.isBool())
        return std::nullopt;
    const std::optional<Kind> parsedKind = kindFromRawValue(kind.toString());
    if (!parsedKind)
        return std::nullopt;
    StorageAlertRule rule;
    rule.enabled = enabled.toBool();
    rule.kind = *parsedKind;
    rule.freeGigabytes = freeGigabytes.toDouble();
    rule.usedPercent = usedPercent.toDouble();
    rule.repeatDaily = repeatDaily.toBool();
    // A hand-edited file may hold limits the label cannot show as an integer.
    if (!fitsInt64(rule.freeGigabytes) || !fitsInt64(rule.usedPercent))
        return std::nullopt;
    return rule;
}

namespace StorageAlerts {

// The zero point of stored alert dates. Writer and reader must use the same one, or saved dates
// shift.
QDateTime referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// Not clamped: 500 GB with 50 GB available gives 90, while more available than capacity gives a
// negative percentage.
double usedPercent(qint64 capacity, qint64 available)
{
    if (capacity <= 0)
        return 0;
    return usedBytes(capacity, available) / static_cast<double>(capacity) * 100;
}

// Looks at the present reading only, so it stays true for as long as the limit is passed, unlike
// advance(), which is true just when a notification is due.
bool isTriggered(const StorageAlertRule &rule, qint64 capacity, qint64 available)
{
    return rule.enabled && rule.isPast(capacity, available);
}

// Returns true when a notification is due and updates the latch. With a limit of 90 percent and no
// daily repeat, readings of 91, 89, 91, 88, 91 give true, false, false, false, true: 89 is too
// close to re-arm, 88 does.
bool advance(const StorageAlertRule &rule, std::optional<QDateTime> &alertedAt, qint64 capacity,
             qint64 available, const QDateTime &now)
{
    // Leaves the date as it is, so switching a rule off and on or one failed reading does not
    // cause a second notification.
    if (!rule.enabled || capacity <= 0)
        return false;
    if (rule.isPast(capacity, available)) {
        // A date after now (clock set back) gives a negative interval: no repeat.
        const bool fires = !alertedAt || (rule.repeatDaily && alertedAt->msecsTo(now) >= kDayMSecs);
        // A repeat also moves the date, so the next one is due a full day after this one.
        if (fires)
            alertedAt = now;
        return fires;
    }
    if (alertedAt) {
        // Re-arm only once the reading is clearly back, so hovering at the limit stays quiet.
        bool recovered = false;
        switch (rule.kind) {
        case StorageAlertRule::Kind::usedAbove:
            // A limit of 90 re-arms at 88 percent or less.
            recovered = usedPercent(capacity, available) <= rule.usedPercent - kRearmMargin;
            break;
        case StorageAlertRule::Kind::freeBelow:
            // The margin goes the other way here, since recovery means more free space: a limit of
            // 20 re-arms at 22 GB or more.
            recovered = static_cast<double>(available) >= (rule.freeGigabytes + kRearmMargin) * kGigabyte;
            break;
        }
        if (recovered)
            alertedAt.reset();
    }
    return false;
}

// Keeps a state for the current rule only. A rule with a different label starts armed and may fire
// on its first reading, even if the old one had just fired.
std::optional<StorageAlertRule> evaluateAlerts(const StorageAlertRule &rule, StorageAlertStates &states,
                                               qint64 capacity, qint64 available, const QDateTime &now)
{
    const QString label = rule.label();
    // Copied out before the clear; a label not yet known gives a default state, which is armed.
    StorageAlertState state = states.value(label);
    states.clear();
    const bool fired = advance(rule, state.alertedAt, capacity, available, now);
    // Stored whether or not it fired, because advance() may also have re-armed it.
    states.insert(label, state);
    if (fired)
        return rule;
    return std::nullopt;
}

QString ruleSummary(const StorageAlertRule &rule)
{
    return rule.label();
}

NotificationText notificationText(const StorageAlertRule &rule, qint64 capacity, qint64 available,
                                  const QString &computer)
{
    const QString freeText = ByteCountFormatter::file(available);
    switch (rule.kind) {
    case StorageAlertRule::Kind::usedAbove: {
        const double percent = capacity >= 1 ? usedBytes(capacity, available) / static_cast<double>(capacity) * 100 : 0;
        // The reading is rounded while the limit is cut: 90.6 percent used against a limit of 90.6
        // shows as 91 and 90.
        const qint64 rounded = integerPart(std::round(percent));
        return {
            QStringLiteral("Storage is ") + QString::number(rounded) + QStringLiteral("% full"),
            QStringLiteral("Your ") + computer + QStringLiteral(" is past your ")
                + QString::number(integerPart(rule.usedPercent)) + QStringLiteral("% alert, with ") + freeText
                + QStringLiteral(" free. Open Vellumo to free up space."),
        };
    }
    case StorageAlertRule::Kind::freeBelow:
        return {
            QStringLiteral("Storage is running low"),
            QStringLiteral("Only ") + freeText + QStringLiteral(" is free on your ") + computer
                + QStringLiteral(", below your ") + QString::number(integerPart(rule.freeGigabytes))
                + QStringLiteral(" GB alert. Open Vellumo to free up space."),
        };
    }
    return {};
}

// Writes one object per label. An armed state becomes an empty object, which statesFromJson()
// reads back as armed.
QByteArray statesToJson(const StorageAlertStates &states)
{
    const QDateTime reference = referenceDate();
    QJsonObject object;
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        QJsonObject state;
        if (it->alertedAt)
            state.insert(kAlertedAt, static_cast<double>(reference.msecsTo(*it->alertedAt)) / 1000.0);
        object.insert(it.key(), state);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<StorageAlertStates> statesFromJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QDateTime reference = referenceDate();
    StorageAlertStates states;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One malformed entry rejects the whole document, so the caller never gets a partial set
        // of states.
        if (!it.value().isObject())
            return std::nullopt;
        const QJsonValue date = it.value().toObject().value(kAlertedAt);
        StorageAlertState state;
        if (date.isDouble()) {
            const double seconds = date.toDouble();
            // The bound also keeps the conversion to milliseconds in range: 1e12 seconds are 1e15
            // milliseconds, well within 64 bits.
            if (!std::isfinite(seconds) || std::fabs(seconds) > kLargestStoredSeconds)
                return std::nullopt;
            // Rounding recovers the millisecond that was written, as a decimal fraction such as
            // 0.123 is not exact in a double.
            state.alertedAt = reference.addMSecs(qRound64(seconds * 1000.0));
        } else if (!date.isUndefined() && !date.isNull()) {
            // A missing or null date means armed; any other type, such as a string, is refused.
            return std::nullopt;
        }
        states.insert(it.key(), state);
    }
    return states;
}

} // namespace StorageAlerts
