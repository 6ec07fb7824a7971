/*
 * Keeps the live figures up to date with two self-renewing chains: one re-reads the volume for the
 * life of the model, the other samples processes while there are viewers. Each tick does its work
 * and then asks the sleep service for the next, carrying a TaskHandle whose cancellation ends the
 * chain. Sampling and the large-file search run on workers, and their results are stored by the
 * completion callbacks. Most setters emit only on a real change, so surfaces can follow the
 * signals without filtering repeats.
 */
#include "StatusModel.h"

#include "LargeFileSetting.h"
#include "SettingsStore.h"
#include "Spotlight.h"
#include "StorageAlertMonitor.h"
#include "StorageAlerts.h"

#include "ApplicationCatalogue.h"
#include "LoginItem.h"
#include "Model.h"
#include "Paths.h"
#include "ProcReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include <unistd.h>

namespace {

QString launchAtLoginError()
{
    return QCoreApplication::translate("StatusModel",
                                       "Launch at login works only for the installed app (dist/Vellumo.app or a signed build).");
}

constexpr int kBusiest = 3;
constexpr int kLargestFiles = 5;
constexpr double kMinimumBusyCPU = 0.1;

void sleepOnTimer(std::chrono::milliseconds interval, QObject *context, std::function<void()> then)
{
    // Qt drops the shot when the context is destroyed first, so a callback that captures the model
    // does not outlive it.
    QTimer::singleShot(interval, context, std::move(then));
}

} // namespace

StatusModel::Services StatusModel::defaultServices()
{
    Services s;
    s.sample = [](std::stop_token stop) { return ResourceMonitor::sample(std::move(stop)); };
    s.applications = ApplicationCatalogue::shared().lookupFunction();
    s.readVolume = [] { return VolumeInfo::readHomeVolumeCapacity(); };
    s.loginItem = std::make_shared<XdgAutostartLoginItem>();
    s.largeFileQuery = [](const QString &folder, qint64 minimumBytes, int limit) {
        return Spotlight::spotlightLargeFiles(folder, minimumBytes, limit);
    };
    s.largeFileThreshold = [] { return LargeFileSetting::thresholdBytes(SettingsStore::standard()); };
    s.evaluateAlerts = [](qint64 capacity, qint64 available) { StorageAlertMonitor::shared().evaluate(capacity, available); };
    s.isAlertTriggered = [](qint64 capacity, qint64 available) {
        return StorageAlerts::isTriggered(StorageAlertMonitor::shared().rule(), capacity, available);
    };
    s.sleep = sleepOnTimer;
    s.userID = ::getuid();
    s.physicalMemory = ProcReader::system().physicalMemory();
    s.home = QDir::homePath();
    return s;
}

StatusModel::StatusModel(Services services, QObject *parent) : QObject(parent), m_services(std::move(services))
{
    // The chains call sleep without testing it, so it must be set before the first one starts.
    if (!m_services.sleep)
        m_services.sleep = sleepOnTimer;
    m_launchAtLogin = m_services.loginItem && m_services.loginItem->isEnabled();
    // Gives the getters real figures from the start instead of after the first interval.
    refreshStorage();

    TaskHandle ticker;
    m_services.sleep(m_services.storageInterval, this, [this, ticker] { storageTick(ticker); });
    m_storageTicker = ticker;
}

StatusModel::~StatusModel()
{
    if (m_sampler)
        m_sampler->cancel();
    if (m_storageTicker)
        m_storageTicker->cancel();
}

QThreadPool &StatusModel::samplingPool()
{
    // The pool is never deleted, because its destructor would wait at exit for a reading still
    // under way. With one thread, readings queue up one behind another.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *pool;
}

StatusModel &StatusModel::shared()
{
    static StatusModel *instance = new StatusModel(defaultServices());
    return *instance;
}

double StatusModel::usedFraction() const
{
    // Guards the division. Free space above the capacity counts as nothing used; 125 free of 500
    // gives 0.75.
    if (m_capacity <= 0)
        return 0;
    return double(std::max<qint64>(0, m_capacity - m_available)) / double(m_capacity);
}

QString StatusModel::freeSpaceTitle() const
{
    // Decimal gigabytes: 12,400,000,000 bytes read "12 GB" and 9,540,000,000 read "9.5 GB".
    const double gigabytes = double(m_available) / 1e9;
    return gigabytes >= 10 ? QString::asprintf("%.0f GB", gigabytes) : QString::asprintf("%.1f GB", gigabytes);
}

bool StatusModel::isPastAlertLimit() const
{
    return m_services.isAlertTriggered && m_services.isAlertTriggered(m_capacity, m_available);
}

