// Review, removal, uninstall and quitting. A review's checks, a review's removals and an
// uninstall run on a worker so that tens of thousands of items never freeze the window; the
// lists, status line and toast are updated on the GUI thread once they end. Items are removed
// one at a time, in order; a failure never stops the run and becomes one line of the summary.
#include "Model.h"

#include "ApplicationScanner.h"
#include "ByteCountFormatter.h"
#include "ChildLookup.h"
#include "DisplayText.h"
#include "FileSystem.h"
#include "ModelTasks.h"
#include "NameSearch.h"
#include "Paths.h"
#include "PlatformProfile.h"
#include "RemovalError.h"
#include "Remover.h"
#include "Trash.h"
#include "TrashPolicy.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A failure is one line of the summary, whatever characters the item's name or the reason hold.
QString failureLine(const QString &path, const QString &reason)
{
    return DisplayText::isolated(Paths::lastComponent(path)) + QStringLiteral(": ") + DisplayText::oneLine(reason);
}

// Runs one removal operation; the error's text, or none on success.
std::optional<QString> attempt(const AppModel::RemovalOperation &operation, AppModel::RemovalRequest &request)
{
    // An item goes only from the folder it was listed in: one listed without its folder's
    // identity does not go at all, since nothing tells whether that folder is still the one.
    if (!request.parent)
        return RemovalError::folderNotRead().description();
    try {
        operation(request);
        return std::nullopt;
    } catch (const RemovalError &e) {
        return e.description();
    } catch (const std::exception &e) {
        return Tasks::describe(e);
    } catch (...) {
        return QCoreApplication::translate("AppModel", "The item couldn’t be removed");
    }
}

struct RunResult {
    QSet<QString> removed;
    QStringList failures;
    qint64 bytes = 0; // of the removed items
    bool stopped = false; // before every item went
};

// Removes the items one at a time, in order; a refused or failed item becomes one line and
// the run goes on. A stop ends it between two items, or between two files of a deletion, whose
// item then stays where it was with what was not deleted yet. counters follow the run.
template <typename Refused, typename FailureText>
RunResult removeEach(const QList<DiskEntry> &items, const AppModel::RemovalOperation &operation, Refused refused,
                     FailureText failureText, std::stop_token stop = {}, AppModel::RunCounters *counters = nullptr)
{
    RunResult run;
    for (const DiskEntry &item : items) {
        if (stop.stop_requested()) {
            run.stopped = true;
            break;
        }
        // Each item is taken from the folder it was listed in, or not at all.
        AppModel::RemovalRequest request{item.path(), item.parentIdentity(), std::nullopt, stop,
                                         counters ? &counters->files : nullptr};
        if (refused(item)) {
            const QString reason = AppModel::changedSinceListing(item).value_or(
                QCoreApplication::translate("AppModel", "protected location"));
            run.failures.append(failureLine(item.path(), reason));
        } else if (const std::optional<QString> error = attempt(operation, request)) {
            if (!request.stopped)
                run.failures.append(DisplayText::drawable(failureText(item, *error)));
            else if (const std::optional<QString> partly = AppModel::stoppedPartWayLine(item.path(), request.stopped, item.bytes()))
                run.failures.append(*partly);
        } else if (!run.removed.contains(request.path)) {
            run.removed.insert(request.path);
            run.bytes += request.bytesGone(item.bytes());
        }
        if (request.stopped) {
            run.stopped = true;
            break;
        }
        if (counters)
            counters->tried.fetch_add(1, std::memory_order_relaxed);
    }
    return run;
}

} // namespace

// What canRemove decides, for many entries in a row and on any thread: the policy through one
// judge (each parent folder and protected area resolved once, each folder judged once for the
// names in it), and the application areas' own folders, both as they were when the batch began.
class RemovalRules
{
public:
    // GUI thread; the rules are worked out where they are used.
    explicit RemovalRules(const AppModel &model) : m_home(model.environment().home)
    {
        for (const ApplicationReport &report : model.applicationReports())
            for (const ApplicationArea &area : report.areas)
                m_areaRoots.insert(area.tree.path());
    }

    // One thread at a time.
    bool allows(const DiskEntry &entry)
    {
        // By folder and name: the entry's whole path is not spelled out.
        const QString folder = entry.parentPath();
        if (folder.isEmpty())
            return allows(entry, entry.path());
        const QString name = entry.name();
        return judge().allowsTrash(folder, name)
            && !(entry.isDirectory() && !m_areaRoots.isEmpty() && m_areaRoots.contains(Paths::appending(folder, name)));
    }
    bool allows(const DiskEntry &entry, const QString &path)
    {
        return judge().allowsTrash(path) && !(entry.isDirectory() && m_areaRoots.contains(path));
    }
    bool policyAllows(const QString &path) { return judge().allowsTrash(path); }

private:
    TrashPolicy::Judge &judge()
    {
        if (!m_judge) {
            m_profile = ModelTasks::profileFor(m_home);
            m_judge.emplace(*m_profile);
        }
        return *m_judge;
    }

    QString m_home;
    std::shared_ptr<const PlatformProfile> m_profile;
    QSet<QString> m_areaRoots;
    std::optional<TrashPolicy::Judge> m_judge;
};

