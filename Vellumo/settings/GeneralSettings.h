#pragma once

#include "SettingsServices.h"
#include "StorageAlerts.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class FormRow;
class FormSection;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class ToggleSwitch;

// The storage-alert section's rules, apart from the widgets.
namespace StorageAlertSection {

// The free-space slider's upper end in GB: the capacity in whole multiples of 5 GB, at least 10.
int freeLimitUpperBound(qint64 capacity);

struct StatusLine {
    QString text;
    bool pastLimit = false; // shown in orange
};
// "Now: 120 GB free, 76% used." and, for an enabled rule, how it stands against the limit.
StatusLine statusLine(const StorageAlertRule &rule, qint64 capacity, qint64 available);

} // namespace StorageAlertSection

// The General tab: theme, storage alert, large files, Smart Clean, notifications, privacy,
// launch at login and the floating monitor, and software updates. Keeps no state of its own:
// every row follows the models it shows. Made by the settings window, which owns it.
class GeneralSettings final : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralSettings(const SettingsServices &services, QWidget *parent = nullptr);

    // For tests: the rows as the user sees them.
    ToggleSwitch *alertToggle() const { return m_alertToggle; }
    QComboBox *alertKind() const { return m_kind; }
    QSlider *limitSlider() const { return m_slider; }
    QLabel *limitValue() const { return m_limitValue; }
    FormRow *limitRow() const { return m_limitRow; }
    ToggleSwitch *repeatToggle() const { return m_repeat; }
    FormSection *alertSection() const { return m_alertSection; }
    FormSection *notificationSection() const { return m_notificationSection; }
    QLabel *notificationText() const { return m_notificationText; }
    QPushButton *notificationButton() const { return m_notificationButton; }
    ToggleSwitch *privacyToggle() const { return m_privacy; }
    ToggleSwitch *loginToggle() const { return m_login; }
    ToggleSwitch *floatingToggle() const { return m_floating; }
    // What the monitor is where the window system cannot float it; null where it can.
    QLabel *floatingNote() const { return m_floatingNote; }
    QLabel *loginError() const { return m_loginError; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    FormSection *buildAlertSection();
    FormSection *buildNotificationSection();
    FormSection *buildPrivacySection();
    FormSection *buildGeneralSection();
    void writeRule(const StorageAlertRule &rule);
    void showRule();
    void showStatusLine();
    void showNotifications();
    void sendTestNotification();
    void showPrivacy();
    void showLogin();
    void showFloating();

    SettingsServices m_services;
    bool m_syncing = false;
    FormSection *m_alertSection = nullptr;
    ToggleSwitch *m_alertToggle = nullptr;
    QComboBox *m_kind = nullptr;
    FormRow *m_kindRow = nullptr;
    FormRow *m_limitRow = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_limitValue = nullptr;
    FormRow *m_repeatRow = nullptr;
    ToggleSwitch *m_repeat = nullptr;
    FormSection *m_notificationSection = nullptr;
    QLabel *m_notificationText = nullptr;
    QPushButton *m_notificationButton = nullptr;
    ToggleSwitch *m_privacy = nullptr;
    ToggleSwitch *m_login = nullptr;
    ToggleSwitch *m_floating = nullptr;
    QLabel *m_floatingNote = nullptr;
    QLabel *m_loginError = nullptr;
};
