#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

#include <QNetworkReply>

// The folder for the app's own state files ($XDG_STATE_HOME/Vellumo).
QString userStateFolder();

// Posts JSON bodies to allowed addresses (ServiceAddress::isAllowed), one at a time, each with
// a time limit. Fire and forget: a failed post is reported to its callback, never retried.
class JsonSender final : public QObject
{
    Q_OBJECT
public:
    explicit JsonSender(QObject *parent = nullptr);

    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    // The most posts kept waiting; beyond it the oldest waiting post is dropped.
    void setQueueLimit(int limit) { m_queueLimit = limit; }

    // done(accepted) runs later on this object's thread: accepted when the server answered 2xx.
    void post(const QUrl &url, const QJsonObject &body, std::function<void(bool accepted)> done = {});
    // Drops every waiting post and aborts the one under way; their callbacks are not run.
    void clear();
    bool isIdle() const { return !m_current && m_queue.isEmpty(); }

signals:
    // The queue ran empty.
    void idle();

private:
    struct Post {
        QUrl url;
        QByteArray body;
        std::function<void(bool)> done;
    };
    void sendNext();

    QNetworkAccessManager m_network;
    QList<Post> m_queue;
    QPointer<QNetworkReply> m_current;
    std::function<void(bool)> m_currentDone;
    int m_timeout = 15000;
    int m_queueLimit = 100;
};

// What the analytics client is set up with.
struct AnalyticsConfiguration {
    enum class PersonProfiles { never, identifiedOnly, always };

    QString projectKey;
    QUrl host;
    bool captureApplicationLifecycleEvents = false;
    bool preloadFeatureFlags = false;
    PersonProfiles personProfiles = PersonProfiles::never;
};

// Usage analytics: set up once, then events are captured while opted in.
class AnalyticsClient
{
public:
    virtual ~AnalyticsClient() = default;
    virtual void setup(const AnalyticsConfiguration &configuration) = 0;
    virtual void registerSuperProperties(const QVariantMap &properties) = 0;
    virtual void optIn() = 0;
    virtual void optOut() = 0;
    virtual void capture(const QString &event, const QVariantMap &properties) = 0;

    // The platform's name as events carry it.
    static QString platformName();
};

// Sends each captured event as one JSON object to <host>/capture/, with an anonymous id of
// this installation kept in the state folder. Nothing is sent before set-up and opt-in, and
// opting out drops what waits.
class HttpAnalyticsClient final : public QObject, public AnalyticsClient
{
    Q_OBJECT
public:
    explicit HttpAnalyticsClient(const QString &stateFolder, QObject *parent = nullptr);

    void setup(const AnalyticsConfiguration &configuration) override;
    void registerSuperProperties(const QVariantMap &properties) override;
    void optIn() override;
    void optOut() override;
    void capture(const QString &event, const QVariantMap &properties) override;

    JsonSender &sender() { return m_sender; }

private:
    QString installationId();

    QString m_stateFolder;
    JsonSender m_sender;
    AnalyticsConfiguration m_configuration;
    QUrl m_endpoint; // empty until set up with an allowed host
    QVariantMap m_superProperties;
    QString m_distinctId;
    bool m_optedIn = false;
};
