/*
 * Builds the General settings pane and keeps its controls in step with the services behind them. A
 * control's handler writes to a service, and the show methods read the service back into the
 * widgets, so the pane holds no settings of its own. The same show methods run on the services'
 * change signals, which covers changes made elsewhere. As filling the combo box and the slider
 * also emits their change signals, m_syncing marks that phase and their handlers then do nothing.
 * The functions in StorageAlertSection work out the slider limit and the status text without
 * touching a widget.
 */
#include "GeneralSettings.h"

#include "ByteCountFormatter.h"
#include "LargeFileSettingSection.h"
#include "SettingsForm.h"
#include "SettingsStore.h"
#include "StatusModel.h"
#include "StorageAlertMonitor.h"
#include "Style.h"
#include "Telemetry.h"
#include "ThemeSection.h"
#include "ToggleSwitch.h"
#include "UrlOpener.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace StorageAlertSection {

// Gives the highest free-space limit in GB, rounded down to a multiple of 5. A capacity of
// 494,380,000,000 bytes is 494.38 GB; divided by 5 that is 98.876, floored to 98, so the bound is
// 490. A zero or tiny capacity gives 10, which still leaves the slider two positions.
int freeLimitUpperBound(qint64 capacity)
{
    const double gigabytes = double(capacity) / 1e9;
    const double upper = std::floor(gigabytes / 5) * 5;
    // Far beyond any real volume; keeps the slider's integer range sane for a bogus reading.
    return int(std::clamp(upper, 10.0, 1e9));
}

StatusLine statusLine(const StorageAlertRule &rule, qint64 capacity, qint64 available)
{
    const double percent = StorageAlerts::usedPercent(capacity, available);
    // Rounded for display only: 89.6 shows as 90, while isTriggered() below gets the byte counts.
    // Without a known capacity the text shows 0.
    const qint64 shown = capacity <= 0 ? 0 : qint64(std::round(percent));
    StatusLine line;
    line.text = QCoreApplication::translate("GeneralSettings", "Now: %1 free, %2% used.")
                    .arg(ByteCountFormatter::file(available))
                    .arg(shown);
    // With the rule off the line ends after the figures, since a limit that is not watched is not
    // worth mentioning.
    if (!rule.enabled)
        return line;
    line.pastLimit = StorageAlerts::isTriggered(rule, capacity, available);
    if (line.pastLimit)
        line.text += QCoreApplication::translate("GeneralSettings", " You're past your limit.");
    else
        line.text += QCoreApplication::translate("GeneralSettings", " You'll be alerted when your Mac is %1.")
                         .arg(StorageAlerts::ruleSummary(rule));
    return line;
}

} // namespace StorageAlertSection

namespace {

// The free-space slider moves in steps of 5 GB; its positions count those steps.
constexpr int kFreeStep = 5;

// Cuts the fraction off instead of rounding, so 49.9 reads as 49.
QString wholeNumber(double value)
{
    return QString::number(qint64(std::trunc(value)));
}

// The address of a macOS settings pane. showNotifications() hides the button that leads here when
// UrlOpener reports it cannot open it.
QUrl notificationSettingsURL()
{
    return QUrl(QStringLiteral("x-apple.systempreferences:com.apple.Notifications-Settings.extension"));
}

} // namespace

GeneralSettings::GeneralSettings(const SettingsServices &services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    // The order of these calls is the order of the sections on screen.
    layout->addWidget(new ThemeSection(*m_services.themes, m_services.telemetry, this));
    layout->addWidget(buildAlertSection());
    layout->addWidget(new LargeFileSettingSection(*m_services.settings, this));
    // The Smart Clean section's place, filled once that part provides it.
    if (QWidget *smartClean = m_services.makeSmartCleanSection ? m_services.makeSmartCleanSection(this) : nullptr)
        layout->addWidget(smartClean);
    layout->addWidget(buildNotificationSection());
    layout->addWidget(buildPrivacySection());
    layout->addWidget(buildGeneralSection());
    if (QWidget *updates = m_services.makeUpdatesSection ? m_services.makeUpdatesSection(this) : nullptr)
        layout->addWidget(updates);

    // Also catches rule changes made outside this pane. For a change made here it runs inside
    // setRule(), before writeRule() refreshes the same widgets again.
    connect(m_services.alerts, &StorageAlertMonitor::ruleChanged, this, [this] {
        showRule();
        showStatusLine();
    });
    // The capacity sets the slider's upper end, so the rule has to be shown again too; a change in
    // available space below touches only the text.
    connect(m_services.status, &StatusModel::capacityChanged, this, [this] {
        showRule();
        showStatusLine();
    });
    connect(m_services.status, &StatusModel::availableChanged, this, &GeneralSettings::showStatusLine);
    connect(m_services.alerts, &StorageAlertMonitor::authorizationChanged, this, &GeneralSettings::showNotifications);
    connect(m_services.alerts, &StorageAlertMonitor::notificationsAvailableChanged, this,
            &GeneralSettings::showNotifications);
    connect(m_services.status, &StatusModel::trayShownChanged, this, &GeneralSettings::showNotifications);
    connect(m_services.status, &StatusModel::launchAtLoginChanged, this, &GeneralSettings::showLogin);
    connect(m_services.status, &StatusModel::loginErrorChanged, this, &GeneralSettings::showLogin);
    // The store reports changes for its keys in general; only the two shown in this pane without a
    // service signal of their own are picked out.
    connect(m_services.settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == TelemetryConsent::key)
            showPrivacy();
        else if (key == SettingsServices::floatingMonitorKey)
            showFloating();
    });
    // The first fill comes after all the build methods, because the show methods use the widgets
    // those create without checking for null.
    showRule();
    showStatusLine();
    showNotifications();
    showPrivacy();
    showLogin();
    showFloating();
}

