#pragma once

#include "ApplicationTypes.h"
#include "CleanupTypes.h"
#include "DiskEntry.h"
#include "ListingFilter.h"
#include "NameSearch.h"
#include "RemovalServices.h"
#include "ScanProgress.h"
#include "ScanSummary.h"
#include "Tasks.h"
#include "Toast.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

class SettingsStore;

// Defined with the file kinds; the model only stores them.
enum class FileKind;

// The main window's seven pages, in sidebar order.
enum class Page { overview, activity, applications, cleanup, explorer, large, find };

namespace Pages {
const QList<Page> &all();
// The page's title (its raw value), shown in the header and the sidebar.
QString title(Page page);
// Exactly one of the seven titles, or none.
std::optional<Page> fromTitle(const QString &title);
} // namespace Pages

inline size_t qHash(Page page, size_t seed = 0) { return qHash(Pages::title(page), seed); }

// The central state of the main window. Lives for the whole process; only the GUI thread
// reads or writes it. Each property has its own change signal: scalars, texts, sets and
// task handles notify only when the value changes; lists, maps, trees and notices always do.
// The GUI thread never reads the user's files and folders (no stat, lstat, open, link resolving
// or removal): what a row shows or a click decides (its size, kind, removability) was read on a
// worker when the row was listed, and the worker that acts on an item checks it again there.
// FileSystem::ThreadWatch lets a test hold a screen to that.
class AppModel final : public QObject
{
    Q_OBJECT
public:
    // What a deletion stopped part way had removed by then.
    struct StoppedPartWay {
        qint64 entries = 0; // none: the item is as it was
        qint64 files = 0;
        qint64 bytes = 0; // allocated
    };
    // One item to remove: its path and the folder it was listed in (none: not recorded, and then
    // it is refused before the operation is called). Once it went, the operation may tell the
    // size of what went when that was no folder (a link that stood in for the reviewed item
    // counts as the link). A fake operation that takes the path alone still serves: the request
    // reads as its path.
    struct RemovalRequest {
        QString path;
        std::optional<FolderIdentity> parent;
        std::optional<qint64> removedBytes;
        // The run's stop, which a deletion checks between files, and the run's count of files
        // deleted, which it adds to as it goes.
        std::stop_token stop = {};
        std::atomic<qint64> *filesDone = nullptr;
        // Set by an operation that the stop ended before all of the item went (it then throws).
        std::optional<StoppedPartWay> stopped = std::nullopt;

        operator const QString &() const { return path; }
        // What went, counted: no more than was reviewed, nor than the operation found went.
        qint64 bytesGone(qint64 reviewedBytes) const
        {
            return removedBytes ? std::min(reviewedBytes, *removedBytes) : reviewedBytes;
        }
    };
    // Removes one item; throws (std::system_error or another std::exception whose text is shown
    // to the user) when it cannot, RemovalError::changedSinceReview() when the folder it is in
    // is no longer request.parent.
    using RemovalOperation = std::function<void(RemovalRequest &request)>;

    // What the model reads from outside. Every member has a working default; tests replace them.
    struct Environment {
        QString home;             // the user's home folder
        QString trashFilesFolder; // where trashed items are listed
        // (total, available for important use) of the home folder's volume; 0 when unknown.
        std::function<std::pair<qint64, qint64>()> readHomeVolumeCapacity;
        // The Full Disk Access probe of the home folder.
        std::function<bool(const QString &home)> hasFullDiskAccess;
        // The large-file threshold in bytes, from the standard settings store.
        std::function<qint64()> largeFileThresholdBytes;
        // Measures the Trash folder (off the GUI thread).
        std::function<DiskEntry(const QString &path, std::stop_token stop)> scanTrash;
        // What the review, removal and uninstall flows use from other parts of the app.
        RemovalServices removal = RemovalServices::standard();

