// The feedback message, its payloads and links, the sender against a loopback server, the
// draft and the form.
#include "AlertFakes.h"
#include "ContactSettings.h"
#include "FeedbackDraft.h"
#include "FeedbackSender.h"
#include "FeedbackSettings.h"
#include "SettingsStore.h"
#include "Telemetry.h"
#include "ThemeStore.h"
#include "UrlOpener.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The platform, version and system are fixed because the payload and mail tests expect them word
// for word. The text is passed on untrimmed, so trimming can be checked further along.
FeedbackMessage message(const QString &text, FeedbackMessage::Kind kind = FeedbackMessage::Kind::bug,
                        const QString &email = {})
{
    return FeedbackMessage{kind, text, email, "Linux", "1.2.0", "Debian GNU/Linux 12 (bookworm)"};
}

// Sends and waits for the outcome.
std::optional<FeedbackError> sendAndWait(const FeedbackSender &sender, const FeedbackMessage &m)
{
    // A separate flag is needed because an empty outcome means success, and so could not be told
    // from an answer that has not come yet.
    bool done = false;
    std::optional<FeedbackError> outcome;
    sender.send(m, [&](std::optional<FeedbackError> e) {
        outcome = e;
        done = true;
    });
    // Keeps the event loop running so that network answers can arrive. The time limits given to
    // the network transports in these tests, 300 and 2000 ms, lie below this wait, so a stalled
    // request ends as an error rather than here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    return outcome;
}

} // namespace

// Runs one sender after another against the same stub and compares outcomes, where an empty
// optional stands for success. Failures come in two sorts: an HTTP status outside 200 to 299,
// carried as a number, and a network error with no status.
TEST(FeedbackSender, OutcomesAgainstALoopbackServer)
{
    HttpStub stub;
    const QUrl endpoint = stub.url("/feedback");
    struct Case {
        const char *name;
        // Empty means the build has no endpoint. The stub would answer 200 in that case too, so
        // the expected error can come only from the missing address.
        std::optional<QUrl> endpoint;
        int status;
        std::optional<FeedbackError> outcome;
    };
    // 299 and 300 are the two sides of the border: the last status that counts as success and the
    // first that counts as failure.
    const QList<Case> cases = {
        {"not configured", std::nullopt, 200, FeedbackError::notConfigured()},
        {"200", endpoint, 200, std::nullopt},
        {"299", endpoint, 299, std::nullopt},
        {"300", endpoint, 300, FeedbackError::failed(300)},
        {"404", endpoint, 404, FeedbackError::failed(404)},
        {"500", endpoint, 500, FeedbackError::failed(500)},
    };
    for (const Case &c : cases) {
        stub.status = c.status;
        FeedbackSender sender(c.endpoint, FeedbackConfig::Style::json, FeedbackSender::networkTransport(2000));
        EXPECT_EQ(sendAndWait(sender, message("  hello\n")), c.outcome) << c.name;
    }
    // The status alone tells the outcome, however long the answer's body: a success is never
    // reported as a failure that invites a second send.
    stub.body = QByteArray(200 * 1024, 'x');
    // The first case is left out, since without an endpoint no answer's body is ever read.
    for (const Case &c : cases.mid(1)) {
        stub.status = c.status;
        FeedbackSender sender(c.endpoint, FeedbackConfig::Style::json, FeedbackSender::networkTransport(2000));
        EXPECT_EQ(sendAndWait(sender, message("hello")), c.outcome) << c.name << " with a 200 KB body";
    }
    stub.body.clear();
    EXPECT_EQ(FeedbackError::failed(500).errorDescription(),
              "The feedback service returned an error (500). Please try again later.");

    // A non-HTTP answer is status 0.
    FeedbackSender nonHttp(endpoint, FeedbackConfig::Style::json,
                           [](const QNetworkRequest &, const QByteArray &, std::function<void(FeedbackSender::Answer)> done) {
                               // Stands in for the network and answers at once. Status 0 lies
                               // outside the success range, so it has to come out as failed(0) and
                               // not as a sent message.
                               done(FeedbackSender::Answer{0, std::nullopt});
                           });
    const std::optional<FeedbackError> zero = sendAndWait(nonHttp, message("hi"));
    EXPECT_EQ(zero, FeedbackError::failed(0));
    EXPECT_EQ(zero->errorDescription(), "The feedback service returned an error (0). Please try again later.");

    // Nobody listening: a transport error.
    QTcpServer closed;
    // Listening without a port number lets the system choose a free one. Once the server is
    // closed, the port is known but nobody accepts there, so the connection is refused.
    closed.listen(QHostAddress::LocalHost);
    const QUrl deadUrl(QStringLiteral("http://127.0.0.1:%1/feedback").arg(closed.serverPort()));
    closed.close();
    const std::optional<FeedbackError> refused =
        sendAndWait(FeedbackSender(deadUrl, FeedbackConfig::Style::json, FeedbackSender::networkTransport(2000)), message("hi"));
    // Stops the test here if the send counted as a success, because the next lines read through
    // the optional.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, FeedbackError::Kind::network);
    EXPECT_TRUE(refused->errorDescription().startsWith("Couldn't send feedback: "));

    // A server that never answers: the time limit ends it.
    stub.answer = false;
    // The limit of 300 ms is far below the five seconds of sendAndWait, so the error seen is the
    // transport's own.
    const std::optional<FeedbackError> slow =
        sendAndWait(FeedbackSender(endpoint, FeedbackConfig::Style::json, FeedbackSender::networkTransport(300)), message("hi"));
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->kind, FeedbackError::Kind::network);

    // Plain http to another machine is never used.
    const std::optional<FeedbackError> plain = sendAndWait(
        FeedbackSender(QUrl("http://feedback.example/feedback"), FeedbackConfig::Style::json), message("hi"));
    // Plain http to the loopback stub was accepted above; with another host name the same scheme
    // ends as a network error.
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->kind, FeedbackError::Kind::network);
}

