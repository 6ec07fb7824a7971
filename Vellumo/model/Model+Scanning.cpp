// The scan flows of the model: progress ticker, cancel, folder and clean-up scans,
// application discovery, inspection and analysis. One scan runs at a time; its worker runs
// on the pool and its finisher on the GUI thread, which drops the result of a cancelled scan.
#include "Model.h"

#include "ApplicationScanner.h"
#include "ByteCountFormatter.h"
#include "CleanupScanner.h"
#include "DisplayText.h"
#include "DiskScanner.h"
#include "ModelTasks.h"
#include "Paths.h"
#include "Permissions.h"
#include "PlatformProfile.h"
#include "SettingsStore.h"
#include "UrlOpener.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Starts, reports on and ends the model's scans of folders, clean-up candidates and applications.
// The four flows that scan share one shape: return while m_busy is set, set it, store a handle
// that cancelScan can reach, then pass work, apply and fail to runScan. The work uses copies and
// shared pointers instead of the model's members; apply and fail write the model and clear m_busy
// last. Results are replaced only in apply, so a cancelled or failed scan leaves the earlier ones
// in place. The key below records that container data has been read once, which spares later
// prompts.
const QString kAppDataAccessAllowedKey = QStringLiteral("appDataAccessAllowed");

// Runs one scan: work on the pool under workerHandle, then apply(value) or fail(error) on the
// GUI thread, each after stopping the scan's own ticker (if it has one). The finisher's handle
// goes into `worker`; when it has been cancelled (cancelScan), the finisher touches nothing.
// Nice value added to a scan's threads.
constexpr int kScanNiceness = 5;

template <typename T>
void runScan(AppModel &model, const TaskHandle &workerHandle, std::optional<TaskHandle> ticker,
             std::function<T(std::stop_token)> work, std::function<void(T)> apply,
             std::function<void(const QString &error)> fail)
{
    // Two handles with separate jobs: workerHandle stops the work on the pool, finisher decides
    // whether its result may still reach the model.
    const TaskHandle finisher;
    model.setWorker(finisher);
    auto *guard = new ModelTasks::Guard(&model, {workerHandle, finisher});
    // Runs only while the model exists: the model is the result's receiver.
    AppModel *m = &model;
    // The scan (and the helper threads it starts, which inherit this) yields the processor
    // to the GUI thread: the window stays responsive while every core walks the disk.
    auto lowered = [work = std::move(work)](std::stop_token stop) -> T {
        // On Linux the nice value belongs to each thread.
        const id_t thread = id_t(gettid());
        // The old value is read first, as the new one is relative to it and Restore needs it: a
        // thread at 0 runs the scan at 5 and is set back to 0 afterwards.
        const int before = getpriority(PRIO_PROCESS, thread);
        setpriority(PRIO_PROCESS, thread, before + kScanNiceness);
        // A destructor does the restoring, so it happens when work returns and also when it
        // throws.
        struct Restore {
            id_t thread;
            int before;
            // Raising it back may be refused without privileges; the pool's thread then stays
            // a background thread, which it is.
            ~Restore() { setpriority(PRIO_PROCESS, thread, before); }
        } restore{thread, before};
        return work(stop);
    };
    Tasks::runDetached<T>(m, workerHandle, std::move(lowered),
                          [m, finisher, ticker, guard, apply = std::move(apply), fail = std::move(fail)](TaskResult<T> r) {
                              // Released ahead of the cancelled check, so that a dropped result
                              // releases the guard too.
                              guard->release();
                              // After cancelScan the model is no longer busy and a newer scan may
                              // already own the ticker, the status and m_busy; a late result must
                              // not disturb them.
                              if (finisher.isCancelled())
                                  return;
                              // Stopped before apply or fail sets the closing status, which a
                              // later tick would otherwise overwrite with a progress text.
                              if (ticker)
                                  ModelTasks::stopTicker(*m, *ticker);
                              if (r.value) {
                                  apply(std::move(*r.value));
                              } else if (!r.cancelled) {
                                  // Only a real failure reaches the user as a message; a cancelled
                                  // worker has no error to show.
                                  fail(r.error);
                              } else if (m->worker() == finisher) {
                                  // The worker stopped though nobody cancelled the scan (cancelScan
                                  // cancels the finisher too): never leave the model busy.
                                  m->setBusy(false);
                              }
                          });
}

} // namespace

