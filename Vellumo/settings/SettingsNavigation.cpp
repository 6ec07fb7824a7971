/*
 * Holds the current tab, stored before tabChanged is sent so slots read the new value.
 */
#include "SettingsNavigation.h"

SettingsNavigation &SettingsNavigation::shared()
{
    static SettingsNavigation *instance = new SettingsNavigation;
    return *instance;
}

void SettingsNavigation::setTab(Tab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged(tab);
}
