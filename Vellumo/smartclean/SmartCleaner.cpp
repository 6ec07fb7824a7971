#include "SmartCleaner.h"

#include "AppInfo.h"
#include "ApplicationScanner.h"
#include "ByteCountFormatter.h"
#include "CleanupScanner.h"
#include "DiskScanner.h"
#include "FileSystem.h"
#include "Model.h"
#include "Paths.h"
#include "RemovalError.h"
#include "Remover.h"
#include "RunningApplications.h"
#include "SmartCleanReviewWindow.h"
#include "SettingsStore.h"
#include "StatusModel.h"
#include "Tasks.h"
#include "Telemetry.h"
#include "Trash.h"
#include "TrashPolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::chrono::seconds kResetDelay{30};

QString countText(qint64 count)
{
    return QCoreApplication::translate("SmartCleaner", "%n items", nullptr, int(count));
}

// Why the item may not go any more, if so: it is not what was planned (its folder is another
// one now, or a link stands in for it, possibly pointing into a protected area), the Trash
// policy refuses it where its parent folders now lead, or it is gone.
std::optional<QString> refusal(const DiskEntry &entry, const PlatformProfile &profile)
{
    if (std::optional<QString> changed = AppModel::changedSinceListing(entry))
        return changed;
    const QString path = entry.path();
    if (!TrashPolicy::allowsTrash(path, profile))
        return QCoreApplication::translate("AppModel", "protected location");
    struct stat st;
    if (FileSystem::lstat(Paths::encoded(path), &st) != 0)
        return RemovalError::describe(errno);
    return std::nullopt;
}

// What a deletion that went part way freed: the planned size less what is still there (none
// when that cannot be measured).
qint64 partlyFreed(const DiskEntry &entry, const PlatformProfile &profile)
{
    try {
        return std::max<qint64>(0, entry.bytes() - DiskScanner::scan(entry.path(), nullptr, {}, &profile).bytes());
    } catch (...) {
        return 0;
    }
}

} // namespace

struct SmartCleaner::CleanRun {
    TaskHandle task;
    QList<DiskEntry> entries;
    bool toTrash = false;
    qsizetype next = 0;
    QSet<QString> removed;
    QStringList failures; // one line per ticked item that did not go, or not all of it
    qint64 freed = 0;     // of the removed items and of what went of the others
};

SmartCleaner::Services SmartCleaner::Services::standard()
{
    Services s;
    s.home = QDir::homePath();
    s.profile = PlatformProfile::current();
    s.ownBundleID = AppInfo::bundleIdentifier();
    const PlatformProfile profile = s.profile;
    s.scan = [profile](const QString &home, const QList<CleanupCategory> &categories, const QDateTime &now) {
        return CleanupScanner::scan(home, categories, now, nullptr, {}, &profile);
    };
    const QStringList roots = {QStringLiteral("/Applications"), s.home + QStringLiteral("/Applications")};
    s.installedApplications = [roots] { return ApplicationScanner::installedApplications(roots); };
    const uid_t uid = ::getuid();
    s.runningBundleIDs = [uid] { return RunningApplications::bundleIDs(QStringLiteral("/proc"), uid); };
    const pid_t self = ::getpid();
    s.heldFiles = [uid, self] { return HeldFiles::read(QStringLiteral("/proc"), uid, self); };
    s.remove = &SmartCleaner::removeItem;
    s.sleep = [](std::chrono::milliseconds delay, QObject *context, std::function<void()> then) {
        QTimer::singleShot(delay, context, std::move(then));
    };
    s.trackCleanedUp = [](qint64 bytes, qint64 items) {
        Telemetry::shared().track(TelemetryEvent::cleanedUp(bytes, items, QStringLiteral("smart_clean")));
    };
    s.refreshStorage = [] { StatusModel::shared().refreshStorage(); };
    s.settings = &SettingsStore::standard();
    s.presenter = SmartCleanReviewWindow::presenter();
    return s;
}

SmartCleaner::SmartCleaner(Services services, QObject *parent) : QObject(parent), m_services(std::move(services))
{
    // A deletion under way stops between two files rather than hold the quitting app.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_cleaning.cancel(); });
}

SmartCleaner::~SmartCleaner() { m_cleaning.cancel(); }

SmartCleaner &SmartCleaner::shared()
{
    static SmartCleaner *instance = new SmartCleaner(Services::standard());
    return *instance;
}

void SmartCleaner::removeItem(AppModel::RemovalRequest &request, bool toTrash)
{
    if (toTrash) {
        AppModel::defaultMoveToTrash(request);
        return;
    }
    const Remover::Report report = Remover::remove(request.path, request.parent, {request.stop, request.filesDone});
    request.removedBytes = report.bytes;
    if (report.ok())
        return;
    if (report.stopped)
        request.stopped = AppModel::StoppedPartWay{report.removed, report.files, report.allocated};
    else if (report.removed > 0)
        throw PartlyRemoved{Remover::failureOf(report)};
    throw Remover::failureOf(report);
}

