/*
 * Sends JSON posts one at a time from the event loop, and builds analytics events on top of that.
 * An event needs an accepted setup and an opt-in before capture passes it on; until then it is
 * dropped, not kept for later. Capture merges the properties, stamps the time and hands the body
 * to the sender, whose queue advances as replies finish. The installation id ties events of one
 * installation together and is read or created during setup.
 */
#include "AnalyticsClient.h"

#include "FileContents.h"
#include "TelemetryModel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

QString userStateFolder()
{
    // A relative value is ignored as if unset, since it would make the folder depend on the
    // working directory.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Vellumo");
}

// ---------------------------------------------------------------------------------------------

JsonSender::JsonSender(QObject *parent) : QObject(parent)
{
    // Redirects are followed, but not from https to http, so a server cannot move a post onto an
    // unencrypted connection.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void JsonSender::post(const QUrl &url, const QJsonObject &body, std::function<void(bool)> done)
{
    if (!ServiceAddress::isAllowed(url)) {
        // The refusal is reported from the event loop, so done does not run before post has
        // returned, just as with a real request.
        if (done)
            QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
        return;
    }
    // A full queue gives up its oldest waiting post, whose done is not called. The request in
    // flight has already left the queue and does not count. A limit of zero or less means no
    // limit.
    if (m_queueLimit > 0 && m_queue.size() >= m_queueLimit)
        m_queue.removeFirst();
    m_queue.append({url, QJsonDocument(body).toJson(QJsonDocument::Compact), std::move(done)});
    // Sent from the event loop, so a burst of posts queues up behind one request.
    QTimer::singleShot(0, this, &JsonSender::sendNext);
}

// Drops waiting and current posts without calling their callbacks or emitting idle. The reply is
// disconnected first because abort() emits finished, which would otherwise run the handler and
// report a result.
void JsonSender::clear()
{
    m_queue.clear();
    m_currentDone = {};
    if (m_current) {
        QNetworkReply *reply = m_current;
        m_current = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void JsonSender::sendNext()
{
    // Each post schedules a call, so after a burst most calls find a request in flight or an empty
    // queue and do nothing.
    if (m_current || m_queue.isEmpty())
        return;
    Post next = m_queue.takeFirst();
    QNetworkRequest request(next.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(m_timeout);
    QNetworkReply *reply = m_network.post(request, next.body);
    m_current = reply;
    m_currentDone = std::move(next.done);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool accepted = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        reply->deleteLater();
        // The state is cleared before done runs, so a callback may call post or clear. The queue
        // is looked at afterwards and therefore includes what the callback did.
        m_current = nullptr;
        if (auto done = std::exchange(m_currentDone, {}))
            done(accepted);
        if (m_queue.isEmpty())
            emit idle();
        else
            sendNext();
    });
}

// ---------------------------------------------------------------------------------------------

QString AnalyticsClient::platformName()
{
#if defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::kernelType();
#endif
}

HttpAnalyticsClient::HttpAnalyticsClient(const QString &stateFolder, QObject *parent)
    : QObject(parent), m_stateFolder(stateFolder), m_sender(this)
{
}

// A non-empty m_endpoint is the mark of a finished setup. It is assigned after the checks, so a
// refused configuration leaves the client unset and setup can be tried again.
void HttpAnalyticsClient::setup(const AnalyticsConfiguration &configuration)
{
    if (!m_endpoint.isEmpty())
        return; // set up once
    if (configuration.projectKey.isEmpty() || !ServiceAddress::isAllowed(configuration.host))
        return;
    m_configuration = configuration;
    QUrl endpoint = configuration.host;
    QString path = endpoint.path();
    // Trailing slashes go first so that the joined path has no doubled one: "/a//" becomes
    // "/a/capture/", and an empty path becomes "/capture/".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    endpoint.setPath(path + QStringLiteral("/capture/"));
    endpoint.setQuery(QString());
    endpoint.setFragment(QString());
    m_endpoint = endpoint;
    m_distinctId = installationId();
}

void HttpAnalyticsClient::registerSuperProperties(const QVariantMap &properties)
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        m_superProperties.insert(it.key(), it.value());
}

void HttpAnalyticsClient::optIn()
{
    m_optedIn = true;
}

void HttpAnalyticsClient::optOut()
{
    m_optedIn = false;
    // Opting out also covers events already captured: waiting ones are discarded and the current
    // request is aborted.
    m_sender.clear();
}

void HttpAnalyticsClient::capture(const QString &event, const QVariantMap &properties)
{
    if (m_endpoint.isEmpty() || !m_optedIn)
        return;
    // Later inserts win: an event's own property replaces a super property of the same name, and
    // the profile flag replaces both.
    QVariantMap all = m_superProperties;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        all.insert(it.key(), it.value());
    if (m_configuration.personProfiles == AnalyticsConfiguration::PersonProfiles::never)
        all.insert(QStringLiteral("$process_person_profile"), false);
    const QJsonObject body{
        {QStringLiteral("api_key"), m_configuration.projectKey},
        {QStringLiteral("event"), event},
        {QStringLiteral("distinct_id"), m_distinctId},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("properties"), QJsonObject::fromVariantMap(all)},
    };
    m_sender.post(m_endpoint, body);
}

QString HttpAnalyticsClient::installationId()
{
    // A random id, not derived from the machine or the user; kept so that one installation
    // counts once. Without a writable folder it lasts for this run only.
    const QString path = m_stateFolder + QStringLiteral("/analytics-id");
    const FileContents::Owned existing = FileContents::readOwned(path, 64);
    if (existing.state == FileContents::Owned::State::usable) {
        // Text that is no UUID parses to a null one and leads to a fresh id.
        const QUuid stored = QUuid::fromString(QString::fromLatin1(existing.contents).trimmed());
        if (!stored.isNull())
            return stored.toString(QUuid::WithoutBraces);
    }
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A FIFO, someone else's file or a file that holds no id (perhaps what a link leads to)
    // is set aside, never written through; a file that cannot be read is left alone.
    if (existing.state == FileContents::Owned::State::unreadable
        || (existing.state != FileContents::Owned::State::missing && !FileContents::setAside(path)))
        return fresh;
    // The outcome is not checked: if nothing can be written, the fresh id still serves this run.
    if (FileContents::ensureOwnedFolder(m_stateFolder))
        FileContents::writeOwned(path, fresh.toLatin1() + '\n');
    return fresh;
}
