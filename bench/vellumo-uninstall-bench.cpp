// How late the GUI thread's event loop runs while an application of many small files is
// uninstalled for good, offscreen:
//   vellumo-uninstall-bench [--files N] [PARENT]
// Builds, in a new folder under PARENT (default $TMPDIR, else /tmp), an application bundle
// Applications/Big.app of N small files (default 100,000) in folders of 1,000, with HOME and
// the XDG folders pointed inside that folder. The model holds the bundle as its analysis would
// (the bundle scanned, one area); the main window shows the applications page; the uninstall
// sheet opens as the page's "Uninstall" opens it; once its held second has passed, its button
// deletes the bundle permanently. A 4 ms timer measures how late each of its ticks comes, from
// the click until the sheet has closed. Then the bundle is built again and its deletion is
// cancelled once a quarter of its files went: from the click on Cancel until the run has ended.
// Prints a line per phase and last
//   open_stall_ms=.. uninstall_max_stall_ms=.. uninstall_seconds=.. cancel_ms=..
// The folder is removed at the end, whatever happened.
#include "DiskScanner.h"
#include "RemovalButton.h"
#include "ScratchFolder.h"
#include "UninstallBench.h"
#include "UninstallSheet.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFilesPerFolder = 1'000;

// The bundle: its program, and the files in Contents/Resources/part-K, a thousand a folder.
bool buildBundle(const QByteArray &bundle, int files)
{
    for (const QByteArray &folder : {bundle, bundle + "/Contents", bundle + "/Contents/MacOS", bundle + "/Contents/Resources"})
        if (::mkdir(folder.constData(), 0755) != 0)
            return false;
    if (!writeSmallFile(bundle + "/Contents/MacOS/Big", 4096))
        return false;
    for (int made = 1, part = 0; made < files; ++part) {
        const QByteArray folder = bundle + "/Contents/Resources/part-" + QByteArray::number(part);
        if (::mkdir(folder.constData(), 0755) != 0)
            return false;
        for (int i = 0; i < kFilesPerFolder && made < files; ++i, ++made)
            if (!writeSmallFile(folder + "/resource-" + QByteArray::number(i), 100 + made % 900))
                return false;
    }
    return writtenBack(bundle);
}