        // ---- scans and find (run off the GUI thread); an empty hook uses the app's own engine ----
        std::function<DiskEntry(const QString &path, ScanProgress *progress, std::stop_token stop)> scanFolder;
        std::function<CleanupResult(const QString &home, const QDateTime &now, ScanProgress *progress,
                                    std::stop_token stop)>
            scanCleanup;
        std::function<QList<InstalledApplication>(std::stop_token stop)> installedApplications;
        std::function<ApplicationReport(const InstalledApplication &application, const QString &home,
                                        bool includeContainers, ScanProgress *progress, std::stop_token stop)>
            applicationReport;
        // Found.complete is false when the answer may miss items.
        std::function<NameSearch::Found(const QString &query, const QString &root, const QSet<QString> &excluded,
                                        qint64 limit, std::stop_token stop)>
            spotlightSearch;
        using FoundBatch = std::function<void(QList<DiskEntry> batch)>;
        // False when the walk was incomplete.
        std::function<bool(const QString &query, const QString &root, const QSet<QString> &excluded, qint64 limit,
                           ScanProgress *progress, const FoundBatch &onBatch, std::stop_token stop)>
            fullWalkSearch;
        std::function<DiskEntry(const DiskEntry &found, std::stop_token stop)> sizeFoundFolder;
        // ---- quick reads on the GUI thread; an empty hook uses the app's own ----
        std::function<std::optional<InstalledApplication>(const QString &bundlePath)> readApplication;
        std::function<bool(const InstalledApplication &application, const QString &home)> hasContainer;
        // ---- dialogs; an empty hook answers as if the user cancelled ----
        // A folder chosen in the "Analyze folder" panel.
        std::function<std::optional<QString>()> chooseFolderPanel;
        // An application bundle chosen in the "Inspect application" panel.
        std::function<std::optional<QString>()> chooseApplicationPanel;
        // The protected-data question: 0 "Continue", 1 "Skip Protected Data",
        // 2 "Open Full Disk Access", -1 closed without an answer.
        std::function<int(const InstalledApplication &application)> protectedDataPrompt;
        // Opens the Full Disk Access settings (through the app's link opener when empty).
        std::function<void()> openFullDiskAccessSettings;
        // The usage event of a finished clean-up scan (nothing is sent when empty).
        std::function<void(int categories, qint64 reclaimable)> trackJunkScanned;

        static Environment standard();
    };

    struct RootCounts {
        qint64 files = 0;
        qint64 folders = 0;
        bool operator==(const RootCounts &) const = default;
    };

    enum class ProtectedDataDecision { include, skip, stop };

    AppModel(RemovalOperation moveToTrash, RemovalOperation deletePermanently, SettingsStore &defaults,
             Environment environment = Environment::standard(), QObject *parent = nullptr);
    ~AppModel() override;

    // The removal operations the app hands to the model.
    static void defaultMoveToTrash(RemovalRequest &request);
    static void defaultDeletePermanently(RemovalRequest &request);

