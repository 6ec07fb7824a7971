#pragma once

#include "AnalyticsClient.h"

#include <QObject>
#include <QString>
#include <QUrl>

struct CrashReporterOptions {
    QUrl reportAddress;
    bool sendDefaultPersonalData = false;
    double tracesSampleRate = 0;
};

class CrashReporter
{
public:
    virtual ~CrashReporter() = default;
    virtual void start(const CrashReporterOptions &options) = 0;
    virtual void close() = 0;
};

// While started, a fatal signal writes a short report (signal, stack addresses, the loaded
// code's names without folders, version) into the report folder, mode 0600, from an
// async-signal-safe handler, then the process dies as it would have. Starting sends the
// reports of earlier runs to the report address and deletes each one the address accepted;
// closing restores the earlier handlers and deletes what is still unsent.
// The handlers are process-wide: one reporter is installed at a time.
class LocalCrashReporter final : public QObject, public CrashReporter
{
    Q_OBJECT
public:
    LocalCrashReporter(const QString &reportFolder, const QString &version, QObject *parent = nullptr);
    ~LocalCrashReporter() override;

    // <state folder>/crash-reports
    static QString defaultFolder();
    // At most this many unsent reports are kept; older ones are deleted.
    static constexpr int maximumKeptReports = 10;

    void start(const CrashReporterOptions &options) override;
    void close() override;
    bool isRunning() const { return m_running; }

    JsonSender &sender() { return m_sender; }

signals:
    // Every report found at start has been sent or given up on.
    void reportsHandled();

private:
    void sendPendingReports();

    QString m_folder;
    QString m_version;
    JsonSender m_sender;
    CrashReporterOptions m_options;
    bool m_running = false;
    int m_outstanding = 0;
};