// Checks the request as the server receives it: trimmed text, a fixed set of keys and a time taken
// from the sender's clock.
TEST(FeedbackSender, PostsJsonWithExactlyTheKeysAndSkipsEmptyMessages)
{
    HttpStub stub;
    FeedbackSender sender(stub.url("/feedback"), FeedbackConfig::Style::json, FeedbackSender::networkTransport(2000));
    // A fixed clock makes the time predictable. Its 250 ms show that fractions are dropped:
    // 09:30:00.250 is sent as 09:30:00Z.
    sender.setClock([] { return QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 250), Qt::UTC); });

    // White space alone trims to nothing, and the sender reports that without contacting the
    // server, as the empty request list shows.
    EXPECT_EQ(sendAndWait(sender, message(" \n\t \n")), FeedbackError::empty());
    EXPECT_TRUE(stub.requests.isEmpty());

    EXPECT_EQ(sendAndWait(sender, message("  hello\n", FeedbackMessage::Kind::idea)), std::nullopt);
    // Has to stop the test on failure, because the lines below index the first request.
    ASSERT_EQ(stub.requests.size(), 1);
    EXPECT_EQ(stub.requests[0].method, "POST");
    EXPECT_EQ(stub.requests[0].contentType, "application/json");
    const QJsonObject body = QJsonDocument::fromJson(stub.requests[0].body).object();
    QStringList keys = body.keys();
    keys.sort();
    // The whole list is compared, so an added key fails the test just as a missing one does.
    EXPECT_EQ(keys, (QStringList{"appVersion", "createdAt", "email", "kind", "message", "platform", "system"}));
    EXPECT_EQ(body["message"].toString(), "hello");
    // The kind travels as the title the user sees, not as the name of the enumerator.
    EXPECT_EQ(body["kind"].toString(), "Feature idea");
    // Without an address the key stays in the body with an empty string.
    EXPECT_EQ(body["email"].toString(), "");
    EXPECT_EQ(body["createdAt"].toString(), "2025-03-01T09:30:00Z");
}

