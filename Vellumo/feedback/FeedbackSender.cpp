/*
 * Checks a feedback message, posts it as compact JSON and reduces the answer to success or one
 * FeedbackError. The request itself goes through a replaceable Transport, by default the one from
 * networkTransport, and the time in the payload comes from a replaceable clock. The sender may be
 * destroyed while a request runs, since the callbacks capture only what they need.
 */
#include "FeedbackSender.h"

#include "WebRequest.h"

#include <QJsonDocument>

FeedbackSender::FeedbackSender(std::optional<QUrl> endpoint, FeedbackConfig::Style style, Transport transport)
    : m_endpoint(std::move(endpoint)), m_style(style), m_transport(transport ? std::move(transport) : networkTransport()),
      m_clock(&QDateTime::currentDateTimeUtc)
{
}

QJsonObject FeedbackSender::payload(const FeedbackMessage &message, const QString &trimmedText) const
{
    return FeedbackPayload::make(m_style, message, trimmedText, m_clock());
}

void FeedbackSender::send(const FeedbackMessage &message, Done done) const
{
    // These two checks call done before send returns, so callers must be ready for the answer
    // before they call.
    if (!m_endpoint) {
        done(FeedbackError::notConfigured());
        return;
    }
    // The trimmed text is both tested and sent; message still holds the untrimmed one.
    const QString text = FeedbackPayload::trimmed(message.message);
    if (text.isEmpty()) {
        done(FeedbackError::empty());
        return;
    }
    QNetworkRequest request(*m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = QJsonDocument(payload(message, text)).toJson(QJsonDocument::Compact);
    m_transport(request, body, [done = std::move(done)](const Answer &answer) {
        // The transport error is looked at first, as the status means little then. Otherwise 204
        // succeeds, while 404, or 0 for an answer that was not HTTP, is reported as failed.
        if (answer.error)
            done(FeedbackError::network(*answer.error));
        else if (answer.status < 200 || answer.status > 299)
            done(FeedbackError::failed(answer.status));
        else
            done(std::nullopt);
    });
}

FeedbackSender::Transport FeedbackSender::networkTransport(int timeoutMs)
{
    return [timeoutMs](const QNetworkRequest &request, const QByteArray &body, std::function<void(Answer)> done) {
        WebRequest::Options options;
        options.timeoutMs = timeoutMs;
        options.maxBytes = 64 * 1024;
        options.statusOnly = true; // only the status tells the outcome; the body is not needed
        WebRequest::send(request, "POST", body, options, [done = std::move(done)](const WebRequest::Reply &reply) {
            done(Answer{reply.status, reply.error});
        });
    };
}
