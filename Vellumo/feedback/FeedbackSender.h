#pragma once

#include "Feedback.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkRequest>

#include <functional>
#include <optional>

// Posts a feedback message to the build's endpoint. Holds no state between sends, retries
// nothing, logs nothing; several sends may run at once. Use on a thread with an event loop.
class FeedbackSender
{
public:
    struct Answer {
        int status = 0;                // 0 when the answer was not HTTP
        std::optional<QString> error;  // the transport failed (no network, time-out, refused)
    };
    // Performs one request and calls back later with its answer.
    using Transport = std::function<void(const QNetworkRequest &, const QByteArray &body, std::function<void(Answer)>)>;
    using Done = std::function<void(std::optional<FeedbackError>)>;

    static constexpr int timeoutMs = 60000;

    // Without a transport, requests go over the network (https only, bounded, 60 s).
    FeedbackSender(std::optional<QUrl> endpoint, FeedbackConfig::Style style, Transport transport = {});

    bool isConfigured() const { return m_endpoint.has_value(); }
    std::optional<QUrl> endpoint() const { return m_endpoint; }
    FeedbackConfig::Style style() const { return m_style; }

    // done(nullopt) after a 2xx answer, else the failure. notConfigured (first) and empty are
    // answered at once, without a request.
    void send(const FeedbackMessage &message, Done done) const;
    QJsonObject payload(const FeedbackMessage &message, const QString &trimmedText) const;

    static Transport networkTransport(int timeoutMs = FeedbackSender::timeoutMs);
    // Tests pin the moment of sending.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    std::optional<QUrl> m_endpoint;
    FeedbackConfig::Style m_style;
    Transport m_transport;
    std::function<QDateTime()> m_clock;
};
