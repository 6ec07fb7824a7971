#pragma once

#include "CoalescedRefresh.h"
#include "Model.h"
#include "ShellServices.h"
#include "Spinner.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <QDialog>
#include <QMessageBox>
class QHBoxLayout;
class QLabel;
class LineLimitedLabel;
class QPushButton;
class QVBoxLayout;
class SettingsStore;
class SidebarView;
class ScrollColumn;
class ToastOverlay;
class WindowFit;

// The main window: the theme's gradient, the sidebar, and a column of header, page and
// status line; the toast overlay, the alert and the two removal sheets over it.
class MainView final : public QWidget
{
    Q_OBJECT
public:
    // Puts a widget at the trailing end of the status line, before the badge (the main window
    // takes ownership).
    void setStatusAccessory(QWidget *accessory);
    static constexpr QSize kDefaultSize{1280, 860};
    static constexpr QSize kMinimumSize{1120, 780};

    MainView(AppModel &model, const ShellServices &services, SettingsStore &settings, const QString &versionText,
             QWidget *parent = nullptr);
    ~MainView() override;

    // Called by the start-up task with the action that reopens the main window.
    std::function<void()> registerMainWindowOpener;

    // ---- what the header shows ----
    struct HeaderButtons {
        bool cancel = false;
        bool chooseFolder = false;
        bool findApplications = false;
        bool scanJunk = false;
        bool enabled = true; // Choose folder and the scan buttons
        bool operator==(const HeaderButtons &) const = default;
    };
    static HeaderButtons headerButtons(Page page, bool busy);
    static QString pageSubtitle(Page page, const QString &thresholdLabel);
    static QString statusText(Page page, const QString &status);
    // Whether opening this page starts the discovery of installed applications.
    static bool shouldDiscoverOnPageChange(const AppModel &model, Page page);

    // ---- events ----
    void pageChanged(Page page);
    void startupTask();
    void didBecomeActive();

    // ---- parts, for tests and snapshots ----
    QString titleText() const;
    QString subtitleText() const;
    QString statusLineText() const;
    bool spinnerShown() const;
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *chooseFolderButton() const { return m_chooseFolder; }
    QPushButton *findApplicationsButton() const { return m_findApplications; }
    QPushButton *scanJunkButton() const { return m_scanJunk; }
    QWidget *pageWidget() const { return m_page; }
    SidebarView *sidebar() const { return m_sidebar; }
    ToastOverlay *toastOverlay() const { return m_toast; }
    QMessageBox *alert() const { return m_alert; }
    QDialog *reviewSheet() const { return m_reviewSheet; }
    QDialog *uninstallSheet() const { return m_uninstallSheet; }
    // Applies pending coalesced refreshes now (tests and snapshots).
    void flush();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader(QVBoxLayout *column);
    void buildStatusLine(QVBoxLayout *column);
    QHBoxLayout *m_statusLine = nullptr;
    void schedule();
    void refresh();
    void refreshHeader();
    void refreshStatus();
    void refreshTheme();
    void rebuildPage();
    void syncAlert();
    void syncSheet(bool shown, QPointer<QDialog> &sheet, bool review);
    QWidget *topmostSheet() const;
    void fitMinimumToPage();
    qint64 largeMegabytes() const;

    AppModel &m_model;
    const ShellServices &m_services;
    SettingsStore &m_settings;
    SidebarView *m_sidebar = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_chooseFolder = nullptr;
    QPushButton *m_findApplications = nullptr;
    QPushButton *m_scanJunk = nullptr;
    QVBoxLayout *m_mainColumn = nullptr;
    ScrollColumn *m_pageSlot = nullptr;
    QWidget *m_page = nullptr;
    Spinner *m_spinner = nullptr;
    QLabel *m_shield = nullptr;
    LineLimitedLabel *m_status = nullptr;
    ToastOverlay *m_toast = nullptr;
    WindowFit *m_fit = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<QDialog> m_reviewSheet;
    QPointer<QDialog> m_uninstallSheet;
    CoalescedRefresh m_refresh{this, [this] { refresh(); }};
    CoalescedRefresh m_fitMinimum{this, [this] { fitMinimumToPage(); }};
    bool m_started = false;
    bool m_syncingAlert = false;
};