// Compares the two payload styles for the same long text, then checks what a reply address adds to
// the webhook.
TEST(FeedbackPayload, WebhookCountsGraphemesAndListsFields)
{
    // "é" written as e + combining accent: two code units, one character to the user.
    QString text;
    // 5000 pairs make 10000 code units but only 5000 characters as the user counts them.
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("e\u0301");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QJsonObject hook = FeedbackPayload::make(FeedbackConfig::Style::discordWebhook,
                                                   message(text, FeedbackMessage::Kind::bug), text, now);
    const QJsonObject embed = hook["embeds"].toArray().at(0).toObject();
    // The webhook text is cut to 4000 characters, which are 8000 code units here. A cut counted in
    // units would keep only half as many characters and could part a letter from its accent.
    EXPECT_EQ(embed["description"].toString().size(), 8000);
    EXPECT_EQ(embed["color"].toInt(), 15757676);
    EXPECT_EQ(embed["title"].toString(), "Bug report");
    // Without a reply address there are two fields; the message with one below has a third.
    EXPECT_EQ(embed["fields"].toArray().size(), 2);
    EXPECT_EQ(hook["username"].toString(), "Vellumo feedback");
    // An empty parse list tells Discord to turn no mention in the user's text into a notification.
    EXPECT_EQ(hook["allowed_mentions"].toObject()["parse"].toArray().size(), 0);
    const QJsonObject json = FeedbackPayload::make(FeedbackConfig::Style::json, message(text), text, now);
    // The JSON style has no such cut: the 10000 units arrive whole.
    EXPECT_EQ(json["message"].toString().size(), 10000);

    const QJsonObject withReply = FeedbackPayload::make(
        FeedbackConfig::Style::discordWebhook, message("hi", FeedbackMessage::Kind::idea, "a@b.example"), "hi", now);
    const QJsonArray fields = withReply["embeds"].toArray().at(0).toObject()["fields"].toArray();
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0].toObject()["value"].toString(), "1.2.0 \u00b7 Linux");
    EXPECT_EQ(fields[2].toObject()["name"].toString(), "Reply to");
    EXPECT_FALSE(fields[2].toObject()["inline"].toBool());
    EXPECT_EQ(withReply["embeds"].toArray().at(0).toObject()["color"].toInt(), 7925964);
}

// Covers how links are built from configured text: the feedback address, the check on plain
// addresses and the mail link with its encoding.
TEST(AppLinks, EndpointAndMailLink)
{
    // With a closing slash, without one and without any path, the result has exactly one slash
    // before "feedback".
    EXPECT_EQ(AppLinks::feedbackEndpoint(QUrl("https://api.example/v1/")), QUrl("https://api.example/v1/feedback"));
    EXPECT_EQ(AppLinks::feedbackEndpoint(QUrl("https://api.example/v1")), QUrl("https://api.example/v1/feedback"));
    EXPECT_EQ(AppLinks::feedbackEndpoint(QUrl("https://api.example")), QUrl("https://api.example/feedback"));
    EXPECT_EQ(AppLinks::feedbackEndpoint(std::nullopt), std::nullopt);
    // An address without https is refused, as are an empty string and text that is no link.
    EXPECT_EQ(AppLinks::address("http://api.example"), std::nullopt);
    EXPECT_EQ(AppLinks::address(""), std::nullopt);
    EXPECT_EQ(AppLinks::address("not a link"), std::nullopt);

    // The subject and body hold characters with a meaning inside a link (&, ?, %, +, =, #), line
    // breaks and text beyond ASCII. Any of them left unencoded could cut or change a field.
    const QString subject = "Vellumo: Bug report & more?";
    const QString body = "  100% = a+b #1\nsecond line · ünïcode 🚀 \u2014\n";
    const std::optional<QUrl> link = AppLinks::mailLink("help@vellumo.example", subject, body);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->scheme(), "mailto");
    EXPECT_EQ(link->path(), "help@vellumo.example");
    // The link is written out and parsed again, so the comparison covers the encoded form that is
    // handed on and not just the object in memory.
    const QUrl parsed(link->toString(QUrl::FullyEncoded));
    const QUrlQuery query(parsed);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).value(0).first, "subject");
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), subject);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), body);
    // Nothing that could add recipients or headers.
    EXPECT_EQ(AppLinks::mailLink("a@b.example?cc=x@y.example", "s", "b"), std::nullopt);
    // Without a recipient there is no link at all.
    EXPECT_EQ(AppLinks::mailLink("", "s", "b"), std::nullopt);

    FeedbackMessage m = message("  keep me  ", FeedbackMessage::Kind::idea);
    // Unlike the sent message, the mail body keeps the spaces around the text. A dash line and one
    // line with kind, version, platform and system follow it.
    EXPECT_EQ(m.mailBody(), "  keep me  \n\n\u2014\nFeature idea \u00b7 Vellumo 1.2.0 \u00b7 Linux \u00b7 Debian GNU/Linux 12 (bookworm)");
}

