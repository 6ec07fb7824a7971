// The explanation state machine over a scripted model, the safety check, and the review
// sheet after "Safe to delete?" with its verdict rows and explanation blocks.
#include "DetailedExplanationView.h"
#include "DetailedExplanations.h"
#include "RemovalButton.h"
#include "RemovalReviewSheet.h"
#include "ReviewList.h"
#include "SafetyCheck.h"
#include "SafetyViews.h"
#include "TrashChoice.h"

#include "../app/AppTestSupport.h"
#include "ArmingClock.h"
#include "FakeLanguageModel.h"
#include "Fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using State = DetailedExplanations::State;
using Kind = State::Kind;

const SafeToDelete::Verdict kReview{SafeToDelete::Level::review, QStringLiteral("Made by an app you still use."), {QStringLiteral("It holds settings.")}};

// Runs DetailedExplanations over the fake model with its surroundings replaced by counters and
// flags. explanations is declared last so that it is destroyed first, before the list and atomics
// its callbacks reach through this.
struct Explaining {
    std::shared_ptr<FakeLanguageModel> model = std::make_shared<FakeLanguageModel>();
    QStringList events;
    std::atomic<bool> promptHeld{false};
    std::atomic<int> prompts{0};
    std::unique_ptr<DetailedExplanations> explanations;

    explicit Explaining(std::optional<RunningSystem> where = std::nullopt)
    {
        DetailedExplanations::Environment env;
        if (where)
            env.where = *where;
        env.model = model;
        // The advice on languages depends on this one: en-IN is what makes the message speak of
        // English (India).
        env.preferredLanguages = [] { return QStringList{QStringLiteral("en-IN")}; };
        env.buildPrompt = [this](const DiskEntry &entry, const SafeToDelete::Verdict &) {
            // Counted before the wait, so a test can tell that a build has begun and is being
            // held, and cancel it right there.
            ++prompts;
            while (promptHeld)
                QThread::msleep(2);
            return QStringLiteral("Path: ") + entry.path();
        };
        env.trackExplained = [this](const QString &level) { events << level; };
        explanations = std::make_unique<DetailedExplanations>(env);
    }
    std::optional<State> state(const QString &key = QStringLiteral("/home/test/a")) { return explanations->state(key); }
    // Both conditions are needed: after cancelAll() the running count is zero at once, while a
    // state may still say writing until its task notices. A key without a state counts as settled.
    bool settled(const QString &key = QStringLiteral("/home/test/a"))
    {
        return waitUntil([&] { return explanations->runningCount() == 0 && (!state(key) || state(key)->kind != Kind::writing); });
    }
};

// The default path is also the default key of state() and settled(), so tests with one item
// needn't name it.
DiskEntry item(const QString &path = QStringLiteral("/home/test/a")) { return fileEntry(path, 100); }

// A whole answer with the three fields the parser wants. The texts go in unescaped, so a quote or
// backslash in one would break the JSON.
QString answer(const char *a, const char *b, const char *c)
{
    return QStringLiteral("{\"whatItIs\":\"%1\",\"whatItsFor\":\"%2\",\"ifDeleted\":\"%3\"}").arg(a, b, c);
}

} // namespace

