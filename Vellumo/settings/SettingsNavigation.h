#pragma once

#include <QObject>

// Which tab the settings window shows. One process-wide instance, created on first use and
// kept for the life of the process, so the window reopens on the tab it last showed. GUI thread only.
class SettingsNavigation final : public QObject
{
    Q_OBJECT
public:
    enum class Tab { general, feedback, contact };
    Q_ENUM(Tab)

    explicit SettingsNavigation(QObject *parent = nullptr) : QObject(parent) {}
    static SettingsNavigation &shared();

    Tab tab() const { return m_tab; }
    // Notifies only when the tab differs.
    void setTab(Tab tab);

signals:
    void tabChanged(SettingsNavigation::Tab tab);

private:
    Tab m_tab = Tab::general;
};