namespace {

// A transport the test answers by hand.
struct ManualTransport {
    // Callbacks of requests not yet answered, oldest first.
    QList<std::function<void(FeedbackSender::Answer)>> waiting;
    QList<QByteArray> bodies;
    // The returned function keeps a pointer to this object, which must therefore outlive the
    // senders that use it.
    FeedbackSender::Transport transport()
    {
        return [this](const QNetworkRequest &, const QByteArray &body, std::function<void(FeedbackSender::Answer)> done) {
            bodies << body;
            waiting << std::move(done);
        };
    }
    // Answers the oldest request; one must be waiting. The callback leaves the list before it
    // runs, so it could start another send without disturbing the list.
    void answer(int status) { waiting.takeFirst()(FeedbackSender::Answer{status, std::nullopt}); }
};

// Holds what a form needs. The order of the members matters: telemetry and themes are built on the
// store, so it comes first and is destroyed last.
struct FormFixture {
    std::unique_ptr<SettingsStore> store = SettingsStore::inMemory();
    // The telemetry object below takes ownership; this pointer only lets tests read the captured
    // events, and is good as long as telemetry lives.
    FakeAnalytics *analytics = new FakeAnalytics;
    Telemetry telemetry{*store, TelemetryConfig::make("k", "https://analytics.example", QString()),
                        std::unique_ptr<AnalyticsClient>(analytics), nullptr};
    ThemeStore themes{*store};
    ManualTransport transport;
    // Events need consent, so it is given here; without it the tests that expect an event would
    // see none.
    FormFixture() { telemetry.setEnabled(true); }

    // The form's sender answers through this fixture's transport, and the form uses its themes and
    // telemetry. So the fixture has to be declared before the form and outlive it.
    std::unique_ptr<FeedbackSettings> form(std::optional<QUrl> endpoint, std::optional<QString> support = std::nullopt,
                                           std::optional<QUrl> social = std::nullopt)
    {
        auto *draft = new FeedbackDraft("Linux", FeedbackSender(endpoint, FeedbackConfig::Style::json, transport.transport()),
                                        "1.2.0", "Debian 12");
        return std::make_unique<FeedbackSettings>(draft, support, social, themes, &telemetry);
    }
};

} // namespace

