// The review sheet in the Linux wording, explanations on over the scripted model: the sheet,
// its safety check and every state of the explanation card name this computer's things. Its
// "Open Settings" shows only where its address can be opened.
#include "DetailedExplanationView.h"
#include "DetailedExplanations.h"
#include "RemovalReviewSheet.h"
#include "SafetyCheck.h"
#include "SafetyViews.h"
#include "SchemeHandlers.h"
#include "WordingCheck.h"

#include "../app/AppTestSupport.h"
#include "FakeLanguageModel.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using Kind = DetailedExplanations::State::Kind;

// The sheet stands on a fixture model and a scripted language model. Members are destroyed in
// reverse order, so the sheet goes before the two models it was built on. A test calls runCheck()
// first: cardTexts() and explain() dereference the row's verdict without testing it.
struct ExplainingSheet {
    ModelFixture f;
    std::shared_ptr<FakeLanguageModel> model = std::make_shared<FakeLanguageModel>();
    std::unique_ptr<RemovalReviewSheet> sheet;

    explicit ExplainingSheet(LanguageModel::Availability availability)
    {
        model->availabilityValue = int(availability);
        f.model->setPending({fileEntry(QStringLiteral("/home/test/keep.db"), 10), fileEntry(QStringLiteral("/home/test/cache"), 20),
                             fileEntry(QStringLiteral("/home/test/old.log"), 30)});
        SafetyCheck::Environment env;
        env.computeVerdicts = [](const QStringList &paths) {
            QHash<QString, SafeToDelete::Verdict> verdicts;
            for (const QString &path : paths)
                verdicts.insert(path, {SafeToDelete::Level::review, QStringLiteral("Check first."), {QStringLiteral("A file.")}});
            return verdicts;
        };
        env.explanations.model = model;
        env.explanations.buildPrompt = [](const DiskEntry &e, const SafeToDelete::Verdict &) { return e.path(); };
        sheet = std::make_unique<RemovalReviewSheet>(*f.model, env);
        sheet->show();
    }
    // Clicks the button that starts the check and waits for its verdicts. Events still queued at
    // that moment are then delivered, so that widgets updated through them are current before a
    // test reads their texts. False means the wait gave up.
    bool runCheck()
    {
        sheet->safeToDeleteButton()->click();
        const bool done = waitUntil([&] { return sheet->safety().verdicts().has_value(); });
        QApplication::processEvents();
        return done;
    }
    std::optional<DetailedExplanations::State> state(int row) const
    {
        return sheet->safety().explanations().state(f.model->pending()[row].path());
    }
    // The card's texts for a row as it stands, with the button's tooltip.
    QStringList cardTexts(int row) const
    {
        DetailedExplanationView &view = *sheet->explanationView();
        // The tooltip is asked for at the same point and in the same rectangle that explain()
        // clicks, so both concern the same button; change the two together.
        QStringList texts{view.toolTip(QPoint(20, 5), QRect(0, 0, 500, 20), f.model->pending()[row], *sheet->rows()->verdict(row))};
        for (const auto &piece : view.layout(state(row), 500))
            if (piece.role == DetailedExplanationView::Piece::Role::text || piece.role == DetailedExplanationView::Piece::Role::button)
                texts << piece.text;
        return texts;
    }
    void explain(int row)
    {
        sheet->explanationView()->click(QPoint(20, 5), QRect(0, 0, 500, 20), f.model->pending()[row], *sheet->rows()->verdict(row));
    }
};

} // namespace