namespace {

QString countText(qsizetype count)
{
    return QCoreApplication::translate("AppModel", "%n items", nullptr, int(count));
}

// ---- the running check ----

// The user's processes whose program lies inside the application's bundle, in table order.
QList<ResourceMonitor::GroupMember> membersOf(const InstalledApplication &application, const RemovalServices &services)
{
    QList<ResourceMonitor::GroupMember> found;
    const QString bundle = Paths::standardized(application.path);
    if (!services.processes || bundle.isEmpty() || bundle == QLatin1String("/"))
        return found;
    // The process table names programs by their real path; the bundle may be reached through a link.
    const QString realBundle = Paths::resolvingSymlinks(bundle);
    for (const RunningProcess &process : services.processes()) {
        const QString program = Paths::standardized(process.executable);
        if (process.uid == services.uid
            && (Paths::isStrictlyUnder(program, bundle) || Paths::isStrictlyUnder(program, realBundle)))
            found.append(ResourceMonitor::GroupMember{process.identity, process.parentPid});
    }
    return found;
}

QList<ProcessIdentity> instancesOf(const InstalledApplication &application, const RemovalServices &services)
{
    QList<ProcessIdentity> found;
    for (const ResourceMonitor::GroupMember &member : membersOf(application, services))
        found.append(member.identity);
    return found;
}

// Found folders measured again after something inside them went. A newer request takes over
// the folders of an older one that has not finished, so a stale size never lands last. A child
// of the model, found among its other children by class: hence its own meta-object.
class FoundFolderRemeasure final : public QObject
{
    Q_OBJECT
public:
    FoundFolderRemeasure(AppModel *model, QList<DiskEntry> folders) : QObject(model), m_folders(std::move(folders)) {}
    // Superseded, or gone with the model: the walk stops.
    ~FoundFolderRemeasure() override { m_task.cancel(); }

    static void start(AppModel *model, const QList<DiskEntry> &folders)
    {
        QList<DiskEntry> all;
        if (auto *older = ChildLookup::find<FoundFolderRemeasure>(model, Qt::FindDirectChildrenOnly)) {
            all = older->m_folders;
            delete older;
        }
        for (const DiskEntry &folder : folders)
            if (!all.contains(folder))
                all.append(folder);
        auto *job = new FoundFolderRemeasure(model, all);
        auto measure = model->environment().sizeFoundFolder;
        if (!measure)
            measure = [](const DiskEntry &folder, std::stop_token stop) { return NameSearch::sized(folder, stop); };
        Tasks::runDetached<QList<DiskEntry>>(
            job, job->m_task,
            [all, measure](std::stop_token stop) {
                QList<DiskEntry> measured;
                for (const DiskEntry &folder : all) {
                    throwIfStopped(stop);
                    measured.append(measure(folder, stop));
                }
                return measured;
            },
            [job, model](TaskResult<QList<DiskEntry>> result) {
                if (result.value)
                    job->apply(model, *result.value);
                job->deleteLater();
            });
    }

private:
    void apply(AppModel *model, const QList<DiskEntry> &measured)
    {
        QHash<QString, DiskEntry> byPath;
        for (const DiskEntry &entry : measured)
            byPath.insert(entry.path(), entry);
        QList<DiskEntry> results = model->findResults();
        bool changed = false;
        for (DiskEntry &entry : results) {
            const auto it = byPath.constFind(entry.path());
            // Only entries still listed, and still folders, take the new size.
            if (it != byPath.constEnd() && entry.isDirectory() && !entry.isSymbolicLink()) {
                entry = *it;
                changed = true;
            }
        }
        if (changed)
            model->setFindResults(std::move(results));
    }

    QList<DiskEntry> m_folders;
    TaskHandle m_task;
};

// Every folder above the removed paths (not the paths themselves).
QSet<QString> ancestorsOf(const QSet<QString> &paths)
{
    QSet<QString> ancestors;
    for (const QString &path : paths) {
        QString p = Paths::parent(path);
        while (!ancestors.contains(p)) {
            ancestors.insert(p);
            if (p == QLatin1String("/") || !p.contains(QLatin1Char('/')))
                break;
            p = Paths::parent(p);
        }
    }
    return ancestors;
}

} // namespace

std::optional<QString> AppModel::removalError(const RemovalOperation &operation, RemovalRequest &request)
{
    return attempt(operation, request);
}

QString AppModel::removalFailureLine(const QString &path, const QString &reason) { return failureLine(path, reason); }

std::optional<QString> AppModel::changedSinceListing(const DiskEntry &item)
{
    if (const std::optional<FolderIdentity> listed = item.parentIdentity()) {
        const std::optional<FolderIdentity> now = FolderIdentity::at(item.parentPath());
        if (now && !now->sameFolder(*listed))
            return RemovalError::changedSinceReview().description();
    }
    struct stat st;
    if (!item.isSymbolicLink() && FileSystem::lstat(Paths::encoded(item.path()), &st) == 0 && S_ISLNK(st.st_mode))
        return RemovalError::replacedByLink().description();
    return std::nullopt;
}

std::optional<QString> AppModel::stoppedPartWayLine(const QString &path, const std::optional<StoppedPartWay> &went,
                                                    qint64 reviewedBytes)
{
    if (!went || went->entries == 0)
        return std::nullopt;
    const QString deleted = tr("%Ln files deleted", nullptr, int(std::min<qint64>(went->files, INT_MAX)));
    // What stayed as the review measured it, less what went; unknown when more went than that.
    const qint64 stayed = reviewedBytes - went->bytes;
    const QString line = stayed > 0 ? tr("partly deleted when stopped (%1; %2 stayed)").arg(deleted, ByteCountFormatter::file(stayed))
                                    : tr("partly deleted when stopped (%1; the rest stayed)").arg(deleted);
    return DisplayText::drawable(failureLine(path, line));
}

void AppModel::defaultMoveToTrash(RemovalRequest &request)
{
    Trash().moveToTrash(request.path, request.parent, &request.removedBytes);
}

void AppModel::defaultDeletePermanently(RemovalRequest &request)
{
    const Remover::Report report = Remover::remove(request.path, request.parent, {request.stop, request.filesDone});
    request.removedBytes = report.bytes;
    if (report.stopped)
        request.stopped = StoppedPartWay{report.removed, report.files, report.allocated};
    if (!report.ok())
        throw Remover::failureOf(report);
}

// ---- review and removal ----

