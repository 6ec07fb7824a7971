#include "ActivityModel.h"

#include "ApplicationCatalogue.h"
#include "DisplayText.h"
#include "OwnDisplay.h"
#include "Paths.h"
#include "SessionWindowManager.h"
#include "StatusModel.h"

#include <QLocale>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

#include <unistd.h>

namespace {

// How long a polite quit waits for the top processes before the others are left alone.
constexpr std::chrono::seconds kLeftoversWait{10};

void sleepOnTimer(std::chrono::milliseconds interval, QObject *context, std::function<void()> then)
{
    QTimer::singleShot(interval, context, std::move(then));
}

} // namespace

ActivityModel::Services ActivityModel::defaultServices()
{
    Services s;
    s.sample = [](std::stop_token stop) { return ResourceMonitor::sample(std::move(stop)); };
    s.applications = ApplicationCatalogue::shared().lookupFunction();
    s.frontmostPid = [] { return std::optional<qint32>(); };
    // This desktop has no service that quits an application as a whole: rows are signalled.
    s.runningApplication = [](qint32) { return std::optional<RunningApplication>(); };
    s.terminate = [](const QList<ProcessIdentity> &processes, bool force) {
        return ResourceMonitor::terminate(processes, force);
    };
    s.endLeftovers = [](const QList<ProcessIdentity> &top, const QList<ProcessIdentity> &others) {
        ResourceMonitor::endLeftovers(top, others, kLeftoversWait);
    };
    s.sessionProcesses = [environment = OwnDisplay::Environment::current()] {
        // The display does not change while the process runs: its servers are asked once. The
        // window manager may be replaced at any time: asked at every reading.
        static const QList<qint32> servers = OwnDisplay::serverPids(environment);
        QList<qint32> pids = servers;
        if (const std::optional<qint32> windowManager = SessionWindowManager::pid(environment);
            windowManager && !pids.contains(*windowManager))
            pids.append(*windowManager);
        return pids;
    };
    s.sleep = sleepOnTimer;
    s.now = [] { return QDateTime::currentDateTime(); };
    s.userID = ::getuid();
    s.pool = &StatusModel::samplingPool();
    return s;
}

ActivityModel::ActivityModel(Services services, QObject *parent) : QObject(parent), m_services(std::move(services))
{
    if (!m_services.sleep)
        m_services.sleep = sleepOnTimer;
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTime(); };
}

ActivityModel::ActivityModel(QObject *parent) : ActivityModel(defaultServices(), parent) {}

ActivityModel::~ActivityModel()
{
    stop();
}

void ActivityModel::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    emit pausedChanged();
}

void ActivityModel::setAppsOnly(bool appsOnly)
{
    if (m_appsOnly == appsOnly)
        return;
    m_appsOnly = appsOnly;
    emit appsOnlyChanged();
}

void ActivityModel::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    emit searchChanged();
}

void ActivityModel::setSort(const ResourceSort &sort)
{
    if (m_sort == sort)
        return;
    m_sort = sort;
    emit sortChanged();
}

void ActivityModel::setPendingQuit(std::optional<QuitRequest> request)
{
    m_pendingQuit = std::move(request);
    emit pendingQuitChanged();
}

bool ActivityModel::matches(const ResourceRow &row, const QString &search)
{
    if (search.isEmpty())
        return true;
    // Case folds, accents count: "e" does not find "é".
    if (row.name.contains(search, Qt::CaseInsensitive))
        return true;
    return std::any_of(row.pids.begin(), row.pids.end(),
                       [&search](qint32 pid) { return QString::number(pid).contains(search); });
}

QList<ResourceRow> ActivityModel::rows() const
{
    if (!m_latest)
        return {};
    QList<ResourceRow> all = ResourceMonitor::rows(*m_latest, m_previous, m_appsOnly, m_services.userID,
                                                   m_services.applications);
    if (!m_search.isEmpty())
        all.removeIf([this](const ResourceRow &row) { return !matches(row, m_search); });
    return ResourceMonitor::sort(std::move(all), m_sort);
}

std::optional<double> ActivityModel::systemCPU() const
{
    if (!m_latest)
        return std::nullopt;
    return ResourceMonitor::systemCPU(*m_latest, m_previous);
}

void ActivityModel::run()
{
    stop();
    setPrevious(std::nullopt);
    setLatest(std::nullopt);
    if (m_paused)
        return;
    TaskHandle handle;
    m_loop = handle;
    tick(handle);
}

void ActivityModel::stop()
{
    if (!m_loop)
        return;
    m_loop->cancel();
    m_loop.reset();
}

