#pragma once

#include "DiskEntry.h"
#include "ResourceMonitor.h"
#include "Tasks.h"
#include "VolumeInfo.h"

#include <QObject>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppModel;
class LoginItemService;

// The shared live status the status surfaces show: the home volume's figures, CPU and memory,
// the busiest applications, the largest files and the login item. GUI thread only.
//
// The volume is re-read every 60 s for the life of the model, each time followed by the alert
// evaluation. While at least one surface is showing (addViewer/removeViewer) processes are
// sampled every 2 s, the pause counted from the end of each tick.
class StatusModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 capacity READ capacity NOTIFY capacityChanged)
    Q_PROPERTY(qint64 available READ available NOTIFY availableChanged)
    Q_PROPERTY(std::optional<double> cpu READ cpu NOTIFY cpuChanged)
    Q_PROPERTY(std::optional<quint64> activeMemory READ activeMemory NOTIFY activeMemoryChanged)
    Q_PROPERTY(quint64 physicalMemory READ physicalMemory CONSTANT)
    Q_PROPERTY(QList<ResourceRow> topCPU READ topCPU NOTIFY topCPUChanged)
    Q_PROPERTY(QList<ResourceRow> topMemory READ topMemory NOTIFY topMemoryChanged)
    Q_PROPERTY(QList<DiskEntry> largestFiles READ largestFiles NOTIFY largestFilesChanged)
    Q_PROPERTY(bool largestLoaded READ largestLoaded NOTIFY largestLoadedChanged)
    Q_PROPERTY(bool floating READ floating WRITE setFloating NOTIFY floatingChanged)
    Q_PROPERTY(bool trayShown READ trayShown WRITE setTrayShown NOTIFY trayShownChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(std::optional<QString> loginError READ loginError NOTIFY loginErrorChanged)
    Q_PROPERTY(int viewers READ viewers NOTIFY viewersChanged)
    Q_PROPERTY(double usedFraction READ usedFraction NOTIFY usedFractionChanged)
    Q_PROPERTY(QString freeSpaceTitle READ freeSpaceTitle NOTIFY freeSpaceTitleChanged)
    Q_PROPERTY(bool isPastAlertLimit READ isPastAlertLimit NOTIFY isPastAlertLimitChanged)

public:
    // Everything the model reads or waits on, so tests can run it in milliseconds.
    struct Services {
        // Runs on a worker thread; throws when the process list cannot be read.
        std::function<ResourceSample(std::stop_token)> sample;
        // Which application a process outside a bundle belongs to; unset: none.
        ApplicationLookup applications;
        std::function<VolumeCapacity()> readVolume;
        std::shared_ptr<LoginItemService> loginItem;
        // Runs on a worker thread: the largest files under folder above minimumBytes, at most
        // limit, largest first; throws when the search cannot run. Unset: no files are found.
        std::function<QList<DiskEntry>(const QString &folder, qint64 minimumBytes, int limit)> largeFileQuery;
        // The large-file threshold in bytes, read when a search starts.
        std::function<qint64()> largeFileThreshold;
        // Lets the storage alerts evaluate their rule for a reading of the volume.
        std::function<void(qint64 capacity, qint64 available)> evaluateAlerts;
        // Whether the alert rule fires for these figures.
        std::function<bool(qint64 capacity, qint64 available)> isAlertTriggered;
        // The clock: calls then() after the interval unless context is gone by then.
        std::function<void(std::chrono::milliseconds, QObject *context, std::function<void()> then)> sleep;
        std::chrono::milliseconds sampleInterval{2000};
        std::chrono::milliseconds storageInterval{60000};
        quint32 userID = 0;
        quint64 physicalMemory = 0;
        QString home;
    };
    // The app's services: /proc, statvfs of the home folder, the XDG autostart entry, timers.
    static Services defaultServices();

    explicit StatusModel(Services services, QObject *parent = nullptr);
    ~StatusModel() override;

    // The app's one instance, created on first use.
    static StatusModel &shared();
    // The one low-priority worker every process reading runs on (this model's and the
    // activity page's), so readings never compete with each other or with the GUI.
    static QThreadPool &samplingPool();

    qint64 capacity() const { return m_capacity; }
    qint64 available() const { return m_available; }
    std::optional<double> cpu() const { return m_cpu; }
    std::optional<quint64> activeMemory() const { return m_activeMemory; }
    quint64 physicalMemory() const { return m_services.physicalMemory; }
    QList<ResourceRow> topCPU() const { return m_topCPU; }
    QList<ResourceRow> topMemory() const { return m_topMemory; }
    QList<DiskEntry> largestFiles() const { return m_largestFiles; }
    bool largestLoaded() const { return m_largestLoaded; }
    bool floating() const { return m_floating; }
    // Whether the app shows its tray icon: false until the app has made one (the desktop's
    // tray host is asked off the GUI thread, and may never answer).
    bool trayShown() const { return m_trayShown; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    std::optional<QString> loginError() const { return m_loginError; }
    std::optional<ResourceSample> latest() const { return m_latest; }
    int viewers() const { return m_viewers; }
    std::optional<TaskHandle> sampler() const { return m_sampler; }
    std::optional<TaskHandle> storageTicker() const { return m_storageTicker; }

    // 0…1; 0 without a capacity.
    double usedFraction() const;
    // The free space for the menu-bar label: "12 GB", or "9.5 GB" below 10 GB.
    QString freeSpaceTitle() const;
    bool isPastAlertLimit() const;

    void setFloating(bool floating);
    void setTrayShown(bool shown);

    // Re-reads the volume figures, then lets the alerts evaluate them.
    void refreshStorage();
    // A status surface came on screen: the first one starts the sampler.
    void addViewer();
    // A status surface left: the last one stops the sampler and drops the previous sample.
    void removeViewer();
    // Searches the home folder for the largest files; largestFilesChanged tells the result.
    void loadLargestFiles();
    // The app removed these paths (with what was inside them): they leave the largest files at
    // once, and the results of a search under way when they went.
    void forgetRemoved(const QSet<QString> &paths);
    // Forgets what every removal of the model takes, for as long as both live.
    void followRemovals(const AppModel &model);
    // Registers (true) or unregisters the login item; a failure is kept in loginError.
    void registerLaunchAtLogin(bool enabled);
    // The alert rule changed elsewhere: re-tells isPastAlertLimit when it changed.
    void alertRuleChanged();

signals:
    void capacityChanged();
    void availableChanged();
    void cpuChanged();
    void activeMemoryChanged();
    void topCPUChanged();
    void topMemoryChanged();
    void largestFilesChanged();
    void largestLoadedChanged();
    void floatingChanged();
    void trayShownChanged();
    void launchAtLoginChanged();
    void loginErrorChanged();
    void latestChanged();
    void viewersChanged();
    void samplerChanged();
    void storageTickerChanged();
    void usedFractionChanged();
    void freeSpaceTitleChanged();
    void isPastAlertLimitChanged();

private:
    void sampleTick(const TaskHandle &handle);
    void applySample(const ResourceSample &sample);
    void storageTick(const TaskHandle &handle);
    void setCapacityAndAvailable(qint64 capacity, qint64 available);
    void setCpu(std::optional<double> cpu);
    void setActiveMemory(std::optional<quint64> memory);
    void setLatest(std::optional<ResourceSample> sample);
    void setViewers(int viewers);
    void setSampler(std::optional<TaskHandle> handle);
    void setLargestLoaded(bool loaded);
    void setLaunchAtLogin(bool enabled);
    void setLoginError(std::optional<QString> error);
    void updateAlertLimit();

    Services m_services;
    qint64 m_capacity = 0;
    qint64 m_available = 0;
    std::optional<double> m_cpu;
    std::optional<quint64> m_activeMemory;
    QList<ResourceRow> m_topCPU;
    QList<ResourceRow> m_topMemory;
    QList<DiskEntry> m_largestFiles;
    bool m_largestLoaded = false;
    int m_largestSearches = 0;          // under way
    QSet<QString> m_removedWhileSearching; // kept out of their results
    bool m_floating = false;
    bool m_trayShown = false;
    bool m_launchAtLogin = false;
    std::optional<QString> m_loginError;
    std::optional<ResourceSample> m_latest;
    int m_viewers = 0;
    std::optional<TaskHandle> m_sampler;
    std::optional<TaskHandle> m_storageTicker;
    bool m_pastAlertLimit = false; // last told value, for change notices only
};
