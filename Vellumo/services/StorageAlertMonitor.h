#pragma once

#include "Notifier.h"
#include "StorageAlerts.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

class SettingsStore;
class Telemetry;

// Owns the user's storage-alert rule and its alert state, keeps both in the settings store,
// evaluates the rule after every reading of the home volume and delivers the alert as a
// desktop notification (or a beep where notices cannot be shown). GUI thread only.
class StorageAlertMonitor final : public QObject
{
    Q_OBJECT
public:
    static inline const QString ruleKey = QStringLiteral("storageAlertRule");
    static inline const QString statesKey = QStringLiteral("storageAlertStates");
    static inline const QString notificationIdentifier = QStringLiteral("storage-alert");

    // Reads the stored rule and states; neither evaluates nor asks for permission.
    StorageAlertMonitor(SettingsStore &store, Notifier &notifier, Telemetry &telemetry, QObject *parent = nullptr);

    // The app's instance: standard settings, the session bus's notification service.
    static StorageAlertMonitor &shared();

    const StorageAlertRule &rule() const { return m_rule; }
    // Stores the rule; a different rule is saved, re-armed, and when enabled asks for
    // permission and evaluates once.
    void setRule(const StorageAlertRule &rule);
    const StorageAlertStates &states() const { return m_states; }
    NotificationAuthorization authorization() const { return m_authorization; }
    // Whether a notification service is there; follows the desktop's service.
    bool notificationsAvailable() const { return m_notificationsAvailable; }

    // One reading of the home volume (bytes); posts the alert when the rule fires.
    void evaluate(qint64 capacity, qint64 available);
    void sendTestNotification();
    // Asynchronous; done (optional) runs once finished.
    void refreshAuthorization(std::function<void()> done = {});
    // Asynchronous: asks for permission, refreshes the status, then evaluates the current figures.
    void requestAuthorization(std::function<void()> done = {});
    void postNotification(const QString &title, const QString &body);

    using VolumeFigures = std::pair<qint64, qint64>; // capacity, available
    // Where the current figures come from (the status model); until set, the last evaluated ones.
    void setFiguresSource(std::function<VolumeFigures()> source) { m_figuresSource = std::move(source); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void ruleChanged();
    void statesChanged();
    void authorizationChanged();
    void notificationsAvailableChanged();
    // The user clicked a storage alert.
    void notificationActivated();

private:
    VolumeFigures currentFigures() const;
    void writeRule();
    void writeStates();
    void setAuthorization(NotificationAuthorization authorization);

    SettingsStore &m_store;
    Notifier &m_notifier;
    Telemetry &m_telemetry;
    StorageAlertRule m_rule;
    StorageAlertStates m_states;
    NotificationAuthorization m_authorization = NotificationAuthorization::notDetermined;
    bool m_notificationsAvailable = false;
    VolumeFigures m_lastFigures{0, 0};
    std::function<VolumeFigures()> m_figuresSource;
    std::function<QDateTime()> m_clock;
};
