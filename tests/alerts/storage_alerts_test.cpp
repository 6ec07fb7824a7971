/*
 * Checks the alert decisions, texts and stored formats as plain calculations, with readings and
 * times passed in as arguments. A rule says whether a reading is past its limit; advance()
 * combines that with the date of the last alert, returns whether to alert now and updates the date
 * in place. evaluateAlerts() does the same on a map keyed by the rule's label and drops entries
 * belonging to other labels. Because the date carries over between calls, the order of readings
 * matters, and runSequence() replays them in order. The remaining tests cover label and
 * notification wording and the strict JSON reading of rules and states.
 */
#include "StorageAlerts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

constexpr qint64 GB = 1'000'000'000;
const QDateTime t0(QDate(2026, 3, 7), QTime(12, 0), QTimeZone::utc());

// The conditional expression yields the field itself, so only the limit of the chosen kind is
// assigned. The other keeps its initial value, and later comparisons rely on usedPercent starting
// at 80.
StorageAlertRule makeRule(StorageAlertRule::Kind kind, double limit, bool repeatDaily, bool enabled)
{
    StorageAlertRule rule;
    rule.enabled = enabled;
    rule.kind = kind;
    (kind == StorageAlertRule::Kind::freeBelow ? rule.freeGigabytes : rule.usedPercent) = limit;
    rule.repeatDaily = repeatDaily;
    return rule;
}

StorageAlertRule freeBelow(double gigabytes, bool repeatDaily, bool enabled = true)
{
    return makeRule(StorageAlertRule::Kind::freeBelow, gigabytes, repeatDaily, enabled);
}

StorageAlertRule usedAbove(double percent, bool repeatDaily = false)
{
    return makeRule(StorageAlertRule::Kind::usedAbove, percent, repeatDaily, true);
}

// One reading of a sequence and what must follow from it.
enum class Date { none, now, kept };
// The date column tells what the stored date must be after the step: absent, equal to this step's
// time, or the same as before. An absent date that stays absent also counts as kept.
struct Step {
    qint64 capacity;
    qint64 available;
    // Measured from t0, not from the previous step. A negative value places the reading before t0.
    qint64 secondsAfterStart;
    bool fires;
    Date date;
};

// The date parameter is a working copy that advance() changes, so each step starts from what the
// previous one left. Passing a date starts the sequence as if an alert had already been sent then.
void runSequence(const StorageAlertRule &rule, const std::vector<Step> &steps,
                 std::optional<QDateTime> date = std::nullopt)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i + 1);
        const QDateTime now = t0.addSecs(step.secondsAfterStart);
        // Copied before the call, because advance() overwrites the date.
        const std::optional<QDateTime> before = date;
        EXPECT_EQ(StorageAlerts::advance(rule, date, step.capacity, step.available, now), step.fires);
        switch (step.date) {
        case Date::none: EXPECT_FALSE(date.has_value()); break;
        case Date::now: EXPECT_EQ(date, now); break;
        case Date::kept: EXPECT_EQ(date, before); break;
        }
    }
}

} // namespace

// Both limits have a value although the kind uses only one of them.
TEST(StorageAlertRule, DefaultRule)
{
    const StorageAlertRule rule = StorageAlertRule::defaultRule();
    EXPECT_FALSE(rule.enabled);
    EXPECT_EQ(rule.kind, StorageAlertRule::Kind::freeBelow);
    EXPECT_EQ(rule.freeGigabytes, 50);
    EXPECT_EQ(rule.usedPercent, 80);
    EXPECT_TRUE(rule.repeatDaily);
    EXPECT_EQ(rule.label(), "below 50 GB free");
}