TEST(DetailedExplanations, ExplainTwiceStartsOneTaskAndStreamsOneRow)
{
    Explaining x;
    // Holding the model keeps the first request open, so the second explain() surely arrives while
    // the row is still being written.
    x.model->held = true;
    // The first partial breaks off inside a JSON string, as a stream does; the second is the full
    // object. Both belong to one script, so one request plays them.
    x.model->setScripts({{{QStringLiteral("{\"whatItIs\":\"A ca"), answer("A cache.", "Speed.", "Rebuilt.")}}});
    QSignalSpy rows(x.explanations.get(), &DetailedExplanations::stateChanged);
    x.explanations->explain(item(), kReview);
    ASSERT_TRUE(x.state());
    // Checked without waiting: explain() sets the writing state before it returns.
    EXPECT_EQ(*x.state(), (State{Kind::writing, {}, {}}));
    x.explanations->explain(item(), kReview);
    EXPECT_EQ(x.explanations->runningCount(), 1);
    x.model->held = false;
    ASSERT_TRUE(x.settled());
    EXPECT_EQ(x.model->calls.load(), 1);
    EXPECT_EQ(x.state()->kind, Kind::done);
    EXPECT_EQ(x.state()->parts, (DetailedExplanations::Parts{QStringLiteral("A cache."), QStringLiteral("Speed."), QStringLiteral("Rebuilt.")}));
    EXPECT_EQ(x.events, QStringList{QStringLiteral("review")});
    EXPECT_EQ(x.model->lastPrompt(), QStringLiteral("Path: /home/test/a"));
    for (const QList<QVariant> &signal : rows)
        EXPECT_EQ(signal.value(0).toString(), QStringLiteral("/home/test/a")) << "a row other than the item's changed";
    // Done stays: a third call starts nothing.
    x.explanations->explain(item(), kReview);
    // Read straight after the call, when a newly started task would still be counted.
    EXPECT_EQ(x.explanations->runningCount(), 0);
    EXPECT_EQ(x.model->calls.load(), 1);
}

TEST(DetailedExplanations, TheModelIsToldWhichComputerAndSystemItExplains)
{
    FixtureTree tree;
    // The two names differ on purpose. The texts expected below say "Fixture OS well-known apps"
    // style phrases without the 7, so the name comes from NAME and not from PRETTY_NAME.
    const QString osRelease = tree.file(QStringLiteral("os-release"), "PRETTY_NAME=\"Fixture OS 7\"\nNAME=\"Fixture OS\"\n");
    Explaining x(RunningSystem::fromOsRelease({osRelease}));
    x.model->setScripts({{{answer("A", "B", "C")}}});
    x.explanations->explain(item(), kReview);
    ASSERT_TRUE(x.settled());
    const LanguageModel::Request request = x.model->lastRequest();
    // The system may be named in the instructions or in a field's description, so both are
    // searched as one text.
    QStringList texts{request.instructions};
    for (const auto &field : request.fields)
        texts << field.second;
    const QString all = texts.join('\n');
    EXPECT_TRUE(all.contains("delete files and folders on their computer. ")) << all.toStdString();
    EXPECT_TRUE(all.contains("general knowledge about Fixture OS and well-known apps")) << all.toStdString();
    EXPECT_TRUE(all.contains("Name the app or part of Fixture OS it belongs to")) << all.toStdString();
    // The word boundaries catch "Mac" and "Macs" but let a word such as "machine" pass.
    EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("\\bMacs?\\b|macOS")))) << all.toStdString();
    // Unless told otherwise, the prompts name the system this runs on.
    EXPECT_EQ(DetailedExplanations::Environment().where, RunningSystem::current());
}

TEST(DetailedExplanations, StreamWithoutSnapshotEndsDoneWithNothing)
{
    Explaining x;
    // One script without partials: onPartial is never called and respond() returns an empty
    // string. That ends as done with no parts, unlike text that isn't the expected object, which
    // fails.
    x.model->setScripts({{}});
    x.explanations->explain(item(), kReview);
    ASSERT_TRUE(x.settled());
    EXPECT_EQ(*x.state(), (State{Kind::done, {}, {}}));
    EXPECT_EQ(x.events.size(), 1);
}

