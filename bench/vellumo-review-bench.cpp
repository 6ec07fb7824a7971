// How late the GUI thread's event loop runs while a large removal is reviewed and carried out,
// offscreen:
//   vellumo-review-bench [--files N] [PARENT]
// Builds, in a new folder under PARENT (default $TMPDIR, else /tmp), a folder of N small files
// (default 99,000) and 1,000 folders of three files each, and a Trash of its own
// ($XDG_DATA_HOME points inside the folder: the user's Trash is never touched). The model
// scans it; the main window shows the explorer page with the review sheet wired in; "Select
// visible" ticks every row; the review opens; its button starts moving everything to that
// Trash, and Cancel stops the run a third of the way; the rest is reviewed again and moved to
// the end. A 4 ms timer, ticking before each click, measures how late each of its ticks comes
// in each phase. Prints a line per phase and last
//   select_stall_ms=.. review_open_stall_ms=.. removal_max_stall_ms=.. cancel_stall_ms=.. removal_seconds=..
// The folder is removed at the end, whatever happened.
#include "BenchWindow.h"
#include "BrowserView.h"
#include "LatenessProbe.h"
#include "Paths.h"
#include "RemovalButton.h"
#include "RemovalReviewSheet.h"
#include "ScratchFolder.h"
#include "SettingsStore.h"
#include "Trash.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 1'000;
constexpr int kFilesPerFolder = 3;

bool buildTree(const QByteArray &root, int looseFiles)
{
    if (::mkdir(root.constData(), 0755) != 0)
        return false;
    for (int i = 0; i < looseFiles; ++i)
        if (!writeSmallFile(root + "/file-" + QByteArray::number(i), 100 + i % 900))
            return false;
    for (int f = 0; f < kFolders; ++f) {
        const QByteArray folder = root + "/folder-" + QByteArray::number(f);
        if (::mkdir(folder.constData(), 0755) != 0)
            return false;
        for (int i = 0; i < kFilesPerFolder; ++i)
            if (!writeSmallFile(folder + "/part-" + QByteArray::number(i), 1000))
                return false;
    }
    return true;
}