    // ---- stored state, in declaration order ----
    Page page() const { return m_page; }
    void setPage(Page v);
    const std::optional<DiskEntry> &root() const { return m_root; }
    void setRoot(std::optional<DiskEntry> v);
    // The same with the tree's counts already known (counted off the GUI thread).
    void setRoot(std::optional<DiskEntry> v, RootCounts counts);
    RootCounts rootCounts() const { return m_rootCounts; }
    const QList<DiskEntry> &trail() const { return m_trail; }
    void setTrail(QList<DiskEntry> v) { replace(m_trail, std::move(v), &AppModel::trailChanged); }
    std::optional<FileKind> largeKind() const { return m_largeKind; }
    void setLargeKind(std::optional<FileKind> v) { assign(m_largeKind, v, &AppModel::largeKindChanged); }
    const QList<JunkGroup> &groups() const { return m_groups; }
    void setGroups(QList<JunkGroup> v) { replace(m_groups, std::move(v), &AppModel::groupsChanged); }
    const QString &groupID() const { return m_groupID; }
    void setGroupID(const QString &v) { assign(m_groupID, v, &AppModel::groupIDChanged); }
    const QList<DiskEntry> &cleanupTrail() const { return m_cleanupTrail; }
    void setCleanupTrail(QList<DiskEntry> v) { replace(m_cleanupTrail, std::move(v), &AppModel::cleanupTrailChanged); }
    const QList<InstalledApplication> &applications() const { return m_applications; }
    void setApplications(QList<InstalledApplication> v) { replace(m_applications, std::move(v), &AppModel::applicationsChanged); }
    const QHash<QString, ApplicationReport> &applicationReports() const { return m_applicationReports; }
    void setApplicationReports(QHash<QString, ApplicationReport> v)
    {
        replace(m_applicationReports, std::move(v), &AppModel::applicationReportsChanged);
    }
    const QString &applicationID() const { return m_applicationID; }
    void setApplicationID(const QString &v) { assign(m_applicationID, v, &AppModel::applicationIDChanged); }
    const QList<DiskEntry> &applicationTrail() const { return m_applicationTrail; }
    void setApplicationTrail(QList<DiskEntry> v) { replace(m_applicationTrail, std::move(v), &AppModel::applicationTrailChanged); }
    bool applicationsLoaded() const { return m_applicationsLoaded; }
    void setApplicationsLoaded(bool v) { assign(m_applicationsLoaded, v, &AppModel::applicationsLoadedChanged); }
    const std::optional<TaskHandle> &applicationWorker() const { return m_applicationWorker; }
    void setApplicationWorker(std::optional<TaskHandle> v) { assign(m_applicationWorker, v, &AppModel::applicationWorkerChanged); }
    const std::optional<TaskHandle> &discoveryWorker() const { return m_discoveryWorker; }
    void setDiscoveryWorker(std::optional<TaskHandle> v) { assign(m_discoveryWorker, v, &AppModel::discoveryWorkerChanged); }
    const QSet<QString> &selected() const { return m_selected; }
    void setSelected(const QSet<QString> &v)
    {
        if (m_selected == v)
            return;
        // A selection of a whole large listing is many paths: the old one goes off the GUI thread.
        Tasks::releaseLater(std::exchange(m_selected, v));
        emit selectedChanged();
    }
    bool busy() const { return m_busy; }
    void setBusy(bool v);
    // The status line speaks of the work now shown: the newest text of the page now shown (the
    // start hint on a page nothing wrote for), or while a scan runs, that scan's, on any page.
    const QString &status() const { return m_status; }
    // Whose work a status text tells of: the page now shown, the running scan or the find. A
    // scan's or find's texts stay on the pages that show its results and on the page it was
    // asked from; a change of what is searched for takes the find's away.
    enum class StatusOf { shownPage, scan, find };
    // A text of the page now shown (and of the running scan, while one runs).
    void setStatus(const QString &v) { setStatus(StatusOf::shownPage, v); }
    void setStatus(StatusOf work, const QString &v);
    const QString &search() const { return m_search; }
    void setSearch(const QString &v) { assign(m_search, v, &AppModel::searchChanged); }
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool v) { assign(m_showHidden, v, &AppModel::showHiddenChanged); }
    const QString &findQuery() const { return m_findQuery; }
    // A change of what is searched for (the trimmed query, the scope, the deep switch) abandons
    // the running find and drops the listed answer and its ticks at once (Model+Find.cpp).
    void setFindQuery(const QString &v);
    NameSearch::Scope findScope() const { return m_findScope; }
    void setFindScope(NameSearch::Scope v);
    bool findDeep() const { return m_findDeep; }
    void setFindDeep(bool v);
    const QList<DiskEntry> &findResults() const { return m_findResults; }
    void setFindResults(QList<DiskEntry> v) { replace(m_findResults, std::move(v), &AppModel::findResultsChanged); }
    bool finding() const { return m_finding; }
    void setFinding(bool v) { assign(m_finding, v, &AppModel::findingChanged); }
    const QString &foundQuery() const { return m_foundQuery; }
    void setFoundQuery(const QString &v) { assign(m_foundQuery, v, &AppModel::foundQueryChanged); }
    // The full walk that answered foundQuery could not read some folder: what it found is not all.
    bool findIncomplete() const { return m_findIncomplete; }
    void setFindIncomplete(bool v) { assign(m_findIncomplete, v, &AppModel::findIncompleteChanged); }
    // What an incomplete find says instead of "Nothing named…", in the status line and the page.
    static QString incompleteFindText(const QString &query);
    const std::optional<QString> &message() const { return m_message; }
    void setMessage(const std::optional<QString> &v) { assign(m_message, v, &AppModel::messageChanged); }
    const std::optional<Toast> &toast() const { return m_toast; }
    void setToast(std::optional<Toast> v) { replace(m_toast, std::move(v), &AppModel::toastChanged); }
    bool showReview() const { return m_showReview; }
    void setShowReview(bool v) { assign(m_showReview, v, &AppModel::showReviewChanged); }
    const QList<DiskEntry> &pending() const { return m_pending; }
    // The pending entries' total size, kept with them: a review's is summed off the GUI thread.
    qint64 pendingBytes() const { return m_pendingBytes; }
    void setPending(QList<DiskEntry> v)
    {
        const qint64 bytes = totalBytes(v);
        setPending(std::move(v), bytes);
    }
    void setPending(QList<DiskEntry> v, qint64 bytes)
    {
        m_pendingBytes = bytes;
        replace(m_pending, std::move(v), &AppModel::pendingChanged);
    }
    // The entries' bytes added up (any thread).
    static qint64 totalBytes(const QList<DiskEntry> &entries);
    bool showUninstall() const { return m_showUninstall; }
    void setShowUninstall(bool v) { assign(m_showUninstall, v, &AppModel::showUninstallChanged); }
    const QSet<QString> &uninstallSelection() const { return m_uninstallSelection; }
    void setUninstallSelection(const QSet<QString> &v) { assign(m_uninstallSelection, v, &AppModel::uninstallSelectionChanged); }
    bool junkScanned() const { return m_junkScanned; }
    void setJunkScanned(bool v) { assign(m_junkScanned, v, &AppModel::junkScannedChanged); }
    const std::optional<TaskHandle> &worker() const { return m_worker; }
    void setWorker(std::optional<TaskHandle> v) { assign(m_worker, v, &AppModel::workerChanged); }
    const std::optional<TaskHandle> &folderWorker() const { return m_folderWorker; }
    void setFolderWorker(std::optional<TaskHandle> v) { assign(m_folderWorker, v, &AppModel::folderWorkerChanged); }
    const std::optional<TaskHandle> &junkWorker() const { return m_junkWorker; }
    void setJunkWorker(std::optional<TaskHandle> v) { assign(m_junkWorker, v, &AppModel::junkWorkerChanged); }
    const std::optional<TaskHandle> &progressTicker() const { return m_progressTicker; }
    void setProgressTicker(std::optional<TaskHandle> v) { assign(m_progressTicker, v, &AppModel::progressTickerChanged); }
    qint64 capacity() const { return m_capacity; }
    void setCapacity(qint64 v) { assign(m_capacity, v, &AppModel::capacityChanged); }
    qint64 available() const { return m_available; }
    void setAvailable(qint64 v) { assign(m_available, v, &AppModel::availableChanged); }
    std::optional<qint64> trashBytes() const { return m_trashBytes; }
    void setTrashBytes(std::optional<qint64> v) { assign(m_trashBytes, v, &AppModel::trashBytesChanged); }
    bool trashReadable() const { return m_trashReadable; }
    void setTrashReadable(bool v) { assign(m_trashReadable, v, &AppModel::trashReadableChanged); }
    bool hasFullDiskAccess() const { return m_hasFullDiskAccess; }
    void setHasFullDiskAccess(bool v) { assign(m_hasFullDiskAccess, v, &AppModel::hasFullDiskAccessChanged); }
    bool accessBannerDismissed() const { return m_accessBannerDismissed; }
    void setAccessBannerDismissed(bool v) { assign(m_accessBannerDismissed, v, &AppModel::accessBannerDismissedChanged); }
    const RemovalOperation &moveToTrash() const { return m_moveToTrash; }
    const RemovalOperation &deletePermanently() const { return m_deletePermanently; }
    bool removalMovesToTrash() const { return m_removalMovesToTrash; }
    // Stores the choice (notifying only on change) and always writes the setting.
    void setRemovalMovesToTrash(bool v);
    SettingsStore &defaults() const { return m_defaults; }
    const Environment &environment() const { return m_env; }

    // ---- refreshes and small derived values ----
    void refreshAccess();
    // Starts measuring the home Trash and returns at once; trashReadable and trashBytes follow
    // (from the newest measurement only).
    void refreshTrash();
    void refreshVolume();
    qint64 junkTotal() const;
    // The trail of the current page: cleanupTrail, applicationTrail, or trail.
    const QList<DiskEntry> &activeTrail() const;
    void setActiveTrail(QList<DiskEntry> v);
    QList<DiskEntry> largeFiles() const;

    // ---- scan lifecycle (Model+Scanning.cpp) ----
    void startProgressTicker(ScanProgressPtr progress, const QString &label, StatusOf work = StatusOf::shownPage);
    void cancelScan();
    void chooseFolder();
    // A folder the user named may be a link: resolved on the scan's worker, the folder it names is scanned.
    enum class FolderLinks { asGiven, resolve };
    void scanFolder(const QString &path, FolderLinks links = FolderLinks::asGiven);
    void scanJunk();
    void discoverApplications();
    void inspectApplication();
    void analyzeSelectedApplication();
    ProtectedDataDecision protectedDataDecision(const InstalledApplication &application);
    void rescan();

    // ---- browsing and derived views (Model+Browsing.cpp) ----
    std::optional<DiskEntry> currentFolder() const;
    void open(const DiskEntry &entry);
    void goBack(qsizetype keep);
    QList<DiskEntry> visibleEntries() const;
    // A page's listing with its filter: the entries before filtering, the names the page
    // shows in place of some, and the filter settings. Cheap to take (shared values); any
    // thread may filter it.
    struct Listing {
        QList<DiskEntry> entries;
        QHash<QString, QString> otherNames;
        QString search;
        bool showHidden = false;
        bool filtered = true; // found items are listed as found
    };
    Listing listing() const;
    // The listing's visible entries, through the index kept for it (built now when none is).
    QList<DiskEntry> visibleOf(const Listing &listing) const;
    // The filter index of this listing, shared by every query of it: the one kept when it
    // serves, else a new one (not built yet) kept from now on. GUI thread.
    std::shared_ptr<SharedListingFilter> listingFilter(const Listing &listing) const;
    // The listing's visible entries through an index built over it (none for an unfiltered
    // listing). Any thread.
    static QList<DiskEntry> visibleIn(const Listing &listing, const ListingFilter *filter, std::stop_token stop = {});
    QList<DiskEntry> selectedEntries() const;
    QString viewTitle() const;
    std::optional<qint64> viewBytes() const;
    std::optional<ScanSummary> viewSummary() const;
    // The explorer's summary of a folder (any thread).
    static std::optional<ScanSummary> folderSummary(const DiskEntry &folder);
    QString displayName(const QString &path) const;
    // The caption under a row, as shown (names through the display rule).
    QString areaTitle(const QString &path) const;
    // Whether a listed row may be ticked and removed: its verdict, judged on a worker when the
    // row was listed (the review and the removal judge again). A row not judged yet may not be,
    // until verdictsChanged. Reads no file: painting calls it for every row.
    bool canRemove(const DiskEntry &entry) const;
    // Waits for the rows being judged and takes their verdicts now (tests, snapshots, benchmarks).
    void flushVerdicts();
    // Whether an uninstall may take this area of an application report: the Trash policy's
    // verdict, judged on a worker with the report.
    bool mayUninstall(const QString &areaPath);
    QString applicationHint() const;
    std::optional<InstalledApplication> selectedApplication() const;

    // ---- find (Model+Find.cpp) ----
    // Runs a name search for findQuery. Cancelling task, or starting a newer find, abandons
    // it: nothing of it is written afterwards.
    void find(TaskHandle task = TaskHandle());
    void appendFindBatch(const QList<DiskEntry> &batch);
    void measureFoundFolders(TaskHandle task);

    // ---- review, removal, uninstall (Model+Removal.cpp) ----
    // Checks the ticked rows off the GUI thread, then fills pending and opens the review.
    // A change of the selection or the listing meanwhile checks again; only the newest lands.
    void reviewSelection();
    // Removes pending on a worker, one item at a time; the lists, status line and toast follow
    // on the GUI thread when it ends. Does nothing while a run (this or an uninstall) goes on.
    void removePending();
    // Stops the run (a removal or an uninstall): a deletion between two files, leaving the rest
    // of its item where it was; a move to the Trash, one step, once done. What went is pruned
    // and reported as usual; an item stopped part way is one line of the summary.
    void cancelRemoval();
    // Between reviewSelection and its result.
    bool preparingReview() const { return m_preparingReview; }
    // While removePending's or uninstallSelectedApplication's run goes on.
    bool removing() const { return m_removing; }
    struct RemovalProgress {
        qint64 done = 0;
        qint64 total = 0;
        qint64 files = 0; // deleted so far, inside the items too
        bool operator==(const RemovalProgress &) const = default;
    };
    // Items tried so far of the run's items; follows the run about ten times a second.
    RemovalProgress removalProgress() const { return m_removalProgress; }
    // What a run's worker counts as it goes; the GUI thread reads it a few times a second.
    struct RunCounters {
        std::atomic<qint64> tried{0}; // items
        std::atomic<qint64> files{0}; // deleted, inside the items too
    };
    // From cancelRemoval until the stopped run has ended.
    bool stoppingRemoval() const { return m_stoppingRemoval; }
    // What "Select visible" ticks: the identities of the visible entries canRemove allows.
    // Returns a job for any thread, holding copies of what it reads as they are now (call it
    // on the GUI thread); the job may throw Cancelled when stopped. It reads no file.
    std::function<QSet<QString>(std::stop_token)> removableVisible() const;
    void applyRemoval(const QSet<QString> &removedPaths, qint64 removedBytes, bool movedToTrash);
    static QList<DiskEntry> resolveTrail(const QList<DiskEntry> &oldTrail, const QList<DiskEntry> &freshTopLevel);
    static QString removalSummaryTitle(qsizetype count, qint64 bytes, bool movedToTrash);
    // "N item(s) couldn’t be moved." or "… deleted.": what stayed of a removal.
    static QString notRemovedText(qsizetype count, bool movedToTrash);
    void showRemovalToast(const QString &title, bool movedToTrash, const QStringList &failures);
    // One removal: the error's text, or none when it went. Safe on any thread.
    static std::optional<QString> removalError(const RemovalOperation &operation, RemovalRequest &request);
    // "<name>: <reason>", on one line whatever the name holds.
    static QString removalFailureLine(const QString &path, const QString &reason);
    // Why an item is not what was listed any more, if so: its folder is another one now, or a
    // link stands where it stood. What a refusal names before the rules it now breaks. Reads the
    // file system: not on the GUI thread.
    static std::optional<QString> changedSinceListing(const DiskEntry &item);
    // The line of an item whose deletion was stopped part way: what went and what stayed of
    // the reviewedBytes it held. None when nothing of it went.
    static std::optional<QString> stoppedPartWayLine(const QString &path, const std::optional<StoppedPartWay> &went,
                                                     qint64 reviewedBytes);
    void showFailureDetails(const QString &text);
    void reviewUninstall();
    QList<ApplicationArea> selectedApplicationAreas() const;
    bool isApplicationRunning(const InstalledApplication &application) const;
    // The same test with the given services; safe on any thread (the sheets poll it off the GUI thread).
    static bool isApplicationRunning(const InstalledApplication &application, const RemovalServices &services);
    void quitSelectedApplication();
    // Checks that the application is not running, then removes the ticked areas, both on a
    // worker with the progress in removalProgress; the sheet closes and the model is pruned on
    // the GUI thread when it ends. Does nothing while a run goes on. A run that left some of
    // the ticked areas (stopped, or failed) reads the application's report again from disk.
    void uninstallSelectedApplication();
    // The application whose uninstall runs now: a sheet shows the run only for it.
    const std::optional<InstalledApplication> &uninstalling() const { return m_uninstalling; }

