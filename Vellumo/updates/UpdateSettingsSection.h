#pragma once

#include <QWidget>

class FormSection;
class QPushButton;
class ToggleSwitch;
class Updater;

// The "Updates" section of the General pane: automatic checks, the running version and
// "Check Now". Made only when the updater is available. Owned by the pane.
class UpdateSettingsSection final : public QWidget
{
    Q_OBJECT
public:
    // version: the information list's short version, or empty; domain: the maker's web domain.
    UpdateSettingsSection(Updater &updater, const QString &version, const QString &domain, QWidget *parent = nullptr);
    // Null when the updater is not available.
    static QWidget *make(Updater &updater, const QString &version, const QString &domain, QWidget *parent);

    ToggleSwitch *automaticToggle() const { return m_automatic; }
    QPushButton *checkNow() const { return m_checkNow; }
    FormSection *section() const { return m_section; }

private:
    void show();

    Updater &m_updater;
    FormSection *m_section;
    ToggleSwitch *m_automatic;
    QPushButton *m_checkNow;
};