QString ModelTasks::itemCount(qint64 count)
{
    // The count selects the plural form of the translation, and %Ln writes it with the locale's
    // digit grouping.
    return QCoreApplication::translate("AppModel", "%Ln items", nullptr, int(count));
}

// Shows the bare label at once and then, four times a second, the label with the items and bytes
// counted so far. The worker only advances the shared ScanProgress; the timer reads it on the
// model's thread, so the worker never has to touch the status.
void AppModel::startProgressTicker(ScanProgressPtr progress, const QString &label, StatusOf work)
{
    // The old ticker's timer is not reachable from here; cancelling its handle makes it stop and
    // delete itself on its next timeout.
    if (m_progressTicker)
        m_progressTicker->cancel();
    setStatus(work, label + QChar(0x2026));

    const TaskHandle ticker;
    auto *timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(250);
    connect(timer, &QTimer::timeout, this, [this, timer, ticker, progress, label, work] {
        // A ticker that was cancelled, or whose handle the model no longer holds, is done.
        if (ticker.isCancelled() || m_progressTicker != ticker) {
            timer->stop();
            // Deletion is deferred because this code runs inside the timer's own signal.
            timer->deleteLater();
            return;
        }
        // No progress object counts as zero items, and until the first item is counted the opening
        // label stays as it is.
        const qint64 items = progress ? progress->items() : 0;
        if (items <= 0)
            return;
        setStatus(work, label + QStringLiteral(" · ") + ModelTasks::itemCount(items) + QStringLiteral(" · ")
                  + ByteCountFormatter::file(progress->bytes()));
    });
    // The handle must be stored before the first timeout, or the callback would find a different
    // one in m_progressTicker and end itself. The scan flows also read it back right after this
    // call to hand it to runScan.
    setProgressTicker(ticker);
    timer->start();
}

void AppModel::cancelScan()
{
    // Told where the scan's texts stay, and where Cancel was clicked.
    const bool scanning = m_busy;
    if (scanning)
        m_scanPages.insert(m_page);
    // m_worker holds the finisher's handle from runScan, so cancelling it discards the result even
    // if the work ends before it notices the stop. Going through all the worker handles spares
    // finding out which kind of scan is running.
    for (const std::optional<TaskHandle> *handle :
         {&m_applicationWorker, &m_discoveryWorker, &m_folderWorker, &m_junkWorker, &m_worker, &m_progressTicker}) {
        if (*handle)
            (*handle)->cancel();
    }
    setProgressTicker(std::nullopt);
    setBusy(false);
    // Uses the busy state saved at the top, since setBusy(false) has just cleared the member.
    // Without a running scan the text belongs to the page being shown.
    setStatus(scanning ? StatusOf::scan : StatusOf::shownPage, tr("Scan cancelled. Previous results are preserved."));
}

void AppModel::chooseFolder()
{
    if (!m_env.chooseFolderPanel)
        return;
    // No value and an empty path are both treated as a dismissed panel: neither the page nor the
    // current results change.
    const std::optional<QString> folder = m_env.chooseFolderPanel();
    if (!folder || folder->isEmpty())
        return;
    setPage(Page::explorer);
    // The panel hands back a chosen link as it is; what the user means is the folder it names,
    // which the scan's worker resolves.
    scanFolder(*folder, FolderLinks::resolve);
}