qint64 AppModel::totalBytes(const QList<DiskEntry> &entries)
{
    qint64 total = 0;
    for (const DiskEntry &e : entries)
        total += e.bytes();
    return total;
}

// ---- verdicts of listed rows ----

std::pair<size_t, size_t> AppModel::verdictKey(const DiskEntry &entry)
{
    // The path hashed twice rather than kept: a found item thousands of folders deep has a path
    // of tens of kilobytes. A folder and a file of one path are judged apart.
    const QString path = entry.path();
    return {qHash(path, size_t(0x243f6a8885a308d3)), qHash(path, size_t(entry.isDirectory() ? 0x13198a2e03707344 : 0xa4093822299f31d0))};
}

std::pair<size_t, size_t> AppModel::areaVerdictKey(const QString &path)
{
    return {qHash(path, size_t(0x082efa98ec4e6c89)), qHash(path, size_t(0x452821e638d01377))};
}

bool AppModel::canRemove(const DiskEntry &entry) const
{
    return m_verdicts->value(verdictKey(entry), false);
}

bool AppModel::mayUninstall(const QString &areaPath)
{
    const auto key = areaVerdictKey(areaPath);
    // Judged with the report, long before anyone asks, but for a race with its analysis.
    if (!m_verdicts->contains(key))
        flushVerdicts();
    return m_verdicts->value(key, false);
}

void AppModel::watchListing()
{
    // Everything listing() reads: each change judges the rows not judged yet.
    for (void (AppModel::*changed)() :
         {&AppModel::pageChanged, &AppModel::rootChanged, &AppModel::trailChanged, &AppModel::largeKindChanged,
          &AppModel::groupsChanged, &AppModel::groupIDChanged, &AppModel::cleanupTrailChanged,
          &AppModel::applicationIDChanged, &AppModel::applicationTrailChanged, &AppModel::findResultsChanged})
        connect(this, changed, this, &AppModel::queueVerdicts);
    // The areas' own folders are part of the rules: every row is judged again.
    connect(this, &AppModel::applicationReportsChanged, this, &AppModel::forgetVerdicts);
}

void AppModel::forgetVerdicts()
{
    // A judge under way answers by the old rules: its answer is dropped and every row judged
    // again. The old verdicts are shown until the new ones land (no row flickers); the review
    // and the removal judge by the new rules in any case.
    ++m_verdictGeneration;
    m_judgeAfresh = true;
    if (m_judgeStop)
        m_judgeStop->request_stop();
    queueVerdicts();
}

void AppModel::queueVerdicts()
{
    if (m_judgeQueued)
        return;
    // A burst of changes (a scan's end, a find's batch) is judged once it has passed.
    m_judgeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_judgeQueued = false;
        judgeListing();
    });
}

void AppModel::judgeListing()
{
    if (m_judging) {
        // The judge under way hands back what it has judged; the rest is judged right after.
        m_judgeAgain = true;
        m_judgeStop->request_stop();
        return;
    }
    QList<DiskEntry> entries = listing().entries;
    QStringList areas;
    for (const ApplicationReport &report : std::as_const(m_applicationReports))
        for (const ApplicationArea &area : report.areas)
            areas.append(area.tree.path());
    if (entries.isEmpty() && areas.isEmpty())
        return;
    // What was judged before is kept (up to a bound), so a long listing that grows (a find's
    // batches) is judged once per row. The rules resolve links of the user's folders: the worker's.
    constexpr qsizetype kMostKept = 1'000'000;
    auto stop = std::make_shared<std::stop_source>();
    m_judgeStop = stop;
    auto *watcher = new QFutureWatcher<std::shared_ptr<const Verdicts>>(this);
    m_judging = watcher;
    m_judgingGeneration = m_verdictGeneration;
    const std::shared_ptr<const Verdicts> known =
        std::exchange(m_judgeAfresh, false) ? std::make_shared<const Verdicts>() : m_verdicts;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        finishJudging(watcher);
        Tasks::deleteLater(watcher);
    });
    watcher->setFuture(QtConcurrent::run(
        &Tasks::workPool(),
        [entries = std::move(entries), areas, known, rules = RemovalRules(*this),
         stop = stop->get_token()]() mutable -> std::shared_ptr<const Verdicts> {
            Verdicts verdicts = known->size() > kMostKept ? Verdicts() : *known;
            bool added = false;
            // The applications' areas as an uninstall takes them whole: by the policy alone.
            for (const QString &path : std::as_const(areas)) {
                const auto key = areaVerdictKey(path);
                if (!verdicts.contains(key)) {
                    verdicts.insert(key, rules.policyAllows(path));
                    added = true;
                }
            }
            for (const DiskEntry &entry : std::as_const(entries)) {
                // Checked after each row, so every judge judges something: what it judged lands.
                if (added && stop.stop_requested())
                    break;
                const auto key = verdictKey(entry);
                if (verdicts.contains(key))
                    continue;
                verdicts.insert(key, rules.allows(entry));
                added = true;
            }
            // Lets go of the listing here, not on the GUI thread.
            entries.clear();
            return added || known->isEmpty() ? std::make_shared<const Verdicts>(std::move(verdicts)) : known;
        }));
}

void AppModel::finishJudging(QFutureWatcher<std::shared_ptr<const Verdicts>> *watcher)
{
    if (m_judging != watcher)
        return; // taken already
    m_judging = nullptr;
    m_judgeStop.reset();
    std::shared_ptr<const Verdicts> judged = watcher->result();
    const bool current = m_judgingGeneration == m_verdictGeneration;
    if (current && judged && judged != m_verdicts) {
        Tasks::releaseLater(std::exchange(m_verdicts, std::move(judged)));
        emit verdictsChanged();
    }
    if (std::exchange(m_judgeAgain, false) || !current)
        judgeListing();
}