void StatusModel::setFloating(bool floating)
{
    if (m_floating == floating)
        return;
    m_floating = floating;
    emit floatingChanged();
}

void StatusModel::setTrayShown(bool shown)
{
    if (m_trayShown == shown)
        return;
    m_trayShown = shown;
    emit trayShownChanged();
}

void StatusModel::refreshStorage()
{
    const VolumeCapacity volume = m_services.readVolume ? m_services.readVolume() : VolumeCapacity{};
    setCapacityAndAvailable(volume.capacity, volume.available);
    // Runs after the new figures are stored, and on every reading, changed or not.
    if (m_services.evaluateAlerts)
        m_services.evaluateAlerts(m_capacity, m_available);
    updateAlertLimit();
}

void StatusModel::storageTick(const TaskHandle &handle)
{
    if (handle.isCancelled())
        return;
    refreshStorage();
    m_services.sleep(m_services.storageInterval, this, [this, handle] { storageTick(handle); });
}

void StatusModel::addViewer()
{
    setViewers(m_viewers + 1);
    // A later viewer joins the chain already running; a second chain would double the sampling
    // rate.
    if (m_sampler)
        return;
    TaskHandle handle;
    setSampler(handle);
    sampleTick(handle);
}

void StatusModel::removeViewer()
{
    // The floor keeps an unmatched call from making the count negative, which would stop the next
    // viewer from being counted as present.
    setViewers(std::max(0, m_viewers - 1));
    if (m_viewers > 0)
        return;
    if (m_sampler)
        m_sampler->cancel();
    setSampler(std::nullopt);
    // CPU use is worked out against the previous sample, so the next run must not compare with one
    // from before the gap. Active memory and the top lists keep their last values.
    setLatest(std::nullopt);
    setCpu(std::nullopt);
}

void StatusModel::sampleTick(const TaskHandle &handle)
{
    if (handle.isCancelled())
        return;
    // The sample function is copied into the worker's lambda, so the worker does not touch the
    // model's members.
    Tasks::runDetached<ResourceSample>(
        this, handle, [sample = m_services.sample](std::stop_token stop) { return sample(std::move(stop)); },
        [this, handle](TaskResult<ResourceSample> result) {
            // Each chain has its own handle, so this also drops an old chain's result when a new
            // viewer has already started another.
            if (handle.isCancelled())
                return; // a sample that arrives after the last viewer left is dropped
            // A failed reading leaves the last figures in place, and the chain still goes on.
            if (result.succeeded())
                applySample(*result.value);
            // The pause starts once the tick's work is done.
            m_services.sleep(m_services.sampleInterval, this, [this, handle] { sampleTick(handle); });
        },
        &samplingPool());
}

void StatusModel::applySample(const ResourceSample &sample)
{
    // Copied before setLatest overwrites it. Listeners to latestChanged run while the top lists
    // still hold the older rows.
    const std::optional<ResourceSample> previous = m_latest;
    setLatest(sample);
    setCpu(ResourceMonitor::systemCPU(sample, previous));
    setActiveMemory(sample.activeMemory);

    const QList<ResourceRow> rows = ResourceMonitor::rows(sample, previous, true, m_services.userID, m_services.applications);
    QList<ResourceRow> busiest;
    for (const ResourceRow &row : ResourceMonitor::sort(rows, {ResourceSort::Column::cpu, false})) {
        // Stopping instead of skipping relies on the rows coming busiest first: 42, 3.5 and 0.05
        // give a list of two.
        if (busiest.size() == kBusiest || !row.cpu || *row.cpu < kMinimumBusyCPU)
            break;
        busiest.append(row);
    }
    m_topCPU = busiest;
    emit topCPUChanged();
    m_topMemory = ResourceMonitor::sort(rows, {ResourceSort::Column::memory, false}).mid(0, kBusiest);
    emit topMemoryChanged();

    // While anything is on screen the volume is thus re-read, and the alerts evaluated, with each
    // good sample and not just on the storage interval.
    refreshStorage();
}

