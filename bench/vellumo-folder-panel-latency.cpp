// How late the GUI thread's event loop runs while the folder panel lists a folder of many files,
// offscreen:
//   vellumo-folder-panel-latency [--files N] [PARENT]
// Builds, in a new folder under PARENT (default $TMPDIR, else /tmp), a home folder holding
// `big`: N small files with no extension (default 50,000; a type told from the content would
// need each one read) and ten folders. Opens the "Analyze folder" panel over the main window, types
// the path of `big` into its path field one key at a time (the panel lists each folder as the
// path grows), enters one of its folders, then closes the panel, while a 4 ms timer measures how late
// each of its ticks comes. Prints a line per phase and last
//   open_stall_ms=.. type_max_stall_ms=.. enter_stall_ms=.. close_stall_ms=.. max_stall_ms=..
// The folder is removed at the end, whatever happened.
#include "BenchWindow.h"
#include "FolderPanel.h"
#include "LatenessProbe.h"
#include "ScanPanels.h"
#include "ScratchFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace {

constexpr int kKeyGapMs = 80;

bool buildFolder(const QByteArray &big, int files)
{
    if (::mkdir(big.constData(), 0755) != 0)
        return false;
    for (int i = 0; i < 10; ++i)
        if (::mkdir((big + "/folder-" + QByteArray::number(i)).constData(), 0755) != 0)
            return false;
    for (int i = 0; i < files; ++i)
        if (!writeSmallFile(big + "/item-" + QByteArray::number(i), 1 + i % 64))
            return false;
    return writtenBack(big);
}

void typeText(QWidget *field, const QString &text)
{
    for (QChar c : text) {
        const int key = c.toUpper().unicode();
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
        pause(kKeyGapMs);
    }
}

int run(int argc, char **argv, const QByteArray &parentArg, int files, Scratch &scratch)
{
    // The panel opens on the home folder: the scratch one.
    const QByteArray base = makeScratch(scratch, parentArg, true);
    if (base.isEmpty())
        return 1;
    QApplication app(argc, argv);

    const QByteArray bigBytes = base + "/home/big";
    QElapsedTimer clock;
    clock.start();
    if (!buildFolder(bigBytes, files)) {
        std::perror("vellumo-folder-panel-latency: building the folder");
        return 1;
    }
    const QString big = QString::fromLocal8Bit(bigBytes);
    std::printf("build: files=%d seconds=%.2f\n", files, clock.elapsed() / 1e3);

    // Over the app's main window, as the app opens it.
    const std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    AppModel::Environment env = AppModel::Environment::standard();
    env.trackJunkScanned = {};
    auto *model = new AppModel(&AppModel::defaultMoveToTrash, &AppModel::defaultDeletePermanently, *settings, env);
    const BenchWindow shell(*model, *settings);
    MainView *window = shell.window;
    pause(1'000);

    LatenessProbe probe;
    std::unique_ptr<FolderPanel> panel;
    const double open = measureAction(probe, "open", [&] {
        panel = ScanPanels::folderPanel(QStringLiteral("Analyze folder"), window);
        panel->show();
    }, [&] { return panel && panel->isVisible() && !panel->listing(); }, 10'000, 500).worst;
    QLineEdit *field = panel->pathField();
    field->setFocus();
    field->clear();

    // As typed: every prefix of the path, the panel listing each folder on the way.
    const double typed = measureAction(probe, "type", [&] { typeText(field, big + QLatin1Char('/')); },
                                       [&] { return !panel->listing(); }, 120'000, 500)
                             .worst;
    const int shown = int(panel->shownNames().size());
    std::printf("listed: folders_shown=%d\n", shown);
    if (shown != 10) {
        std::fprintf(stderr, "vellumo-folder-panel-latency: the panel did not list the ten folders of %s\n", qPrintable(big));
        return 1;
    }
    const double enter = measureAction(probe, "enter", [&] { panel->showFolder(big + QStringLiteral("/folder-3")); },
                                       [&] { return !panel->listing(); }, 60'000, 500)
                             .worst;

    const double close = measureAction(probe, "close", [&] {
        panel->reject();
        panel.reset();
    }, [&] { return !panel; }, 60'000).worst;

    const double worst = std::max({open, typed, enter, close});
    std::printf("open_stall_ms=%.1f type_max_stall_ms=%.1f enter_stall_ms=%.1f close_stall_ms=%.1f max_stall_ms=%.1f\n", open,
                typed, enter, close, worst);
    std::fflush(stdout);
    delete window;
    delete model;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return scratchMain(argc, argv, "vellumo-folder-panel-latency", 50'000, [&](const ScratchArguments &arguments, Scratch &scratch) {
        return run(argc, argv, arguments.parent, arguments.files, scratch);
    });
}
