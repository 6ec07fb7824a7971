/*
 * Keeps the main window's state and the figures derived from it: page, status line, disk and Trash
 * sizes, large files and the removal setting. A setter stores its value before it emits, so slots
 * that run at once read the new one. Status texts are filed under the pages they belong to, and
 * showStatus() then picks the one to display from the page, the busy flag and any run text.
 * Outside reads go through the hooks in m_env; the Trash scan runs on a worker and reports back
 * through a handle that tells the newest request from older ones.
 */
#include "Model.h"

#include "LargeFileSetting.h"
#include "Permissions.h"
#include "VolumeInfo.h"

#include "DiskScanner.h"
#include "Paths.h"
#include "PlatformProfile.h"
#include "ScanPanels.h"
#include "SettingsStore.h"
#include "Telemetry.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>

namespace {

// Used for the first read, the change handler and the write alike; a different string would lose
// the choice users have stored.
const QString kRemovalMovesToTrashKey = QStringLiteral("removalMovesToTrash");

// The title is both the translation source and the text fromTitle() matches, so rewording one
// affects both.
struct PageInfo {
    Page page;
    const char *title;
};

// The titles as written; title() gives them translated.
const PageInfo kPages[] = {
    {Page::overview, QT_TRANSLATE_NOOP("Pages", "Overview")},
    {Page::activity, QT_TRANSLATE_NOOP("Pages", "Activity Monitor")},
    {Page::applications, QT_TRANSLATE_NOOP("Pages", "Applications")},
    {Page::cleanup, QT_TRANSLATE_NOOP("Pages", "Clean up")},
    {Page::explorer, QT_TRANSLATE_NOOP("Pages", "File explorer")},
    {Page::large, QT_TRANSLATE_NOOP("Pages", "Large files")},
    {Page::find, QT_TRANSLATE_NOOP("Pages", "Find files")},
};

} // namespace

namespace Pages {

const QList<Page> &all()
{
    // Built once and kept for the process, so the returned reference stays valid.
    static const QList<Page> pages = [] {
        QList<Page> list;
        for (const PageInfo &p : kPages)
            list << p.page;
        return list;
    }();
    return pages;
}

// The context "Pages" must match the one in the table, or the lookup falls back to the
// untranslated text.
QString title(Page page)
{
    for (const PageInfo &p : kPages)
        if (p.page == page)
            return QCoreApplication::translate("Pages", p.title);
    return QString();
}

// Compares with the untranslated titles, case included: "Clean up" gives Page::cleanup, while
// "clean up" or a translated title gives none.
std::optional<Page> fromTitle(const QString &title)
{
    for (const PageInfo &p : kPages)
        if (title == QLatin1String(p.title))
            return p.page;
    return std::nullopt;
}

} // namespace Pages

AppModel::Environment AppModel::Environment::standard()
{
    const PlatformProfile profile = PlatformProfile::current();
    Environment env;
    env.home = profile.home;
    env.trashFilesFolder = profile.trashFilesFolder;
    const QString home = profile.home;
    // The lambda outlives this function, so it holds its own copy of the home path.
    env.readHomeVolumeCapacity = [home] {
        const VolumeCapacity v = VolumeInfo::read(home);
        return std::pair<qint64, qint64>(v.capacity, v.available);
    };
    env.hasFullDiskAccess = [](const QString &homeFolder) { return Permissions::hasFullDiskAccess(homeFolder); };
    // Read from the store at each call, so a new threshold counts the next time largeFiles() is
    // asked.
    env.largeFileThresholdBytes = [] { return LargeFileSetting::thresholdBytes(SettingsStore::standard()); };
    env.scanTrash = [](const QString &path, std::stop_token stop) { return DiskScanner::scan(path, nullptr, stop); };
    env.chooseFolderPanel = &ScanPanels::chooseFolder;
    env.chooseApplicationPanel = &ScanPanels::chooseApplication;
    env.protectedDataPrompt = &ScanPanels::askProtectedData;
    env.trackJunkScanned = [](int categories, qint64 reclaimable) {
        Telemetry::shared().track(TelemetryEvent::junkScanned(categories, reclaimable));
    };
    return env;
}

