#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// A feedback message to the maker, the two payload styles its endpoint may take, the failures
// of a send, and the mail fallback used when there is no endpoint. Plain values, any thread.

struct FeedbackMessage {
    enum class Kind { idea, bug, other };

    Kind kind = Kind::idea;
    QString message; // as typed
    QString email;   // for a reply, possibly empty
    QString platform;
    QString appVersion;
    QString system;

    static QList<Kind> allKinds() { return {Kind::idea, Kind::bug, Kind::other}; }
    // "Feature idea", "Bug report", "Something else": the raw value and the title.
    static QString title(Kind kind);
    static std::optional<Kind> kindFromTitle(const QString &title);

    // The message as the body of a mail: the text as typed, then a dash line with the kind,
    // product, version, platform and system.
    QString mailBody() const;

    bool operator==(const FeedbackMessage &) const = default;
};

// Why a send failed.
struct FeedbackError {
    enum class Kind { failed, network, notConfigured, empty };
    Kind kind = Kind::failed;
    int status = 0;     // failed: the HTTP status
    QString description; // network: the transport's own words

    static FeedbackError failed(int status) { return {Kind::failed, status, {}}; }
    static FeedbackError network(const QString &description) { return {Kind::network, 0, description}; }
    static FeedbackError notConfigured() { return {Kind::notConfigured, 0, {}}; }
    static FeedbackError empty() { return {Kind::empty, 0, {}}; }

    QString errorDescription() const;
    bool operator==(const FeedbackError &) const = default;
};

namespace FeedbackConfig {
enum class Style { discordWebhook, json };
// "chat" selects the chat webhook; anything else the plain JSON record.
Style styleFromBuildSetting(const QString &setting);
}

namespace FeedbackPayload {
inline const QString appVersionKey = QStringLiteral("appVersion");
inline const QString systemKey = QStringLiteral("system");
constexpr int webhookDescriptionLimit = 4000; // characters as the user perceives them

// White space and line breaks trimmed from both ends.
QString trimmed(const QString &text);
// The payload of a message in a style; text is the trimmed message, now the moment of sending.
QJsonObject make(FeedbackConfig::Style style, const FeedbackMessage &message, const QString &text, const QDateTime &now);
// The first limit user-perceived characters (grapheme clusters) of text.
QString leadingGraphemes(const QString &text, int limit);
} // namespace FeedbackPayload

// Links fixed when the app is built. An address that is not https (loopback http aside) or
// not a valid absolute link counts as not set.
namespace AppLinks {
std::optional<QUrl> address(const QString &setting);
// The backend's address with the path component "feedback" appended.
std::optional<QUrl> feedbackEndpoint(const std::optional<QUrl> &backend);
// mailto:<address>?subject=…&body=…, each percent-encoded; none without a usable address.
std::optional<QUrl> mailLink(const QString &supportEmail, const QString &subject, const QString &body);
} // namespace AppLinks
