/*
 * Prepares user feedback for delivery: it names the kinds, words the errors, builds the JSON body
 * in one of two shapes, and derives the endpoint or mail link. Nothing is sent or remembered here;
 * even the current time is passed in. A setting that cannot be used becomes none, and
 * feedbackEndpoint hands a missing backend on as none, so callers have to handle that case before
 * sending.
 */
#include "Feedback.h"

#include "TelemetryModel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrlQuery>

QString FeedbackMessage::title(Kind kind)
{
    switch (kind) {
    case Kind::idea:
        return QStringLiteral("Feature idea");
    case Kind::bug:
        return QStringLiteral("Bug report");
    case Kind::other:
        return QStringLiteral("Something else");
    }
    return {};
}

// The inverse of title: the text must match exactly, case included, or the result is none.
// Changing a title therefore also changes what is recognised here and what the payload carries as
// its kind.
std::optional<FeedbackMessage::Kind> FeedbackMessage::kindFromTitle(const QString &title)
{
    for (Kind kind : allKinds())
        if (FeedbackMessage::title(kind) == title)
            return kind;
    return std::nullopt;
}

QString FeedbackMessage::mailBody() const
{
    // The message goes in as it was typed, followed by a dash on its own line and one line with
    // the kind, version, platform and system.
    return message + QStringLiteral("\n\n\u2014\n") + title(kind) + QStringLiteral(" \u00b7 Vellumo ") + appVersion
           + QStringLiteral(" \u00b7 ") + platform + QStringLiteral(" \u00b7 ") + system;
}

QString FeedbackError::errorDescription() const
{
    // Only two cases carry data: failed inserts status, and network inserts description.
    switch (kind) {
    case Kind::failed:
        return QCoreApplication::translate("FeedbackError",
                                           "The feedback service returned an error (%1). Please try again later.")
            .arg(status);
    case Kind::network:
        return QCoreApplication::translate("FeedbackError", "Couldn't send feedback: %1").arg(description);
    case Kind::notConfigured:
        return QCoreApplication::translate("FeedbackError", "Feedback isn't connected in this build yet.");
    case Kind::empty:
        return QCoreApplication::translate("FeedbackError", "Write a message first.");
    }
    return {};
}

namespace FeedbackConfig {
Style styleFromBuildSetting(const QString &setting)
{
    // Only the exact word "chat" selects the webhook; an empty or differently written setting
    // means plain JSON.
    return setting == QLatin1String("chat") ? Style::discordWebhook : Style::json;
}
} // namespace FeedbackConfig

namespace FeedbackPayload {

QString trimmed(const QString &text)
{
    return text.trimmed();
}

QString leadingGraphemes(const QString &text, int limit)
{
    // Counts characters as a reader sees them, so a cut never separates a letter from its
    // combining accent: "e", an accent and "x" with limit 1 keep the first two code units.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        // There is no further boundary, so the text has fewer characters than the limit and is
        // returned whole: "abc" with limit 5 ends here on the fourth step. A limit of 0 skips the
        // loop and gives an empty string.
        if (next < 0)
            return text;
        end = next;
        ++count;
    }
    return text.left(end);
}

// The body is taken from text; message.message is not read, so the caller must pass the wording it
// wants sent. now is used by the JSON style only.
QJsonObject make(FeedbackConfig::Style style, const FeedbackMessage &message, const QString &text, const QDateTime &now)
{
    const QString kind = FeedbackMessage::title(message.kind);
    if (style == FeedbackConfig::Style::json) {
        // The email key is present even when the address is empty, and the text is not shortened.
        // The time is converted to UTC first, so it does not depend on the sender's time zone.
        return QJsonObject{
            {QStringLiteral("kind"), kind},
            {QStringLiteral("message"), text},
            {QStringLiteral("email"), message.email},
            {QStringLiteral("platform"), message.platform},
            {appVersionKey, message.appVersion},
            {systemKey, message.system},
            {QStringLiteral("createdAt"), now.toUTC().toString(Qt::ISODate)},
        };
    }
    const auto field = [](const QString &name, const QString &value, bool isInline) {
        return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), value}, {QStringLiteral("inline"), isInline}};
    };
    QJsonArray fields{field(QStringLiteral("App"), message.appVersion + QStringLiteral(" \u00b7 ") + message.platform, true),
                      field(QStringLiteral("System"), message.system, true)};
    // Unlike the JSON style, an empty address leaves the field out altogether.
    if (!message.email.isEmpty())
        fields.append(field(QStringLiteral("Reply to"), message.email, false));
    const QJsonObject embed{
        {QStringLiteral("title"), kind},
        {QStringLiteral("description"), leadingGraphemes(text, webhookDescriptionLimit)},
        {QStringLiteral("color"), message.kind == FeedbackMessage::Kind::bug ? 0xF0716C : 0x78F0CC},
        {QStringLiteral("fields"), fields},
    };
    // The empty parse list tells the chat service to notify nobody, so an "@everyone" typed by a
    // user stays plain text.
    return QJsonObject{
        {QStringLiteral("username"), QStringLiteral("Vellumo feedback")},
        {QStringLiteral("allowed_mentions"), QJsonObject{{QStringLiteral("parse"), QJsonArray()}}},
        {QStringLiteral("embeds"), QJsonArray{embed}},
    };
}

} // namespace FeedbackPayload

namespace AppLinks {

std::optional<QUrl> address(const QString &setting)
{
    const QUrl url(setting.trimmed(), QUrl::StrictMode);
    // A setting without a scheme parses as a relative URL and is refused, as is one without a
    // host. ServiceAddress::isAllowed has the last word on what remains.
    if (setting.trimmed().isEmpty() || !url.isValid() || url.isRelative() || url.host().isEmpty()
        || !ServiceAddress::isAllowed(url))
        return std::nullopt;
    return url;
}

std::optional<QUrl> feedbackEndpoint(const std::optional<QUrl> &backend)
{
    if (!backend)
        return std::nullopt;
    QUrl url = *backend;
    QString path = url.path();
    // "/v1" and "/v1/" both become "/v1/feedback", and an empty path becomes "/feedback". Without
    // the added slash the first would turn into "/v1feedback".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("feedback"));
    return url;
}

std::optional<QUrl> mailLink(const QString &supportEmail, const QString &subject, const QString &body)
{
    // One plain address: anything that could add recipients or headers is refused.
    static const QRegularExpression plainAddress(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+$"));
    if (!plainAddress.match(supportEmail).hasMatch())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(supportEmail);
    // Encoding each value keeps its own separators from being read as part of the query: "a&b"
    // becomes "a%26b" instead of starting a new parameter.
    const auto encode = [](const QString &value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    // The values are already encoded, so strict mode takes the query as it stands instead of
    // repairing it; a malformed one makes the URL invalid, which the next check turns into none.
    url.setQuery(QStringLiteral("subject=") + encode(subject) + QStringLiteral("&body=") + encode(body),
                 QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace AppLinks