FormSection *GeneralSettings::buildAlertSection()
{
    m_alertSection = new FormSection(tr("Storage alert"), this);

    m_alertToggle = new ToggleSwitch;
    m_alertSection->addRow(tr("Alert me when storage runs low"), m_alertToggle);
    // Like the other alert handlers, this copies the current rule, changes one field and writes
    // the whole back, so the remaining fields keep their values.
    connect(m_alertToggle, &QAbstractButton::toggled, this, [this](bool on) {
        StorageAlertRule rule = m_services.alerts->rule();
        rule.enabled = on;
        writeRule(rule);
    });

    m_kind = new QComboBox;
    // The enum value travels as item data, so the handler and showRule() do not depend on the
    // order of the entries.
    m_kind->addItem(tr("Free space drops below"), int(StorageAlertRule::Kind::freeBelow));
    m_kind->addItem(tr("Storage used goes above"), int(StorageAlertRule::Kind::usedAbove));
    m_kindRow = m_alertSection->addRow(tr("Alert when"), m_kind);
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        // showRule() also changes the index, and that must not be written back as a choice of the
        // user. A negative index means no entry is selected and has no data to read.
        if (m_syncing || index < 0)
            return;
        StorageAlertRule rule = m_services.alerts->rule();
        rule.kind = StorageAlertRule::Kind(m_kind->itemData(index).toInt());
        writeRule(rule);
    });

    auto *limit = new QWidget;
    auto *limitLayout = new QHBoxLayout(limit);
    limitLayout->setContentsMargins(0, 0, 0, 0);
    limitLayout->setSpacing(8);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setMinimumWidth(160);
    m_limitValue = Style::plainLabel(QString(), Style::figures(13), Style::color(Style::Color::primaryText));
    m_limitValue->setFixedWidth(60);
    m_limitValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    limitLayout->addWidget(m_slider, 1, Qt::AlignVCenter);
    limitLayout->addWidget(m_limitValue, 0, Qt::AlignVCenter);
    m_limitRow = m_alertSection->addRow(QString(), limit);
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // Without this guard, showing a rule could alter it. Say the kind changes from used space
        // at 90 to free space on a 100 GB volume: the new range 1 to 20 pushes the handle from 90
        // to 20, and this handler would store a limit of 100 GB.
        if (m_syncing)
            return;
        StorageAlertRule rule = m_services.alerts->rule();
        // The same position means different things by kind: 60 is a limit of 300 GB for free
        // space, but 60 percent for used space.
        if (rule.kind == StorageAlertRule::Kind::freeBelow)
            rule.freeGigabytes = double(position) * kFreeStep;
        else
            rule.usedPercent = double(position);
        writeRule(rule);
    });

    m_repeat = new ToggleSwitch;
    m_repeatRow = m_alertSection->addRow(tr("Remind me daily while it stays low"), m_repeat);
    connect(m_repeat, &QAbstractButton::toggled, this, [this](bool on) {
        StorageAlertRule rule = m_services.alerts->rule();
        rule.repeatDaily = on;
        writeRule(rule);
    });
    return m_alertSection;
}

void GeneralSettings::writeRule(const StorageAlertRule &rule)
{
    // When the rule differs, its ruleChanged signal is handled before this call returns.
    m_services.alerts->setRule(rule);
    // The monitor says nothing when the rule is unchanged; show what it holds either way.
    showRule();
    showStatusLine();
}