void AppModel::flushVerdicts()
{
    if (m_judgeQueued) {
        m_judgeQueued = false;
        judgeListing();
    }
    while (m_judging) {
        QFutureWatcher<std::shared_ptr<const Verdicts>> *watcher = m_judging;
        watcher->waitForFinished();
        finishJudging(watcher);
    }
}

std::function<QSet<QString>(std::stop_token)> AppModel::removableVisible() const
{
    const Listing shown = listing();
    return [shown, index = shown.filtered ? listingFilter(shown) : nullptr, verdicts = m_verdicts](std::stop_token stop) {
        const QList<DiskEntry> listed = index ? AppModel::visibleIn(shown, index->get().get(), stop) : shown.entries;
        QSet<QString> ids;
        for (qsizetype i = 0; i < listed.size(); ++i) {
            if (i % 1024 == 0)
                throwIfStopped(stop);
            if (verdicts->value(verdictKey(listed.at(i)), false))
                ids.insert(listed.at(i).id());
        }
        return ids;
    };
}

void AppModel::watchReviewInputs()
{
    // Everything selectedEntries and the review's rules read.
    for (void (AppModel::*changed)() :
         {&AppModel::selectedChanged, &AppModel::pageChanged, &AppModel::rootChanged, &AppModel::trailChanged,
          &AppModel::largeKindChanged, &AppModel::groupsChanged, &AppModel::groupIDChanged,
          &AppModel::cleanupTrailChanged, &AppModel::applicationReportsChanged, &AppModel::applicationIDChanged,
          &AppModel::applicationTrailChanged, &AppModel::searchChanged, &AppModel::showHiddenChanged,
          &AppModel::findResultsChanged})
        connect(this, changed, this, &AppModel::queueReviewCheck);
}

void AppModel::reviewSelection()
{
    if (m_removing)
        return;
    checkReview();
}

void AppModel::queueReviewCheck()
{
    if (!m_preparingReview || m_reviewCheckQueued)
        return;
    // What the running check read has changed: its result must not land. The new check waits
    // for the burst of changes to pass.
    if (m_reviewCheck)
        m_reviewCheck->cancel();
    m_reviewCheck.reset();
    m_reviewCheckQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_reviewCheckQueued)
            checkReview();
    });
}

void AppModel::dropReviewCheck()
{
    if (m_reviewCheck)
        m_reviewCheck->cancel();
    m_reviewCheck.reset();
    m_reviewCheckQueued = false;
    if (m_preparingReview) {
        m_preparingReview = false;
        emit preparingReviewChanged();
    }
}

void AppModel::checkReview()
{
    m_reviewCheckQueued = false;
    if (m_reviewCheck)
        m_reviewCheck->cancel();
    const TaskHandle check;
    m_reviewCheck = check;
    if (!m_preparingReview) {
        m_preparingReview = true;
        emit preparingReviewChanged();
    }
    // The listing is taken here; which of its rows are ticked and removable, and which lie
    // inside another, is worked out on the worker.
    const Listing shown = listing();
    struct Review {
        QList<DiskEntry> pending;
        qint64 bytes = 0;
    };
    Tasks::runDetached<Review>(
        this, check,
        [shown, index = m_selected.isEmpty() ? nullptr : listingFilter(shown), selected = m_selected,
         rules = RemovalRules(*this)](std::stop_token stop) mutable {
            const QList<DiskEntry> listed = !index        ? QList<DiskEntry>()
                : shown.filtered ? AppModel::visibleIn(shown, index->get().get(), stop)
                                 : shown.entries;
            QList<DiskEntry> removable;
            for (qsizetype i = 0; i < listed.size(); ++i) {
                if (i % 1024 == 0)
                    throwIfStopped(stop);
                const DiskEntry &entry = listed.at(i);
                const QString path = entry.path();
                if (selected.contains(path) && rules.allows(entry, path))
                    removable.append(entry);
            }
            Review review{DiskEntry::outermost(removable)};
            review.bytes = totalBytes(review.pending);
            return review;
        },
        [this, check](TaskResult<Review> result) {
            if (m_reviewCheck != check)
                return; // superseded, or what it read has changed
            m_reviewCheck.reset();
            if (result.value) {
                setPending(std::move(result.value->pending), result.value->bytes);
                setShowReview(!m_pending.isEmpty());
            }
            m_preparingReview = false;
            emit preparingReviewChanged();
        });
}

void AppModel::removePending()
{
    if (m_removing)
        return;
    dropReviewCheck();
    const bool toTrash = m_removalMovesToTrash;
    const QList<DiskEntry> items = m_pending;

    // The worker holds copies only: the items, the operation and the rules as they are now,
    // and what it prunes afterwards (the tree, the listing and the selection).
    struct Outcome {
        RunResult run;
        RemovalAftermath aftermath;
    };
    const Listing shown = listing();
    runRemoval<Outcome>(
        items.size(),
        [items, operation = toTrash ? m_moveToTrash : m_deletePermanently, rules = RemovalRules(*this), root = m_root,
         shown, index = listingFilter(shown), selected = m_selected](std::stop_token stop,
                                                                     RunCounters &counters) mutable {
            Outcome outcome;
            outcome.run = removeEach(
                items, operation, [&rules](const DiskEntry &e) { return !rules.allows(e); },
                [](const DiskEntry &e, const QString &error) { return failureLine(e.path(), error); }, stop,
                &counters);
            // Stopped or not, what went is pruned here rather than on the GUI thread.
            const QSet<QString> &removed = outcome.run.removed;
            RemovalAftermath &after = outcome.aftermath;
            after.rootBefore = root;
            after.selectionBefore = selected;
            if (removed.isEmpty())
                return outcome;
            if (root)
                after.rootAfter = DiskEntry::removing(*root, removed, after.dropped);
            // The rows stay as they were but for what went: the selection keeps the ticked ones
            // still listed.
            try {
                QSet<QString> kept;
                for (const DiskEntry &entry : shown.filtered ? AppModel::visibleIn(shown, index->get().get()) : shown.entries) {
                    const QString path = entry.path();
                    if (selected.contains(path) && !Paths::isAtOrUnderAny(path, removed))
                        kept.insert(path);
                }
                after.selectionAfter = std::move(kept);
            } catch (const Cancelled &) {
                // The listing was left meanwhile: the GUI thread works the selection out.
            }
            return outcome;
        },
        [this, toTrash](TaskResult<Outcome> result) {
            Outcome outcome = result.value.value_or(Outcome());
            RunResult &run = outcome.run;
            if (!result.value && !result.error.isEmpty())
                run.failures.append(DisplayText::oneLine(result.error));
            endRemoval(toTrash, run.removed, run.bytes, run.failures,
                       result.value ? std::optional<RemovalAftermath>(std::move(outcome.aftermath)) : std::nullopt);
        });
}