QString SmartCleaner::scanFailedText() { return tr("Couldn’t read your Library. Grant Full Disk Access in Settings."); }

void SmartCleaner::setModel(AppModel *model)
{
    if (m_model == model)
        return;
    m_model = model;
    emit modelChanged();
}

void SmartCleaner::setState(const State &state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void SmartCleaner::setReview(std::optional<Review> review)
{
    m_review = std::move(review);
    emit reviewChanged();
}

void SmartCleaner::start()
{
    if (m_state.kind == State::Kind::reviewing) {
        showReviewWindow();
        return;
    }
    if (m_state.isBusy())
        return;
    setState(State::of(State::Kind::scanning));

    // The worker gets copies of what it needs, never this.
    const Services &s = m_services;
    auto work = [home = s.home, profile = s.profile, own = s.ownBundleID, scan = s.scan, installed = s.installedApplications,
                 running = s.runningBundleIDs, held = s.heldFiles](std::stop_token) -> std::optional<SmartClean::Plan> {
        const QSet<QString> runningIDs = running ? running() : QSet<QString>();
        const QDateTime now = QDateTime::currentDateTime();
        CleanupResult result;
        try {
            result = scan(home, SmartClean::categories(), now);
        } catch (...) {
            return std::nullopt;
        }
        QList<InstalledApplication> applications;
        try {
            if (installed)
                applications = installed();
        } catch (...) {
            applications.clear();
        }
        const HeldFiles heldFiles = held ? held() : HeldFiles();
        SmartClean::Plan plan = SmartClean::buildPlan(result.groups, SafeToDelete::Apps::from(applications, runningIDs),
                                                      home, own, heldFiles, &profile, now);
        return plan;
    };
    QThreadPool *pool = m_services.pool ? m_services.pool : &Tasks::workPool();
    Tasks::runDetached<std::optional<SmartClean::Plan>>(
        this, TaskHandle(), std::move(work),
        [this](TaskResult<std::optional<SmartClean::Plan>> result) {
            finishScan(result.value ? *result.value : std::nullopt);
        },
        pool);
}

void SmartCleaner::finishScan(std::optional<SmartClean::Plan> plan)
{
    if (!plan) {
        setState(State::failed(scanFailedText()));
        return;
    }
    if (plan->items.isEmpty()) {
        setState(State::of(State::Kind::nothing));
        scheduleReset();
        return;
    }
    setState(State::of(State::Kind::reviewing));
    setReview(Review{QUuid::createUuid(), std::move(*plan)});
    showReviewWindow();
}

void SmartCleaner::showReviewWindow()
{
    if (!m_review || !m_services.presenter)
        return;
    m_services.presenter->show(*m_review, *this);
}

void SmartCleaner::cancel()
{
    setReview(std::nullopt);
    if (m_state.kind == State::Kind::reviewing)
        setState(State::of(State::Kind::idle));
    if (m_services.presenter && m_services.presenter->isVisible())
        m_services.presenter->hide();
}

// entries by value: callers may hand the pending review's own items, which go with it.
void SmartCleaner::confirm(QList<DiskEntry> entries, bool toTrash)
{
    setReview(std::nullopt);
    if (m_services.presenter && m_services.presenter->isVisible())
        m_services.presenter->hide();
    if (m_state.kind != State::Kind::reviewing || entries.isEmpty()) {
        cancel();
        return;
    }
    setState(State::of(State::Kind::cleaning));
    auto run = std::make_shared<CleanRun>();
    m_cleaning = run->task;
    run->entries = std::move(entries);
    run->toTrash = toTrash;
    removeNext(std::move(run));
}

// One removal at a time, each on the pool; the next starts when the last has answered.
void SmartCleaner::removeNext(std::shared_ptr<CleanRun> run)
{
    if (run->next >= run->entries.size()) {
        finishClean(*run);
        return;
    }
    const DiskEntry entry = run->entries.at(run->next++);
    struct Outcome {
        std::optional<QString> error; // why the item did not go, or not all of it
        qint64 partlyFreed = 0;
        qint64 freed = 0; // of an item that went
        std::optional<AppModel::StoppedPartWay> stopped = std::nullopt;
    };
    auto work = [entry, toTrash = run->toTrash, profile = m_services.profile,
                 remove = m_services.remove](std::stop_token stop) -> Outcome {
        if (!remove)
            return {QCoreApplication::translate("AppModel", "The item couldn’t be removed")};
        if (std::optional<QString> refused = refusal(entry, profile))
            return {refused};
        bool partly = false;
        AppModel::RemovalRequest request{entry.path(), entry.parentIdentity(), std::nullopt, stop};
        std::optional<QString> error = AppModel::removalError(
            [&](AppModel::RemovalRequest &r) {
                try {
                    remove(r, toTrash);
                } catch (const PartlyRemoved &e) {
                    partly = true;
                    throw e.error;
                }
            },
            request);
        if (request.stopped) // what went is known, and the app is quitting: nothing is measured
            return {std::move(error), request.stopped->bytes, 0, request.stopped};
        const bool failed = error.has_value();
        return {std::move(error), partly ? partlyFreed(entry, profile) : 0, failed ? 0 : request.bytesGone(entry.bytes())};
    };
    QThreadPool *pool = m_services.pool ? m_services.pool : &Tasks::workPool();
    Tasks::runDetached<Outcome>(
        this, run->task, std::move(work),
        [this, run, entry](TaskResult<Outcome> result) {
            if (result.cancelled) {
                finishClean(*run);
                return;
            }
            const Outcome outcome = result.value ? *result.value : Outcome{result.error};
            if (outcome.stopped) {
                // Stopped: the item stays with what was not deleted, and the run ends here.
                if (const std::optional<QString> line = AppModel::stoppedPartWayLine(entry.path(), outcome.stopped, entry.bytes()))
                    run->failures.append(*line);
                run->freed += outcome.partlyFreed;
                finishClean(*run);
                return;
            }
            if (outcome.error) {
                run->failures.append(AppModel::removalFailureLine(entry.path(), *outcome.error));
                run->freed += outcome.partlyFreed;
            } else if (!run->removed.contains(entry.path())) {
                run->removed.insert(entry.path());
                run->freed += outcome.freed;
            }
            removeNext(run);
        },
        pool);
}

void SmartCleaner::finishClean(const CleanRun &run)
{
    const qint64 count = run.removed.size();
    // Something went when an item did, or part of a folder that could not go whole.
    const bool went = count > 0 || run.freed > 0;
    if (went && m_services.trackCleanedUp)
        m_services.trackCleanedUp(run.freed, count);
    if (m_model)
        m_model->applyRemoval(run.removed, run.freed, run.toTrash);
    if (m_services.refreshStorage)
        m_services.refreshStorage();
    // Every ticked item that stayed is a failure, never "nothing to clean"; like a failed scan
    // it stays until the next tap.
    const bool allFailed = !went && !run.failures.isEmpty();
    if (went)
        setState(State::done(run.freed, count, run.toTrash));
    else if (allFailed)
        setState(State::failed(AppModel::notRemovedText(run.failures.size(), run.toTrash)));
    else
        setState(State::of(State::Kind::nothing));
    const QString title = !went        ? QString()
                          : run.toTrash ? AppModel::removalSummaryTitle(count, run.freed, true)
                                        : tr("Smart Clean freed ") + ByteCountFormatter::file(run.freed);
    if (m_model && !run.failures.isEmpty()) {
        // What went is the title and what was ticked and stayed is named, as after any removal:
        // the warning toast with its count and details, or the alert when nothing went.
        m_model->showRemovalToast(title, run.toTrash, run.failures);
    } else if (went && m_model) {
        if (run.toTrash)
            m_model->setToast(Toast::make(Toast::Kind::success, title, Toast::openTrashDetail(), Toast::openTrashAction()));
        else
            m_model->setToast(Toast::make(Toast::Kind::success, title, countText(count) + tr(" deleted.")));
    }
    if (!allFailed)
        scheduleReset();
}

void SmartCleaner::scheduleReset()
{
    if (!m_services.sleep)
        return;
    const State recorded = m_state;
    m_services.sleep(kResetDelay, this, [this, recorded] {
        if (m_state == recorded)
            setState(State::of(State::Kind::idle));
    });
}

QString SmartCleaner::statusText() const
{
    switch (m_state.kind) {
    case State::Kind::idle:
        return tr("Clears caches, logs, and build files apps rebuild");
    case State::Kind::scanning:
        return tr("Finding safe junk…");
    case State::Kind::reviewing:
        return tr("Review what Smart Clean found");
    case State::Kind::cleaning:
        return m_services.settings && SmartClean::movesToTrash(*m_services.settings) ? tr("Moving to Trash…")
                                                                                     : tr("Deleting…");
    case State::Kind::nothing:
        return tr("Nothing to clean right now");
    case State::Kind::failed:
        return m_state.message;
    case State::Kind::done:
        return m_state.trashed ? ByteCountFormatter::file(m_state.bytes) + tr(" moved to Trash") +
                                     tr(" · empty it to free the space")
                               : ByteCountFormatter::file(m_state.bytes) + tr(" freed");
    }
    return QString();
}
