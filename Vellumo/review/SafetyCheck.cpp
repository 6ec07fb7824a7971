/*
 * Computes a removal verdict for each given path in a background task, then publishes the map and
 * reports the overall level. The computing, the reporting and the explanations come in through an
 * environment, whose standard form uses standardVerdicts(). check() raises the running state,
 * starts the task, and stores the result before lowering that state again. Whether explanations
 * are available is followed alongside, from the first check on.
 */
#include "SafetyCheck.h"

#include "ApplicationScanner.h"
#include "ItemMetadata.h"
#include "Model.h"
#include "ModelTasks.h"
#include "RemovalServices.h"
#include "Tasks.h"
#include "Telemetry.h"

#include <QDateTime>

SafetyCheck::Environment SafetyCheck::Environment::standard(const QString &home)
{
    Environment env;
    // The home path is captured by value, since the function is called long after this one has
    // returned.
    env.computeVerdicts = [home](const QStringList &paths) { return standardVerdicts(paths, home); };
    env.trackChecked = [](qint64 items, const QString &level) {
        Telemetry::shared().track(TelemetryEvent::safeToDeleteChecked(items, level));
    };
    env.explanations = DetailedExplanations::Environment::standard();
    return env;
}

SafetyCheck::SafetyCheck(Environment environment, QObject *parent)
    : QObject(parent),
      m_env(std::move(environment)),
      m_explanations(new DetailedExplanations(m_env.explanations, this))
{
    // Answers that arrive before the first check are ignored; check() fetches the last known one
    // itself.
    connect(m_explanations, &DetailedExplanations::availabilityRefreshed, this, [this] {
        if (m_started)
            setExplainAvailability(m_explanations->availability());
    });
}

void SafetyCheck::setExplainAvailability(const DetailedExplanations::Availability &availability)
{
    if (availability == m_explainAvailability)
        return;
    m_explainAvailability = availability;
    emit explainAvailabilityChanged();
}

// An answer of available is kept as it is; any other is worth asking about again, once a check has
// been started.
void SafetyCheck::recheckAvailability()
{
    if (m_started && m_explainAvailability.kind != DetailedExplanations::Availability::Kind::available)
        m_explanations->refreshAvailability();
}

void SafetyCheck::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
}

void SafetyCheck::check(const QStringList &paths)
{
    setRunning(true);
    // Set before the recheck below, which does nothing until a check has started.
    m_started = true;
    // The last known answer now; a model that was not ready, or a server started since, may
    // answer otherwise when asked again.
    setExplainAvailability(m_explanations->availability());
    recheckAvailability();
    // Copied out so that the worker uses its own function and not this object's members.
    const auto compute = m_env.computeVerdicts;
    Tasks::runDetached<QHash<QString, SafeToDelete::Verdict>>(
        this, TaskHandle(),
        [compute, paths](std::stop_token) {
            return compute ? compute(paths) : QHash<QString, SafeToDelete::Verdict>();
        },
        [this, count = paths.size()](TaskResult<QHash<QString, SafeToDelete::Verdict>> result) {
            // The check has no failure of its own: what could not be read counts as absent.
            const QHash<QString, SafeToDelete::Verdict> map = result.value.value_or(QHash<QString, SafeToDelete::Verdict>());
            // An equal result sends no signal, which spares listeners from matching and measuring
            // again. A changed one is announced before running ends, so whoever waits for the end
            // finds the new verdicts in place.
            if (m_verdicts != map) {
                m_verdicts = map;
                emit verdictsChanged();
            }
            setRunning(false);
            // Receives the number of paths asked for and the overall level, not the paths
            // themselves.
            if (m_env.trackChecked)
                m_env.trackChecked(count, DetailedExplanations::levelText(SafeToDelete::overallLevel(map.values())));
        });
}

// Gathers what all paths share once, then judges them one by one. It reads folders and the process
// table, so it belongs off the GUI thread.
QHash<QString, SafeToDelete::Verdict> SafetyCheck::standardVerdicts(const QStringList &paths, const QString &home)
{
    QList<InstalledApplication> installed;
    try {
        installed = ApplicationScanner::installedApplications({QStringLiteral("/Applications"), home + QStringLiteral("/Applications")});
    } catch (const std::exception &) {
        // An unreadable list counts as none.
    }
    // The running applications: those with a process of this user inside their bundle.
    RemovalServices services = RemovalServices::standard();
    // A missing process reader counts as no processes, so no application is then found through the
    // table.
    const QList<RunningProcess> processes = services.processes ? services.processes() : QList<RunningProcess>();
    services.processes = [processes] { return processes; }; // one reading of the table for every application
    QSet<QString> running;
    // Running applications are recorded by bundle ID, so one without an ID cannot be entered and
    // is passed over.
    for (const InstalledApplication &app : std::as_const(installed))
        if (!app.bundleID.isEmpty() && AppModel::isApplicationRunning(app, services))
            running.insert(app.bundleID);
    const SafeToDelete::Apps apps = SafeToDelete::Apps::from(installed, running);
    const ItemMetadata metadata;
    // Held here for the whole loop, because evaluate() receives a plain pointer to it.
    const std::shared_ptr<const PlatformProfile> profile = ModelTasks::profileFor(home);
    // Taken once, so that all paths are judged against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    QHash<QString, SafeToDelete::Verdict> out;
    // A path given twice is evaluated twice but keeps one entry, so the map can be smaller than
    // the list.
    for (const QString &path : paths)
        out.insert(path, SafeToDelete::evaluate(path, SafeToDelete::gatherFacts(path, metadata), apps, home, now, profile.get()));
    return out;
}