signals:
    void pageChanged();
    void rootChanged();
    void rootCountsChanged();
    void trailChanged();
    void largeKindChanged();
    void groupsChanged();
    void groupIDChanged();
    void cleanupTrailChanged();
    void applicationsChanged();
    void applicationReportsChanged();
    void applicationIDChanged();
    void applicationTrailChanged();
    void applicationsLoadedChanged();
    void applicationWorkerChanged();
    void discoveryWorkerChanged();
    void selectedChanged();
    void busyChanged();
    void statusChanged();
    void searchChanged();
    void showHiddenChanged();
    void findQueryChanged();
    void findScopeChanged();
    void findDeepChanged();
    void findResultsChanged();
    void findingChanged();
    void foundQueryChanged();
    void findIncompleteChanged();
    // New verdicts of listed rows have landed (canRemove may answer otherwise).
    void verdictsChanged();
    void messageChanged();
    void toastChanged();
    void showReviewChanged();
    void pendingChanged();
    void showUninstallChanged();
    void uninstallSelectionChanged();
    void junkScannedChanged();
    void workerChanged();
    void folderWorkerChanged();
    void junkWorkerChanged();
    void progressTickerChanged();
    void capacityChanged();
    void availableChanged();
    void trashBytesChanged();
    void trashReadableChanged();
    void hasFullDiskAccessChanged();
    void accessBannerDismissedChanged();
    void removalMovesToTrashChanged();
    void preparingReviewChanged();
    void removingChanged();
    void removalProgressChanged();
    void stoppingRemovalChanged();
    void uninstallingChanged();
    // A removal, an uninstall or a Smart Clean took these paths (and what was inside them):
    // lists kept outside the model drop them.
    void itemsRemoved(const QSet<QString> &paths);