TEST(StorageAlertRule, LabelsTruncateTheKindsOwnLimit)
{
    struct Case {
        StorageAlertRule rule;
        const char *label;
    };
    // Differs only in the limit its kind does not use, which must not show in the label.
    StorageAlertRule otherLimitDiffers = freeBelow(50, false);
    otherLimitDiffers.usedPercent = 33.3;
    // Limits are cut towards zero, not rounded: 12.7 gives 12, 80.99 gives 80 and -0.5 gives 0.
    // Rules with the same whole number therefore share a label, and with it a state.
    const Case cases[] = {
        {freeBelow(12.7, false), "below 12 GB free"},
        {freeBelow(12.2, true, false), "below 12 GB free"},
        {otherLimitDiffers, "below 50 GB free"},
        {freeBelow(-0.5, false), "below 0 GB free"},
        {freeBelow(1234567, false), "below 1234567 GB free"}, // no grouping
        {usedAbove(80.99), "above 80% full"},
        {usedAbove(100), "above 100% full"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rule.label(), QString::fromUtf8(c.label));
    EXPECT_EQ(StorageAlerts::ruleSummary(usedAbove(90.5)), "above 90% full");
    // A limit no editor writes still gives a label rather than undefined behaviour.
    EXPECT_EQ(freeBelow(std::numeric_limits<double>::infinity(), false).label(), "below 9223372036854775807 GB free");
    // NaN has no integer value to cut to, so it is expected to come out as 0.
    EXPECT_EQ(freeBelow(std::nan(""), false).label(), "below 0 GB free");
}

TEST(StorageAlertRule, KindsAndEquality)
{
    EXPECT_EQ(StorageAlertRule::allKinds(),
              (QList<StorageAlertRule::Kind>{StorageAlertRule::Kind::freeBelow, StorageAlertRule::Kind::usedAbove}));
    EXPECT_EQ(StorageAlertRule::kindFromRawValue("usedAbove"), StorageAlertRule::Kind::usedAbove);
    // Raw values are matched with their exact case.
    EXPECT_FALSE(StorageAlertRule::kindFromRawValue("UsedAbove").has_value());
    EXPECT_EQ(freeBelow(20, true), freeBelow(20.0, true));
    EXPECT_NE(freeBelow(20, true), freeBelow(20, false));
    // Equality covers the unused limit too: 81 instead of the initial 80 makes the rules differ
    // even though both watch free space.
    StorageAlertRule otherPercent = freeBelow(20, true);
    otherPercent.usedPercent = 81;
    EXPECT_NE(freeBelow(20, true), otherPercent);
}

TEST(StorageAlerts, PastTheLimitIsStrict)
{
    struct Case {
        StorageAlertRule rule;
        qint64 capacity;
        qint64 available;
        bool past;
    };
    // Being exactly at the limit is not past it: 20 GB free is fine and one byte less is past. For
    // the percentage, (10000 - 1999) / 10000 is 80.01 %, just over 80. A capacity of zero or less
    // is never past, whatever is free.
    const Case cases[] = {
        {freeBelow(20, false), 500 * GB, 20 * GB, false},
        {freeBelow(20, false), 500 * GB, 20 * GB - 1, true},
        {freeBelow(20, false), 0, 1, false},
        {freeBelow(20, false), -5, 1, false},
        {usedAbove(80), 10000, 2000, false}, // exactly 80 %
        {usedAbove(80), 10000, 1999, true},  // 80.01 %
        {usedAbove(80), 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rule.label().toStdString() << " " << c.available);
        EXPECT_EQ(c.rule.isPast(c.capacity, c.available), c.past);
        EXPECT_EQ(StorageAlerts::isTriggered(c.rule, c.capacity, c.available), c.past);
        // Switching a rule off leaves isPast() unchanged; only isTriggered() takes the switch into
        // account.
        StorageAlertRule disabled = c.rule;
        disabled.enabled = false;
        EXPECT_EQ(disabled.isPast(c.capacity, c.available), c.past);
        EXPECT_FALSE(StorageAlerts::isTriggered(disabled, c.capacity, c.available));
    }
    // Without a positive capacity there is nothing to divide by, and the result is 0.
    EXPECT_EQ(StorageAlerts::usedPercent(0, 10), 0);
    EXPECT_EQ(StorageAlerts::usedPercent(-1, 10), 0);
    EXPECT_DOUBLE_EQ(StorageAlerts::usedPercent(1000, 250), 75);
}

TEST(StorageAlerts, FreeBelowWithoutRepeatAlertsOnceAndRearmsPastTheMargin)
{
    const qint64 cap = 500 * GB;
    // Dipping under 20 GB alerts once. At 21 GB the date stays, so the next dip is silent even
    // three days later. Reaching 22 GB clears the date, and the dip after that alerts again. The
    // gap keeps a reading that hovers around the limit from alerting over and over.
    runSequence(freeBelow(20, false), {
                                          {cap, 19'900'000'000, 0, true, Date::now},
                                          {cap, 19'900'000'000, 3600, false, Date::kept},
                                          {cap, 21 * GB, 7200, false, Date::kept}, // not yet 22 GB
                                          {cap, 19'900'000'000, 7300 + 86400 * 3, false, Date::kept},
                                          {cap, 22 * GB, 7400 + 86400 * 3, false, Date::none},
                                          {cap, 19'900'000'000, 7500 + 86400 * 3, true, Date::now},
                                      });
}

TEST(StorageAlerts, DailyRepeatWaitsAFullDay)
{
    const qint64 cap = 500 * GB;
    // One second short of a day is still quiet, and exactly 86400 seconds is enough. The repeat
    // stores a new date, so the last step is only 60 seconds after an alert and not a day.
    runSequence(freeBelow(20, true), {
                                         {cap, 19'900'000'000, 0, true, Date::now},
                                         {cap, 19'900'000'000, 86399, false, Date::kept},
                                         {cap, 19'900'000'000, 86400, true, Date::now},
                                         {cap, 19'900'000'000, 86400 + 60, false, Date::kept},
                                     });
    // A last alert dated after now (the clock went back) never repeats.
    runSequence(freeBelow(20, true), {{cap, GB, -86400 * 2, false, Date::kept}}, t0);
}

TEST(StorageAlerts, UsedAboveRearmsTwoPointsBelow)
{
    // The same pattern for a percentage: after the alert at 80.01 %, falling to 78.5 % is not
    // enough, so climbing back is silent. At 2200 free, 7800 / 10000 is exactly 78 %, which clears
    // the date and lets the next rise alert.
    runSequence(usedAbove(80), {
                                   {10000, 2000, 0, false, Date::none}, // 80.0 %
                                   {10000, 1999, 10, true, Date::now},  // 80.01 %
                                   {10000, 2150, 20, false, Date::kept}, // 78.5 %
                                   {10000, 1999, 30, false, Date::kept},
                                   {10000, 2200, 40, false, Date::none}, // 78.0 %
                                   {10000, 1999, 50, true, Date::now},
                               });
}

TEST(StorageAlerts, DisabledRulesAndEmptyVolumesChangeNothing)
{
    // A disabled rule with a real reading, an enabled one on a volume of capacity 0.
    struct Case {
        StorageAlertRule rule;
        qint64 capacity;
    };
    // The last case has a negative capacity, which must behave like zero.
    const Case cases[] = {{freeBelow(20, true, false), 500 * GB}, {freeBelow(20, true), 0}, {usedAbove(80), -1}};
    for (const Case &c : cases) {
        // The starting dates and readings are chosen to tempt a change: a date three days old
        // would allow a daily repeat, 0 bytes free would be past the limit, and 100 GB free would
        // clear the date of a 20 GB rule.
        for (const std::optional<QDateTime> &start : {std::optional<QDateTime>(), std::optional<QDateTime>(t0.addDays(-3))}) {
            for (const qint64 available : {qint64(0), 100 * GB}) {
                std::optional<QDateTime> date = start;
                EXPECT_FALSE(StorageAlerts::advance(c.rule, date, c.capacity, available, t0));
                EXPECT_EQ(date, start);
            }
        }
    }
    // The disabled rule's entry is still written to the map.
    StorageAlertStates states;
    // Only 1 GB is free, so it is the switch alone that prevents the alert.
    EXPECT_FALSE(StorageAlerts::evaluateAlerts(freeBelow(20, true, false), states, 500 * GB, GB, t0));
    ASSERT_EQ(states.keys(), QStringList{"below 20 GB free"});
    EXPECT_FALSE(states.first().alertedAt.has_value());
}

TEST(StorageAlerts, EvaluationKeepsOnlyTheRulesOwnState)
{
    StorageAlertStates states;
    // Recent enough to silence its own rule, but the 40 GB rule has another label and so starts
    // without a date.
    states.insert("below 50 GB free", {t0.addSecs(-60)});
    states.insert("above 80% full", {});
    const StorageAlertRule rule = freeBelow(40, false);
    const std::optional<StorageAlertRule> fired = StorageAlerts::evaluateAlerts(rule, states, 500 * GB, 30 * GB, t0);
    EXPECT_EQ(fired, rule);
    ASSERT_EQ(states.keys(), QStringList{"below 40 GB free"});
    EXPECT_EQ(states.value("below 40 GB free").alertedAt, t0);

    // A rule whose limit only differs after the point shares the state, and stays quiet.
    EXPECT_FALSE(StorageAlerts::evaluateAlerts(freeBelow(40.6, false), states, 500 * GB, 30 * GB, t0.addSecs(60)));
    EXPECT_EQ(states.value("below 40 GB free").alertedAt, t0);

    // First evaluation of the default rule: one entry without a date.
    StorageAlertStates fresh;
    EXPECT_FALSE(StorageAlerts::evaluateAlerts(StorageAlertRule::defaultRule(), fresh, 500 * GB, 10 * GB, t0));
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_FALSE(fresh.value("below 50 GB free").alertedAt.has_value());
}

TEST(StorageAlerts, NotificationTexts)
{
    struct Case {
        StorageAlertRule rule;
        qint64 capacity;
        qint64 available;
        const char *title;
        const char *body;
    };
    // The measured percentage is rounded while the limit is cut: 45.5 of 500 GB free is 90.9 %
    // used and reads 91%, but a limit of 85.9 reads 85%. A capacity of 0 still gives a title, with
    // 0%. The text is built even for a reading that is not past the limit.
    const Case cases[] = {
        {usedAbove(90), 500 * GB, 45'500'000'000, "Storage is 91% full",
         "Your Mac is past your 90% alert, with 45.5 GB free. Open Vellumo to free up space."},
        {usedAbove(85.9), 1000, 125, "Storage is 88% full", // 87.5 rounds up
         "Your Mac is past your 85% alert, with 125 bytes free. Open Vellumo to free up space."},
        {usedAbove(80), 0, 0, "Storage is 0% full",
         "Your Mac is past your 80% alert, with Zero KB free. Open Vellumo to free up space."},
        {freeBelow(20.9, false), 500 * GB, 9'800'000'000, "Storage is running low",
         "Only 9.8 GB is free on your Mac, below your 20 GB alert. Open Vellumo to free up space."},
    };
    for (const Case &c : cases) {
        const StorageAlerts::NotificationText text =
            StorageAlerts::notificationText(c.rule, c.capacity, c.available, QStringLiteral("Mac"));
        // The word "Mac" passed above appears in the body, so the caller chooses what the device
        // is called.
        EXPECT_EQ(text.title, QString::fromUtf8(c.title));
        EXPECT_EQ(text.body, QString::fromUtf8(c.body));
    }
}

TEST(StorageAlertRule, JsonRoundTripAndStrictReading)
{
    StorageAlertRule rule = usedAbove(92.5, true);
    // Both limits are written whichever kind is active. 12.25 and 92.5 are exact in binary, so
    // comparing the doubles for equality is sound.
    rule.freeGigabytes = 12.25;
    const std::optional<QByteArray> json = rule.toJson();
    ASSERT_TRUE(json.has_value());
    const QJsonObject object = QJsonDocument::fromJson(*json).object();
    EXPECT_EQ(object.value("kind").toString(), "usedAbove");
    EXPECT_EQ(object.value("freeGigabytes").toDouble(), 12.25);
    EXPECT_EQ(object.size(), 5);
    EXPECT_EQ(StorageAlertRule::fromJson(*json), rule);

    const QByteArray good = R"({"enabled":true,"kind":"freeBelow","freeGigabytes":20,"usedPercent":80,"repeatDaily":false})";
    EXPECT_EQ(StorageAlertRule::fromJson(good), freeBelow(20, false));
    // Member order does not matter; unknown members are ignored.
    EXPECT_EQ(StorageAlertRule::fromJson(
                  R"({"repeatDaily":false,"usedPercent":80,"freeGigabytes":20,"kind":"freeBelow","enabled":true,"x":1})"),
              freeBelow(20, false));

    // Nothing is filled in or converted: a missing member, an unknown kind, 1 for true, "20" for
    // 20 or null each reject the whole rule. The range check covers both limits whatever the kind,
    // and 9223372036854775808 is 2^63, the first value above the signed 64-bit range.
    const char *unreadable[] = {
        "not json",
        "[]",
        R"({"enabled":true,"kind":"freeBelow","freeGigabytes":20,"usedPercent":80})",
        R"({"enabled":true,"kind":"freeAbove","freeGigabytes":20,"usedPercent":80,"repeatDaily":false})",
        R"({"enabled":1,"kind":"freeBelow","freeGigabytes":20,"usedPercent":80,"repeatDaily":false})",
        R"({"enabled":true,"kind":"freeBelow","freeGigabytes":"20","usedPercent":80,"repeatDaily":false})",
        R"({"enabled":true,"kind":"freeBelow","freeGigabytes":null,"usedPercent":80,"repeatDaily":false})",
        // Limits outside the signed 64-bit range (hand-edited files).
        R"({"enabled":true,"kind":"freeBelow","freeGigabytes":1e300,"usedPercent":80,"repeatDaily":false})",
        R"({"enabled":true,"kind":"freeBelow","freeGigabytes":20,"usedPercent":-9.3e18,"repeatDaily":false})",
        R"({"enabled":true,"kind":"usedAbove","freeGigabytes":9223372036854775808,"usedPercent":80,"repeatDaily":false})",
    };
    for (const char *bad : unreadable)
        EXPECT_FALSE(StorageAlertRule::fromJson(bad).has_value()) << bad;
    // Both limits are just inside the range of about 9.22e18 either way, so size alone does not
    // make them unreadable.
    EXPECT_TRUE(StorageAlertRule::fromJson(
                    R"({"enabled":true,"kind":"freeBelow","freeGigabytes":9.2e18,"usedPercent":-9.2e18,"repeatDaily":false})")
                    .has_value());

    StorageAlertRule notFinite = rule;
    // JSON has no notation for infinity, so the rule is not written at all.
    notFinite.usedPercent = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(notFinite.toJson().has_value());
}

TEST(StorageAlertStates, JsonCountsSecondsFrom2001)
{
    // Midnight UTC on 1 January 2001, in Unix seconds.
    EXPECT_EQ(StorageAlerts::referenceDate().toSecsSinceEpoch(), 978307200);
    StorageAlertStates states;
    states.insert("below 50 GB free", {});
    EXPECT_EQ(StorageAlerts::statesToJson(states), R"({"below 50 GB free":{}})");
    // 1500 ms after the reference date is written as 1.5, so fractions of a second survive the
    // round trip.
    states.insert("below 50 GB free", {StorageAlerts::referenceDate().addMSecs(1500)});
    EXPECT_EQ(StorageAlerts::statesToJson(states), R"({"below 50 GB free":{"alertedAt":1.5}})");
    EXPECT_EQ(StorageAlerts::statesFromJson(StorageAlerts::statesToJson(states)), states);

    // A missing date and a null one both read as no date.
    const std::optional<StorageAlertStates> read =
        StorageAlerts::statesFromJson(R"({"a":{},"b":{"alertedAt":null},"c":{"alertedAt":794577600}})");
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->value("a").alertedAt.has_value());
    EXPECT_FALSE(read->value("b").alertedAt.has_value());
    // 978307200 + 794577600 = 1772884800 Unix seconds, which is noon UTC on 7 March 2026.
    EXPECT_EQ(read->value("c").alertedAt, t0);
    EXPECT_EQ(StorageAlerts::statesFromJson("{}"), StorageAlertStates());

    // The map is read whole or not at all: an entry that is not an object, or a date that is text
    // or far too large, rejects everything. An empty object, by contrast, is a valid map without
    // entries.
    for (const char *bad : {"", "[]", R"({"a":1})", R"({"a":{"alertedAt":"yesterday"}})", R"({"a":{"alertedAt":1e300}})"})
        EXPECT_FALSE(StorageAlerts::statesFromJson(bad).has_value()) << bad;
}
