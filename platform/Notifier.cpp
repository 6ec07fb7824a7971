/*
 * Posts desktop notices over D-Bus and falls back to a beep when they can't be delivered. Two
 * asynchronous bus queries and an owner watcher feed m_owner and m_activatable, from which
 * updateAvailability decides whether post queues a notice or beeps. Queued notices go out one at a
 * time through sendNext, whose replies fill m_ids, the map from the caller's identifier to the
 * service's id. The signal slots use that map and m_owner to recognise clicks and closings of this
 * program's notices. Calls to the service don't block; their results arrive through the event
 * loop.
 */
#include "Notifier.h"

#include "SessionBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kDefaultAction = QStringLiteral("default");

// Runs fn on the next turn of the event loop, unless context is gone by then.
void later(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}

} // namespace

DBusNotifier::DBusNotifier(const QDBusConnection &connection, std::function<void()> beep, QObject *parent)
    : Notifier(parent), m_bus(connection), m_beep(std::move(beep))
{
    if (!m_bus.isConnected())
        return;
    // Until the bus answers, assume the service is there; a refused notice still beeps.
    m_available = true;
    // The watcher is in place before checkAvailability asks for the owner, so a change during the
    // query isn't missed.
    auto *watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // An empty name means the service has left the bus. It is still stored, because an
                // unset m_owner means "not known yet".
                m_owner = newOwner;
                m_capabilities.reset(); // the next service may differ
                updateAvailability();
            });
    // Matched on any sender and checked against the service's owner in the slots: naming the
    // service here would make QtDBus look its owner up with a blocking call.
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint,QString,QDBusMessage)));
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint,uint,QDBusMessage)));
    checkAvailability();
}

bool DBusNotifier::sessionBusIsSet()
{
    return SessionBus::namedAddress().has_value();
}

std::unique_ptr<DBusNotifier> DBusNotifier::sessionBus(std::function<void()> beep)
{
    // A connection name that was never opened gives a disconnected QDBusConnection, so the
    // constructor returns early and sets up no watcher, signals or queries.
    if (!sessionBusIsSet())
        return std::make_unique<DBusNotifier>(QDBusConnection(QStringLiteral("vellumo-no-session-bus")), std::move(beep));
    return std::make_unique<DBusNotifier>(QDBusConnection::sessionBus(), std::move(beep));
}

void DBusNotifier::setAvailable(bool available)
{
    // Several sources report the same state, so the signal is emitted only on a real change.
    if (m_available == available)
        return;
    m_available = available;
    emit availabilityChanged(available);
}

void DBusNotifier::checkAvailability()
{
    // Sends one call to the bus itself and hands over the raw reply, errors included. The watcher
    // is a child of this object, so no reply reaches a destroyed notifier.
    const auto ask = [this](const QString &method, const QVariantList &arguments,
                            std::function<void(const QDBusMessage &)> answered) {
        QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, method);
        call.setArguments(arguments);
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeout), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [watcher, answered = std::move(answered)] {
                    watcher->deleteLater();
                    answered(watcher->reply());
                });
    };
    ask(QStringLiteral("GetNameOwner"), {kService}, [this](const QDBusMessage &reply) {
        if (m_owner) // a change seen meanwhile is newer
            return;
        // The bus answers with an error when nobody owns the name; that is recorded as an empty
        // owner, a known "no".
        const bool owned = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        m_owner = owned ? reply.arguments().constFirst().toString() : QString();
        updateAvailability();
    });
    // An activatable service is started by the bus on the first call to it, so it counts as
    // available even with no owner.
    ask(QStringLiteral("ListActivatableNames"), {}, [this](const QDBusMessage &reply) {
        m_activatable = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                        && reply.arguments().constFirst().toStringList().contains(kService);
        updateAvailability();
    });
}

void DBusNotifier::updateAvailability()
{
    // One positive answer is enough, whichever query returns first.
    if ((m_owner && !m_owner->isEmpty()) || m_activatable.value_or(false)) {
        setAvailable(true);
        return;
    }
    // Unavailable only once both answers are in.
    if (m_owner && m_activatable)
        setAvailable(false);
}

