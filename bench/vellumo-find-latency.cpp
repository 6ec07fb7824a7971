// How late the GUI thread's event loop runs while Find lists items thousands of folders deep
// and the pointer moves over them, offscreen:
//   vellumo-find-latency [--depth N] [--every K]
// Makes a chain of N nested folders (default 4,000) under $TMPDIR with a file named
// "marker-<level>" at every K-th level from the middle down (default 20), so most found paths
// are far longer than the system's path limit; then the main window's Find page searches every
// folder for "marker" (the walk), the pointer moves over every found row and the list scrolls
// through them. A 4 ms timer measures how late each of its ticks comes. Prints a line per phase
// and one last line: find_max_stall_ms=F hover_max_stall_ms=H found=R.
#include "BrowserView.h"
#include "FileDescriptor.h"
#include "ItemTable.h"
#include "LatenessProbe.h"
#include "MainView.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray levelName(int level)
{
    return "level" + QByteArray::number(level).rightJustified(5, '0');
}

// The chain, each folder made relative to its parent (its path outgrows PATH_MAX).
bool makeChain(const QByteArray &top, int depth, int every)
{
    FileDescriptor dir(::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 1; dir.isOpen() && level <= depth; ++level) {
        const QByteArray name = levelName(level);
        if (::mkdirat(dir.get(), name.constData(), 0755) != 0)
            return false;
        FileDescriptor next(::openat(dir.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (level >= depth / 2 && level % every == 0) {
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

// Removes the chain from the bottom up, relative to each folder: no path is spelled out.
void removeChain(const QByteArray &top, int depth)
{
    std::vector<int> fds{::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    for (int level = 1; level <= depth && fds.back() >= 0; ++level)
        fds.push_back(::openat(fds.back(), levelName(level).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    for (int level = int(fds.size()) - 1; level >= 1; --level) {
        if (fds[level] >= 0) {
            const QByteArray file = "marker-" + QByteArray::number(level);
            ::unlinkat(fds[level], file.constData(), 0);
            ::close(fds[level]);
        }
        if (fds[level - 1] >= 0)
            ::unlinkat(fds[level - 1], levelName(level).constData(), AT_REMOVEDIR);
    }
    if (fds.front() >= 0)
        ::close(fds.front());
}

std::vector<double> measure(LatenessProbe &probe, const char *phase, const std::function<void()> &work)
{
    probe.start();
    work();
    std::vector<double> stalls = probe.stop();
    report(phase, stalls, probe.worstStallCpuMs());
    return stalls;
}

double worstOf(const std::vector<double> &stalls)
{
    return stalls.empty() ? 0 : *std::max_element(stalls.begin(), stalls.end());
}

void moveTo(QWidget *widget, const QPoint &at)
{
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)),
                                                        Qt::NoButton, Qt::NoButton, Qt::NoModifier));
}

} // namespace

int main(int argc, char **argv)
{
    int depth = 4000;
    int every = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--depth") == 0)
            depth = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--every") == 0)
            every = std::atoi(argv[i + 1]);
    }
    if (depth < 2 || every < 1 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: vellumo-find-latency [--depth N] [--every K]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/vellumo-find-latency-XXXXXX"));
    const QByteArray top = QFile::encodeName(scratch.path());
    if (!scratch.isValid() || !makeChain(top, depth, every)) {
        std::fprintf(stderr, "vellumo-find-latency: could not make the chain under %s\n", top.constData());
        removeChain(top, depth);
        return 1;
    }

    const std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    AppModel::Environment env = AppModel::Environment::standard();
    env.home = scratch.path();
    env.trackJunkScanned = {};
    auto *model = new AppModel(&AppModel::defaultMoveToTrash, &AppModel::defaultDeletePermanently, *settings, env);
    ShellServices services;
    services.makePage = [](Page page, AppModel &m, QWidget *parent) -> QWidget * {
        return BrowserRules::serves(page) ? new BrowserView(m, BrowserView::Look{}, parent) : nullptr;
    };
    auto *window = new MainView(*model, services, *settings, QStringLiteral("bench"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(MainView::kDefaultSize);
    window->show();
    model->setPage(Page::find);
    model->setFindDeep(true);
    pause(200);
    auto *browser = qobject_cast<BrowserView *>(window->pageWidget());
    if (!browser) {
        std::fprintf(stderr, "vellumo-find-latency: no find page\n");
        return 1;
    }
    ItemTable *table = browser->itemTable();

    LatenessProbe probe;
    const std::vector<double> find = measure(probe, "find", [&] {
        model->setFindQuery(QStringLiteral("marker"));
        probe.act([model] { model->find(); });
        pause(50);
        settle([&] { return !model->finding(); }, 600'000);
        pause(500); // the rows' verdicts and first screens
    });
    const int found = table->rows()->rowCount();

    const std::vector<double> hover = measure(probe, "hover", [&] {
        QWidget *viewport = table->list()->viewport();
        QScrollBar *bar = table->list()->verticalScrollBar();
        for (int pass = 0; pass < 2; ++pass) {
            bar->setValue(pass == 0 ? bar->minimum() : bar->maximum());
            for (int y = 2; y < viewport->height(); y += 9) {
                moveTo(viewport, QPoint(viewport->width() - 60, y));
                pause(8);
            }
        }
        for (int step = 0; step <= 20; ++step) {
            probe.act([bar, step] { bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * step / 20); });
            pause(30);
        }
    });

    std::printf("find_max_stall_ms=%.1f hover_max_stall_ms=%.1f found=%d\n", worstOf(find), worstOf(hover), found);
    std::fflush(stdout);
    removeChain(top, depth);
    std::_Exit(0);
}
