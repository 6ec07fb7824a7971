#pragma once

#include "AnalyticsClient.h"
#include "CrashReporter.h"
#include "Notifier.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>

// Records every call; the calls list reads like "setup", "optIn", "capture app_opened".
class FakeAnalytics final : public AnalyticsClient
{
public:
    void setup(const AnalyticsConfiguration &c) override
    {
        configuration = c;
        calls << "setup";
    }
    void registerSuperProperties(const QVariantMap &p) override
    {
        superProperties = p;
        calls << "register";
    }
    void optIn() override { calls << "optIn"; }
    void optOut() override { calls << "optOut"; }
    void capture(const QString &event, const QVariantMap &properties) override
    {
        calls << "capture " + event;
        captured.append({event, properties});
    }
    QStringList events() const
    {
        QStringList names;
        for (const auto &c : captured)
            names << c.first;
        return names;
    }

    QStringList calls;
    AnalyticsConfiguration configuration;
    QVariantMap superProperties;
    QList<std::pair<QString, QVariantMap>> captured;
};

class FakeCrashReporter final : public CrashReporter
{
public:
    void start(const CrashReporterOptions &o) override
    {
        options = o;
        calls << "start";
    }
    void close() override { calls << "close"; }

    QStringList calls;
    CrashReporterOptions options;
};

// A notifier whose answers the test hands out: requests and reads wait in a queue until
// answer() runs them.
class FakeNotifier final : public Notifier
{
    Q_OBJECT
public:
    struct Posted {
        QString identifier;
        QString title;
        QString body;
    };

    bool isAvailable() const override { return available; }
    void setAvailable(bool value)
    {
        available = value;
        emit availabilityChanged(value);
    }
    void post(const QString &identifier, const QString &title, const QString &body) override
    {
        posts.append({identifier, title, body});
    }
    void beep() override { ++beeps; }
    void requestAuthorization(std::function<void()> done) override
    {
        ++requests;
        waiting.append(std::move(done));
    }
    void readAuthorization(std::function<void(NotificationAuthorization)> done) override
    {
        ++reads;
        waiting.append([this, done = std::move(done)] { done(status); });
    }
    // Answers everything asked so far, and whatever those answers ask in turn.
    void answerAll()
    {
        while (!waiting.isEmpty())
            waiting.takeFirst()();
    }
    void click() { emit activated(); }

    bool available = true;
    NotificationAuthorization status = NotificationAuthorization::authorized;
    QList<Posted> posts;
    int beeps = 0;
    int requests = 0;
    int reads = 0;
    QList<std::function<void()>> waiting;
};

// A loopback HTTP server that records each request and answers with a fixed status, headers
// and body, or not at all. Requests are bounded in size.
class HttpStub final : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray contentType;
        QByteArray body;
    };

    HttpStub();
    QUrl url(const QString &path) const;

    int status = 200;
    bool answer = true;
    QByteArray body;                // the answer's body
    QList<QByteArray> headers;      // extra answer headers, e.g. "Location: http://..."
    QList<Request> requests;

signals:
    void received();

private:
    void serve(QTcpSocket *socket);
    QTcpServer m_server;
};

// Runs the event loop for a while (to show that something does not happen).
void spinEventLoop(int milliseconds);
