/*
 * Holds the current theme in memory, loaded once from its stored id; a change is saved before
 * listeners are told, so a slot that reads the settings already finds the new id.
 */
#include "ThemeStore.h"

#include "SettingsStore.h"

const QString &ThemeStore::settingsKey()
{
    static const QString key = QStringLiteral("appTheme");
    return key;
}

ThemeStore::ThemeStore(SettingsStore &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_theme(AppTheme::withID(settings.stringValue(settingsKey())))
{
}

ThemeStore &ThemeStore::shared()
{
    static ThemeStore *instance = new ThemeStore(SettingsStore::standard());
    return *instance;
}

void ThemeStore::setTheme(const AppTheme &theme)
{
    const bool changed = !(theme == m_theme);
    m_theme = theme;
    m_settings.setString(settingsKey(), theme.id);
    if (changed)
        emit themeChanged(m_theme);
}