void ActivityModel::tick(const TaskHandle &handle)
{
    if (handle.isCancelled() || m_paused)
        return;
    struct Reading {
        ResourceSample sample;
        QList<qint32> sessionProcesses;
    };
    Tasks::runDetached<Reading>(
        this, handle,
        [sample = m_services.sample, session = m_services.sessionProcesses](std::stop_token stop) {
            Reading reading{sample(stop), {}};
            if (session)
                reading.sessionProcesses = session();
            return reading;
        },
        [this, handle](TaskResult<Reading> result) {
            // A reading that ends after the loop was stopped belongs to no loop any more.
            if (handle.isCancelled() || result.cancelled)
                return;
            if (result.succeeded()) {
                m_sessionProcesses = result.value->sessionProcesses;
                store(result.value->sample);
            } else
                setError(tr("Unable to read resource usage: ") + result.error);
            m_services.sleep(m_services.interval, this, [this, handle] { tick(handle); });
        },
        m_services.pool ? m_services.pool : QThreadPool::globalInstance());
}

void ActivityModel::store(const ResourceSample &sample)
{
    setPrevious(m_latest);
    setLatest(sample);
    setUpdated(m_services.now());
    setError(std::nullopt);
    setForegroundPID(m_services.frontmostPid ? m_services.frontmostPid() : std::nullopt);
    if (const auto cpu = systemCPU()) {
        m_history.append(CPUPoint{QUuid::createUuid(), m_services.now(), *cpu});
        if (m_history.size() > kHistoryLimit)
            m_history.remove(0, m_history.size() - kHistoryLimit);
        emit historyChanged();
    }
}

QString ActivityModel::quitFailureText(const QString &name, bool force, bool isApp)
{
    // Worded as the menu item that asked for it: a process is ended, an application quit.
    const QString verb = isApp ? (force ? tr("force quit") : tr("quit")) : (force ? tr("force end") : tr("end"));
    return tr("Couldn’t ") + verb + QLatin1Char(' ') + DisplayText::isolated(name)
        + tr(". It may have already exited or be protected by macOS.");
}

bool ActivityModel::canQuit(const ResourceRow &row, qint32 ownPid) const
{
    return ResourceMonitor::canQuit(row, ownPid)
           && std::none_of(row.pids.begin(), row.pids.end(), [this](qint32 pid) { return m_sessionProcesses.contains(pid); });
}

void ActivityModel::quit(const QuitRequest &request)
{
    // Ending the app's own display or the window manager would end the user's session.
    for (const ProcessIdentity &identity : request.row.processes) {
        if (m_sessionProcesses.contains(identity.pid)) {
            setError(quitFailureText(request.row.name, request.force, request.isApp));
            return;
        }
    }
    std::optional<RunningApplication> chosen;
    if (m_services.runningApplication) {
        for (const ProcessIdentity &identity : request.row.processes) {
            std::optional<RunningApplication> app = m_services.runningApplication(identity.pid);
            // The pid may since belong to another process: only the one recorded counts.
            if (!app || app->started != identity.started)
                continue;
            if (request.isApp) {
                if (!app->bundle || Paths::standardized(*app->bundle) != request.row.path)
                    continue;
            }
            chosen = std::move(app);
            break;
        }
    }
    bool ok = false;
    if (chosen)
        ok = chosen->terminate && chosen->terminate(request.force);
    else {
        // A polite quit asks an application's top processes, which end the helpers they started;
        // a force quit ends every process of the row.
        const bool polite = !request.force && !request.row.topProcesses.isEmpty();
        const QList<ProcessIdentity> &targets = polite ? request.row.topProcesses : request.row.processes;
        ok = m_services.terminate && m_services.terminate(targets, request.force).isEmpty();
        // Helpers that outlive their parent would run on as orphans: they get the same polite
        // signal once the top processes have gone. The wait runs on a worker of its own, never
        // on the GUI thread nor on the sampling worker, and does not depend on this page.
        QList<ProcessIdentity> others;
        for (const ProcessIdentity &identity : request.row.processes)
            if (!targets.contains(identity))
                others.append(identity);
        if (ok && polite && !others.isEmpty() && m_services.endLeftovers)
            QThreadPool::globalInstance()->start(
                [end = m_services.endLeftovers, top = targets, others] { end(top, others); });
    }
    if (!ok)
        setError(quitFailureText(request.row.name, request.force, request.isApp));
}

void ActivityModel::setLatest(std::optional<ResourceSample> sample)
{
    m_latest = std::move(sample);
    emit latestChanged();
}

void ActivityModel::setPrevious(std::optional<ResourceSample> sample)
{
    m_previous = std::move(sample);
    emit previousChanged();
}

void ActivityModel::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void ActivityModel::setUpdated(std::optional<QDateTime> updated)
{
    if (m_updated == updated)
        return;
    m_updated = std::move(updated);
    emit updatedChanged();
}

void ActivityModel::setForegroundPID(std::optional<qint32> pid)
{
    if (m_foregroundPID == pid)
        return;
    m_foregroundPID = pid;
    emit foregroundPIDChanged();
}