void AppModel::cancelRemoval()
{
    if (!m_removalRun)
        return;
    m_removalRun->cancel();
    // Shown at once: the worker may be in the middle of a file.
    if (!std::exchange(m_stoppingRemoval, true))
        emit stoppingRemovalChanged();
}

void AppModel::endRemoval(bool toTrash, const QSet<QString> &removed, qint64 removedBytes, const QStringList &failures,
                          std::optional<RemovalAftermath> aftermath)
{
    // The selection worked out ahead holds while the rows it was taken from are still listed.
    const Listing before = listing();
    std::optional<QSet<QString>> selectionAfter;
    if (aftermath && aftermath->selectionAfter && aftermath->selectionBefore == m_selected)
        selectionAfter = std::move(aftermath->selectionAfter);
    m_aftermath = std::move(aftermath);
    applyRemoval(removed, removedBytes, toTrash);
    m_aftermath.reset();
    if (!removed.isEmpty() && m_env.removal.trackCleanedUp)
        m_env.removal.trackCleanedUp(removedBytes, removed.size(), Pages::title(m_page).toLower());

    QSet<QString> selection;
    if (selectionAfter && before.search == m_search && before.showHidden == m_showHidden) {
        selection = std::move(*selectionAfter);
    } else {
        QSet<QString> stillVisible;
        for (const DiskEntry &entry : visibleEntries())
            stillVisible.insert(entry.path());
        selection = m_selected & stillVisible;
    }
    if (selection == m_selected)
        emit selectedChanged();
    else
        setSelected(selection);

    setShowReview(false);
    setPending({});
    const QString count = QString::number(removed.size());
    setStatus(toTrash ? tr("Moved %1 item(s) to Trash. Remaining scan results are ready to review.").arg(count)
                      : tr("Deleted %1 item(s). Remaining scan results are ready to review.").arg(count));
    const QString title = removed.isEmpty() ? QString() : removalSummaryTitle(removed.size(), removedBytes, toTrash);
    showRemovalToast(title, toTrash, failures);
}

void AppModel::applyRemoval(const QSet<QString> &removedPaths, qint64 /*removedBytes*/, bool movedToTrash)
{
    if (removedPaths.isEmpty())
        return;

    QList<JunkGroup> groups = m_groups;
    for (JunkGroup &group : groups) {
        QList<DiskEntry> kept;
        for (const DiskEntry &entry : group.entries)
            if (std::optional<DiskEntry> pruned = DiskEntry::removing(entry, removedPaths))
                kept.append(std::move(*pruned));
        std::stable_sort(kept.begin(), kept.end(), [](const DiskEntry &a, const DiskEntry &b) { return a.bytes() > b.bytes(); });
        group.entries = std::move(kept);
    }
    setGroups(std::move(groups));

    QList<DiskEntry> groupTop;
    for (const JunkGroup &group : m_groups) {
        if (group.id == m_groupID) {
            groupTop = group.entries;
            break;
        }
    }
    setCleanupTrail(resolveTrail(m_cleanupTrail, groupTop));

    QHash<QString, ApplicationReport> reports;
    for (auto it = m_applicationReports.cbegin(); it != m_applicationReports.cend(); ++it)
        reports.insert(it.key(), it.value().removing(removedPaths));
    setApplicationReports(std::move(reports));

    QList<DiskEntry> areaTop;
    if (const auto it = m_applicationReports.constFind(m_applicationID); it != m_applicationReports.cend())
        for (const ApplicationArea &area : it->areas)
            areaTop.append(area.tree);
    setApplicationTrail(resolveTrail(m_applicationTrail, areaTop));

    pruneRoot(removedPaths);

    // Found items are separate entries without children: each is dropped when it went (or lies
    // in what went) and otherwise kept as it is; a found folder that held a removed item is
    // measured again.
    const QSet<QString> holders = m_findResults.isEmpty() ? QSet<QString>() : ancestorsOf(removedPaths);
    QList<DiskEntry> found;
    QList<DiskEntry> remeasure;
    for (const DiskEntry &entry : m_findResults) {
        if (Paths::isAtOrUnderAny(entry.path(), removedPaths))
            continue;
        found.append(entry);
        if (entry.isDirectory() && !entry.isSymbolicLink() && holders.contains(entry.path()))
            remeasure.append(entry);
    }
    setFindResults(std::move(found));
    if (!remeasure.isEmpty())
        FoundFolderRemeasure::start(this, remeasure);

    setTrail(resolveTrail(m_trail, m_root ? m_root->children() : QList<DiskEntry>()));

    // Measured again rather than added up: an item on another volume went to that volume's
    // Trash, which the home Trash figure does not hold.
    if (movedToTrash)
        refreshTrash();
    refreshVolume();
    emit itemsRemoved(removedPaths);
}