TEST(DetailedExplanations, FailureThenRetryAndTheEventOnlyOnSuccess)
{
    Explaining x;
    // Two scripts for two requests: the first sends nothing and ends in an error, the second
    // answers in full. A failed state, unlike a done one, lets explain() start again.
    x.model->setScripts({{{}, LanguageModelError::Kind::rateLimited, {}}, {{answer("A", "B", "C")}}});
    x.explanations->explain(item(), kReview);
    ASSERT_TRUE(x.settled());
    EXPECT_EQ(*x.state(), (State{Kind::failed, {}, QStringLiteral("Apple Intelligence is busy. Try again in a moment.")}));
    EXPECT_TRUE(x.events.isEmpty());
    // Without the hold the retry could finish before the writing state is read. The old failure
    // message must be gone from it already.
    x.model->held = true;
    x.explanations->explain(item(), kReview);
    EXPECT_EQ(*x.state(), (State{Kind::writing, {}, {}})) << "a retry starts from nothing";
    x.model->held = false;
    ASSERT_TRUE(x.settled());
    EXPECT_EQ(x.state()->kind, Kind::done);
    EXPECT_EQ(x.events.size(), 1);
}

TEST(DetailedExplanations, AProseAnswerFailsAndCanBeTriedAgain)
{
    Explaining x;
    // Three requests, three scripts: prose that never parses, valid JSON with only one of the
    // three fields, and a full answer. The first two end without a model error, so the failure
    // comes from reading the answer.
    x.model->setScripts({{{QStringLiteral("This folder holds"), QStringLiteral("This folder holds caches of the browser.")}},
                         {{QStringLiteral("{\"whatItIs\":\"A cache.\"}")}},
                         {{answer("A", "B", "C")}}});
    x.explanations->explain(item(), kReview);
    ASSERT_TRUE(x.settled());
    EXPECT_EQ(*x.state(), (State{Kind::failed, {}, QStringLiteral("Couldn’t write an explanation. Try again.")}));
    x.explanations->explain(item(), kReview);
    ASSERT_TRUE(x.settled());
    EXPECT_EQ(x.state()->kind, Kind::failed) << "an object short of a field";
    EXPECT_TRUE(x.events.isEmpty());
    x.explanations->explain(item(), kReview);
    ASSERT_TRUE(x.settled());
    EXPECT_EQ(x.state()->kind, Kind::done);
    EXPECT_EQ(x.events.size(), 1);
}

TEST(DetailedExplanations, FailureMessages)
{
    using K = LanguageModelError::Kind;
    // Each kind is given the same description, yet only notGeneration shows it; the others have
    // fixed texts, and guardrailViolation and refusal share one.
    const struct {
        K kind;
        const char *message;
    } cases[] = {
        {K::assetsUnavailable, "Apple Intelligence isn’t available right now. Check that it’s turned on in System Settings."},
        {K::guardrailViolation, "Apple Intelligence declined to explain this item. The safety rating above still applies."},
        {K::refusal, "Apple Intelligence declined to explain this item. The safety rating above still applies."},
        {K::unsupportedLanguageOrLocale, "Apple Intelligence doesn’t support your Mac’s language yet."},
        {K::rateLimited, "Apple Intelligence is busy. Try again in a moment."},
        {K::otherGeneration, "Couldn’t write an explanation. Try again."},
        {K::notGeneration, "Couldn’t write an explanation: Disk on fire"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DetailedExplanations::failureMessage(c.kind, QStringLiteral("Disk on fire")), QString::fromUtf8(c.message));
    // These are the strings the tracking callbacks receive, as "review" does in the tests above,
    // so they are fixed values and not wording for the user.
    const struct {
        SafeToDelete::Level level;
        const char *text;
    } levels[] = {{SafeToDelete::Level::safe, "safe"}, {SafeToDelete::Level::likelySafe, "likely_safe"}, {SafeToDelete::Level::review, "review"}, {SafeToDelete::Level::keep, "keep"}};
    for (const auto &l : levels)
        EXPECT_EQ(DetailedExplanations::levelText(l.level), QString::fromUtf8(l.text));
}

TEST(DetailedExplanations, CancelAll)
{
    Explaining x;
    QSignalSpy tasks(x.explanations.get(), &DetailedExplanations::tasksChanged);
    x.explanations->cancelAll();
    EXPECT_EQ(tasks.count(), 0) << "nothing to cancel, yet observers heard";

    // While streaming: the handles go at once, the states when the tasks notice.
    x.model->held = true;
    x.explanations->explain(item(QStringLiteral("/home/test/a")), kReview);
    x.explanations->explain(item(QStringLiteral("/home/test/b")), kReview);
    // Both requests must be inside respond() before the cancel. A task stopped earlier would never
    // reach the model, and sawStop could stay false.
    ASSERT_TRUE(waitUntil([&] { return x.model->calls.load() == 2; }));
    x.explanations->cancelAll();
    EXPECT_EQ(x.explanations->runningCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return x.explanations->states().isEmpty(); }));
    EXPECT_TRUE(x.model->sawStop.load());
    EXPECT_TRUE(x.events.isEmpty());

    // While the prompt is still being built: the state goes and the model is never asked.
    x.model->held = false;
    // The model is no longer held, so a request that slipped through would be answered at once and
    // show in calls.
    x.promptHeld = true;
    const int calls = x.model->calls.load();
    x.explanations->explain(item(QStringLiteral("/home/test/c")), kReview);
    // The builds for a and b were the first two, so a count of 3 means that c's build has begun
    // and is waiting on promptHeld.
    ASSERT_TRUE(waitUntil([&] { return x.prompts.load() == 3; }));
    x.explanations->cancelAll();
    // Let go only after the cancel, so the builder returns its prompt to a task that is already
    // stopped.
    x.promptHeld = false;
    ASSERT_TRUE(waitUntil([&] { return !x.state(QStringLiteral("/home/test/c")); }));
    // A call that must not happen can't be waited for, so this leaves a short time in which a
    // wrong one would show.
    QTest::qWait(20);
    EXPECT_EQ(x.model->calls.load(), calls);
}