// Only the volume figures are read here. Full Disk Access and the Trash keep their optimistic
// defaults until refreshAccess() and refreshTrash() are called.
AppModel::AppModel(RemovalOperation moveToTrash, RemovalOperation deletePermanently, SettingsStore &defaults,
                   Environment environment, QObject *parent)
    : QObject(parent),
      m_moveToTrash(std::move(moveToTrash)),
      m_deletePermanently(std::move(deletePermanently)),
      m_defaults(defaults),
      m_env(std::move(environment))
{
    // Read without writing back: a fresh store stays untouched.
    m_removalMovesToTrash = m_defaults.boolValue(kRemovalMovesToTrashKey).value_or(true);
    // The choice made in another window (or written by another part of the app) shows at once.
    connect(&m_defaults, &SettingsStore::changed, this, [this](const QString &key) {
        if (key != kRemovalMovesToTrashKey)
            return;
        const bool stored = m_defaults.boolValue(kRemovalMovesToTrashKey).value_or(true);
        // setRemovalMovesToTrash() updates the field before it writes, so the echo of the model's
        // own write compares equal here and does not notify twice.
        if (stored != m_removalMovesToTrash) {
            m_removalMovesToTrash = stored;
            emit removalMovesToTrashChanged();
        }
    });
    // Changes then live only in memory: the user hears of it once, not at every change.
    connect(&m_defaults, &SettingsStore::writeFailed, this, [this](const QString &reason) {
        if (m_settingsFailureShown)
            return;
        m_settingsFailureShown = true;
        setMessage(tr("Vellumo couldn’t save your settings in %1 (%2). Changes made now last only until Vellumo quits.")
                       .arg(Paths::displayed(m_defaults.filePath()), reason));
    });
    watchReviewInputs();
    watchListing();
    refreshVolume();
}

AppModel::~AppModel()
{
    // A run stops after the item under way and never reports to a model that is gone.
    if (m_removalRun)
        m_removalRun->cancel();
    m_lifetime.cancel();
    if (m_reviewCheck)
        m_reviewCheck->cancel();
    // Only asks the judge to stop; the destructor does not wait for it here.
    if (m_judgeStop)
        m_judgeStop->request_stop();
}

// Counts the tree on the calling thread; for a large tree counted elsewhere, use the overload that
// takes the counts. No tree counts as zero files and folders.
void AppModel::setRoot(std::optional<DiskEntry> v)
{
    RootCounts counts;
    if (v) {
        const DiskEntry::Counts c = DiskEntry::counts(*v);
        counts = {c.files, c.folders};
    }
    setRoot(std::move(v), counts);
}

void AppModel::setRoot(std::optional<DiskEntry> v, RootCounts counts)
{
    // The old tree may be a million entries: freed on a worker, with what was found in it.
    Tasks::releaseLater(std::exchange(m_root, std::move(v)));
    // The cached answer holds a reference to the tree it came from, which would keep the old tree
    // in memory until the next largeFiles().
    Tasks::releaseLater(std::exchange(m_largeFiles, {}));
    emit rootChanged();
    m_rootCounts = counts;
    emit rootCountsChanged();
}

void AppModel::setPage(Page v)
{
    if (v == m_page)
        return;
    m_page = v;
    emit pageChanged();
    showStatus();
}

// When work ends, showStatus() goes back from the scan's text to the one filed for the page.
void AppModel::setBusy(bool v)
{
    if (v == m_busy)
        return;
    // Until the scan says something, the line stays as it was.
    if (v)
        m_scanStatus = m_status;
    m_busy = v;
    emit busyChanged();
    showStatus();
}

void AppModel::setStatus(StatusOf work, const QString &v)
{
    switch (work) {
    case StatusOf::shownPage:
        m_pageStatus.insert(m_page, v);
        // While busy, showStatus() reads m_scanStatus, so a text filed only under the page would
        // stay hidden until the scan ended.
        if (m_busy)
            m_scanStatus = v;
        break;
    case StatusOf::scan:
        for (Page page : std::as_const(m_scanPages))
            m_pageStatus.insert(page, v);
        m_scanStatus = v;
        break;
    // A find's text does not replace a running scan's: it waits under its pages and shows once
    // busy turns false.
    case StatusOf::find:
        for (Page page : std::as_const(m_findPages))
            m_pageStatus.insert(page, v);
        m_findStatus = v;
        break;
    }
    showStatus();
}

// Replaces the pages of the previous scan rather than adding to them. Call it before the scan's
// first text, which goes to the pages held then.
void AppModel::startScanStatus(QSet<Page> pages)
{
    pages.insert(m_page);
    m_scanPages = std::move(pages);
}

