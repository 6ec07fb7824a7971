// How late the GUI thread's event loop runs while the app works, offscreen:
//   vellumo-ui-latency PATH
//   vellumo-ui-latency --flat N
// The main window shows the explorer page while the model scans PATH (for example a tree of
// vellumo-make-tree), or a folder of N one-byte files made under $TMPDIR for the run (and
// removed after it); then while the result is shown and a filter is typed into "Search this
// view" one key at a time, then erased; then while the same folder is scanned again and the
// previous tree is let go of. A 4 ms timer measures how late each of its ticks comes.
// Prints a line per phase and one last line: max_stall_ms=M p99_ms=P (over every phase).
#include "BrowserView.h"
#include "LatenessProbe.h"
#include "MainView.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

void typeKey(QWidget *field, int key, const QString &text)
{
    QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// N one-byte files in one folder: every row the same size, so names decide their order.
bool makeFlatFolder(const QString &folder, long count)
{
    const QByteArray base = QFile::encodeName(folder);
    const int dir = ::open(base.constData(), O_RDONLY | O_DIRECTORY);
    if (dir < 0)
        return false;
    for (long i = 0; i < count; ++i) {
        const QByteArray name = "file " + QByteArray::number(qlonglong(i)) + ".txt";
        const int fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, "x", 1) != 1) {
            if (fd >= 0)
                ::close(fd);
            ::close(dir);
            return false;
        }
        ::close(fd);
    }
    // Written back before the run: the kernel flushing a million new files meanwhile would take
    // the cores the measurement is about.
    ::syncfs(dir);
    ::close(dir);
    return true;
}

std::vector<double> measure(LatenessProbe &probe, const char *phase, const std::function<void()> &work)
{
    probe.start();
    work();
    std::vector<double> stalls = probe.stop();
    report(phase, stalls, probe.worstStallCpuMs());
    return stalls;
}

} // namespace

int main(int argc, char **argv)
{
    const bool flat = argc == 3 && std::strcmp(argv[1], "--flat") == 0;
    if (argc != 2 && !flat) {
        std::fprintf(stderr, "usage: vellumo-ui-latency PATH | --flat N\n");
        return 2;
    }
    // A line per phase as it ends, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString path;
    // Only a flat run makes a folder of its own.
    std::optional<QTemporaryDir> scratch;
    if (flat) {
        const long count = std::atol(argv[2]);
        scratch.emplace(QDir::tempPath() + QStringLiteral("/vellumo-ui-latency-XXXXXX"));
        path = scratch->path() + QStringLiteral("/flat");
        if (!scratch->isValid() || count < 1 || !QDir().mkdir(path) || !makeFlatFolder(path, count)) {
            std::fprintf(stderr, "vellumo-ui-latency: could not make %ld files under %s\n", count, qPrintable(scratch->path()));
            return 1;
        }
    } else {
        path = QString::fromLocal8Bit(argv[1]);
    }

    const std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    AppModel::Environment env = AppModel::Environment::standard();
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
    model->setPage(Page::explorer);
    pause(200);

    LatenessProbe probe;
    std::vector<double> all;
    const auto keep = [&all](const std::vector<double> &stalls) { all.insert(all.end(), stalls.begin(), stalls.end()); };

    keep(measure(probe, "scan", [&] {
        model->scanFolder(path);
        settle([&] { return !model->busy(); }, 600'000);
        pause(300); // the result's first screens
    }));
    if (!model->root()) {
        std::fprintf(stderr, "vellumo-ui-latency: the scan gave no tree (%s)\n", qPrintable(model->status()));
        return 1;
    }

    auto *browser = qobject_cast<BrowserView *>(window->pageWidget());
    QLineEdit *field = browser ? browser->toolbar()->searchField() : nullptr;
    if (!field) {
        std::fprintf(stderr, "vellumo-ui-latency: no filter field\n");
        return 1;
    }
    ItemTable *table = browser->itemTable();
    field->setFocus();
    const QString typed = QStringLiteral("file 1");
    qsizetype matched = 0;
    double answerMs = 0;
    keep(measure(probe, "filter", [&] {
        for (QChar c : typed) {
            typeKey(field, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A, QString(c));
            pause(120);
        }
        // How long the last key's answer takes to show, beyond the pauses.
        QElapsedTimer answer;
        answer.start();
        settle([&] { return !table->filtering(); }, 600'000);
        answerMs = double(answer.elapsed());
        pause(50);
        matched = table->rows()->rowCount();
        for (int i = 0; i < typed.size(); ++i) {
            typeKey(field, Qt::Key_Backspace, QString());
            pause(120);
        }
        settle([&] { return !table->filtering(); }, 600'000);
    }));
    std::printf("filter: \"%s\" kept %lld of %lld rows, last answer %.0f ms after the pauses\n", qPrintable(typed),
                qlonglong(matched), qlonglong(model->currentFolder() ? model->currentFolder()->children().size() : 0),
                answerMs);

    keep(measure(probe, "rescan", [&] {
        model->scanFolder(path);
        settle([&] { return !model->busy(); }, 600'000);
        settle([&] { return !table->filtering(); }, 600'000);
        pause(500); // the new result's screens, and the old tree let go of
    }));

    const double worst = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    std::printf("max_stall_ms=%.1f p99_ms=%.1f\n", worst, percentile(all, 0.99));
    std::fflush(stdout);
    // Freeing a million entries would only time the allocator: the process ends here.
    if (scratch)
        scratch->remove();
    std::_Exit(0);
}