void AppModel::pruneRoot(const QSet<QString> &removedPaths)
{
    if (!m_root) {
        setRoot(std::nullopt, RootCounts());
        return;
    }
    // Counting a tree of millions again on the GUI thread would stall the window after every
    // removal: what went is subtracted instead. A removal's worker has pruned this very tree already.
    DiskEntry::Counts dropped;
    std::optional<DiskEntry> kept;
    if (m_aftermath && m_aftermath->rootBefore && m_aftermath->rootBefore->sharesDataWith(*m_root)) {
        kept = std::move(m_aftermath->rootAfter);
        dropped = m_aftermath->dropped;
    } else {
        kept = DiskEntry::removing(*m_root, removedPaths, dropped);
    }
    const RootCounts counts = kept ? RootCounts{m_rootCounts.files - dropped.files, m_rootCounts.folders - dropped.folders}
                                   : RootCounts();
    setRoot(std::move(kept), counts);
}

QList<DiskEntry> AppModel::resolveTrail(const QList<DiskEntry> &oldTrail, const QList<DiskEntry> &freshTopLevel)
{
    QList<DiskEntry> trail;
    QList<DiskEntry> level = freshTopLevel;
    for (const DiskEntry &old : oldTrail) {
        // By path, without spelling out the paths of a large folder's children.
        const auto it = std::find_if(level.cbegin(), level.cend(), [&](const DiskEntry &e) { return e == old; });
        if (it == level.cend())
            break;
        const DiskEntry fresh = *it;
        trail.append(fresh);
        level = fresh.children();
    }
    return trail;
}

QString AppModel::removalSummaryTitle(qsizetype count, qint64 bytes, bool movedToTrash)
{
    const QString action = movedToTrash ? tr("Moved ") + countText(count) + tr(" to Trash")
                                        : tr("Deleted ") + countText(count);
    return action + QStringLiteral(" · ") + ByteCountFormatter::file(bytes);
}

QString AppModel::notRemovedText(qsizetype count, bool movedToTrash)
{
    const QString lead = tr("%n items couldn’t be ", nullptr, int(count));
    return lead + (movedToTrash ? tr("moved.") : tr("deleted."));
}

void AppModel::showRemovalToast(const QString &title, bool movedToTrash, const QStringList &failures)
{
    const QString details = failures.join(QLatin1Char('\n'));
    if (title.isEmpty()) {
        if (!failures.isEmpty())
            setMessage(details);
        return;
    }
    if (!failures.isEmpty()) {
        QPointer<AppModel> weak(this);
        Toast::Action action{tr("Details"), [weak, details] {
                                   if (weak)
                                       weak->showFailureDetails(details);
                               }};
        setToast(Toast::make(Toast::Kind::warning, title, notRemovedText(failures.size(), movedToTrash), std::move(action)));
        return;
    }
    if (movedToTrash)
        setToast(Toast::make(Toast::Kind::success, title, Toast::openTrashDetail(), Toast::openTrashAction()));
    else
        setToast(Toast::make(Toast::Kind::success, title, tr("Deleted permanently. The space is free now.")));
}

void AppModel::showFailureDetails(const QString &text) { setMessage(text); }

// ---- uninstall and quitting ----

QList<ApplicationArea> AppModel::selectedApplicationAreas() const
{
    const auto report = m_applicationReports.constFind(m_applicationID);
    return report == m_applicationReports.cend() ? QList<ApplicationArea>() : report->sortedAreas();
}

bool AppModel::isApplicationRunning(const InstalledApplication &application) const
{
    return isApplicationRunning(application, m_env.removal);
}

bool AppModel::isApplicationRunning(const InstalledApplication &application, const RemovalServices &services)
{
    return !instancesOf(application, services).isEmpty();
}

void AppModel::quitSelectedApplication()
{
    const std::optional<InstalledApplication> application = selectedApplication();
    if (!application || !m_env.removal.terminate)
        return;
    // On a worker: the process table is read and the bundle's real path resolved there. A polite
    // quit asks the application, not its helpers: it ends those itself. Helpers that outlive it
    // get the same signal once it has gone (waited for there too).
    Tasks::workPool().start([services = m_env.removal, application = *application] {
        const QList<ResourceMonitor::GroupMember> members = membersOf(application, services);
        const QList<ProcessIdentity> top = ResourceMonitor::topProcesses(members);
        if (top.isEmpty())
            return;
        services.terminate(top);
        QList<ProcessIdentity> others;
        for (const ResourceMonitor::GroupMember &member : members)
            if (!top.contains(member.identity))
                others.append(member.identity);
        if (!others.isEmpty() && services.endLeftovers)
            services.endLeftovers(top, others);
    });
}

template <typename Outcome>
void AppModel::runRemoval(qsizetype total, std::function<Outcome(std::stop_token, RunCounters &counters)> work,
                          std::function<void(TaskResult<Outcome>)> end)
{
    const TaskHandle run;
    m_removalRun = run;
    m_removing = true;
    emit removingChanged();
    m_removalProgress = {0, total};
    emit removalProgressChanged();

    // The worker counts; the GUI thread reads the count a few times a second.
    const auto counters = std::make_shared<RunCounters>();
    auto *ticker = new QTimer(this);
    ticker->setInterval(100);
    connect(ticker, &QTimer::timeout, this, [this, counters, total] {
        const RemovalProgress now{counters->tried.load(std::memory_order_relaxed), total,
                                  counters->files.load(std::memory_order_relaxed)};
        if (now != m_removalProgress) {
            m_removalProgress = now;
            emit removalProgressChanged();
        }
    });
    ticker->start();

    Tasks::runDetached<Outcome>(
        this, run, [work = std::move(work), counters](std::stop_token stop) { return work(stop, *counters); },
        [this, end = std::move(end), ticker](TaskResult<Outcome> result) {
            delete ticker;
            m_removalRun.reset();
            end(std::move(result));
            if (std::exchange(m_stoppingRemoval, false))
                emit stoppingRemovalChanged();
            m_removing = false;
            emit removingChanged();
        });
}