TEST(DetailedExplanations, AvailabilityAndLanguageAdvice)
{
    using A = DetailedExplanations::Availability;
    Explaining x;
    // The last two cases differ only in the supported languages. With en-IN among them, turning
    // the model on is enough; with only en-US and en-GB, the language has to change first. Those
    // two are listed by their display names, United Kingdom before United States, not in the order
    // given.
    const struct {
        LanguageModel::Availability model;
        QStringList supported;
        A expected;
    } cases[] = {
        {LanguageModel::Availability::available, {}, {A::Kind::available, {}}},
        {LanguageModel::Availability::unavailable, {}, {A::Kind::unsupported, {}}},
        {LanguageModel::Availability::notReady, {},
         {A::Kind::notReady, QStringLiteral("Apple Intelligence is still downloading its model. Detailed explanations will work once it’s ready.")}},
        {LanguageModel::Availability::notEnabled, {QStringLiteral("en-IN")},
         {A::Kind::notReady, QStringLiteral("Turn on Apple Intelligence in System Settings › Apple Intelligence & Siri to get detailed explanations, written on this Mac.")}},
        {LanguageModel::Availability::notEnabled, {QStringLiteral("en-US"), QStringLiteral("en-GB")},
         {A::Kind::notReady,
          QStringLiteral("Apple Intelligence isn’t available in English (India). To get detailed explanations, set your Mac’s language to "
                         "English (United Kingdom) or English (United States) in General › Language & Region, set Siri to the same "
                         "language, then turn on Apple Intelligence.")}},
    };
    // One object serves all cases, so availability() has to follow the model's present answer
    // rather than keep the one from construction.
    for (const auto &c : cases) {
        x.model->availabilityValue = int(c.model);
        x.model->supported = c.supported;
        EXPECT_EQ(x.explanations->availability(), c.expected) << c.expected.message.toStdString();
    }
}