void GeneralSettings::showRule()
{
    const StorageAlertRule &rule = m_services.alerts->rule();
    // Set for the whole refill and cleared at the end; a return added in between would leave the
    // combo box and slider ignoring the user.
    m_syncing = true;
    m_alertToggle->showChecked(rule.enabled);
    m_kind->setCurrentIndex(m_kind->findData(int(rule.kind)));
    if (rule.kind == StorageAlertRule::Kind::freeBelow) {
        m_limitRow->titleLabel()->setText(tr("Free space limit"));
        const int upper = StorageAlertSection::freeLimitUpperBound(m_services.status->capacity());
        // Positions count steps of kFreeStep, so a bound of 490 gives 1 to 98, meaning 5 to 490
        // GB. The range must be set before the value, because a slider clamps a value to the range
        // it has at that moment.
        m_slider->setRange(1, upper / kFreeStep);
        m_slider->setSingleStep(1);
        m_slider->setPageStep(1);
        // Only the handle is clamped and rounded; the rule keeps its value and the label shows it.
        // A stored limit of 62 GB gives 12.4, so the handle sits at 12, which stands for 60,
        // beside the text 62 GB. A limit of 600 GB with a bound of 490 puts the handle at 98 and
        // still reads 600 GB.
        m_slider->setValue(int(std::lround(std::clamp(rule.freeGigabytes / kFreeStep, 1.0, double(upper / kFreeStep)))));
        m_limitValue->setText(tr("%1 GB").arg(wholeNumber(rule.freeGigabytes)));
    } else {
        m_limitRow->titleLabel()->setText(tr("Used space limit"));
        m_slider->setRange(50, 99);
        m_slider->setSingleStep(1);
        m_slider->setPageStep(1);
        // The range and this clamp must agree. A stored 30 puts the handle at 50 while the label
        // says 30%, and the rule changes only when the user moves the slider.
        m_slider->setValue(int(std::lround(std::clamp(rule.usedPercent, 50.0, 99.0))));
        m_limitValue->setText(tr("%1%").arg(wholeNumber(rule.usedPercent)));
    }
    m_repeat->showChecked(rule.repeatDaily);
    // The switch itself is left out, or a disabled rule could not be turned on again.
    for (FormRow *row : {m_kindRow, m_limitRow, m_repeatRow})
        row->setEnabled(rule.enabled);
    m_syncing = false;
}

void GeneralSettings::showStatusLine()
{
    // Reads the rule and both figures anew on each call, so callers need not pass what changed.
    const StorageAlertSection::StatusLine line = StorageAlertSection::statusLine(
        m_services.alerts->rule(), m_services.status->capacity(), m_services.status->available());
    m_alertSection->setFooter(line.text);
    m_alertSection->setFooterColor(line.pastLimit ? Style::color(Style::Color::orange)
                                                  : Style::color(Style::Color::secondaryText));
}

FormSection *GeneralSettings::buildNotificationSection()
{
    m_notificationSection = new FormSection(tr("Notifications"), this);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_notificationText = Style::plainLabel(QString(), Style::font(13), Style::color(Style::Color::primaryText));
    m_notificationText->setWordWrap(true);
    m_notificationButton = new QPushButton;
    layout->addWidget(m_notificationText, 1);
    layout->addWidget(m_notificationButton, 0, Qt::AlignVCenter);
    m_notificationSection->addWideRow(row);
    connect(m_notificationButton, &QPushButton::clicked, this, [this] {
        // Decided at the click from the monitor's current status, by the same test that chose the
        // button's text in showNotifications().
        if (m_services.alerts->authorization() == NotificationAuthorization::denied)
            UrlOpener::open(notificationSettingsURL());
        else
            sendTestNotification();
    });
    return m_notificationSection;
}

void GeneralSettings::showNotifications()
{
    StorageAlertMonitor &alerts = *m_services.alerts;
    // Comes first because a permission status says nothing useful while there is no service to
    // deliver a notice.
    if (!alerts.notificationsAvailable()) {
        // Without a tray (or before the app knows it has one) the warning shows where the
        // window shows it.
        m_notificationText->setText(m_services.status->trayShown()
                                        ? tr("Notifications need the installed app (dist/Vellumo.app or a signed build). "
                                             "Until then, the menu bar icon changes to a warning.")
                                        : tr("Notifications need a notification service on this desktop. Until then, "
                                             "the Alert tile in the main window changes to a warning."));
        Style::setTextColor(m_notificationText, Style::color(Style::Color::secondaryText));
        m_notificationButton->hide();
        return;
    }
    Style::setTextColor(m_notificationText, Style::color(Style::Color::primaryText));
    if (alerts.authorization() == NotificationAuthorization::denied) {
        m_notificationText->setText(tr("Notifications are off for Vellumo"));
        m_notificationButton->setText(tr("Open Notification Settings"));
        m_notificationButton->setHidden(!UrlOpener::canOpen(notificationSettingsURL()));
    } else {
        m_notificationText->setText(tr("Storage is checked every minute while Vellumo runs."));
        m_notificationButton->setText(tr("Send test notification"));
        // Needed because the other branches can hide the button, and it would stay hidden after a
        // service appears or permission is granted.
        m_notificationButton->show();
    }
}

