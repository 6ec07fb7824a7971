// GUI-thread CPU time of one activity-page update with 800 processes: storing a reading, grouping,
// filtering and sorting the rows, the table's in-place update and the page's repaint. The
// readings come from a synthetic proc folder (800 processes, some in application bundles, a
// few replaced between readings); reading it happens off the GUI thread and is reported apart.
//
// Usage: vellumo-activity-bench [updates]   (default 60). Last line: update_ms=U (mean).
#include "ActivityModel.h"
#include "ActivityView.h"
#include "ProcReader.h"
#include "ProcessTableModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kProcesses = 800;
constexpr int kReadings = 12;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    f.write(data);
}

// One process folder: stat, status and the exe link.
void writeProcess(const QString &root, int pid, quint64 ticks, const QString &exe)
{
    const QString dir = root + "/" + QString::number(pid);
    QDir().mkpath(dir);
    write(dir + "/stat", QByteArray::number(pid) + " (proc) S 1 " + QByteArray::number(pid) + " 1 0 -1 4194304 100 0 0 0 "
                             + QByteArray::number(ticks) + " " + QByteArray::number(ticks / 3) + " 0 0 20 0 "
                             + QByteArray::number(1 + pid % 40) + " 0 " + QByteArray::number(1000 + pid) + " 123456 "
                             + QByteArray::number(1000 + pid * 7) + " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n");
    write(dir + "/status", "Name:\tproc\nUid:\t" + QByteArray::number(::getuid()) + "\t0\t0\t0\nThreads:\t1\n");
    QFile::remove(dir + "/exe");
    QFile::link(exe, dir + "/exe");
}

QString exeOf(int pid)
{
    if (pid % 4 == 0)
        return QStringLiteral("/Applications/App%1.app/Contents/MacOS/helper%2").arg(pid % 60).arg(pid);
    return QStringLiteral("/usr/bin/tool%1").arg(pid);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The figures are the output; the platform's notices are not.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);
    const int updates = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    QTemporaryDir dir;
    const QString root = dir.path() + "/proc";
    QDir().mkpath(root);
    write(root + "/stat", "cpu  100 5 50 1000 20 3 2 1 0 0\nbtime 1700000000\n");
    write(root + "/meminfo", "MemTotal:       16000000 kB\nMemAvailable:    6000000 kB\n");

    // Readings with growing CPU times; every reading replaces 2% of the processes.
    QList<ResourceSample> readings;
    double sampleMs = 0;
    int firstPid = 100;
    for (int r = 0; r < kReadings; ++r) {
        for (int i = 0; i < kProcesses; ++i) {
            const int pid = firstPid + i;
            writeProcess(root, pid, quint64(r * (pid % 13) * 5), exeOf(pid));
        }
        const ProcReader reader(root, 100, 4096);
        const double t0 = threadCpuMs();
        ResourceSample s = ResourceMonitor::sample({}, reader);
        sampleMs += threadCpuMs() - t0;
        s.uptime = 1000 + r * 2;
        s.cpuTicks = {quint32(100 + r * 50), 0, quint32(1000 + r * 150), 0};
        readings.append(s);
        for (int i = 0; i < kProcesses / 50; ++i)
            QDir(root + "/" + QString::number(firstPid + i)).removeRecursively();
        firstPid += kProcesses / 50;
    }

    int next = 0;
    int done = 0;
    ActivityModel::Services services;
    services.sample = [&readings, &next](std::stop_token) { return readings.at(next++ % kReadings); };
    services.sleep = [](std::chrono::milliseconds, QObject *context, std::function<void()> then) {
        QTimer::singleShot(0, context, std::move(then));
    };
    services.userID = ::getuid();
    auto *model = new ActivityModel(services);
    model->setAppsOnly(false); // the longest table: one row per process
    ActivityView::Environment env;
    env.accent = [] { return QColor(120, 240, 204); };
    env.physicalMemory = 16'000'000'000;
    ActivityView view(model, env);
    view.resize(1100, 800);

    // Everything the GUI thread does between readings: the reading's arrival, storing it, the
    // coalesced refresh (rows grouped, filtered, sorted; the table updated in place) and the
    // repaint. The first two readings fill the empty table and are not counted.
    double start = 0;
    QObject::connect(model, &ActivityModel::latestChanged, &view, [&] {
        if (!model->latest())
            return;
        if (++done == 2)
            start = threadCpuMs();
        if (done >= updates + 2)
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    view.show();
    app.exec();
    const double guiMs = threadCpuMs() - start;

    std::printf("processes=%d rows=%lld updates=%d\n", kProcesses, qlonglong(view.table()->rowCount()), updates);
    std::printf("sample_ms=%.2f (worker thread, synthetic proc)\n", sampleMs / kReadings);
    std::printf("update_ms=%.2f\n", guiMs / updates);
    return 0;
}
