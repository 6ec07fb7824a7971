#pragma once

#include "SettingsNavigation.h"
#include "SettingsServices.h"

#include <QWidget>

class QTabWidget;
class SettingsPage;
class WindowFit;

// The settings window: General, Feedback and Contact tabs over the shared navigation, tinted
// with the theme's accent, its height following the current tab's form, never more than the
// screen has (frame included). The app keeps one
// instance for the rest of the process once opened (closing hides it, so a draft survives);
// tests own theirs.
class SettingsWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsWindow(const SettingsServices &services, QWidget *parent = nullptr);

    // The app's window: made on first use, shown on the navigation's tab and raised.
    static SettingsWindow &open(const SettingsServices &services);
    // The app's window when it has been made, else null.
    static SettingsWindow *existing();

    QTabWidget *tabs() const { return m_tabs; }
    SettingsPage *page(SettingsNavigation::Tab tab) const;
    // Resizes the window to the current tab's form, within the page's bounds.
    void fitToCurrentTab();

private:
    void applyAccent();

    SettingsServices m_services;
    QTabWidget *m_tabs;
    QList<SettingsPage *> m_pages;
    WindowFit *m_fit = nullptr;
};