// Follows one message through the form's states: empty, ready, sending, thanks and ready for more.
TEST(FeedbackSettings, SendSucceedsThenThanksThenMore)
{
    FormFixture f;
    auto form = f.form(QUrl("https://api.example/feedback"));
    FeedbackDraft &draft = *form->draft();
    // isHidden reads the widget's own flag. The form is never shown in this test, so isVisible
    // would be false for its widgets whatever their state.
    EXPECT_FALSE(form->sendButton()->isHidden());
    EXPECT_FALSE(form->sendButton()->isEnabled());
    // Only white space: the placeholder is gone but Send stays off.
    QTest::keyClicks(form->editor(), "  ");
    EXPECT_EQ(draft.message(), "  ");
    EXPECT_FALSE(form->sendButton()->isEnabled());

    // Index 1 is the bug report, as the event further down confirms; a fresh form starts on the
    // feature idea.
    form->kindPicker()->setCurrentIndex(1);
    form->editor()->setPlainText("It crashes");
    draft.setEmail("  me@home.example\t");
    ASSERT_TRUE(form->sendButton()->isEnabled());
    form->sendButton()->click();
    // The transport has stored the request without answering it, so the state during sending can
    // be looked at here.
    EXPECT_TRUE(draft.sending());
    EXPECT_FALSE(form->sendButton()->isEnabled());
    EXPECT_FALSE(form->editor()->isEnabled());
    const QJsonObject sent = QJsonDocument::fromJson(f.transport.bodies.at(0)).object();
    // The address is trimmed for the payload only; the field still holds what was typed, as the
    // end of the test shows.
    EXPECT_EQ(sent["email"].toString(), "me@home.example");
    // The event belongs to a successful send, so nothing may be recorded while the answer is open.
    EXPECT_TRUE(f.analytics->events().isEmpty());

    f.transport.answer(204);
    EXPECT_TRUE(draft.sent());
    EXPECT_FALSE(draft.sending());
    EXPECT_EQ(draft.message(), "");
    // The flag checked sits on a container two levels above the label, not on the label itself.
    EXPECT_FALSE(form->thanksLabel()->parentWidget()->parentWidget()->isHidden());
    EXPECT_TRUE(form->editor()->parentWidget()->isHidden());
    EXPECT_EQ(f.analytics->events(), QStringList{"feedback_sent"});
    EXPECT_EQ(f.analytics->captured.last().second.value("kind").toString(), "Bug report");

    // Going back clears the thanks state but keeps the kind and the address; only the text starts
    // empty.
    form->moreButton()->click();
    EXPECT_FALSE(draft.sent());
    EXPECT_EQ(form->kindPicker()->currentText(), "Bug report");
    EXPECT_EQ(form->emailField()->text(), "  me@home.example\t");
    EXPECT_EQ(form->editor()->toPlainText(), "");
}

// A failed send must leave the form ready for another try, and telemetry has to follow the consent
// in force when the send succeeds.
TEST(FeedbackSettings, FailureKeepsTheTextAndSendsNoEvent)
{
    FormFixture f;
    auto form = f.form(QUrl("https://api.example/feedback"));
    form->editor()->setPlainText("Please add dark mode");
    form->sendButton()->click();
    f.transport.answer(500);
    EXPECT_EQ(form->errorLabel()->text(), "The feedback service returned an error (500). Please try again later.");
    EXPECT_FALSE(form->errorLabel()->isHidden());
    EXPECT_EQ(form->editor()->toPlainText(), "Please add dark mode");
    EXPECT_TRUE(f.analytics->events().isEmpty());
    // The next send clears the error first; with consent withdrawn a success sends nothing.
    f.store->setBool(TelemetryConsent::key, false);
    form->sendButton()->click();
    // Checked before the second answer arrives: starting the send hides the old error, not its
    // success.
    EXPECT_TRUE(form->errorLabel()->isHidden());
    f.transport.answer(200);
    EXPECT_TRUE(form->draft()->sent());
    EXPECT_TRUE(f.analytics->events().isEmpty());
}