// What an uninstall's worker hands back to the GUI thread.
struct AppModel::UninstallEnd {
    bool running = false;
    QSet<QString> removed;
    QStringList failures;
    qint64 bytes = 0;        // of what went
    QStringList chosen;      // the ticked areas the run took, in order
    bool stopped = false;    // ended before it had tried every area
    bool swapped = false;    // a link stood in place of the bundle, and only it went
    // The application's report read again from disk, when some of the ticked areas stayed.
    std::optional<ApplicationReport> reread;
};

namespace {

// Whether the bundle belongs to someone else than the user: then only a password can remove it.
// Read on the worker.
bool ownedByAnother(const QString &bundle, quint32 uid)
{
    struct stat st;
    if (FileSystem::lstat(Paths::encoded(bundle), &st) == 0 && st.st_uid != uid)
        return true;
    const QByteArray folder = Paths::encoded(Paths::parent(bundle));
    return FileSystem::lstat(folder, &st) == 0 && st.st_uid != uid && ::access(folder.constData(), W_OK) != 0;
}

} // namespace

void AppModel::reviewUninstall()
{
    const std::optional<InstalledApplication> application = selectedApplication();
    if (!application)
        return;
    const auto report = m_applicationReports.constFind(m_applicationID);
    if (report == m_applicationReports.cend())
        return;
    if (m_removing) {
        // One run at a time: the running one's sheet opens again, showing it; any other waits.
        if (m_uninstalling && m_uninstalling->path == application->path)
            setShowUninstall(true);
        else if (m_uninstalling)
            setMessage(tr("%1 is being uninstalled. Uninstall %2 once that has ended.")
                           .arg(DisplayText::isolated(m_uninstalling->name), DisplayText::isolated(application->name)));
        else
            setMessage(tr("Items are being removed. Uninstall %1 once that has ended.").arg(DisplayText::isolated(application->name)));
        return;
    }
    if (m_env.removal.uninstallRefusal) {
        if (const std::optional<QString> reason = m_env.removal.uninstallRefusal(*application)) {
            setMessage(*reason);
            return;
        }
    }
    QSet<QString> selection;
    for (const QString &path : report->defaultSelection())
        if (mayUninstall(path))
            selection.insert(path);
    setUninstallSelection(selection);
    setShowUninstall(true);
}

void AppModel::uninstallSelectedApplication()
{
    if (m_removing)
        return;
    const std::optional<InstalledApplication> found = selectedApplication();
    const auto reportIt = m_applicationReports.constFind(m_applicationID);
    if (!found || reportIt == m_applicationReports.cend())
        return;
    const InstalledApplication application = *found;

    QList<DiskEntry> chosen;
    bool includeContainers = false;
    std::optional<DiskEntry> bundleTree;
    for (const ApplicationArea &area : reportIt->areas) {
        includeContainers = includeContainers || area.location.isContainer();
        if (area.tree.path() == application.path)
            bundleTree = area.tree;
        if (m_uninstallSelection.contains(area.tree.path()))
            chosen.append(area.tree);
    }
    const QList<DiskEntry> items = DiskEntry::outermost(chosen);

    const bool toTrash = m_removalMovesToTrash;
    // The run is this application's until it ends, and the status line says so on every page.
    m_uninstalling = application;
    emit uninstallingChanged();
    m_runStatus = tr("Uninstalling %1…").arg(DisplayText::isolated(application.name));
    showStatus();
    // The worker holds copies only. The running check comes first and is the worker's too: it
    // reads the process table and the bundle's real path.
    runRemoval<UninstallEnd>(
        items.size(),
        [items, application, services = m_env.removal, operation = toTrash ? m_moveToTrash : m_deletePermanently,
         home = m_env.home, measure = m_env.applicationReport, includeContainers, life = m_lifetime,
         bundleIsFolder = bundleTree && bundleTree->isDirectory() && !bundleTree->isSymbolicLink()](
            std::stop_token stop, RunCounters &counters) {
            UninstallEnd end;
            if (AppModel::isApplicationRunning(application, services)) {
                end.running = true;
                return end;
            }
            // A bundle that was a folder when listed and went as something else was a link put in its place.
            bool swapped = false;
            const RemovalOperation watched = [&](RemovalRequest &request) {
                operation(request);
                if (bundleIsFolder && request.path == application.path && request.removedBytes)
                    swapped = true;
            };
            // Whole areas are what an uninstall removes: the policy alone decides here.
            const std::shared_ptr<const PlatformProfile> profile = ModelTasks::profileFor(home);
            RunResult run = removeEach(
                items, watched, [&profile](const DiskEntry &e) { return !TrashPolicy::allowsTrash(e.path(), *profile); },
                [&](const DiskEntry &e, const QString &error) {
                    // Only what is true of the bundle: another's needs a password; the user's own
                    // failed for the reason given, which names the part that stayed.
                    if (e.path() == application.path && error != RemovalError::changedSinceReview().description()
                        && ownedByAnother(e.path(), services.uid))
                        return DisplayText::isolated(application.name) + AppModel::tr(" is owned by the system or another user. Drag it to the Trash in Finder, which can ask for your password.");
                    return failureLine(e.path(), error);
                },
                stop, &counters);
            end.stopped = run.stopped;
            end.removed = std::move(run.removed);
            end.failures = std::move(run.failures);
            end.bytes = run.bytes;
            end.swapped = swapped && end.removed.contains(application.path);
            for (const DiskEntry &item : items)
                end.chosen.append(item.path());
            // What stayed is shown as it now is: read again, even after a Cancel. Only the
            // model's going stops this.
            if (end.removed.size() < items.size()) {
                ScanProgress progress;
                end.reread = measure ? measure(application, home, includeContainers, &progress, life.token())
                                     : ApplicationScanner::report(application, home, includeContainers, &progress, life.token());
            }
            return end;
        },
        [this, application, toTrash](TaskResult<UninstallEnd> result) {
            m_uninstalling.reset();
            emit uninstallingChanged();
            m_runStatus.clear();
            if (result.value && result.value->running) {
                showStatus();
                setMessage(tr("Quit ") + DisplayText::isolated(application.name) + tr(" before uninstalling it."));
                return;
            }
            UninstallEnd end = result.value.value_or(UninstallEnd());
            if (!result.value && !result.error.isEmpty())
                end.failures.append(DisplayText::oneLine(result.error));
            endUninstall(application, toTrash, std::move(end));
        });
}

