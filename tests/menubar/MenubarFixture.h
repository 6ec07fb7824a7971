// A status model over fake services for the panel and the floating monitor.
#pragma once

#include "LoginItem.h"
#include "StatusModel.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

// Runs the event loop and quits it once, as the user's Quit does. 0 when that quit ended the
// loop; 7 when the loop went round again after it (a second quit, as a user's second press,
// then ends it). Qt handles a quit at once, so no time limit is needed to tell.
inline int execQuittingOnce()
{
    QObject context;
    QTimer::singleShot(0, &context, [&context] {
        QCoreApplication::quit();
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &context,
                         [] { QCoreApplication::exit(7); });
    });
    return QCoreApplication::exec();
}

struct FakeLoginItem final : LoginItemService {
    bool enabled = false;
    bool fails = false;
    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool on) override
    {
        if (fails)
            return false;
        enabled = on;
        return true;
    }
};

struct StatusFixture {
    // What the sampler and the file search read and write on their workers. Shared with them,
    // never reached through the fixture: a sample already running when the test ends finishes
    // after the fixture is gone.
    struct WorkerState {
        std::atomic<int> samples{0};
        // The executables of the running programs, busiest first.
        QStringList programs{"/Applications/Mail.app/Contents/MacOS/Mail"};
        // The processes of a sample (counted from 1); unset: those of `programs`.
        std::function<QList<ProcessReading>(int sample)> processes;
        QList<DiskEntry> files;
        bool filesFail = false;

        QList<ProcessReading> readings(int sample) const
        {
            if (processes)
                return processes(sample);
            QList<ProcessReading> out;
            for (qsizetype i = 0; i < programs.size(); ++i)
                out.append(ProcessReading{qint32(11 + i), 1, programs.at(i), quint64(sample) * 600'000'000 / (i + 1),
                                          300'000'000, 12, 501});
            return out;
        }
    };
    std::shared_ptr<WorkerState> worker = std::make_shared<WorkerState>();
    std::atomic<int> &samples = worker->samples;
    QStringList &programs = worker->programs;
    std::function<QList<ProcessReading>(int sample)> &processes = worker->processes;
    QList<DiskEntry> &files = worker->files;
    bool &filesFail = worker->filesFail;

    std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
    std::vector<std::function<void()>> sleeps; // sample sleeps, run by hand
    bool pastLimit = false;
    int searches = 0;
    std::unique_ptr<StatusModel> status;

    StatusFixture()
    {
        StatusModel::Services s;
        s.sample = [worker = worker](std::stop_token) {
            const int n = ++worker->samples;
            ResourceSample r;
            r.uptime = n * 2;
            r.cpuTicks = {quint32(n * 40), 0, quint32(n * 60), 0};
            r.activeMemory = 6'000'000'000ULL;
            r.processes = worker->readings(n);
            return r;
        };
        s.readVolume = [] { return VolumeCapacity{500'000'000'000, 120'000'000'000}; };
        s.loginItem = login;
        s.largeFileQuery = [worker = worker](const QString &, qint64, int) {
            if (worker->filesFail)
                throw std::runtime_error("no index");
            return worker->files;
        };
        s.largeFileThreshold = [] { return qint64(100'000'000); };
        s.isAlertTriggered = [this](qint64, qint64) { return pastLimit; };
        s.sleep = [this](std::chrono::milliseconds interval, QObject *context, std::function<void()> then) {
            if (interval == std::chrono::milliseconds(2000))
                sleeps.push_back([c = QPointer<QObject>(context), then] {
                    if (c)
                        then();
                });
        };
        s.userID = 501;
        s.physicalMemory = 17'179'869'184ULL;
        s.home = "/home/u";
        status = std::make_unique<StatusModel>(s);
    }
    void wake()
    {
        auto due = std::move(sleeps);
        sleeps.clear();
        for (auto &f : due)
            f();
    }
};

} // namespace