TEST(SafetyCheck, EmptyListAndTheEvent)
{
    QList<std::pair<qint64, QString>> events;
    std::atomic<bool> held{true};
    SafetyCheck::Environment env;
    // check() returns while this is still held, so it runs on another thread. The hold gives the
    // test time to look at the running state.
    env.computeVerdicts = [&held](const QStringList &paths) {
        while (held)
            QThread::msleep(2);
        QHash<QString, SafeToDelete::Verdict> out;
        // A path given twice lands on the same key: a, keep, a yields two verdicts.
        for (const QString &p : paths)
            out.insert(p, p.endsWith(QLatin1String("keep")) ? SafeToDelete::Verdict{SafeToDelete::Level::keep, QStringLiteral("No."), {}}
                                                             : kReview);
        return out;
    };
    env.trackChecked = [&](qint64 items, const QString &level) { events.append({items, level}); };
    auto model = std::make_shared<FakeLanguageModel>();
    model->availabilityValue = int(LanguageModel::Availability::notReady);
    env.explanations.model = model;

    SafetyCheck check(env);
    // Until a check has started the answer is unsupported, although the model already says
    // notReady.
    EXPECT_EQ(check.explainAvailability().kind, DetailedExplanations::Availability::Kind::unsupported);
    check.check({});
    EXPECT_TRUE(check.running());
    EXPECT_EQ(check.explainAvailability().kind, DetailedExplanations::Availability::Kind::notReady) << "not refreshed at the start";
    // No value means there is no result yet. An empty list ends with a value that is an empty
    // hash, so the two must be told apart.
    EXPECT_FALSE(check.verdicts());
    held = false;
    ASSERT_TRUE(waitUntil([&] { return !check.running(); }));
    ASSERT_TRUE(check.verdicts());
    EXPECT_TRUE(check.verdicts()->isEmpty());
    ASSERT_EQ(events.size(), 1);
    // With no items there is nothing to warn about: the count is 0 and the level falls to safe.
    EXPECT_EQ(events[0], (std::pair<qint64, QString>(0, QStringLiteral("safe"))));

    EXPECT_EQ(model->refreshes.load(), 1) << "not available: asked again at the start of the check";

    SafetyCheck second(env);
    // held is false by now, so this check runs straight through. Its verdicts are review for a and
    // keep for the other, and the event reports the stricter one.
    second.check({QStringLiteral("/x/a"), QStringLiteral("/x/keep"), QStringLiteral("/x/a")});
    ASSERT_TRUE(waitUntil([&] { return !second.running(); }));
    EXPECT_EQ(second.verdicts()->size(), 2);
    EXPECT_EQ(events.value(1), (std::pair<qint64, QString>(3, QStringLiteral("keep")))) << "the count is of the paths given";
}

TEST(SafetyCheck, AvailabilityIsAskedAgainWhenItWasNotAvailable)
{
    SafetyCheck::Environment env;
    env.computeVerdicts = [](const QStringList &) { return QHash<QString, SafeToDelete::Verdict>(); };
    auto model = std::make_shared<FakeLanguageModel>();
    env.explanations.model = model;
    using A = DetailedExplanations::Availability::Kind;
    // cached is what the model says before the check, asked what a refresh would turn it into. In
    // the last row no refresh happens, so the unavailable waiting there is never seen.
    const struct {
        LanguageModel::Availability cached, asked;
        A shown;
        int refreshes;
    } cases[] = {
        {LanguageModel::Availability::unavailable, LanguageModel::Availability::available, A::available, 1}, // started later
        {LanguageModel::Availability::notReady, LanguageModel::Availability::available, A::available, 1},
        {LanguageModel::Availability::notReady, LanguageModel::Availability::notReady, A::notReady, 1},
        {LanguageModel::Availability::available, LanguageModel::Availability::unavailable, A::available, 0},
    };
    for (const auto &c : cases) {
        model->availabilityValue = int(c.cached);
        model->refreshedValue = int(c.asked);
        // The model is shared by all cases, so its count starts again; the SafetyCheck is new each
        // time, because one that has run would no longer be in its state before a check.
        model->refreshes = 0;
        SafetyCheck check(env);
        check.recheckAvailability();
        EXPECT_EQ(model->refreshes.load(), 0) << "nothing is asked before a check";
        check.check({});
        ASSERT_TRUE(waitUntil([&] { return !check.running(); }));
        QApplication::processEvents();
        EXPECT_EQ(check.explainAvailability().kind, c.shown) << int(c.cached) << " then " << int(c.asked);
        EXPECT_EQ(model->refreshes.load(), c.refreshes) << int(c.cached);
    }
}