void StatusModel::loadLargestFiles()
{
    const qint64 minimum = m_services.largeFileThreshold ? m_services.largeFileThreshold() : 100'000'000;
    // Counted before it starts, so its end always finds itself counted.
    ++m_largestSearches;
    // The handle is not kept, so a search is not cancelled when viewers leave. Searches may
    // overlap, and the last to finish sets the list.
    Tasks::runDetached<QList<DiskEntry>>(
        this, TaskHandle(),
        [query = m_services.largeFileQuery, home = m_services.home, minimum](std::stop_token) {
            // Thrown inside the task, this becomes a failed result, which the callback turns into
            // an empty list.
            if (!query)
                throw std::runtime_error("no large-file search");
            return query(home, minimum, kLargestFiles).mid(0, kLargestFiles);
        },
        [this](TaskResult<QList<DiskEntry>> result) {
            m_largestFiles = result.succeeded() ? *result.value : QList<DiskEntry>();
            // The search may have seen files before they were removed, so its result is filtered
            // by what went meanwhile.
            if (!m_removedWhileSearching.isEmpty())
                m_largestFiles.removeIf([this](const DiskEntry &file) {
                    return Paths::isAtOrUnderAny(file.path(), m_removedWhileSearching);
                });
            // Cleared only when no search remains: with two under way, the first to end leaves the
            // paths for the second.
            if (--m_largestSearches == 0)
                m_removedWhileSearching.clear();
            emit largestFilesChanged();
            // Set after a failure too, so it means that a search has ended, not that files were
            // found.
            setLargestLoaded(true);
        });
}

void StatusModel::followRemovals(const AppModel &model)
{
    connect(&model, &AppModel::itemsRemoved, this, &StatusModel::forgetRemoved);
}

void StatusModel::forgetRemoved(const QSet<QString> &paths)
{
    // Recorded only during a search; a later one will not find the removed files anyway.
    if (m_largestSearches > 0)
        m_removedWhileSearching.unite(paths);
    if (m_largestFiles.removeIf([&paths](const DiskEntry &file) { return Paths::isAtOrUnderAny(file.path(), paths); }) > 0)
        emit largestFilesChanged();
}

void StatusModel::registerLaunchAtLogin(bool enabled)
{
    const bool ok = m_services.loginItem && m_services.loginItem->setEnabled(enabled);
    setLoginError(ok ? std::nullopt : std::optional<QString>(launchAtLoginError()));
    // The state is read back from the service rather than taken from the request, so a failed
    // change shows what is really in force.
    setLaunchAtLogin(m_services.loginItem && m_services.loginItem->isEnabled());
}

void StatusModel::alertRuleChanged()
{
    updateAlertLimit();
}

void StatusModel::setCapacityAndAvailable(qint64 capacity, qint64 available)
{
    // The derived values are taken before either member changes and compared after both have.
    // Going from 12.1 to 12.3 GB free emits availableChanged but not freeSpaceTitleChanged, as
    // both read "12 GB". A capacityChanged listener still sees the old free space.
    const double fraction = usedFraction();
    const QString title = freeSpaceTitle();
    if (m_capacity != capacity) {
        m_capacity = capacity;
        emit capacityChanged();
    }
    if (m_available != available) {
        m_available = available;
        emit availableChanged();
    }
    if (usedFraction() != fraction)
        emit usedFractionChanged();
    if (freeSpaceTitle() != title)
        emit freeSpaceTitleChanged();
}

void StatusModel::updateAlertLimit()
{
    const bool past = isPastAlertLimit();
    // isPastAlertLimit is computed on each call, so only this remembered value can show that the
    // answer has changed, whether through new figures or a new rule.
    if (past == m_pastAlertLimit)
        return;
    m_pastAlertLimit = past;
    emit isPastAlertLimitChanged();
}

void StatusModel::setCpu(std::optional<double> cpu)
{
    if (m_cpu == cpu)
        return;
    m_cpu = cpu;
    emit cpuChanged();
}

void StatusModel::setActiveMemory(std::optional<quint64> memory)
{
    if (m_activeMemory == memory)
        return;
    m_activeMemory = memory;
    emit activeMemoryChanged();
}

void StatusModel::setLatest(std::optional<ResourceSample> sample)
{
    // Emits each time without comparing, even when an empty value replaces an empty one.
    m_latest = std::move(sample);
    emit latestChanged();
}

void StatusModel::setViewers(int viewers)
{
    if (m_viewers == viewers)
        return;
    m_viewers = viewers;
    emit viewersChanged();
}

void StatusModel::setSampler(std::optional<TaskHandle> handle)
{
    if (m_sampler == handle)
        return;
    m_sampler = std::move(handle);
    emit samplerChanged();
}

void StatusModel::setLargestLoaded(bool loaded)
{
    if (m_largestLoaded == loaded)
        return;
    m_largestLoaded = loaded;
    emit largestLoadedChanged();
}

void StatusModel::setLaunchAtLogin(bool enabled)
{
    if (m_launchAtLogin == enabled)
        return;
    m_launchAtLogin = enabled;
    emit launchAtLoginChanged();
}

void StatusModel::setLoginError(std::optional<QString> error)
{
    if (m_loginError == error)
        return;
    m_loginError = std::move(error);
    emit loginErrorChanged();
}