private:
    // The status line (Model.cpp): a scan's texts go to the pages given (and the page now shown).
    void startScanStatus(QSet<Page> pages);
    void showStatus();
    // Find flow steps (Model+Find.cpp).
    bool isCurrentFind(const TaskHandle &task) const;
    void abandonFind();
    void findByWalking(const TaskHandle &task, const QString &query, const QString &root, const QSet<QString> &excluded);
    void findWithSpotlight(const TaskHandle &task, const QString &query, const QString &root,
                           const QSet<QString> &excluded);
    void measureFoundGroup(const TaskHandle &task, QList<DiskEntry> folders, qsizetype first);
    // Review and removal steps (Model+Removal.cpp).
    void watchReviewInputs();
    void checkReview();
    void queueReviewCheck();
    void dropReviewCheck();
    // What a removal's worker worked out ahead for the GUI thread: the tree pruned of what went
    // (with the counts that went), and the selection still visible. Each holds only while the
    // model still has what the worker started from.
    struct RemovalAftermath {
        std::optional<DiskEntry> rootBefore;
        std::optional<DiskEntry> rootAfter;
        DiskEntry::Counts dropped;
        QSet<QString> selectionBefore;
        std::optional<QSet<QString>> selectionAfter;
    };
    void endRemoval(bool toTrash, const QSet<QString> &removed, qint64 removedBytes, const QStringList &failures,
                    std::optional<RemovalAftermath> aftermath = std::nullopt);
    // The run both removals share: removing and removalProgress follow work, which runs on a
    // worker with copies only and counts the items it tried and the files deleted; end runs on
    // the GUI thread before removing (and stoppingRemoval) turns false. cancelRemoval and the
    // model's end stop it.
    template <typename Outcome>
    void runRemoval(qsizetype total, std::function<Outcome(std::stop_token, RunCounters &counters)> work,
                    std::function<void(TaskResult<Outcome>)> end);
    struct UninstallEnd;
    void endUninstall(const InstalledApplication &application, bool toTrash, UninstallEnd end);
    // root without the removed paths; its counts follow from what went, not from a recount.
    void pruneRoot(const QSet<QString> &removedPaths);
    std::optional<RemovalAftermath> m_aftermath;

    // Equal values are stored silently.
    template <typename T>
    void assign(T &field, const T &value, void (AppModel::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }
    // Lists, maps, trees and notices: always notify. What held entries is let go of off the
    // GUI thread: it may be the last reference to a large tree.
    template <typename T>
    void replace(T &field, T value, void (AppModel::*changed)())
    {
        T old = std::exchange(field, std::move(value));
        if constexpr (holdsEntries<T>)
            Tasks::releaseLater(std::move(old));
        emit(this->*changed)();
    }
    template <typename T>
    static constexpr bool holdsEntries = std::is_same_v<T, QList<DiskEntry>> || std::is_same_v<T, QList<JunkGroup>>
        || std::is_same_v<T, QHash<QString, ApplicationReport>>;

    Page m_page = Page::overview;
    std::optional<DiskEntry> m_root;
    RootCounts m_rootCounts;
    QList<DiskEntry> m_trail;
    std::optional<FileKind> m_largeKind;
    QList<JunkGroup> m_groups;
    QString m_groupID = QStringLiteral("Application caches");
    QList<DiskEntry> m_cleanupTrail;
    QList<InstalledApplication> m_applications;
    QHash<QString, ApplicationReport> m_applicationReports;
    QString m_applicationID;
    QList<DiskEntry> m_applicationTrail;
    bool m_applicationsLoaded = false;
    std::optional<TaskHandle> m_applicationWorker;
    std::optional<TaskHandle> m_discoveryWorker;
    QSet<QString> m_selected;
    bool m_busy = false;
    QString m_status = startHint();
    static QString startHint() { return tr("Choose a folder to see what’s taking up space."); }
    // The newest text of each page's work; the running scan's newest text and its pages.
    QHash<Page, QString> m_pageStatus;
    QString m_scanStatus;
    QSet<Page> m_scanPages;
    QString m_findStatus;
    QSet<Page> m_findPages;
    QString m_search;
    bool m_showHidden = false;
    QString m_findQuery;
    NameSearch::Scope m_findScope{}; // the first scope: the home folder
    bool m_findDeep = false;
    QList<DiskEntry> m_findResults;
    bool m_finding = false;
    QString m_foundQuery;
    bool m_findIncomplete = false;
    std::optional<QString> m_message;
    std::optional<Toast> m_toast;
    bool m_showReview = false;
    QList<DiskEntry> m_pending;
    qint64 m_pendingBytes = 0;
    bool m_showUninstall = false;
    QSet<QString> m_uninstallSelection;
    bool m_junkScanned = false;
    std::optional<TaskHandle> m_worker;
    std::optional<TaskHandle> m_folderWorker;
    std::optional<TaskHandle> m_junkWorker;
    std::optional<TaskHandle> m_progressTicker;
    qint64 m_capacity = 0;
    qint64 m_available = 0;
    std::optional<qint64> m_trashBytes;
    TaskHandle m_trashMeasure;
    bool m_trashReadable = true;
    bool m_hasFullDiskAccess = true;
    bool m_accessBannerDismissed = false;
    RemovalOperation m_moveToTrash;
    RemovalOperation m_deletePermanently;
    bool m_removalMovesToTrash = true;
    SettingsStore &m_defaults;
    bool m_settingsFailureShown = false;

    Environment m_env;
    // The large files of the newest tree asked about, and the threshold they were found with.
    struct LargeFilesFound {
        DiskEntry root;
        qint64 threshold = 0;
        QList<DiskEntry> files;
    };
    mutable LargeFilesFound m_largeFiles;
    // The filter index of the newest listing filtered.
    mutable std::shared_ptr<SharedListingFilter> m_listingFilter;
    // The find whose batches and results may still be applied; older finds are dropped.
    std::optional<TaskHandle> m_currentFind;
    // The ticker of the newest walk.
    std::optional<TaskHandle> m_findTicker;
    // The review check whose result may land; a newer one, or a change it depends on, drops it.
    std::optional<TaskHandle> m_reviewCheck;
    bool m_reviewCheckQueued = false;
    bool m_preparingReview = false;
    // The verdicts of the rows listed so far, by path and kind; replaced whole (never changed in
    // place) by the judge on the worker, so the GUI thread never copies them.
    using Verdicts = QHash<std::pair<size_t, size_t>, bool>;
    static std::pair<size_t, size_t> verdictKey(const DiskEntry &entry);
    static std::pair<size_t, size_t> areaVerdictKey(const QString &path);
    void watchListing();
    void queueVerdicts();
    void judgeListing();
    void forgetVerdicts();
    void finishJudging(QFutureWatcher<std::shared_ptr<const Verdicts>> *watcher);
    std::shared_ptr<const Verdicts> m_verdicts = std::make_shared<const Verdicts>();
    // The judge under way: its watcher, and the stop that makes it hand back what it judged.
    QFutureWatcher<std::shared_ptr<const Verdicts>> *m_judging = nullptr;
    std::shared_ptr<std::stop_source> m_judgeStop;
    quint64 m_verdictGeneration = 0;
    quint64 m_judgingGeneration = 0;
    bool m_judgeQueued = false;
    bool m_judgeAgain = false;
    bool m_judgeAfresh = false; // the rules changed: no verdict before counts
    // The removal run under way.
    std::optional<TaskHandle> m_removalRun;
    bool m_removing = false;
    std::optional<InstalledApplication> m_uninstalling;
    // What the status line says while an uninstall runs, on every page.
    QString m_runStatus;
    // Cancelled only when the model goes: work that must outlive a cancelled run stops then.
    TaskHandle m_lifetime;
    bool m_stoppingRemoval = false;
    RemovalProgress m_removalProgress;
};
