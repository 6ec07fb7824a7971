/*
 * Applies the StorageAlerts rule logic to volume readings and passes the outcome to the store and
 * the notifier. Control enters through evaluate() with fresh figures, or through setRule(), which
 * queues requestAuthorization(); that asks for permission, re-reads the status and ends in the
 * same evaluate(). The notifier's answers arrive in callbacks that hold a QPointer and stop when
 * the monitor is gone. m_states carries the alert state from one evaluation to the next and is
 * emptied when the rule changes.
 */
#include "StorageAlertMonitor.h"

#include "ByteCountFormatter.h"
#include "SettingsStore.h"
#include "Telemetry.h"

#include <QCoreApplication>
#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace {
// The texts are those of the original design, which names the computer this way.
// The computer's name in the notices' texts.
QString computerName()
{
    return QCoreApplication::translate("StorageAlertMonitor", "Mac");
}
}

StorageAlertMonitor::StorageAlertMonitor(SettingsStore &store, Notifier &notifier, Telemetry &telemetry,
                                         QObject *parent)
    : QObject(parent),
      m_store(store),
      m_notifier(notifier),
      m_telemetry(telemetry),
      m_notificationsAvailable(notifier.isAvailable()),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    // Unreadable or missing values fall back silently and stay stored until the next change.
    if (const std::optional<QByteArray> data = m_store.dataValue(ruleKey)) {
        if (const std::optional<StorageAlertRule> stored = StorageAlertRule::fromJson(*data))
            m_rule = *stored;
    }
    if (const std::optional<QByteArray> data = m_store.dataValue(statesKey)) {
        if (const std::optional<StorageAlertStates> stored = StorageAlerts::statesFromJson(*data))
            m_states = *stored;
    }
    // The availability is cached, and a repeated signal with the same value is swallowed here, so
    // listeners hear only real changes.
    connect(&m_notifier, &Notifier::availabilityChanged, this, [this](bool available) {
        if (m_notificationsAvailable == available)
            return;
        m_notificationsAvailable = available;
        emit notificationsAvailableChanged();
    });
    connect(&m_notifier, &Notifier::activated, this, &StorageAlertMonitor::notificationActivated);
}

StorageAlertMonitor &StorageAlertMonitor::shared()
{
    // Both live as long as the process; never destroyed after the application object.
    static StorageAlertMonitor *instance = [] {
        // The beep needs a QApplication; under a plain QCoreApplication the cast yields null and
        // the callback does nothing. release() gives up ownership because the monitor keeps only a
        // reference.
        DBusNotifier *notifier = DBusNotifier::sessionBus([] {
                                     if (qobject_cast<QApplication *>(QCoreApplication::instance()))
                                         QApplication::beep();
                                 }).release();
        return new StorageAlertMonitor(SettingsStore::standard(), *notifier, Telemetry::shared());
    }();
    return *instance;
}

void StorageAlertMonitor::setRule(const StorageAlertRule &rule)
{
    // A copy, because m_rule is overwritten before the enabled flags are compared below.
    const StorageAlertRule old = m_rule;
    if (rule == old)
        return;
    m_rule = rule;
    // Listeners run here while m_states still belongs to the old rule and the store still holds
    // the old one; a slot must not expect either to be updated yet.
    emit ruleChanged();
    if (rule.enabled != old.enabled)
        m_telemetry.track(TelemetryEvent::storageAlertChanged(rule.enabled));
    writeRule();
    // Any change re-arms the rule.
    const bool hadStates = !m_states.isEmpty();
    m_states.clear();
    if (hadStates)
        emit statesChanged();
    writeStates();
    if (rule.enabled) {
        // Deferred to the event loop, so setRule() returns before permission is asked for. With
        // this as the context object, the call is dropped if the monitor is destroyed first.
        QTimer::singleShot(0, this, [this] { requestAuthorization(); });
    }
}

