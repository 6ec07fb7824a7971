// How the process's resident memory holds up when the model scans the same large folder again
// and again, as a user refreshing a big folder does: each rescan lets go of the previous tree.
//   vellumo-rescan-memory [--flat N] [--rescans R]
// Makes N empty files in one folder under $TMPDIR with vellumo-make-tree (default 1,000,000),
// scans it with the app's model, then rescans it R times (default 8), and removes the folder.
// After each scan, once the old tree is freed, prints the resident memory. The last line:
// first_rss_mb=F last_rss_mb=L ratio=L/F (target: ratio at most 1.3).
#include "Model.h"
#include "SettingsStore.h"
#include "Tasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

// The resident set of this process, in MiB.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Until the previous tree and what was found in it are freed on their worker.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        Tasks::releasePool().waitForDone();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    long count = 1'000'000;
    int rescans = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--flat") == 0)
            count = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rescans") == 0)
            rescans = std::atoi(argv[i + 1]);
    }
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/vellumo-rescan-memory-XXXXXX"));
    const QString path = scratch.path() + QStringLiteral("/flat");
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    make.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vellumo-make-tree"),
               {path, QStringLiteral("--flat"), QStringLiteral("--entries"), QString::number(count)});
    if (!scratch.isValid() || count < 1 || !make.waitForFinished(-1) || make.exitCode() != 0) {
        std::fprintf(stderr, "vellumo-rescan-memory: could not make %ld files under %s\n", count, qPrintable(scratch.path()));
        return 1;
    }

    const std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    AppModel::Environment env = AppModel::Environment::standard();
    env.trackJunkScanned = {};
    AppModel model(&AppModel::defaultMoveToTrash, &AppModel::defaultDeletePermanently, *settings, env);
    std::printf("before: rss_mb=%.1f\n", residentMb());

    double first = 0, last = 0;
    for (int scan = 0; scan <= rescans; ++scan) {
        QElapsedTimer timer;
        timer.start();
        model.scanFolder(path);
        waitFor([&] { return !model.busy(); });
        const qint64 scanMs = timer.elapsed();
        settle();
        last = residentMb();
        if (scan == 0)
            first = last;
        std::printf("%s %d: entries=%lld scan_ms=%lld rss_mb=%.1f\n", scan == 0 ? "scan" : "rescan", scan,
                    qlonglong(model.root() ? model.root()->children().size() : 0), qlonglong(scanMs), last);
        std::fflush(stdout);
    }
    scratch.remove();
    std::printf("first_rss_mb=%.1f last_rss_mb=%.1f ratio=%.2f\n", first, last, first > 0 ? last / first : 0);
    std::fflush(stdout);
    // Freeing the last tree entry by entry would only time the allocator.
    std::_Exit(0);
}
