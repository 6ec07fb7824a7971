/*
 * Holds the form's state and carries one message through a send. Each setter signals real changes
 * only, which lets a view write to the draft and refresh from it without going round in circles.
 * send() raises sending, hands a finished message to the sender, and its callback records the
 * outcome before finished is emitted. reset() then returns the draft to composing.
 */
#include "FeedbackDraft.h"

#include <QPointer>

FeedbackDraft::FeedbackDraft(QString platform, FeedbackSender sender, QString appVersion, QString system, QObject *parent)
    : QObject(parent), m_sender(std::move(sender)), m_platform(std::move(platform)), m_appVersion(std::move(appVersion)),
      m_system(std::move(system))
{
}

void FeedbackDraft::setKind(FeedbackMessage::Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit kindChanged();
}

void FeedbackDraft::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}

void FeedbackDraft::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit emailChanged();
}

void FeedbackDraft::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    emit sendingChanged();
}

void FeedbackDraft::setSent(bool sent)
{
    if (sent == m_sent)
        return;
    m_sent = sent;
    emit sentChanged();
}

void FeedbackDraft::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

// Takes a snapshot, so later edits do not touch a message already handed over. The text goes in
// untrimmed, the e-mail without its outer blanks.
FeedbackMessage FeedbackDraft::makeMessage() const
{
    FeedbackMessage message;
    message.kind = m_kind;
    message.message = m_message;
    // Spaces and tabs only: a line break is kept.
    qsizetype start = 0;
    qsizetype end = m_email.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(m_email[start]))
        ++start;
    // Trimming stops at the first other character: a trailing space followed by a line break
    // stays, as the break is met first.
    while (end > start && blank(m_email[end - 1]))
        --end;
    message.email = m_email.mid(start, end - start);
    message.platform = m_platform;
    message.appVersion = m_appVersion;
    message.system = m_system;
    return message;
}

std::optional<QUrl> FeedbackDraft::mailLink(const std::optional<QString> &supportEmail) const
{
    if (!supportEmail)
        return std::nullopt;
    // Has the same content as a send, with the kind's title in the subject.
    return AppLinks::mailLink(*supportEmail, tr("Vellumo: %1").arg(FeedbackMessage::title(m_kind)), makeMessage().mailBody());
}

void FeedbackDraft::send()
{
    // Both are set before the sender is called, because it can answer within the call, for
    // instance on an empty text.
    setSending(true);
    setError(std::nullopt);
    // The answer may come after the draft is gone; the callback then does nothing.
    QPointer<FeedbackDraft> self(this);
    m_sender.send(makeMessage(), [self](std::optional<FeedbackError> failure) {
        if (!self)
            return;
        if (!failure) {
            self->setSent(true);
            // Clears the text so the next message starts blank; the kind and e-mail stay. After a
            // failure the text is kept for another try.
            self->setMessage(QString());
        } else {
            self->setError(failure->errorDescription());
        }
        // Comes before finished, so its listeners find sending already false and the outcome in
        // place.
        self->setSending(false);
        emit self->finished();
    });
}

void FeedbackDraft::reset()
{
    setSent(false);
    setError(std::nullopt);
}