void AppModel::showStatus()
{
    // The run's text wins over the scan's, and the scan's over the page's. With an uninstall and a
    // scan both going on, the uninstall's text shows; once it is cleared, the scan's returns.
    const QString &shown = !m_runStatus.isEmpty() ? m_runStatus
        : m_busy                                  ? m_scanStatus
                                                  : m_pageStatus.value(m_page, startHint());
    assign(m_status, shown, &AppModel::statusChanged);
}

void AppModel::setRemovalMovesToTrash(bool v)
{
    // Compared before the field is overwritten. The write happens even when nothing changed, so
    // choosing the default also stores it.
    const bool changed = m_removalMovesToTrash != v;
    m_removalMovesToTrash = v;
    m_defaults.setBool(kRemovalMovesToTrashKey, v);
    if (changed)
        emit removalMovesToTrashChanged();
}

// Without a probe the last answer stands, which is true at first.
void AppModel::refreshAccess()
{
    if (m_env.hasFullDiskAccess)
        setHasFullDiskAccess(m_env.hasFullDiskAccess(m_env.home));
}

void AppModel::refreshTrash()
{
    if (!m_env.scanTrash)
        return;
    // The worker gets copies of the path and the hook, so it never reaches into the model.
    const QString folder = m_env.trashFilesFolder;
    const auto scan = m_env.scanTrash;
    m_trashMeasure.cancel();
    m_trashMeasure = TaskHandle();
    // The result handler keeps this copy to compare with m_trashMeasure: if refreshTrash() ran
    // again meanwhile, the two differ and the older result is dropped.
    const TaskHandle handle = m_trashMeasure;
    Tasks::runDetached<DiskEntry>(
        this, handle, [folder, scan](std::stop_token stop) { return scan(folder, stop); },
        [this, handle](TaskResult<DiskEntry> result) {
            if (!(handle == m_trashMeasure))
                return; // a newer measurement is under way
            // Any error but ENOENT leaves these as they are: unreadable, with the size unknown
            // rather than zero.
            bool readable = false;
            std::optional<qint64> bytes;
            if (result.value) {
                // An incomplete scan that lists nothing counts as unreadable. If it lists at least
                // one item, the Trash is readable and its size covers what the scan could count.
                readable = !(result.value->incomplete() && result.value->children().isEmpty());
                if (readable)
                    bytes = result.value->bytes();
            } else if (result.errorCode == ENOENT) {
                // No Trash folder yet: nothing has been trashed.
                readable = true;
                bytes = 0;
            }
            setTrashReadable(readable);
            setTrashBytes(bytes);
        });
}

void AppModel::refreshVolume()
{
    if (!m_env.readHomeVolumeCapacity)
        return;
    const auto [total, available] = m_env.readHomeVolumeCapacity();
    setCapacity(total);
    setAvailable(available);
}

qint64 AppModel::junkTotal() const
{
    qint64 total = 0;
    for (const JunkGroup &group : m_groups)
        total += group.bytes();
    return total;
}

// Pages without a trail of their own share m_trail. The cases must match those in
// setActiveTrail(), or a page would read one trail and write another.
const QList<DiskEntry> &AppModel::activeTrail() const
{
    switch (m_page) {
    case Page::cleanup:
        return m_cleanupTrail;
    case Page::applications:
        return m_applicationTrail;
    default:
        return m_trail;
    }
}

void AppModel::setActiveTrail(QList<DiskEntry> v)
{
    switch (m_page) {
    case Page::cleanup:
        setCleanupTrail(std::move(v));
        break;
    case Page::applications:
        setApplicationTrail(std::move(v));
        break;
    default:
        setTrail(std::move(v));
        break;
    }
}

QList<DiskEntry> AppModel::largeFiles() const
{
    // Leaves before the threshold hook is called or the cache is compared, as both serve only an
    // existing tree.
    if (!m_root)
        return {};
    const qint64 threshold = m_env.largeFileThresholdBytes ? m_env.largeFileThresholdBytes() : 100000000;
    // Asked on every refresh of the large-files page: walked again only for a new tree or threshold.
    if (!m_largeFiles.root.sharesDataWith(*m_root) || m_largeFiles.threshold != threshold) {
        // The tree and threshold are stored with the answer, since the test above compares both.
        // If the threshold goes from 100000000 to 50000000 on the same tree, the tree is walked
        // again; a repeated call with neither changed returns the kept list.
        Tasks::releaseLater(std::exchange(m_largeFiles, LargeFilesFound{*m_root, threshold, DiskEntry::largeFiles(*m_root, threshold)}));
    }
    return m_largeFiles.files;
}
