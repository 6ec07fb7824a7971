/*
 * Plays the desktop's notification service, so that a DBusNotifier can be tested with real D-Bus
 * calls. BusFixture takes the connections for the service and for the notifier from one private
 * bus. An incoming Notify() is recorded first; then the mode decides whether its return value, an
 * error or nothing goes back. Check REQUIRE_BUS before publish(), and publish before expecting
 * calls to arrive.
 */
#pragma once

// A freedesktop notification service of our own on a private D-Bus daemon, for tests of the
// notifier and of what shows notification state.
#include "Notifier.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// A freedesktop notification service that answers, fails, or never answers.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    enum class Mode { answer, fail, silent };
    struct Call {
        QString app;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };

    explicit FakeNotificationService(const QDBusConnection &bus) : m_bus(bus) {}

    Mode mode = Mode::answer;
    QStringList capabilities{"body", "body-markup", "actions"};
    QList<Call> calls;
    // The calls left without a reply in silent mode, kept so that a test can still answer them
    // later.
    QList<QDBusMessage> held;

    void emitSignal(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

public slots:
    // The last parameter is not part of the D-Bus signature: Qt fills in the message being
    // handled, which respond() needs to reply by itself.
    uint Notify(const QString &app, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout, const QDBusMessage &message)
    {
        calls.append({app, replacesId, summary, body, actions, hints, timeout});
        if (!respond(message))
            return 0;
        // A replacement keeps its number; new notifications count up from 41.
        return replacesId != 0 ? replacesId : ++m_lastId;
    }
    QStringList GetCapabilities(const QDBusMessage &message)
    {
        // The result can be ignored: when respond() has taken over the reply, Qt does not send the
        // list returned here.
        respond(message);
        return capabilities;
    }

private:
    // False when the reply is not the return value (an error, or no reply at all).
    bool respond(const QDBusMessage &message)
    {
        switch (mode) {
        case Mode::answer:
            return true;
        case Mode::fail:
            // Keeps Qt from sending the slot's return value, which would be a second reply next to
            // the error.
            message.setDelayedReply(true);
            m_bus.send(message.createErrorReply(QDBusError::Failed, "refused"));
            return false;
        case Mode::silent:
            message.setDelayedReply(true);
            held.append(message);
            return false;
        }
        return false;
    }

    QDBusConnection m_bus;
    uint m_lastId = 40;
};

struct BusFixture {
    // Members are set up in the order of their declaration, and each needs the one before it: bus,
    // serviceBus, service. Keep that order.
    BusFixture() : serviceBus(bus.connect()), service(serviceBus) {}

    bool publish()
    {
        // The object comes before the name, so whoever sees the name appear finds the object
        // already there.
        return serviceBus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots)
               && serviceBus.registerService("org.freedesktop.Notifications");
    }
    std::unique_ptr<DBusNotifier> notifier()
    {
        // The callback counts in this fixture, so the fixture must outlive the notifier.
        auto n = std::make_unique<DBusNotifier>(bus.connect(), [this] { ++beeps; });
        n->setCallTimeout(2000);
        return n;
    }

    PrivateBus bus;
    QDBusConnection serviceBus;
    FakeNotificationService service;
    int beeps = 0;
};

// A macro rather than a function, so that a failed ASSERT leaves the test itself.
#define REQUIRE_BUS(f)                                                                                 \
    ASSERT_TRUE((f).bus.isRunning()) << "dbus-daemon did not start";                                   \
    ASSERT_TRUE((f).serviceBus.isConnected())