void AppModel::scanFolder(const QString &folderPath, FolderLinks links)
{
    // Holds for calls from chooseFolder and rescan alike: a request made during a scan is dropped,
    // not queued.
    if (m_busy)
        return;
    setBusy(true);
    startScanStatus({Page::explorer, Page::large});
    // The selection is cleared at the start, while the tree itself stays until a new one arrives.
    setSelected({});
    const QString path = Paths::standardized(folderPath);
    auto progress = std::make_shared<ScanProgress>();
    startProgressTicker(progress, tr("Analyzing ") + DisplayText::isolated(path), StatusOf::scan);
    const TaskHandle ticker = ModelTasks::currentTicker(*this);

    const TaskHandle workerHandle;
    // Stored before the work starts, so that cancelScan can stop it from the first moment.
    setFolderWorker(workerHandle);
    auto scan = m_env.scanFolder;
    // A million entries take long to count: the worker counts them, not the GUI thread.
    auto counts = std::make_shared<RootCounts>();
    // Starts as the path asked for and may be replaced by the worker with the resolved one. The
    // finisher reads it only after the work has ended, so the two threads do not use it at the
    // same time. The ticker's label keeps the path as asked for.
    auto scanned = std::make_shared<QString>(path);
    runScan<DiskEntry>(
        *this, workerHandle, ticker,
        [scan, path, links, progress, counts, scanned](std::stop_token stop) {
            if (links == FolderLinks::resolve)
                *scanned = Paths::resolvingSymlinks(path);
            // A scan function supplied through m_env takes the place of DiskScanner; both get the
            // same path, progress and stop token.
            DiskEntry tree = scan ? scan(*scanned, progress.get(), stop) : DiskScanner::scan(*scanned, progress.get(), stop);
            const DiskEntry::Counts c = DiskEntry::counts(tree);
            *counts = {c.files, c.folders};
            return tree;
        },
        [this, progress, scanned, counts](DiskEntry tree) { // finishFolderScan
            // Read before the tree is moved into the model, after which it can no longer be asked.
            const bool incomplete = tree.incomplete();
            setRoot(std::move(tree), *counts);
            // The trail led through the previous tree and has no meaning in the new one.
            setTrail({});
            if (incomplete)
                setStatus(StatusOf::scan, tr("Scan complete with inaccessible items. Sizes may be incomplete."));
            else
                setStatus(StatusOf::scan, tr("Scan complete · ") + ModelTasks::itemCount(progress->items())
                          + QStringLiteral(" · ") + DisplayText::isolated(*scanned));
            setBusy(false);
        },
        [this](const QString &error) {
            setMessage(error);
            setStatus(StatusOf::scan, tr("Could not scan this folder."));
            setBusy(false);
        });
}

void AppModel::scanJunk()
{
    if (m_busy)
        return;
    setBusy(true);
    setPage(Page::cleanup);
    startScanStatus({Page::cleanup});
    setSelected({});
    auto progress = std::make_shared<ScanProgress>();
    startProgressTicker(progress, tr("Looking for cleanup candidates"), StatusOf::scan);
    const TaskHandle ticker = ModelTasks::currentTicker(*this);

    const TaskHandle workerHandle;
    setJunkWorker(workerHandle);
    auto scan = m_env.scanCleanup;
    const QString home = m_env.home;
    runScan<CleanupResult>(
        *this, workerHandle, ticker,
        [scan, home, progress](std::stop_token stop) {
            // Taken once, so the whole scan works with a single moment in time.
            const QDateTime now = QDateTime::currentDateTime();
            return scan ? scan(home, now, progress.get(), stop)
                        : CleanupScanner::scan(home, CleanupCategory::all(), now, progress.get(), stop);
        },
        [this](CleanupResult result) { // finishJunkScan
            setGroups(result.groups);
            setCleanupTrail({});
            setJunkScanned(true);
            // Comes after setGroups, so the numbers passed on are those of the new result.
            if (m_env.trackJunkScanned)
                m_env.trackJunkScanned(int(m_groups.size()), junkTotal());
            // Keeps the chosen group if its id is still among the new ones. With groups a and b, a
            // choice of b stays, while a choice of c falls back to a; with no groups the id
            // becomes empty.
            bool keep = false;
            for (const JunkGroup &g : std::as_const(m_groups))
                keep = keep || g.id == m_groupID;
            if (!keep)
                setGroupID(m_groups.isEmpty() ? QString() : m_groups.first().id);
            // Called before the warning text below, which depends on m_hasFullDiskAccess.
            refreshAccess();
            if (result.warnings.isEmpty()) {
                setStatus(StatusOf::scan, tr("Scan complete. Select only the files you want to remove."));
            } else {
                // Warnings are listed by joining them: two entries X and Y give "some items in X,
                // Y could not be read."
                QString text = tr("Partial scan: some items in ") + result.warnings.join(QStringLiteral(", "))
                               + tr(" could not be read.");
                if (!m_hasFullDiskAccess)
                    text += tr(" Grant Full Disk Access for complete results.");
                setStatus(StatusOf::scan, text);
            }
            setBusy(false);
        },
        [this](const QString &error) {
            setMessage(error);
            setBusy(false);
        });
}

