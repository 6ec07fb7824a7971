#pragma once

#include "FeedbackSender.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// What the user is composing on the Feedback tab and how the last send went. Made with the
// settings window's Feedback tab and lives as long as it; GUI thread only.
class FeedbackDraft final : public QObject
{
    Q_OBJECT
public:
    // appVersion and system as the message carries them.
    FeedbackDraft(QString platform, FeedbackSender sender, QString appVersion, QString system, QObject *parent = nullptr);

    FeedbackMessage::Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString email() const { return m_email; }
    bool sending() const { return m_sending; }
    bool sent() const { return m_sent; }
    std::optional<QString> error() const { return m_error; }
    const FeedbackSender &sender() const { return m_sender; }
    QString platform() const { return m_platform; }

    void setKind(FeedbackMessage::Kind kind);
    void setMessage(const QString &message);
    void setEmail(const QString &email);

    FeedbackMessage makeMessage() const;
    bool isConfigured() const { return m_sender.isConfigured(); }
    // The same message as a mail to supportEmail; none without a usable address.
    std::optional<QUrl> mailLink(const std::optional<QString> &supportEmail) const;
    // Sends the message; finished fires once the outcome is in sent or error.
    void send();
    // Back to composing: clears sent and error, keeps the kind, message and e-mail.
    void reset();

signals:
    void kindChanged();
    void messageChanged();
    void emailChanged();
    void sendingChanged();
    void sentChanged();
    void errorChanged();
    void finished();

private:
    void setSending(bool sending);
    void setSent(bool sent);
    void setError(std::optional<QString> error);

    FeedbackMessage::Kind m_kind = FeedbackMessage::Kind::idea;
    QString m_message;
    QString m_email;
    bool m_sending = false;
    bool m_sent = false;
    std::optional<QString> m_error;
    FeedbackSender m_sender;
    QString m_platform;
    QString m_appVersion;
    QString m_system;
};
