// Navigation and the derived views of the browser pages. Everything here is computed from
// the model's stored state on each call; only the filter's index of a listing is kept.
#include "Model.h"

#include "DisplayText.h"
#include "FileKind.h"
#include "ModelTasks.h"
#include "Paths.h"
#include "PlatformProfile.h"
#include "TrashPolicy.h"

#include <QDir>

#include <mutex>

// Keeps one profile, for the home asked for last. Another home replaces it, while callers that
// hold the earlier shared pointer keep a valid object. The lock covers both the check and the
// build, so a second thread waits for a build under way instead of starting its own.
std::shared_ptr<const PlatformProfile> ModelTasks::profileFor(const QString &home)
{
    // Building one resolves the protected places' links: a worker's first judge does it, and
    // the GUI thread then finds it made.
    static std::mutex mutex;
    static std::shared_ptr<const PlatformProfile> cached;
    const QString standard = Paths::standardized(home);
    std::lock_guard lock(mutex);
    // The process's own home gets the current platform's profile, any other home a Linux one.
    // Homes are compared in standardized form, so another spelling of the same path does not force
    // a rebuild.
    if (!cached || cached->home != standard)
        cached = std::make_shared<const PlatformProfile>(standard == Paths::standardized(QDir::homePath())
                                                             ? PlatformProfile::current()
                                                             : PlatformProfile::linux(home));
    return cached;
}

// The path serves as the application's ID. The result is empty when nothing is chosen or the
// chosen application has left the list.
std::optional<InstalledApplication> AppModel::selectedApplication() const
{
    for (const InstalledApplication &app : m_applications)
        if (app.path == m_applicationID)
            return app;
    return std::nullopt;
}

// The deepest opened folder, or the root while none is open; empty without a root. It reads
// m_trail alone, since the applications and cleanup pages keep trails of their own.
std::optional<DiskEntry> AppModel::currentFolder() const
{
    if (!m_trail.isEmpty())
        return m_trail.last();
    return m_root;
}

void AppModel::open(const DiskEntry &entry)
{
    if (!entry.isDirectory())
        return;
    QList<DiskEntry> trail = activeTrail();
    trail.append(entry);
    setActiveTrail(std::move(trail));
    // Selection and search belong to the level being left; a search that stayed would filter the
    // new folder's rows.
    setSelected({});
    setSearch(QString());
}

// keep is the number of levels that stay: from a trail of three folders, 1 leaves the first and 0
// returns to the top. A negative value is raised to 0 because mid() takes a length of -1 as "the
// whole rest".
void AppModel::goBack(qsizetype keep)
{
    setActiveTrail(activeTrail().mid(0, qMax<qsizetype>(keep, 0)));
    setSelected({});
    setSearch(QString());
}

// Takes the page's rows and the filter settings as one value, still unfiltered, so that a worker
// can filter the copy through visibleIn without reading the model.
AppModel::Listing AppModel::listing() const
{
    Listing listing;
    listing.search = m_search;
    listing.showHidden = m_showHidden;
    QList<DiskEntry> &base = listing.entries;
    switch (m_page) {
    case Page::find:
        listing.entries = m_findResults;
        // The search has already matched these by name, so the page's search text and hidden-file
        // setting are not applied to them.
        listing.filtered = false;
        break;
    case Page::applications:
        if (!m_applicationTrail.isEmpty()) {
            base = m_applicationTrail.last().children();
        } else {
            const auto report = m_applicationReports.constFind(m_applicationID);
            if (report != m_applicationReports.constEnd())
                for (const ApplicationArea &area : report->areas)
                    base.append(area.tree);
        }
        // Extensions and areas are matched by the names the page shows for them.
        if (const auto report = m_applicationReports.constFind(m_applicationID); report != m_applicationReports.constEnd()) {
            listing.otherNames = report->extensionNames;
            // Extension names go in first and an area's title only fills a path without one, the
            // same precedence as in displayName.
            for (const ApplicationArea &area : report->areas)
                if (!listing.otherNames.contains(area.tree.path()))
                    listing.otherNames.insert(area.tree.path(), area.location.title);
        }
        break;
    case Page::cleanup:
        if (!m_cleanupTrail.isEmpty()) {
            base = m_cleanupTrail.last().children();
        } else {
            for (const JunkGroup &group : m_groups) {
                if (group.id == m_groupID) {
                    base = group.entries;
                    break;
                }
            }
        }
        break;
    case Page::large:
        base = largeFiles();
        if (m_largeKind) {
            QList<DiskEntry> ofKind;
            for (const DiskEntry &e : std::as_const(base))
                if (FileKinds::of(e.path()) == *m_largeKind)
                    ofKind.append(e);
            base = std::move(ofKind);
        }
        break;
    case Page::explorer:
    case Page::overview:
    case Page::activity:
        if (const std::optional<DiskEntry> folder = currentFolder())
            base = folder->children();
        break;
    }
    return listing;
}

std::shared_ptr<SharedListingFilter> AppModel::listingFilter(const Listing &listing) const
{
    // The search text and the hidden-file setting are not part of the index, so changing them
    // reuses it; only other entries or names call for a new one.
    if (m_listingFilter && m_listingFilter->serves(listing.entries, listing.otherNames))
        return m_listingFilter;
    // A worker may still share the old filter, so it is told that its listing was left before the
    // model lets go of it.
    if (m_listingFilter)
        m_listingFilter->abandon();
    // The index holds its listing: the one it replaces may be the last hold on an old tree.
    Tasks::releaseLater(std::exchange(m_listingFilter, std::make_shared<SharedListingFilter>(listing.entries, listing.otherNames)));
    return m_listingFilter;
}