void AppModel::discoverApplications()
{
    if (m_busy)
        return;
    setBusy(true);
    setPage(Page::applications);
    startScanStatus({Page::applications});
    setStatus(StatusOf::scan, tr("Finding installed applications…"));

    const TaskHandle workerHandle;
    setDiscoveryWorker(workerHandle);
    auto list = m_env.installedApplications;
    // Looked up here and copied into the work, so the worker does not need m_env.
    const QStringList roots = ModelTasks::profileFor(m_env.home)->applicationRoots;
    // No ticker is passed because discovery has no item count to show; its fixed status text stays
    // until the end.
    runScan<QList<InstalledApplication>>(
        *this, workerHandle, std::nullopt,
        [list, roots](std::stop_token stop) {
            return list ? list(stop) : ApplicationScanner::installedApplications(roots, stop);
        },
        [this](QList<InstalledApplication> found) { // finishDiscovery
            setApplications(std::move(found));
            setApplicationsLoaded(true);
            // A selection that still resolves after the new list is set is left alone, together
            // with its trail and search. Otherwise a default is chosen: the application with the
            // bundle ID below if it is installed, else the first in the list, else an empty path.
            if (!selectedApplication()) {
                std::optional<InstalledApplication> choice;
                for (const InstalledApplication &app : std::as_const(m_applications)) {
                    if (app.bundleID == QLatin1String("com.microsoft.VSCode")) {
                        choice = app;
                        break;
                    }
                }
                if (!choice && !m_applications.isEmpty())
                    choice = m_applications.first();
                setApplicationID(choice ? choice->path : QString());
                setApplicationTrail({});
                setSelected({});
                setSearch(QString());
            }
            setStatus(StatusOf::scan, tr("Found %n apps. Choose one and analyze its storage.", nullptr,
                                         int(m_applications.size())));
            setBusy(false);
        },
        [this](const QString &error) {
            setMessage(error);
            setBusy(false);
        });
}

void AppModel::inspectApplication()
{
    if (m_busy || !m_env.chooseApplicationPanel)
        return;
    const std::optional<QString> bundle = m_env.chooseApplicationPanel();
    if (!bundle || bundle->isEmpty())
        return;
    const QString path = Paths::standardized(*bundle);
    // Read directly on the calling thread, not through runScan, because the answer decides whether
    // there is anything to analyze.
    const std::optional<InstalledApplication> app =
        m_env.readApplication ? m_env.readApplication(path) : ApplicationScanner::readApplication(path);
    if (!app) {
        // The chooser lets any folder be picked: say why nothing is analysed.
        setMessage(tr("“%1” isn’t an application bundle.").arg(DisplayText::isolated(Paths::lastComponent(path))));
        return;
    }
    // Applications are matched by path, so picking one that is already listed does not add it
    // twice.
    bool listed = false;
    for (const InstalledApplication &a : std::as_const(m_applications))
        listed = listed || a.path == app->path;
    if (!listed) {
        QList<InstalledApplication> apps = m_applications;
        apps.append(*app);
        setApplications(std::move(apps));
    }
    // Must come after the list is extended and before analyzeSelectedApplication, which takes its
    // application from the selection and not from an argument.
    setApplicationID(app->path);
    setApplicationTrail({});
    setSelected({});
    setSearch(QString());
    setPage(Page::applications);
    analyzeSelectedApplication();
}