void DBusNotifier::post(const QString &identifier, const QString &title, const QString &body)
{
    if (!m_available) {
        beep();
        return;
    }
    // A notice waiting with the same identifier is superseded by this one.
    for (Notice &waiting : m_waiting) {
        // Only unsent notices are overwritten, and they keep their place in the queue. If the same
        // identifier is in flight, the new notice is queued and later replaces the shown one.
        if (waiting.identifier == identifier) {
            waiting = {identifier, title, body};
            return;
        }
    }
    m_waiting.append({identifier, title, body});
    sendNext();
}

void DBusNotifier::sendNext()
{
    // One Notify at a time, so a replacement knows the id the service gave the earlier notice.
    if (m_inFlight || m_waiting.isEmpty())
        return;
    // m_inFlight stays set until the reply arrives; it is both the guard above and the place the
    // reply handler takes the identifier from.
    m_inFlight = m_waiting.takeFirst();
    const Notice &notice = *m_inFlight;
    // Servers that understand markup would read '<' and '&' in the body as markup.
    const bool markup = !m_capabilities || m_capabilities->contains(QStringLiteral("body-markup"));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    // The second argument is the id to replace, with 0 asking for a new notice. If "mail" was
    // given id 7 earlier, posting "mail" again sends 7 and updates that notice. The final -1
    // leaves the expiry time to the service.
    call.setArguments({
        QStringLiteral("Vellumo"),
        QVariant::fromValue<uint>(m_ids.value(notice.identifier, 0)),
        QString(),
        notice.title,
        markup ? notice.body.toHtmlEscaped() : notice.body,
        QStringList{kDefaultAction, QStringLiteral("Open")},
        hints,
        -1,
    });
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError())
            beep(); // missing, broken or too slow: the user still hears the alert
        else
            m_ids.insert(m_inFlight->identifier, reply.value());
        // Reset comes after the insert, which still reads the identifier, and before sendNext,
        // which would otherwise return at once and stall the queue. This runs after errors too, so
        // one failed notice doesn't hold up the rest.
        m_inFlight.reset();
        sendNext();
    });
}

void DBusNotifier::beep()
{
    if (m_beep)
        m_beep();
}

// Refreshes m_capabilities, which sendNext reads to decide on escaping, and reports whether the
// service replied. An error leaves the earlier capabilities as they were.
void DBusNotifier::askCapabilities(std::function<void(bool answered)> done)
{
    if (!m_bus.isConnected()) {
        // Deferred so that done never runs inside the caller's own call, just as with a real
        // reply.
        later(this, [done = std::move(done)] { done(false); });
        return;
    }
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            done(false);
            return;
        }
        m_capabilities = reply.value();
        done(true);
    });
}

void DBusNotifier::requestAuthorization(std::function<void()> done)
{
    // The desktop has no permission prompt: asking is reaching the service.
    askCapabilities([done = std::move(done)](bool) { done(); });
}

// A reply of any content counts as authorized. A missing bus, an error or a timeout gives
// notDetermined rather than a refusal, since none of them shows that the user said no.
void DBusNotifier::readAuthorization(std::function<void(NotificationAuthorization)> done)
{
    askCapabilities([done = std::move(done)](bool answered) {
        done(answered ? NotificationAuthorization::authorized : NotificationAuthorization::notDetermined);
    });
}

bool DBusNotifier::isFromService(const QDBusMessage &message) const
{
    // Received signals carry the sender's unique bus name, which is also what m_owner holds. While
    // the owner is unknown or absent, every signal is rejected.
    return m_owner && !m_owner->isEmpty() && message.service() == *m_owner;
}

void DBusNotifier::onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message)
{
    // The signal is broadcast for other programs' notices as well, so the id must be one recorded
    // in m_ids.
    const bool ours = id != 0 && std::find(m_ids.cbegin(), m_ids.cend(), id) != m_ids.cend();
    if (ours && actionKey == kDefaultAction && isFromService(message))
        emit activated();
}

void DBusNotifier::onNotificationClosed(uint id, uint, const QDBusMessage &message)
{
    if (!isFromService(message))
        return;
    // Once the id is forgotten, the next post with that identifier sends 0 and opens a new notice.
    // Returning right after the erase also avoids using the invalidated iterator.
    for (auto it = m_ids.begin(); it != m_ids.end(); ++it) {
        if (it.value() == id) {
            m_ids.erase(it);
            return;
        }
    }
}