int run(int argc, char **argv, const QByteArray &parentArg, int files, Scratch &scratch)
{
    // The home, its settings, caches and Trash stay in the scratch folder.
    const QByteArray base = makeScratch(scratch, parentArg, true);
    if (base.isEmpty())
        return 1;
    QApplication app(argc, argv);

    const QByteArray applications = base + "/Applications";
    const QByteArray bundleBytes = applications + "/Big.app";
    QElapsedTimer clock;
    clock.start();
    if (::mkdir(applications.constData(), 0755) != 0 || !buildBundle(bundleBytes, files)) {
        std::perror("vellumo-uninstall-bench: building the bundle");
        return 1;
    }
    const QString bundle = QString::fromLocal8Bit(bundleBytes);
    std::printf("build: files=%d seconds=%.2f\n", files, clock.elapsed() / 1e3);

    // What the application's analysis leaves in the model: the bundle measured, as one area.
    clock.restart();
    const DiskEntry tree = DiskScanner::scan(bundle);
    const InstalledApplication big{QStringLiteral("Big"), QStringLiteral("org.example.Big"), bundle};
    ApplicationReport analysis;
    analysis.application = big;
    analysis.areas = {ApplicationArea{ApplicationLocation{bundle, QStringLiteral("Application"), ApplicationDataKind::bundle, false}, tree}};
    std::printf("analysis: entries=%lld seconds=%.2f\n", qint64(DiskEntry::counts(tree).files), clock.elapsed() / 1e3);

    UninstallBench bench(analysis);
    AppModel *model = bench.model;
    MainView *window = bench.window;
    pause(300);

    LatenessProbe probe;
    UninstallSheet *sheet = nullptr;
    const double open = measureAction(probe, "open", [model] { model->reviewUninstall(); }, [&] {
        QDialog *dialog = window->uninstallSheet();
        sheet = dialog && dialog->isVisible() ? dialog->findChild<UninstallSheet *>() : nullptr;
        return sheet != nullptr;
    }, 60'000).worst;
    if (!sheet || !sheet->removalButton() || !model->uninstallSelection().contains(bundle)) {
        std::fprintf(stderr, "vellumo-uninstall-bench: the sheet did not open with the bundle ticked (%s)\n",
                     qPrintable(model->message().value_or(model->status())));
        return 1;
    }
    // The sheet's held second, and its first running check.
    pause(1'500);
    if (!sheet->removalButton()->isEnabled()) {
        std::fprintf(stderr, "vellumo-uninstall-bench: the sheet's button is disabled\n");
        return 1;
    }

    clock.restart();
    const double uninstall =
        measureAction(probe, "uninstall", [sheet] { sheet->removalButton()->click(); },
                      [&] { return !model->removing() && !window->uninstallSheet(); }, 3'600'000)
            .worst;
    const double seconds = clock.elapsed() / 1e3;
    const bool gone = !QFileInfo::exists(bundle);
    std::printf("uninstall: seconds=%.2f bundle_gone=%d applications_left=%lld status=\"%s\"\n", seconds, int(gone),
                qint64(model->applications().size()), qPrintable(model->status()));
    if (!gone) {
        std::fprintf(stderr, "vellumo-uninstall-bench: the bundle is still there (%s)\n",
                     qPrintable(model->message().value_or(QString())));
        return 1;
    }

    // Stopped in its middle.
    if (!buildBundle(bundleBytes, files)) {
        std::perror("vellumo-uninstall-bench: building the bundle again");
        return 1;
    }
    analysis.areas[0].tree = DiskScanner::scan(bundle);
    model->setApplications({big});
    model->setApplicationReports({{bundle, analysis}});
    model->setApplicationID(bundle);
    model->reviewUninstall();
    settle([&] {
        QDialog *dialog = window->uninstallSheet();
        sheet = dialog && dialog->isVisible() ? dialog->findChild<UninstallSheet *>() : nullptr;
        return sheet != nullptr;
    }, 60'000);
    pause(1'500);
    if (!sheet || !sheet->removalButton()->isEnabled() || !model->uninstallSelection().contains(bundle)) {
        std::fprintf(stderr, "vellumo-uninstall-bench: the second sheet is not ready\n");
        return 1;
    }
    sheet->removalButton()->click();
    settle([&] { return model->removalProgress().files >= files / 4 || !model->removing(); }, 3'600'000);
    if (!model->removing()) {
        std::fprintf(stderr, "vellumo-uninstall-bench: the deletion ended before it was cancelled\n");
        return 1;
    }
    const qint64 filesAtCancel = model->removalProgress().files;
    clock.restart();
    sheet->cancelButton()->click();
    const QString shown = sheet->countText();
    settle([&] { return !model->removing(); }, 3'600'000);
    const double cancelMs = clock.nsecsElapsed() / 1e6;
    const qint64 left = QFileInfo::exists(bundle) ? qint64(DiskEntry::counts(DiskScanner::scan(bundle)).files) : 0;
    std::printf("cancel: ms=%.1f files_deleted_at_click=%lld files_left=%lld shown=\"%s\" message=\"%s\"\n", cancelMs,
                filesAtCancel, left, qPrintable(shown),
                qPrintable(model->message().value_or(model->toast() ? model->toast()->title : QString())));
    if (left == 0) {
        std::fprintf(stderr, "vellumo-uninstall-bench: the cancelled deletion went to the end\n");
        return 1;
    }

    std::printf("open_stall_ms=%.1f uninstall_max_stall_ms=%.1f uninstall_seconds=%.2f cancel_ms=%.1f\n", open, uninstall,
                seconds, cancelMs);
    std::fflush(stdout);
    delete window;
    delete model;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return scratchMain(argc, argv, "vellumo-uninstall-bench", 100'000, [&](const ScratchArguments &arguments, Scratch &scratch) {
        return run(argc, argv, arguments.parent, arguments.files, scratch);
    });
}
