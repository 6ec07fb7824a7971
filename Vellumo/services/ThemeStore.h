#pragma once

#include "AppTheme.h"

#include <QObject>

class SettingsStore;

// The user's colour theme, kept in the settings by its id ("appTheme"). GUI thread only.
class ThemeStore final : public QObject
{
    Q_OBJECT
public:
    // Reads the stored id without writing it back: an unknown, empty or mistyped value shows
    // the default theme and stays stored until the user picks a theme.
    explicit ThemeStore(SettingsStore &settings, QObject *parent = nullptr);

    // The app's one store, over the standard settings, created on first use.
    static ThemeStore &shared();
    static const QString &settingsKey();

    const AppTheme &theme() const { return m_theme; }
    // Writes the id every time; themeChanged only when the theme differs.
    void setTheme(const AppTheme &theme);

signals:
    void themeChanged(const AppTheme &theme);

private:
    SettingsStore &m_settings;
    AppTheme m_theme;
};