namespace {

// A review sheet over three pending items with fixed verdicts. Tests use the row numbers: 0 is
// keep.db with a reason, 1 is cache without one, 2 is none, which gets no verdict. The sheet is
// declared last so that it goes before the fixture whose model it refers to.
struct CheckedSheet {
    ModelFixture f;
    std::shared_ptr<FakeLanguageModel> model = std::make_shared<FakeLanguageModel>();
    std::unique_ptr<RemovalReviewSheet> sheet;

    explicit CheckedSheet(LanguageModel::Availability availability)
    {
        model->availabilityValue = int(availability);
        f.model->setPending({fileEntry(QStringLiteral("/home/test/keep.db"), 10), fileEntry(QStringLiteral("/home/test/cache"), 20),
                             fileEntry(QStringLiteral("/home/test/none"), 30)});
        SafetyCheck::Environment env;
        // The paths are ignored and the same two verdicts returned, so the third item stays
        // unrated even after a finished check.
        env.computeVerdicts = [](const QStringList &) {
            return QHash<QString, SafeToDelete::Verdict>{
                {QStringLiteral("/home/test/keep.db"), {SafeToDelete::Level::keep, QStringLiteral("Holds your data."), {QStringLiteral("A database.")}}},
                {QStringLiteral("/home/test/cache"), {SafeToDelete::Level::safe, QStringLiteral("Rebuilt."), {}}}};
        };
        env.explanations.model = model;
        env.explanations.buildPrompt = [](const DiskEntry &e, const SafeToDelete::Verdict &) { return e.path(); };
        sheet = std::make_unique<RemovalReviewSheet>(*f.model, env);
        sheet->show();
    }
    // Clicks the real button, then waits for the verdicts and lets pending events update the
    // sheet. A failed ASSERT here leaves only this helper; the calling test goes on.
    void runCheck()
    {
        sheet->safeToDeleteButton()->click();
        ASSERT_TRUE(waitUntil([&] { return sheet->safety().verdicts().has_value(); }));
        QApplication::processEvents();
    }
    int rowHeight(int row) { return sheet->list()->visualRect(sheet->rows()->index(row)).height(); }
};

} // namespace

TEST(RemovalReviewSheetSafety, BeforeAndAfterTheCheck)
{
    CheckedSheet s(LanguageModel::Availability::unavailable);
    EXPECT_EQ(s.sheet->width(), RemovalReviewSheet::kWidth);
    EXPECT_TRUE(s.sheet->safetySummary()->isHidden());
    EXPECT_TRUE(s.sheet->safeToDeleteButton()->isEnabled());
    // Taken before the check, from the row that gets no verdict, as the measure for all three rows
    // afterwards.
    const int plain = s.rowHeight(2);
    s.runCheck();
    EXPECT_EQ(s.sheet->width(), RemovalReviewSheet::kCheckedWidth);
    EXPECT_EQ(s.sheet->list()->height(), RemovalReviewSheet::kCheckedListHeight);
    EXPECT_FALSE(s.sheet->safetySummary()->isHidden());
    // The summary takes the strictest level: keep from row 0 wins over safe from row 1, and the
    // unrated row doesn't count.
    EXPECT_EQ(s.sheet->safetySummary()->level(), SafeToDelete::Level::keep);
    EXPECT_EQ(s.sheet->safetySummary()->text(), QStringLiteral("Some items shouldn’t be deleted. Deselect them first."));
    EXPECT_FALSE(s.sheet->safeToDeleteButton()->isEnabled()) << "one check per review";
    // Unsupported: neither the notice nor explanation blocks.
    EXPECT_TRUE(s.sheet->noticeText().isEmpty());
    EXPECT_FALSE(s.sheet->explanationsShown());
    // The item without a verdict keeps its plain line; the others grow by their verdicts.
    EXPECT_EQ(s.rowHeight(2), plain);
    EXPECT_GT(s.rowHeight(0), s.rowHeight(1)) << "the reason adds a line";
    EXPECT_GT(s.rowHeight(1), plain);
    // The line joins the level's label and the verdict's summary; the reason isn't part of it.
    EXPECT_EQ(ReviewItemDelegate::verdictLine(*s.sheet->rows()->verdict(0)), QStringLiteral("Don’t delete · Holds your data."));
}

