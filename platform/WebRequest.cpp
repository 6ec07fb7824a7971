/*
 * Sends one GET or POST and hands done a Reply with either a status and body or an error text. The
 * readyRead handler gathers the body up to a cap, while a timer bounds the whole exchange; both
 * end it early through abort(), which leads to the finished handler like a normal end. There the
 * flags shared by the two handlers tell why the reply ended. The calling thread needs a running
 * event loop.
 */
#include "WebRequest.h"

#include "TelemetryModel.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThreadStorage>
#include <QTimer>

#include <memory>

namespace WebRequest {

namespace {

QNetworkAccessManager &manager()
{
    // One per thread: a manager must be used on the thread that made it.
    static QThreadStorage<QNetworkAccessManager *> managers;
    // The thread storage owns the manager and deletes it when its thread ends.
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return *managers.localData();
}

// Runs done from the event loop of the application object's thread, so a caller on that thread
// gets send() back before its callback runs.
void finishLater(std::function<void(const Reply &)> done, Reply reply)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done), reply = std::move(reply)] { done(reply); });
}

} // namespace

void send(const QNetworkRequest &request, const QByteArray &verb, const QByteArray &body, const Options &options,
          std::function<void(const Reply &)> done)
{
    if (!ServiceAddress::isAllowed(request.url())) {
        finishLater(std::move(done),
                    Reply{0, {}, QCoreApplication::translate("WebRequest", "The address is not a secure (https) address.")});
        return;
    }
    QNetworkRequest bounded = request;
    // Only the first address is checked above; a redirect to another scheme, host or port fails
    // instead of being followed.
    bounded.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    bounded.setMaximumRedirectsAllowed(5);
    bounded.setTransferTimeout(options.timeoutMs);
    // Any verb but "POST" goes out as a GET, without the body.
    QNetworkReply *reply = verb == "POST" ? manager().post(bounded, body) : manager().get(bounded);

    auto received = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    // The whole exchange, not only idle time, is limited.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(options.timeoutMs);
    // An answer cut at the cap with statusOnly: its status, as it was when the cut was made.
    auto cutStatus = std::make_shared<std::optional<int>>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply, received, tooLarge, cutStatus, max = options.maxBytes, statusOnly = options.statusOnly] {
        // Asks for one byte beyond the cap to tell a full body from one too large: with max 100
        // and 60 received it reads up to 41, and 101 means over.
        received->append(reply->read(max + 1 - received->size()));
        if (received->size() > max) {
            received->truncate(max);
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (statusOnly && status.isValid())
                *cutStatus = status.toInt();
            else
                *tooLarge = true;
            // abort() can emit finished before it returns, so the flags must be set by now.
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, received, tooLarge, cutStatus, deadline,
                                                              max = options.maxBytes, statusOnly = options.statusOnly,
                                                              done = std::move(done)] {
        reply->deleteLater();
        // Must come before stop(), after which the timer is inactive whatever happened. A cut at
        // the cap is cancelled too, hence the two flags.
        const bool timedOut = !deadline->isActive() && reply->error() == QNetworkReply::OperationCanceledError
                              && !*tooLarge && !*cutStatus;
        deadline->stop();
        Reply result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (*cutStatus) {
            result.status = **cutStatus;
            result.body = *received;
            done(result);
            return;
        }
        // An HTTP error such as 404 sets error() as well, but its status makes it an answer. The
        // two redirect errors may carry the 3xx status of the redirect not followed, so they count
        // as failures.
        if (*tooLarge)
            result.error = QCoreApplication::translate("WebRequest", "The answer was too large.");
        else if (timedOut)
            result.error = QCoreApplication::translate("WebRequest", "The request timed out.");
        else if (status.isValid() && reply->error() != QNetworkReply::InsecureRedirectError
                 && reply->error() != QNetworkReply::TooManyRedirectsError)
            result.status = status.toInt();
        else
            result.error = reply->error() == QNetworkReply::NoError
                               ? QCoreApplication::translate("WebRequest", "No answer came.")
                               : reply->errorString();
        if (!result.error) {
            // Takes what is still buffered since the last readyRead, under the same cap.
            received->append(reply->read(max + 1 - received->size()));
            if (received->size() > max && statusOnly)
                received->truncate(max);
            // Replaces the whole result, so the status set above falls back to 0.
            if (received->size() > max)
                result = Reply{0, {}, QCoreApplication::translate("WebRequest", "The answer was too large.")};
            else
                result.body = *received;
        }
        done(result);
    });
}

} // namespace WebRequest