int run(int argc, char **argv, const QByteArray &parentArg, int looseFiles, Scratch &scratch)
{
    // Settings, caches and above all the Trash stay in the scratch folder.
    const QByteArray base = makeScratch(scratch, parentArg, false);
    if (base.isEmpty())
        return 1;
    QApplication app(argc, argv);

    const QByteArray tree = base + "/tree";
    QElapsedTimer clock;
    clock.start();
    if (!buildTree(tree, looseFiles)) {
        std::perror("vellumo-review-bench: building the tree");
        return 1;
    }
    const QString treePath = QString::fromLocal8Bit(tree);
    std::printf("build: entries=%d seconds=%.2f\n", looseFiles + kFolders * (1 + kFilesPerFolder), clock.elapsed() / 1e3);
    const QString trash = Trash::defaultHomeTrash();
    if (!Paths::isStrictlyUnder(trash, scratch.path) || Trash(trash).trashFor(treePath + "/file-0") != trash) {
        std::fprintf(stderr, "vellumo-review-bench: the items would not go to the scratch Trash (%s)\n", qPrintable(trash));
        return 1;
    }

    const std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    AppModel::Environment env = AppModel::Environment::standard();
    env.trackJunkScanned = {};
    env.removal.trackCleanedUp = {};
    auto *model = new AppModel(&AppModel::defaultMoveToTrash, &AppModel::defaultDeletePermanently, *settings, env);
    model->setRemovalMovesToTrash(true);
    const BenchWindow shell(*model, *settings);
    MainView *window = shell.window;
    model->setPage(Page::explorer);
    pause(200);

    clock.restart();
    model->scanFolder(treePath);
    settle([&] { return !model->busy(); }, 600'000);
    pause(300);
    std::printf("scan: seconds=%.2f rows=%lld\n", clock.elapsed() / 1e3,
                model->root() ? qint64(model->root()->children().size()) : 0LL);
    auto *browser = qobject_cast<BrowserView *>(window->pageWidget());
    if (!model->root() || !browser) {
        std::fprintf(stderr, "vellumo-review-bench: no tree shown (%s)\n", qPrintable(model->status()));
        return 1;
    }
    ItemTable *table = browser->itemTable();

    LatenessProbe probe;
    // Until the ticks are shown and counted, and the review can be asked for.
    const Phase select = measureAction(probe, "select", [table] { table->selectVisibleButton()->click(); },
                                 [&] { return !model->selected().isEmpty() && table->reviewButton()->isEnabled(); },
                                 600'000);
    std::printf("select: selected=%lld\n", qint64(model->selected().size()));

    // Opens the review of the selection; the sheet, or null when it did not open.
    const auto review = [&](const char *name, Phase &phase) -> RemovalReviewSheet * {
        clock.restart();
        double openMs = 0;
        phase = measureAction(probe, name, [table] { table->reviewButton()->click(); }, [&] {
            if (!window->reviewSheet())
                return false;
            openMs = double(clock.elapsed());
            return true;
        }, 600'000);
        std::printf("%s: ms=%.0f pending=%lld\n", name, openMs, qint64(model->pending().size()));
        auto *sheet = window->reviewSheet() ? window->reviewSheet()->findChild<RemovalReviewSheet *>() : nullptr;
        if (!sheet)
            std::fprintf(stderr, "vellumo-review-bench: the review did not open\n");
        return sheet;
    };

    // A third of the items go, then Cancel: the run stops and the window takes in what went.
    Phase open;
    RemovalReviewSheet *sheet = review("review_open", open);
    if (!sheet)
        return 1;
    const qint64 total = model->pending().size();
    const auto remove = [&sheet] { sheet->removalButton()->click(); };
    const Phase started = measureAction(probe, "removal_started", remove, [&] {
        return !model->removing() || model->removalProgress().done >= total / 3;
    }, 3'600'000, 0);
    const Phase cancel = measureAction(probe, "cancel", [sheet] { sheet->cancelButton()->click(); },
                                 [&] { return !model->removing() && !window->reviewSheet() && table->reviewButton()->isEnabled(); },
                                 600'000);
    std::printf("cancel: rows_left=%lld selected=%lld status=\"%s\"\n",
                model->root() ? qint64(model->root()->children().size()) : -1LL, qint64(model->selected().size()),
                qPrintable(model->status()));

    // The rest, still ticked, reviewed again and removed to the end.
    Phase reopen;
    sheet = review("review_reopen", reopen);
    if (!sheet)
        return 1;
    clock.restart();
    const Phase rest = measureAction(probe, "removal", remove, [&] { return !model->removing(); }, 3'600'000);
    const double removalSeconds = clock.elapsed() / 1e3;
    const qint64 trashed = QDir(trash + QStringLiteral("/files"), QString(), QDir::NoSort,
                                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                               .count();
    std::printf("removal: seconds=%.2f rows_left=%lld trashed=%lld status=\"%s\"\n", removalSeconds,
                model->root() ? qint64(model->root()->children().size()) : -1LL, trashed, qPrintable(model->status()));

    std::printf("select_stall_ms=%.1f review_open_stall_ms=%.1f removal_max_stall_ms=%.1f cancel_stall_ms=%.1f "
                "removal_seconds=%.2f\n",
                select.worst, std::max(open.worst, reopen.worst), std::max(started.worst, rest.worst), cancel.worst,
                removalSeconds);
    std::fflush(stdout);
    delete window;
    delete model;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return scratchMain(argc, argv, "vellumo-review-bench", 99'000, [&](const ScratchArguments &arguments, Scratch &scratch) {
        return run(argc, argv, arguments.parent, arguments.files, scratch);
    });
}