TEST(RemovalReviewSheetSafety, NotReadyShowsTheNoticeOnceAndNoBlocks)
{
    // The check asks the model again, but refreshedValue is still -1, so the answer stays notReady
    // and the notice appears.
    CheckedSheet s(LanguageModel::Availability::notReady);
    s.runCheck();
    EXPECT_EQ(s.sheet->noticeText(), QStringLiteral("Apple Intelligence is still downloading its model. Detailed explanations will work once it’s ready."));
    EXPECT_FALSE(s.sheet->explanationsShown());
}

TEST(RemovalReviewSheetSafety, TheNoticeGoesWhenTheModelBecomesReady)
{
    CheckedSheet s(LanguageModel::Availability::notReady);
    s.runCheck();
    ASSERT_FALSE(s.sheet->noticeText().isEmpty());
    // Ready now: coming back to the sheet (from the settings the notice points to) asks again.
    s.model->refreshedValue = int(LanguageModel::Availability::available);
    const int before = s.model->refreshes;
    QWidget settings; // the window the user went to
    settings.show();
    settings.activateWindow();
    // The sheet must really have lost activation, or activating it below would change nothing and
    // no new question would be asked.
    ASSERT_TRUE(waitUntil([&] { return settings.isActiveWindow(); }));
    // Leaving the sheet isn't enough: the blocks appear only after the return.
    EXPECT_FALSE(s.sheet->explanationsShown());
    s.sheet->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return s.sheet->explanationsShown(); }));
    EXPECT_GT(s.model->refreshes.load(), before);
    EXPECT_TRUE(s.sheet->noticeText().isEmpty());
}

