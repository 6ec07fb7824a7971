// How late the GUI thread's event loop runs while the uninstall sheet of an application with
// many areas (one launch-agent property list each) opens, runs and closes, offscreen:
//   vellumo-uninstall-areas-bench [--files N] [PARENT]
// Builds, in a new folder under PARENT (default $TMPDIR, else /tmp), an application bundle
// Applications/Big.app and N property lists (default 5,000) in the home's Library/LaunchAgents,
// with HOME and the XDG folders pointed inside that folder. The model holds the application as
// its analysis would (the bundle and each list an area); the main window shows the applications
// page; the sheet opens as the page's "Uninstall" opens it, every area ticked; once its held
// second has passed, its button deletes them permanently. A 4 ms timer measures how late each
// of its ticks comes. Prints a line per phase and last
//   areas=.. open_stall_ms=.. uninstall_max_stall_ms=.. uninstall_seconds=..
// The folder is removed at the end, whatever happened.
#include "ApplicationScanner.h"
#include "RemovalButton.h"
#include "ScratchFolder.h"
#include "UninstallBench.h"
#include "UninstallSheet.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

int run(int argc, char **argv, const QByteArray &parentArg, int areas, Scratch &scratch)
{
    const QByteArray base = makeScratch(scratch, parentArg, true);
    if (base.isEmpty())
        return 1;
    QApplication app(argc, argv);

    const QByteArray bundleBytes = base + "/Applications/Big.app";
    const QByteArray agentsBytes = base + "/home/Library/LaunchAgents";
    for (const QByteArray &folder : {base + "/Applications", bundleBytes, bundleBytes + "/Contents", base + "/home/Library", agentsBytes})
        if (::mkdir(folder.constData(), 0755) != 0 && errno != EEXIST) {
            std::perror("vellumo-uninstall-areas-bench: making the folders");
            return 1;
        }
    if (!writeSmallFile(bundleBytes + "/Contents/Big", 4096)) {
        std::perror("vellumo-uninstall-areas-bench: writing the bundle");
        return 1;
    }
    for (int i = 0; i < areas; ++i)
        if (!writeSmallFile(agentsBytes + "/org.example.Big.agent-" + QByteArray::number(i) + ".plist", 300)) {
            std::perror("vellumo-uninstall-areas-bench: writing the lists");
            return 1;
        }

    // The application's analysis, as the app runs it: the bundle and each list an area.
    const QString bundle = QString::fromLocal8Bit(bundleBytes);
    const InstalledApplication big{QStringLiteral("Big"), QStringLiteral("org.example.Big"), bundle};
    const ApplicationReport analysis = ApplicationScanner::report(big, QString::fromLocal8Bit(base + "/home"), false);

    UninstallBench bench(analysis);
    AppModel *model = bench.model;
    MainView *window = bench.window;
    // The report was judged long before anyone asks for its sheet.
    pause(1'000);

    LatenessProbe probe;
    UninstallSheet *sheet = nullptr;
    const double open = measureAction(probe, "open", [model] { model->reviewUninstall(); }, [&] {
        QDialog *dialog = window->uninstallSheet();
        sheet = dialog && dialog->isVisible() ? dialog->findChild<UninstallSheet *>() : nullptr;
        return sheet != nullptr;
    }, 60'000).worst;
    if (!sheet || !sheet->removalButton()) {
        std::fprintf(stderr, "vellumo-uninstall-areas-bench: the sheet did not open (%s)\n",
                     qPrintable(model->message().value_or(model->status())));
        return 1;
    }
    // Every area ticked, as the user would tick them: one change of the selection.
    QSet<QString> all;
    for (const ApplicationArea &area : analysis.areas)
        all.insert(area.tree.path());
    const double tick = measureAction(probe, "tick", [model, all] { model->setUninstallSelection(all); }, [] { return true; },
                                      10'000).worst;
    pause(1'500);
    if (!sheet->removalButton()->isEnabled()) {
        std::fprintf(stderr, "vellumo-uninstall-areas-bench: the sheet's button is disabled\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    const double uninstall =
        measureAction(probe, "uninstall", [sheet] { sheet->removalButton()->click(); },
                      [&] { return !model->removing() && !window->uninstallSheet(); }, 3'600'000)
            .worst;
    const double seconds = clock.elapsed() / 1e3;
    const bool gone = ::access(bundleBytes.constData(), F_OK) != 0 && ::rmdir(agentsBytes.constData()) == 0;
    std::printf("uninstall: seconds=%.2f all_gone=%d status=\"%s\"\n", seconds, int(gone), qPrintable(model->status()));
    if (!gone) {
        std::fprintf(stderr, "vellumo-uninstall-areas-bench: not everything went (%s)\n",
                     qPrintable(model->message().value_or(QString())));
        return 1;
    }

    std::printf("areas=%lld open_stall_ms=%.1f tick_stall_ms=%.1f uninstall_max_stall_ms=%.1f uninstall_seconds=%.2f\n",
                qint64(analysis.areas.size()), open, tick, uninstall, seconds);
    std::fflush(stdout);
    delete window;
    delete model;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return scratchMain(argc, argv, "vellumo-uninstall-areas-bench", 5'000, [&](const ScratchArguments &arguments, Scratch &scratch) {
        return run(argc, argv, arguments.parent, arguments.files, scratch);
    });
}
