// How late the GUI thread's event loop runs while Find lists items thousands of folders deep
// and the pointer moves over them, offscreen:
//   vellumo-find-latency [--files N] [PARENT]
// Makes, in a scratch folder under PARENT (default $TMPDIR), a chain of N nested folders
// (default 4,000) with a file named "marker-<level>" at every 20th level from the middle down, so
// most found paths are far longer than the system's path limit; then the main window's Find
// page searches every folder of that home for "marker" (the walk), the pointer moves over every
// found row and the list scrolls through them. The 4 ms probe measures how late each of its
// ticks comes. Prints a line per phase and last: find_max_stall_ms=F hover_max_stall_ms=H found=R.
#include "BenchWindow.h"
#include "FileDescriptor.h"
#include "ItemTable.h"
#include "LatenessProbe.h"
#include "ScratchFolder.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray levelName(int level)
{
    return "level" + QByteArray::number(level).rightJustified(5, '0');
}

// The chain, each folder made relative to its parent (its path outgrows PATH_MAX).
constexpr int kEvery = 20;

bool makeChain(const QByteArray &top, int depth)
{
    FileDescriptor dir(::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 1; dir.isOpen() && level <= depth; ++level) {
        const QByteArray name = levelName(level);
        if (::mkdirat(dir.get(), name.constData(), 0755) != 0)
            return false;
        FileDescriptor next(::openat(dir.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (level >= depth / 2 && level % kEvery == 0) {
            const QByteArray file = "marker-" + QByteArray::number(level);
            const int fd = ::openat(next.get(), file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, "x", 1) != 1) {
                if (fd >= 0)
                    ::close(fd);
                return false;
            }
            ::close(fd);
        }
        dir = std::move(next);
    }
    return dir.isOpen();
}

void moveTo(QWidget *widget, const QPoint &at)
{
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)),
                                                        Qt::NoButton, Qt::NoButton, Qt::NoModifier));
}

} // namespace

int main(int argc, char **argv)
{
    return scratchMain(argc, argv, "vellumo-find-latency", 4000, [&](const ScratchArguments &arguments, Scratch &scratch) {
        const QByteArray base = makeScratch(scratch, arguments.parent, true);
        const QByteArray home = base + "/home";
        if (base.isEmpty() || !makeChain(home, arguments.files)) {
            std::fprintf(stderr, "vellumo-find-latency: could not make the chain under %s\n", home.constData());
            return 1;
        }
        QApplication app(argc, argv);
        const std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
        AppModel::Environment env = AppModel::Environment::standard();
        env.home = QString::fromLocal8Bit(home);
        env.trackJunkScanned = {};
        auto *model = new AppModel(&AppModel::defaultMoveToTrash, &AppModel::defaultDeletePermanently, *settings, env);
        BenchWindow bench(*model, *settings);
        model->setPage(Page::find);
        model->setFindDeep(true);
        pause(200);
        auto *browser = qobject_cast<BrowserView *>(bench.window->pageWidget());
        if (!browser) {
            std::fprintf(stderr, "vellumo-find-latency: no find page\n");
            return 1;
        }
        ItemTable *table = browser->itemTable();

        LatenessProbe probe;
        model->setFindQuery(QStringLiteral("marker"));
        // Until the search has ended, and its rows' verdicts and first screens are in.
        const Phase find = measureAction(probe, "find", [model] { model->find(); }, [model] { return !model->finding(); },
                                         600'000, 500);
        const int found = table->rows()->rowCount();

        QWidget *viewport = table->list()->viewport();
        QScrollBar *bar = table->list()->verticalScrollBar();
        const Phase hover = measureAction(
            probe, "hover",
            [&] {
                // As a hand moves: a step every 8 ms down the rows at the top and at the end of
                // the list, then the list scrolled through in 20 steps.
                int at = 0;
                for (int pass = 0; pass < 2; ++pass) {
                    QTimer::singleShot(at, bar, [bar, pass] { bar->setValue(pass == 0 ? bar->minimum() : bar->maximum()); });
                    for (int y = 2; y < viewport->height(); y += 9)
                        QTimer::singleShot(at += 8, viewport, [viewport, y] { moveTo(viewport, QPoint(viewport->width() - 60, y)); });
                }
                for (int step = 0; step <= 20; ++step)
                    QTimer::singleShot(at += 30, bar, [bar, step] {
                        bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * step / 20);
                    });
            },
            [] { return true; }, 1000, 3000);

        std::printf("find_max_stall_ms=%.1f hover_max_stall_ms=%.1f found=%d\n", find.worst, hover.worst, found);
        std::fflush(stdout);
        delete bench.window;
        delete model;
        return 0;
    });
}