TEST(Wording, ReviewSheetWithExplanationsNamesThisComputersThings)
{
    // Declared ahead of the sheet so that it is in place while the sheet builds its texts, and
    // still there when the sheet is destroyed.
    const WordingCheck::Catalogue catalogue;
    ASSERT_TRUE(catalogue.installed());
    const WordingCheck::Requests requests;
    ExplainingSheet s(LanguageModel::Availability::available);
    // The texts are collected stage by stage, since the check and the explanations change what the
    // sheet shows; one pass at the end would miss the earlier wording.
    QStringList texts = WordingCheck::widgetTexts(s.sheet.get());
    ASSERT_TRUE(s.runCheck());
    ASSERT_TRUE(s.sheet->explanationsShown());
    texts << WordingCheck::widgetTexts(s.sheet.get()) << s.cardTexts(0);

    // Writing, then done; declined; busy.
    s.model->setScripts({{{QStringLiteral("{\"whatItIs\":\"A cache\",\"whatItsFor\":\"\",\"ifDeleted\":\"Rebuilt.\"}")}},
                         {{}, LanguageModelError::Kind::refusal},
                         {{}, LanguageModelError::Kind::rateLimited},
                         {{}, LanguageModelError::Kind::assetsUnavailable}});
    // Holding the model keeps row 1 in its writing state until the card has been read. Without the
    // hold the answer could be complete before the wait looked.
    s.model->held = true;
    // The order of requests decides who gets which script: row 1 the cache answer, row 0 the
    // refusal, row 2 the rate limit and, asked again, the unavailable model.
    s.explain(1);
    ASSERT_TRUE(waitUntil([&] { return s.state(1) && s.state(1)->kind == Kind::writing; }));
    const QStringList writing = s.cardTexts(1);
    EXPECT_TRUE(writing.contains(QStringLiteral("The local model is writing…"))) << writing.join('|').toStdString();
    texts << writing;
    s.model->held = false;
    ASSERT_TRUE(waitUntil([&] { return s.state(1)->kind == Kind::done; }));
    s.explain(0);
    ASSERT_TRUE(waitUntil([&] { return s.state(0) && s.state(0)->kind == Kind::failed; }));
    s.explain(2);
    ASSERT_TRUE(waitUntil([&] { return s.state(2) && s.state(2)->kind == Kind::failed; }));
    // All three cards are read now because row 2 is asked again next, which replaces its busy
    // text.
    const QStringList done = s.cardTexts(1), declined = s.cardTexts(0), busy = s.cardTexts(2);
    // The server refusing the connection, or still loading a model: asked again for the same row.
    s.sheet->safety().explanations().explain(s.f.model->pending()[2], *s.sheet->rows()->verdict(2));
    // Row 2 is already failed from the busy answer, so its kind alone could satisfy the wait at
    // once. The call count must also reach 4: one each for rows 1 and 0, two for row 2.
    ASSERT_TRUE(waitUntil([&] { return s.model->calls.load() == 4 && s.state(2) && s.state(2)->kind == Kind::failed; }));
    const QStringList unavailable = s.cardTexts(2);
    EXPECT_TRUE(unavailable.contains(QStringLiteral("The local model isn’t available right now. Check that it’s running on this computer.")))
        << unavailable.join('|').toStdString();
    EXPECT_TRUE(done.contains(QStringLiteral("Written by the local model on this computer. It can make mistakes; the safety rating above comes from Vellumo’s checks.")))
        << done.join('|').toStdString();
    EXPECT_TRUE(declined.contains(QStringLiteral("The local model declined to explain this item. The safety rating above still applies.")))
        << declined.join('|').toStdString();
    EXPECT_TRUE(busy.contains(QStringLiteral("The local model is busy. Try again in a moment."))) << busy.join('|').toStdString();
    texts << done << declined << busy << unavailable << WordingCheck::widgetTexts(s.sheet.get());

    EXPECT_EQ(WordingCheck::platformNames(texts), QStringList());
    EXPECT_EQ(WordingCheck::platformNames(requests.texts()), QStringList());
}

TEST(Wording, ModelNoticeOffersSettingsOnlyWhereTheyOpen)
{
    const WordingCheck::Catalogue catalogue;
    // First no handler is given for the scheme, then one is. The notice text must be the same both
    // times; only the button follows the handler.
    for (bool handled : {false, true}) {
        const SchemeHandlers desktop(handled ? QStringList{QStringLiteral("x-apple.systempreferences")} : QStringList());
        ExplainingSheet s(LanguageModel::Availability::notReady);
        ASSERT_TRUE(s.runCheck());
        EXPECT_EQ(s.sheet->noticeText(),
                  QStringLiteral("The local model server is still downloading its model. Detailed explanations will work once it’s ready."));
        // isHidden() tells whether the button itself was hidden, whereas isVisible() would also
        // depend on its parents being shown.
        EXPECT_EQ(!s.sheet->noticeSettingsButton()->isHidden(), handled);
    }
}
