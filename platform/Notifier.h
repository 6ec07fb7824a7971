#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Whether the user lets the app show notifications, as the desktop reports it.
enum class NotificationAuthorization { notDetermined, denied, authorized, provisional, ephemeral };

// Desktop notifications. Every call returns at once; answers come back later on the
// object's thread, never inside the call.
class Notifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a notification service is there to show notices; otherwise callers beep.
    virtual bool isAvailable() const = 0;
    // Shows a notice with a sound; a later notice with the same identifier replaces it.
    virtual void post(const QString &identifier, const QString &title, const QString &body) = 0;
    // The alert sound, for when notices cannot be shown.
    virtual void beep() = 0;
    // Asks for permission to show notices with sound; done runs once the desktop answered
    // (or failed to).
    virtual void requestAuthorization(std::function<void()> done) = 0;
    virtual void readAuthorization(std::function<void(NotificationAuthorization)> done) = 0;

signals:
    void availabilityChanged(bool available);
    // The user clicked one of our notices.
    void activated();
};

// Notifications through the freedesktop notification service on a D-Bus bus. Available while
// the service has an owner on the bus (or can be started by it); a notice the service refuses
// or never answers falls back to the beep.
class DBusNotifier final : public Notifier
{
    Q_OBJECT
public:
    DBusNotifier(const QDBusConnection &connection, std::function<void()> beep, QObject *parent = nullptr);
    // On the user's session bus when the session names one (sessionBusIsSet()); otherwise
    // unavailable, so that no bus daemon is started for us.
    static std::unique_ptr<DBusNotifier> sessionBus(std::function<void()> beep);
    // Whether the session has a bus to connect to: DBUS_SESSION_BUS_ADDRESS is set, or the
    // user's runtime folder holds the bus socket. Without one, the D-Bus library would start a
    // daemon of its own that outlives the app.
    static bool sessionBusIsSet();

    // How long a call may wait for the service before it counts as failed.
    void setCallTimeout(int milliseconds) { m_timeout = milliseconds; }

    bool isAvailable() const override { return m_available; }
    void post(const QString &identifier, const QString &title, const QString &body) override;
    void beep() override;
    void requestAuthorization(std::function<void()> done) override;
    void readAuthorization(std::function<void(NotificationAuthorization)> done) override;

private slots:
    void onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &message);

private:
    struct Notice {
        QString identifier;
        QString title;
        QString body;
    };

    void setAvailable(bool available);
    void checkAvailability();
    void updateAvailability();
    void sendNext();
    bool isFromService(const QDBusMessage &message) const;
    void askCapabilities(std::function<void(bool answered)> done);

    QDBusConnection m_bus;
    std::function<void()> m_beep;
    int m_timeout = 10000;
    bool m_available = false;
    std::optional<QString> m_owner; // the service's unique name; empty: none; unknown until answered
    std::optional<bool> m_activatable;
    std::optional<QStringList> m_capabilities;
    QHash<QString, uint> m_ids; // identifier -> the service's id of the notice shown
    std::optional<Notice> m_inFlight;
    QList<Notice> m_waiting; // at most one per identifier
};