TEST(RemovalReviewSheetSafety, ExplanationBlocksFollowTheStateAndTheTrashChoice)
{
    CheckedSheet s(LanguageModel::Availability::available);
    s.runCheck();
    ASSERT_TRUE(s.sheet->explanationsShown());
    DetailedExplanationView &view = *s.sheet->explanationView();
    // The texts a row's block would show at a width of 500, in layout order. Pieces without text
    // are left out, so positions here can differ from those in layout().
    const auto texts = [&](const QString &key) {
        QStringList out;
        for (const auto &p : view.layout(s.sheet->safety().explanations().state(key), 500))
            if (!p.text.isEmpty())
                out << p.text;
        return out;
    };
    // The row has no state yet, so the block offers only the label and the button.
    EXPECT_EQ(texts(QStringLiteral("/home/test/cache")), (QStringList{QStringLiteral("apple.intelligence"), QStringLiteral("Explain in detail")}));

    // Press "Explain in detail" on the cache row; the model writes, then finishes.
    s.model->held = true;
    // whatItsFor is empty in both partials, to show that an empty part is dropped with its
    // heading: the finished card goes from "What it is" straight to "If you delete it".
    s.model->setScripts({{{QStringLiteral("{\"whatItIs\":\"A cache\",\"whatItsFor\":\"\""), QStringLiteral("{\"whatItIs\":\"A cache\",\"whatItsFor\":\"\",\"ifDeleted\":\"Rebuilt.\"}")}}});
    const DiskEntry cache = s.f.model->pending()[1];
    const SafeToDelete::Verdict verdict = *s.sheet->rows()->verdict(1);
    // The point lies inside the rectangle passed as the block's place, so the press is tested
    // without depending on where the list has drawn the row.
    ASSERT_TRUE(view.click(QPoint(20, 5), QRect(0, 0, 500, 20), cache, verdict));
    const QStringList writing = texts(cache.path());
    EXPECT_EQ(writing, QStringList{QStringLiteral("Apple Intelligence is writing…")}) << "a card with only its footer";
    s.model->held = false;
    ASSERT_TRUE(waitUntil([&] { return s.sheet->safety().explanations().state(cache.path())->kind == Kind::done; }));
    QStringList done = texts(cache.path());
    EXPECT_EQ(done, (QStringList{QStringLiteral("What it is"), QStringLiteral("A cache"), QStringLiteral("If you delete it"),
                                 QStringLiteral("Rebuilt."), QStringLiteral("Getting it back"),
                                 QStringLiteral("It goes to the Trash, so you can put it back from there until you empty the Trash."),
                                 DetailedExplanationView::doneFooter()}));
    EXPECT_EQ(view.layout(s.sheet->safety().explanations().state(cache.path()), 500)[1].font.capitalization(), QFont::AllUppercase);

    // The Trash choice switches "Getting it back" at once, without a new request.
    s.sheet->trashChoice()->checkBox()->click();
    EXPECT_TRUE(texts(cache.path()).contains(DetailedExplanationView::gettingItBack(false)));
    EXPECT_EQ(s.model->calls.load(), 1);

    // Closing the sheet while another explanation streams stops it.
    s.model->held = true;
    const DiskEntry keep = s.f.model->pending()[0];
    view.click(QPoint(20, 5), QRect(0, 0, 500, 20), keep, *s.sheet->rows()->verdict(0));
    // The request must have reached the model before the sheet goes; otherwise it could be stopped
    // earlier and sawStop would stay false. The script queue is empty by now, but the hold keeps
    // the request open.
    ASSERT_TRUE(waitUntil([&] { return s.model->calls.load() == 2; }));
    // view refers into the sheet and can't be used from here on. The model survives, since the
    // fixture shares its ownership.
    s.sheet.reset();
    EXPECT_TRUE(waitUntil([&] { return s.model->sawStop.load(); }));
}

TEST(RemovalReviewSheetSafety, TheListScrollsAndPressesItsButtonsFromTheKeyboard)
{
    // Declared before the sheet, so it is in place when the sheet is built and outlasts it.
    SteppedArmingClock clock;
    CheckedSheet s(LanguageModel::Availability::available);
    s.sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.sheet.get()));
    clock.passHold();
    s.runCheck();
    ReviewListView *list = s.sheet->list();
    // click() from code doesn't move the focus, so this shows where the sheet itself puts it.
    EXPECT_EQ(QApplication::focusWidget(), list) << "the sheet rests on its list";

    // The arrow keys move through the rows, bringing each into view.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_End);
    // End goes to the last of the three rows, and Up from there to cache, the row that the key
    // press below explains.
    EXPECT_EQ(list->currentIndex().row(), 2);
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(list->currentIndex().row(), 1);

    // Space presses the row's "Explain in detail"; a row without a block ignores it.
    s.model->held = true;
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_TRUE(s.sheet->safety().explanations().state(QStringLiteral("/home/test/cache")));
    EXPECT_EQ(s.sheet->safety().explanations().state(QStringLiteral("/home/test/cache"))->kind, Kind::writing);
    // Row 2 has no verdict and so no block. Return is tried here where Space was used above, and
    // no state may appear for it.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(s.sheet->safety().explanations().state(QStringLiteral("/home/test/none")));
    // Lets the open request finish instead of leaving it to wait for a stop when the sheet is
    // destroyed.
    s.model->held = false;
}
