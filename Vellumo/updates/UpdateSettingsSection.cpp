/*
 * Builds the update rows of the settings and keeps them in step with the Updater. The controls
 * hold no state of their own: a toggle or click goes to the Updater, whose change signals lead
 * back to show(), which reads the current values again.
 */
#include "UpdateSettingsSection.h"

#include "SettingsForm.h"
#include "ToggleSwitch.h"
#include "Updater.h"

#include <QPushButton>
#include <QVBoxLayout>

UpdateSettingsSection::UpdateSettingsSection(Updater &updater, const QString &version, const QString &domain,
                                             QWidget *parent)
    : QWidget(parent), m_updater(updater)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_section = new FormSection(tr("Updates"), this);
    // This build announces new versions and never installs them itself; the footer says so.
    m_section->setFooter(tr("Vellumo checks %1 for new versions and shows you where to download them.").arg(domain));
    layout->addWidget(m_section);
    m_automatic = new ToggleSwitch;
    m_section->addRow(tr("Check for updates automatically"), m_automatic);
    m_checkNow = new QPushButton(tr("Check Now"));
    m_section->addRow(tr("Version %1").arg(version), m_checkNow);
    connect(m_automatic, &QAbstractButton::toggled, this, [this](bool on) {
        m_updater.setAutomaticChecks(on);
        // Reads the setting back, so the switch shows what the updater reports and not just what
        // was clicked.
        show();
    });
    connect(m_checkNow, &QPushButton::clicked, &m_updater, &Updater::checkForUpdates);
    connect(&m_updater, &Updater::canCheckChanged, this, &UpdateSettingsSection::show);
    connect(&m_updater, &Updater::automaticChecksChanged, this, &UpdateSettingsSection::show);
    show();
}

QWidget *UpdateSettingsSection::make(Updater &updater, const QString &version, const QString &domain, QWidget *parent)
{
    if (!updater.isAvailable())
        return nullptr;
    return new UpdateSettingsSection(updater, version, domain, parent);
}

// Hides QWidget::show(): inside this class a plain show() refreshes the controls and does not make
// the widget visible. Callers of make() hold a QWidget pointer and so get the usual one.
void UpdateSettingsSection::show()
{
    m_automatic->showChecked(m_updater.automaticChecks());
    m_checkNow->setEnabled(m_updater.canCheck());
}
