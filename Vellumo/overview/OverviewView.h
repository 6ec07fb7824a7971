#pragma once

#include "Model.h"
#include "StorageAlerts.h"

#include <QWidget>

#include <functional>

class AccessBanner;
class ActivityCardContent;
class AppModel;
class ApplicationsCardContent;
class CleanupCardContent;
class DashboardCard;
class ExplorerCardContent;
class LargestFilesCardContent;
class StatusModel;
class StorageHeader;

// The overview page: in one column (scrolled by the main window's page column) the Full Disk
// Access banner, the storage header and five cards (Clean up, Activity, Applications, Largest
// files, File explorer), each card leading to its page when clicked.
//
// While the page is on screen it counts as one viewer of the live status (added when shown,
// removed when hidden, minimised or destroyed, so the count always returns to where it was).
// The largest files are searched when the page first appears while no search has finished,
// and again whenever the large-file threshold changes while the page is on screen.
//
// Made afresh by the main window each time the overview comes into view; owned by it. The
// model and the sources outlive it. GUI thread only.
class OverviewView final : public QWidget
{
    Q_OBJECT
public:
    struct Sources {
        StatusModel *status = nullptr;
        // The user's storage-alert rule, and a way to hear when it changes.
        std::function<StorageAlertRule()> alertRule;
        std::function<void(QObject *receiver, std::function<void()> slot)> observeAlertRule;
        // Shows a file in the file manager.
        std::function<void(const QString &path)> revealFile;
        // The app's own: the shared status model, the alert monitor and the file manager.
        static Sources standard();
    };

    OverviewView(AppModel &model, Sources sources, QWidget *parent = nullptr);
    ~OverviewView() override;

    bool isPastAlertLimit() const;
    // Whether this page is counted as a viewer now.
    bool isViewing() const { return m_viewing; }
    // Applies every pending redraw now (tests, snapshots).
    void flush();

    AccessBanner *banner() const { return m_banner; }
    StorageHeader *header() const { return m_header; }
    QList<DashboardCard *> cards() const { return m_cards; }
    CleanupCardContent *cleanupCard() const { return m_cleanup; }
    ActivityCardContent *activityCard() const { return m_activity; }
    ApplicationsCardContent *applicationsCard() const { return m_applications; }
    LargestFilesCardContent *largestFilesCard() const { return m_largest; }
    ExplorerCardContent *explorerCard() const { return m_explorer; }

    // The Largest files card's target: the large-files page once a folder has been scanned,
    // the file explorer before that.
    static Page largestFilesPage(const AppModel &model);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void appear();
    void disappear();
    qint64 largeMegabytes() const;
    void openPage(Page page);

    AppModel &m_model;
    Sources m_sources;
    bool m_viewing = false;
    AccessBanner *m_banner;
    StorageHeader *m_header;
    QList<DashboardCard *> m_cards;
    CleanupCardContent *m_cleanup;
    ActivityCardContent *m_activity;
    ApplicationsCardContent *m_applications;
    LargestFilesCardContent *m_largest;
    ExplorerCardContent *m_explorer;
};