void StorageAlertMonitor::evaluate(qint64 capacity, qint64 available)
{
    // Kept before evaluating, so that currentFigures() has something to return while no figures
    // source is set.
    m_lastFigures = {capacity, available};
    const std::optional<StorageAlertRule> fired =
        StorageAlerts::evaluateAlerts(m_rule, m_states, capacity, available, m_clock());
    // Emitted after each evaluation without comparing the states; only writeStates() checks for a
    // difference.
    emit statesChanged();
    writeStates();
    if (fired) {
        const StorageAlerts::NotificationText text =
            StorageAlerts::notificationText(*fired, capacity, available, computerName());
        postNotification(text.title, text.body);
    }
}

void StorageAlertMonitor::sendTestNotification()
{
    const qint64 available = currentFigures().second;
    postNotification(tr("Vellumo alerts are on"),
                     tr("You'll be notified when your ") + computerName() + tr(" is ")
                         + StorageAlerts::ruleSummary(m_rule) + tr(". Right now ")
                         + ByteCountFormatter::file(available) + tr(" is free."));
}

void StorageAlertMonitor::refreshAuthorization(std::function<void()> done)
{
    // Without a service the last known status stays as it is. done still goes through the event
    // loop, so a caller never sees it run inside this call.
    if (!m_notificationsAvailable) {
        if (done)
            QTimer::singleShot(0, this, std::move(done));
        return;
    }
    QPointer<StorageAlertMonitor> self(this);
    // If the monitor is gone when the answer comes, done is dropped too, not just the status
    // update.
    m_notifier.readAuthorization([self, done = std::move(done)](NotificationAuthorization status) {
        if (!self)
            return;
        self->setAuthorization(status);
        if (done)
            done();
    });
}

void StorageAlertMonitor::requestAuthorization(std::function<void()> done)
{
    QPointer<StorageAlertMonitor> self(this);
    // Whatever the answer, evaluate once: a rule just turned on alerts at once when past.
    auto evaluateNow = [self, done = std::move(done)] {
        if (!self)
            return;
        const VolumeFigures figures = self->currentFigures();
        self->evaluate(figures.first, figures.second);
        if (done)
            done();
    };
    // No permission to ask for, but the evaluation must still happen, since an alert can then be
    // delivered as a beep.
    if (!m_notificationsAvailable) {
        QTimer::singleShot(0, this, std::move(evaluateNow));
        return;
    }
    // evaluateNow travels as the done of refreshAuthorization(), so the new status is set before
    // the evaluation posts anything. The lambda is mutable because it moves its capture onward.
    m_notifier.requestAuthorization([self, evaluateNow = std::move(evaluateNow)]() mutable {
        if (self)
            self->refreshAuthorization(std::move(evaluateNow));
    });
}

void StorageAlertMonitor::postNotification(const QString &title, const QString &body)
{
    if (m_notificationsAvailable)
        m_notifier.post(notificationIdentifier, title, body);
    else
        m_notifier.beep();
}

StorageAlertMonitor::VolumeFigures StorageAlertMonitor::currentFigures() const
{
    // With no source and no evaluation so far this gives {0, 0}, so the callers must cope with a
    // zero capacity.
    return m_figuresSource ? m_figuresSource() : m_lastFigures;
}

void StorageAlertMonitor::writeRule()
{
    // When the rule cannot be written as JSON the key is removed; leaving it would bring an
    // outdated rule back at the next start.
    if (const std::optional<QByteArray> json = m_rule.toJson())
        m_store.setData(ruleKey, *json);
    else
        m_store.remove(ruleKey);
}

void StorageAlertMonitor::writeStates()
{
    // Evaluations run every few seconds while a status surface shows; the file is rewritten
    // only when the stored map is not this one already.
    const QByteArray json = StorageAlerts::statesToJson(m_states);
    // A missing value differs from any array, so the first call writes even an empty map.
    if (m_store.dataValue(statesKey) != json)
        m_store.setData(statesKey, json);
}

void StorageAlertMonitor::setAuthorization(NotificationAuthorization authorization)
{
    if (m_authorization == authorization)
        return;
    m_authorization = authorization;
    emit authorizationChanged();
}
