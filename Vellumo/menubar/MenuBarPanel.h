#pragma once

#include "CoalescedRefresh.h"
#include "StorageAlerts.h"

#include <QColor>
#include <QWidget>

#include <functional>

class AppModel;
class MeterRow;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class StatusModel;

// The panel the tray icon drops down, 340 px wide: header, the storage, CPU and memory meters,
// the Smart Clean button, the busiest applications by CPU and by memory, the largest files,
// the alert and Trash lines when they apply, and a footer (open the main window, float the
// mini monitor, settings, launch at login, quit), then a login-item error if there is one.
//
// Each time it comes on screen it records the surface, hands the app model to Smart Clean,
// becomes a viewer of the status model, starts the largest-files search once per run and
// measures the Trash when its size is unknown; when it leaves it gives the viewer back.
// Made by the app each time the tray icon is clicked and deleted when it closes.
class MenuBarPanel final : public QWidget
{
    Q_OBJECT

public:
    struct Environment {
        std::function<QColor()> accent;
        std::function<StorageAlertRule()> alertRule;
        std::function<qint64()> largeFileMegabytes;       // the stored threshold
        std::function<QString(qint64 megabytes)> largeFileLabel;
        std::function<void()> openMainWindow; // empty: openMainWindowRequested()
        std::function<void()> openSettings;   // empty: openSettingsRequested()
        std::function<void(const QString &surface)> trackActivity;
        std::function<void(AppModel *model)> setSmartCleanerModel;
        std::function<bool()> floating;                   // whether the monitor shows
        std::function<void()> toggleFloating;             // hides a shown monitor, shows a hidden one
        std::function<bool()> floatStaysOnTop;            // whether the window system keeps it above; empty: yes
        std::function<bool(const QString &path)> reveal;
        std::function<QWidget *(int diameter, QWidget *parent)> smartCleanButton; // empty: a placeholder
        // The app's services.
        static Environment standard();
    };

    MenuBarPanel(StatusModel &status, AppModel &model, Environment environment, QWidget *parent = nullptr);
    ~MenuBarPanel() override;

    // For tests: the parts as shown.
    MeterRow *storageMeter() const { return m_storage; }
    MeterRow *cpuMeter() const { return m_cpu; }
    MeterRow *memoryMeter() const { return m_memory; }
    QStringList cpuColumn() const { return m_cpuColumnTexts; }
    QStringList memoryColumn() const { return m_memoryColumnTexts; }
    QLabel *largestStatus() const { return m_largestStatus; }
    QList<QPushButton *> fileRows() const { return m_fileRows; }
    QLabel *alertLine() const { return m_alert; }
    QLabel *trashLine() const { return m_trash; }
    QLabel *loginError() const { return m_loginError; }
    QPushButton *floatToggle() const { return m_float; }
    QToolButton *moreMenu() const { return m_more; }
    QToolButton *searchAgainButton() const { return m_searchAgain; }
    bool isViewer() const { return m_viewer; }

    // "Storage is below 20 GB free, past your alert limit."
    static QString alertText(const StorageAlertRule &rule);
    // "1.2 GB in Trash · empty it in Finder to reclaim"
    static QString trashText(qint64 bytes);

    void refresh();
    // 340 wide and as tall as its rows at that width.
    QSize sizeHint() const override;

signals:
    // Asked when the environment gives no action of its own; the app answers them.
    void openMainWindowRequested();
    void openSettingsRequested();
    // "Quit Vellumo": the app ends by its own quit, which no window can refuse.
    void quitRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleRefresh();
    void rebuildBusiest();
    void rebuildFiles();
    void leaveStatus();
    void fitHeight();

    StatusModel &m_status;
    AppModel &m_model;
    Environment m_env;
    bool m_viewer = false;
    CoalescedRefresh m_refresh{this, [this] { refresh(); }};

    QLabel *m_live = nullptr;
    MeterRow *m_storage = nullptr;
    MeterRow *m_cpu = nullptr;
    MeterRow *m_memory = nullptr;
    QVBoxLayout *m_cpuColumn = nullptr;
    QVBoxLayout *m_memoryColumn = nullptr;
    QStringList m_cpuColumnTexts;
    QStringList m_memoryColumnTexts;
    QLabel *m_largestStatus = nullptr;
    QVBoxLayout *m_files = nullptr;
    QList<QPushButton *> m_fileRows;
    QToolButton *m_searchAgain = nullptr;
    QLabel *m_alert = nullptr;
    QLabel *m_trash = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_float = nullptr;
    QToolButton *m_settings = nullptr;
    QToolButton *m_more = nullptr;
    QAction *m_launchAtLogin = nullptr;
    QLabel *m_loginError = nullptr;
};