void AppModel::analyzeSelectedApplication()
{
    if (m_busy)
        return;
    const std::optional<InstalledApplication> app = selectedApplication();
    if (!app)
        return;
    // Asked before m_busy is set, so a stop decision returns with no scan state to undo.
    const ProtectedDataDecision decision = protectedDataDecision(*app);
    if (decision == ProtectedDataDecision::stop)
        return;
    setBusy(true);
    startScanStatus({Page::applications});
    setSelected({});
    auto progress = std::make_shared<ScanProgress>();
    startProgressTicker(progress, tr("Analyzing ") + DisplayText::isolated(app->name) + tr(", extensions, and related data"),
                        StatusOf::scan);
    const TaskHandle ticker = ModelTasks::currentTicker(*this);

    const TaskHandle workerHandle;
    setApplicationWorker(workerHandle);
    auto measure = m_env.applicationReport;
    const QString home = m_env.home;
    const bool includeContainers = decision == ProtectedDataDecision::include;
    // The finisher files the report under this copy's path, so it lands with the right application
    // even if the selection has changed meanwhile.
    const InstalledApplication application = *app;
    runScan<ApplicationReport>(
        *this, workerHandle, ticker,
        [measure, application, home, includeContainers, progress](std::stop_token stop) {
            return measure ? measure(application, home, includeContainers, progress.get(), stop)
                           : ApplicationScanner::report(application, home, includeContainers, progress.get(), stop);
        },
        [this, application](ApplicationReport report) { // finishApplicationReport
            // This and the container check need the report before it is moved into the hash.
            const bool partial = report.isPartial();
            bool readContainer = false;
            for (const ApplicationArea &area : std::as_const(report.areas))
                readContainer = readContainer || area.location.isContainer();
            QHash<QString, ApplicationReport> reports = m_applicationReports;
            reports.insert(application.path, std::move(report));
            setApplicationReports(std::move(reports));
            // From now on protectedDataDecision answers include without prompting. Being merely
            // allowed to read containers is not enough; the report must hold a container area.
            if (readContainer)
                m_defaults.setBool(kAppDataAccessAllowedKey, true);
            // Another application may have been selected during the scan, and its trail must not
            // be reset.
            if (m_applicationID == application.path)
                setApplicationTrail({});
            setStatus(StatusOf::scan, partial ? tr("Partial app scan. Some locations could not be fully read.")
                                              : tr("App scan complete. Open a data folder to inspect its contents."));
            setBusy(false);
        },
        [this](const QString &error) {
            setMessage(error);
            setBusy(false);
        });
}

// Asks the user only when it matters: with full disk access, an earlier recorded container read,
// or no container for this application, the answer is include at once. Skip still runs the
// analysis, but without containers; stop prevents it.
AppModel::ProtectedDataDecision AppModel::protectedDataDecision(const InstalledApplication &application)
{
    if (m_hasFullDiskAccess || m_defaults.boolValue(kAppDataAccessAllowedKey).value_or(false))
        return ProtectedDataDecision::include;
    const bool container = m_env.hasContainer ? m_env.hasContainer(application, m_env.home)
                                              : ApplicationScanner::hasContainer(application, m_env.home);
    if (!container)
        return ProtectedDataDecision::include;
    // Without a prompt function the value is -1, which ends in the default branch: consent is
    // never assumed.
    switch (m_env.protectedDataPrompt ? m_env.protectedDataPrompt(application) : -1) {
    case 0:
        return ProtectedDataDecision::include;
    case 1:
        return ProtectedDataDecision::skip;
    case 2:
        if (m_env.openFullDiskAccessSettings)
            m_env.openFullDiskAccessSettings();
        else
            UrlOpener::open(Permissions::fullDiskAccessSettingsURL());
        // Opening the settings does not start a scan; the user has to ask for the analysis again.
        return ProtectedDataDecision::stop;
    default:
        return ProtectedDataDecision::stop;
    }
}

// Repeats the scan that belongs to the shown page. Applications are measured again but not
// discovered again, and the remaining pages rescan the current root's folder, or do nothing if
// none has been scanned.
void AppModel::rescan()
{
    switch (m_page) {
    case Page::cleanup:
        scanJunk();
        break;
    case Page::applications:
        analyzeSelectedApplication();
        break;
    default:
        if (m_root)
            scanFolder(m_root->path());
        break;
    }
}