// Uses nothing of the model, so it can run on a worker. Without a filter the rows come back whole,
// as for a listing that is not to be filtered.
QList<DiskEntry> AppModel::visibleIn(const Listing &listing, const ListingFilter *filter, std::stop_token stop)
{
    if (!listing.filtered || !filter)
        return listing.entries;
    return filter->visible(listing.search, listing.showHidden, stop);
}

QList<DiskEntry> AppModel::visibleEntries() const { return visibleOf(listing()); }

QList<DiskEntry> AppModel::visibleOf(const Listing &shown) const
{
    if (!shown.filtered)
        return shown.entries;
    // The pointer behind the inner get() is a temporary that lives until the end of this
    // statement, which keeps the index alive during the call.
    return visibleIn(shown, listingFilter(shown)->get().get());
}

QList<DiskEntry> AppModel::selectedEntries() const
{
    QList<DiskEntry> chosen;
    // Returns before visibleEntries, which could build the index for nothing. Otherwise the result
    // follows the visible order and leaves out ticked rows that the search hides.
    if (m_selected.isEmpty())
        return chosen;
    for (const DiskEntry &e : visibleEntries())
        if (m_selected.contains(e.path()))
            chosen.append(e);
    return chosen;
}

QString AppModel::viewTitle() const
{
    switch (m_page) {
    case Page::cleanup:
        return m_groupID;
    case Page::applications:
        if (const std::optional<InstalledApplication> app = selectedApplication())
            return app->name;
        return tr("Application data");
    default:
        // Names the root even when a folder below it is open.
        return m_root ? Paths::lastComponent(m_root->path()) : tr("Folder");
    }
}

// The size of the opened folder comes first, then that of the page's top level. An empty result
// means there is nothing to measure, which differs from a size of 0.
std::optional<qint64> AppModel::viewBytes() const
{
    const QList<DiskEntry> &trail = activeTrail();
    if (!trail.isEmpty())
        return trail.last().bytes();
    switch (m_page) {
    case Page::applications: {
        const auto report = m_applicationReports.constFind(m_applicationID);
        if (report == m_applicationReports.constEnd())
            return std::nullopt;
        return report->totalBytes();
    }
    case Page::cleanup:
        for (const JunkGroup &group : m_groups)
            if (group.id == m_groupID)
                return group.bytes();
        return std::nullopt;
    default:
        if (m_root)
            return m_root->bytes();
        return std::nullopt;
    }
}

std::optional<ScanSummary> AppModel::folderSummary(const DiskEntry &folder) { return ScanSummary::folderSummary(folder, 4); }

std::optional<ScanSummary> AppModel::viewSummary() const
{
    switch (m_page) {
    case Page::applications: {
        const auto report = m_applicationReports.constFind(m_applicationID);
        if (report == m_applicationReports.constEnd())
            return std::nullopt;
        QList<ApplicationReport> others;
        // The chosen application is left out by path, so the summary does not compare it with
        // itself.
        for (const ApplicationReport &r : m_applicationReports)
            if (r.application.path != report->application.path)
                others.append(r);
        return ScanSummary::applicationSummary(*report, others);
    }
    case Page::large:
        // Covers large files of every kind, even while m_largeKind narrows the listed rows.
        return ScanSummary::largeFilesSummary(largeFiles());
    case Page::explorer:
        if (const std::optional<DiskEntry> folder = currentFolder())
            return folderSummary(*folder);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// On the applications page a path may have a name of its own: the extension's name wins, then the
// title of the area rooted exactly there. Everything else shows its last path component.
QString AppModel::displayName(const QString &path) const
{
    if (m_page == Page::applications) {
        const auto report = m_applicationReports.constFind(m_applicationID);
        if (report != m_applicationReports.constEnd()) {
            const auto name = report->extensionNames.constFind(path);
            if (name != report->extensionNames.constEnd())
                return *name;
            for (const ApplicationArea &area : report->areas)
                if (area.tree.path() == path)
                    return area.location.title;
        }
    }
    return Paths::lastComponent(path);
}

// The caption under a row: its data kind and own name when the chosen application's report knows
// the path, otherwise the folder it lies in. So /data/logs/a.txt without a kind shows /data/logs.
QString AppModel::areaTitle(const QString &path) const
{
    if (m_page == Page::applications) {
        const auto report = m_applicationReports.constFind(m_applicationID);
        if (report != m_applicationReports.constEnd()) {
            if (const std::optional<ApplicationDataKind> kind = report->dataKind(path)) {
                QString caption = ApplicationDataKinds::title(*kind);
                const std::optional<ApplicationArea> area = report->areaContaining(path);
                // An inferred area was tied to the application by name only, and the caption says
                // so.
                if (area && area->location.inferred)
                    caption += tr(" · name match; verify ownership");
                return caption + QStringLiteral(" · ") + DisplayText::isolated(Paths::lastComponent(path));
            }
        }
    }
    return DisplayText::oneLine(Paths::parent(path));
}


QString AppModel::applicationHint() const
{
    const QString topLevel = QStringLiteral("Open a folder to inspect individual files. Totals cover detected "
                                            "locations only; name-matched folders need review.");
    const auto report = m_applicationReports.constFind(m_applicationID);
    if (report == m_applicationReports.constEnd())
        return tr("Choose an app and analyze its local disk usage. This measures storage, not memory or CPU.");
    if (m_applicationTrail.isEmpty())
        return topLevel;
    // Inside a folder the note follows the kind of the deepest one opened; a folder without a kind
    // falls back to the top-level hint.
    if (const std::optional<ApplicationDataKind> kind = report->dataKind(m_applicationTrail.last().path()))
        return ApplicationDataKinds::note(*kind);
    return topLevel;
}