void AppModel::endUninstall(const InstalledApplication &application, bool toTrash, UninstallEnd end)
{
    const QSet<QString> &removed = end.removed;
    applyRemoval(removed, end.bytes, toTrash);
    setShowUninstall(false);
    setUninstallSelection({});
    const QString name = DisplayText::isolated(application.name);

    if (end.reread) {
        // Some of what was ticked stayed: the application stays listed with what is left, as
        // read again, so that another uninstall can reach it.
        QStringList stayed;
        qint64 stayedBytes = 0;
        QStringList partly;
        const ApplicationReport before = m_applicationReports.value(application.path);
        for (const QString &path : std::as_const(end.chosen)) {
            if (removed.contains(path))
                continue;
            stayed.append(path);
            for (const ApplicationArea &area : std::as_const(end.reread->areas)) {
                if (area.tree.path() != path)
                    continue;
                stayedBytes += area.tree.bytes();
                const std::optional<ApplicationArea> listed = before.areaContaining(path);
                if (listed && listed->tree.path() == path && area.tree.bytes() < listed->tree.bytes())
                    partly.append(path == application.path ? name : DisplayText::isolated(Paths::lastComponent(path)));
            }
        }
        QHash<QString, ApplicationReport> reports = m_applicationReports;
        reports.insert(application.path, std::move(*end.reread));
        setApplicationReports(std::move(reports));
        if (m_applicationID == application.path)
            setApplicationTrail({});

        // What went whole, what went in part, and what stayed.
        QStringList said;
        if (!removed.isEmpty())
            said.append(removalSummaryTitle(removed.size(), end.bytes, toTrash) + QStringLiteral("."));
        else if (partly.isEmpty())
            said.append(tr("Nothing was removed."));
        if (!partly.isEmpty())
            said.append(tr("Part of %1 went; the rest stayed.").arg(partly.join(QStringLiteral(", "))));
        said.append(tr("%n items stayed · %1, still listed on the app’s page.", nullptr, int(stayed.size()))
                        .arg(ByteCountFormatter::file(stayedBytes)));
        const QString detail = said.join(QLatin1Char(' '));
        const QString title = end.stopped ? tr("Stopped uninstalling %1").arg(name) : tr("%1 isn’t fully uninstalled").arg(name);
        setStatus(title + QStringLiteral(". ") + detail);
        std::optional<Toast::Action> details;
        if (!end.failures.isEmpty()) {
            QPointer<AppModel> weak(this);
            details = Toast::Action{tr("Details"), [weak, text = end.failures.join(QLatin1Char('\n'))] {
                                        if (weak)
                                            weak->showFailureDetails(text);
                                    }};
        }
        setToast(Toast::make(Toast::Kind::warning, title, detail, std::move(details)));
        return;
    }

    // Every ticked area went; an application whose bundle went (now, or before) is gone.
    const bool bundleListed = std::any_of(end.chosen.cbegin(), end.chosen.cend(),
                                          [&](const QString &path) { return path == application.path; });
    if (removed.contains(application.path) || (!bundleListed && !m_applicationReports.value(application.path).areaContaining(application.path))) {
        if (m_env.removal.trackAppUninstalled && !end.swapped)
            m_env.removal.trackAppUninstalled(end.bytes);
        QList<InstalledApplication> remaining;
        for (const InstalledApplication &app : m_applications)
            if (app.path != application.path)
                remaining.append(app);
        setApplications(std::move(remaining));
        QHash<QString, ApplicationReport> reports = m_applicationReports;
        reports.remove(application.path);
        setApplicationReports(std::move(reports));
        // The user may have gone to another application meanwhile: that one stays chosen.
        if (m_applicationID == application.path || !selectedApplication()) {
            setApplicationID(m_applications.isEmpty() ? QString() : m_applications.first().path);
            setApplicationTrail({});
            setSelected({});
            setSearch(QString());
        }
        const QString related = QString::number(removed.size() - (removed.contains(application.path) ? 1 : 0));
        if (end.swapped) {
            // Only a link went: nothing of the application, and no space, was freed.
            const QString title = tr("Only a link to %1 went").arg(name);
            setStatus(title + QStringLiteral(". ") + tr("%1 related item(s) went too.").arg(related));
            setToast(Toast::make(Toast::Kind::warning, title,
                                 tr("%1 was replaced by a link after it was listed; what the link points to was not touched.").arg(name)));
            return;
        }
        setStatus(toTrash ? tr("Moved %1 and %2 related item(s) to Trash.").arg(name, related)
                          : tr("Deleted %1 and %2 related item(s).").arg(name, related));
        showRemovalToast(tr("Uninstalled ") + name, toTrash, end.failures);
        return;
    }

    const QString count = QString::number(removed.size());
    setStatus(toTrash ? tr("Moved %1 item(s) related to %2 to Trash.").arg(count, name)
                      : tr("Deleted %1 item(s) related to %2.").arg(count, name));
    const QString title = removed.isEmpty() ? QString() : removalSummaryTitle(removed.size(), end.bytes, toTrash);
    showRemovalToast(title, toTrash, end.failures);
}

#include "Model+Removal.moc"