void GeneralSettings::sendTestNotification()
{
    // Not tied to the pane: it runs to its end when the window closes meanwhile.
    QPointer<StorageAlertMonitor> alerts = m_services.alerts;
    // Without a service the test ends as a beep, so the permission round and the evaluation that
    // comes with it are skipped.
    if (!alerts->notificationsAvailable()) {
        alerts->sendTestNotification();
        return;
    }
    // The callback runs whatever the user answers. requestAuthorization() evaluates the rule
    // before it, so a due alert is posted ahead of the test notice.
    alerts->requestAuthorization([alerts] {
        if (alerts)
            alerts->sendTestNotification();
    });
}

FormSection *GeneralSettings::buildPrivacySection()
{
    auto *section = new FormSection(tr("Privacy"), this);
    m_privacy = new ToggleSwitch;
    section->addRow(tr("Share anonymous usage statistics and crash reports"), m_privacy);
    section->setFooter(tr("Helps us fix crashes and see which features are used. Never includes file names, "
                          "folder paths, or file contents."));
    connect(m_privacy, &QAbstractButton::toggled, this, [this](bool on) {
        // Stored before the clients are told: events are checked against the store, so in the
        // other order one sent during setup would still meet the old consent.
        m_services.settings->setBool(TelemetryConsent::key, on);
        m_services.telemetry->setEnabled(on);
    });
    return section;
}

void GeneralSettings::showPrivacy()
{
    m_privacy->showChecked(TelemetryConsent::isGranted(*m_services.settings));
}

FormSection *GeneralSettings::buildGeneralSection()
{
    auto *section = new FormSection(tr("General"), this);
    m_login = new ToggleSwitch;
    section->addRow(tr("Launch at login"), m_login);
    connect(m_login, &QAbstractButton::toggled, this, [this](bool on) {
        m_services.status->registerLaunchAtLogin(on);
        // The system's state wins: a failure snaps the toggle back.
        showLogin();
    });
    m_floating = new ToggleSwitch;
    section->addRow(tr("Show floating monitor"), m_floating);
    connect(m_floating, &QAbstractButton::toggled, this, [this] {
        // The handler goes by the stored value, not by the switch: it asks for the opposite of
        // what the settings say, and a missing value counts as not showing.
        const bool showing = m_services.settings->boolValue(SettingsServices::floatingMonitorKey).value_or(false);
        if (m_services.setFloatingMonitorVisible)
            m_services.setFloatingMonitorVisible(!showing);
        // Puts the switch back to the stored state, which matters when no callback is set and
        // nothing has happened.
        showFloating();
    });
    // Where the window system cannot keep the monitor above other windows and on every
    // workspace (Wayland has no such request), the row says what it does instead.
    if (m_services.floatingMonitorStaysOnTop && !m_services.floatingMonitorStaysOnTop()) {
        // The question is asked once, while the pane is built, so the note does not come or go
        // later.
        m_floatingNote = Style::plainLabel(tr("On this desktop the floating monitor is an ordinary window: other "
                                              "windows can cover it, and it stays on one workspace."),
                                           Style::font(11), Style::color(Style::Color::secondaryText));
        m_floatingNote->setWordWrap(true);
        section->addWideRow(m_floatingNote);
    }
    m_loginError = Style::plainLabel(QString(), Style::font(11), Style::color(Style::Color::orange));
    m_loginError->setWordWrap(true);
    section->addWideRow(m_loginError);
    return section;
}

void GeneralSettings::showLogin()
{
    m_login->showChecked(m_services.status->launchAtLogin());
    const std::optional<QString> error = m_services.status->loginError();
    m_loginError->setText(error.value_or(QString()));
    // The label's parent is hidden, not just the label, so that an empty row does not take up
    // space when there is no error.
    m_loginError->parentWidget()->setVisible(error.has_value());
}

void GeneralSettings::showFloating()
{
    m_floating->showChecked(m_services.settings->boolValue(SettingsServices::floatingMonitorKey).value_or(false));
}

void GeneralSettings::showEvent(QShowEvent *event)
{
    // The base class handles the event first. The refresh is asynchronous and passes no callback:
    // a changed status comes back through authorizationChanged and redraws the row, an unchanged
    // one does nothing.
    QWidget::showEvent(event);
    // Each time the pane comes on screen, so the notification row shows the current permission.
    m_services.alerts->refreshAuthorization();
}