// Without an endpoint the form falls back in order: the mail link if there is a support address,
// otherwise a note.
TEST(FeedbackSettings, WithoutAnEndpointOffersMailOrTheNote)
{
    FormFixture f;
    auto mail = f.form(std::nullopt, QString("help@vellumo.example"));
    EXPECT_TRUE(mail->sendButton()->isHidden());
    EXPECT_FALSE(mail->mailLinkLabel()->isHidden());
    EXPECT_TRUE(mail->noteLabel()->isHidden());
    mail->editor()->setPlainText("hi");
    QList<QUrl> opened;
    // Replaces the opener so that no mail program starts. The hook refers to the local list and is
    // removed below before that list goes out of scope.
    UrlOpener::setForTesting([&](const QUrl &url) {
        opened << url;
        return true;
    });
    // Emits what a click on the link would, so no laid-out text is needed to hit it.
    emit mail->mailLinkLabel()->linkActivated("mail");
    UrlOpener::setForTesting({});
    ASSERT_EQ(opened.size(), 1);
    const QUrlQuery query(opened[0]);
    // The kind was never touched, so the subject shows the default one.
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Vellumo: Feature idea");
    EXPECT_TRUE(query.queryItemValue("body", QUrl::FullyDecoded).startsWith("hi\n\n\u2014\nFeature idea \u00b7 Vellumo 1.2.0"));

    // Neither sending nor mail: the note says so, and points at the Contact tab's X row only in
    // a build that has one.
    const struct {
        std::optional<QUrl> social;
        const char *note;
    } notes[] = {
        {QUrl("https://x.com/vellumo"), "Feedback isn’t connected yet. Share ideas on X from the Contact tab."},
        {std::nullopt, "Feedback isn’t connected yet."},
    };
    for (const auto &c : notes) {
        auto form = f.form(std::nullopt, std::nullopt, c.social);
        EXPECT_TRUE(form->sendButton()->isHidden());
        EXPECT_TRUE(form->mailLinkLabel()->isHidden());
        EXPECT_FALSE(form->noteLabel()->isHidden()) << c.note;
        // Converted to std::string so that the UTF-8 text is compared, and not the address of a
        // character array.
        EXPECT_EQ(form->noteLabel()->text().toStdString(), c.note);
    }
}

// Checks first the row data made from a set of links, then the page built from it.
TEST(ContactSettings, RowsPerBuildAndClickableAcrossTheRow)
{
    ContactLinks links{QUrl("https://x.example/vellumo"), "vellumo", std::nullopt, QString("help@vellumo.example"),
                       QUrl("https://coffee.example/vellumo")};
    QList<ContactRowData> rows = ContactSettings::contactRows(links);
    // No community link is set, so two rows remain: X and email.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].title, "X (Twitter)");
    EXPECT_EQ(rows[0].detail, "@vellumo");
    EXPECT_EQ(rows[1].title, "Email");
    EXPECT_EQ(rows[1].url.toString(), "mailto:help@vellumo.example?subject=Vellumo&body=");
    // Adding the community link and dropping the mail address leaves the count at two, so the
    // title of the second row shows the change.
    links.community = QUrl("https://chat.example/invite");
    links.supportEmail = std::nullopt;
    rows = ContactSettings::contactRows(links);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].title, "Discord");
    EXPECT_EQ(ContactSettings::donationRows(links).at(0).title, "Buy me a coffee");

    auto store = SettingsStore::inMemory();
    ThemeStore themes(*store);
    ContactSettings page(links, themes);
    // The size and the showing give the rows real geometry, which the click in the middle of a row
    // depends on.
    page.resize(480, 300);
    page.show();
    // The two contact rows and the donation row together.
    ASSERT_EQ(page.rows().size(), 3);
    QList<QUrl> opened;
    UrlOpener::setForTesting([&](const QUrl &url) {
        opened << url;
        return true;
    });
    ContactRow *row = page.rows().at(0);
    // The empty middle of the row opens the link too.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    // The hook refers to a local list, so it must not stay installed after the test.
    UrlOpener::setForTesting({});
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://x.example/vellumo")});
}

// An empty set of links must leave a sentence on the page rather than a blank one; the labels are
// searched for its text.
TEST(ContactSettings, ABuildWithoutLinksSaysSo)
{
    auto store = SettingsStore::inMemory();
    ThemeStore themes(*store);
    ContactSettings page(ContactLinks{}, themes);
    EXPECT_TRUE(page.rows().isEmpty());
    const QList<QLabel *> labels = page.findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *l) { return l->text() == "This build has no contact links."; }));
}
