/*
 * Shows one switch for whether Smart Clean moves items to the Trash, with a footer explaining the
 * current choice. The switch only writes the setting; the store's changed signal then leads to
 * refresh(), which sets switch and footer from the stored value.
 */
#include "SmartCleanSettingsSection.h"

#include "SettingsForm.h"
#include "SettingsStore.h"
#include "SmartClean.h"
#include "ToggleSwitch.h"

#include <QVBoxLayout>

SmartCleanSettingsSection::SmartCleanSettingsSection(SettingsStore &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_section = new FormSection(tr("Smart Clean"), this);
    layout->addWidget(m_section);

    m_toggle = new ToggleSwitch;
    m_toggle->setAccessibleName(tr("Move Smart Clean items to the Trash"));
    m_section->addRow(tr("Move Smart Clean items to the Trash"), m_toggle);
    connect(m_toggle, &QAbstractButton::toggled, this,
            [this](bool on) { m_settings.setBool(SmartClean::movesToTrashKey(), on); });
    // Changes from elsewhere arrive here too, so the footer has one path for updates. Other keys
    // are ignored.
    connect(&m_settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == SmartClean::movesToTrashKey())
            refresh();
    });
    refresh();
}

QString SmartCleanSettingsSection::trashFooter()
{
    return tr("Items go to the Trash, so you can put them back. Space is freed when you empty the Trash.");
}

QString SmartCleanSettingsSection::deleteFooter()
{
    return tr("Caches, logs, and build files are deleted right away, freeing space immediately. Apps rebuild them when "
              "needed. You always see the list first.");
}

// Reads the store, not the switch, so both parts show what a clean would use.
void SmartCleanSettingsSection::refresh()
{
    const bool toTrash = SmartClean::movesToTrash(m_settings);
    m_toggle->showChecked(toTrash);
    m_section->setFooter(toTrash ? trashFooter() : deleteFooter());
}
