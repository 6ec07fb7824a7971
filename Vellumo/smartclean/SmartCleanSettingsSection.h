#pragma once

#include <QWidget>

class FormSection;
class SettingsStore;
class ToggleSwitch;

// The "Smart Clean" section of the general settings: one switch, "Move Smart Clean items to
// the Trash", over the stored "smartCleanMovesToTrash" (absent: off), and a footer that says
// what the choice means. A change made elsewhere (the review window's Trash choice) shows at
// once. Owned by the settings pane that places it; settings must outlive it.
class SmartCleanSettingsSection final : public QWidget
{
    Q_OBJECT
public:
    explicit SmartCleanSettingsSection(SettingsStore &settings, QWidget *parent = nullptr);

    FormSection *section() const { return m_section; }
    ToggleSwitch *toggle() const { return m_toggle; }
    static QString trashFooter();
    static QString deleteFooter();

private:
    void refresh();

    SettingsStore &m_settings;
    FormSection *m_section = nullptr;
    ToggleSwitch *m_toggle = nullptr;
};
