// How late the GUI thread's event loop runs while the app works, offscreen:
//   vellumo-ui-latency PATH
// The main window shows the explorer page while the model scans PATH (for example a tree of
// vellumo-make-tree), then while the result is shown and a filter is typed into "Search this
// view" one key at a time, then erased. A 4 ms timer measures how late each of its ticks comes.
// Prints a line per phase and one last line: max_stall_ms=M p99_ms=P (over both phases).
#include "BrowserView.h"
#include "LatenessProbe.h"
#include "MainView.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

void waitFor(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

void pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

void typeKey(QWidget *field, int key, const QString &text)
{
    QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vellumo-ui-latency PATH\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);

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

    probe.start();
    model->scanFolder(path);
    waitFor([&] { return !model->busy(); }, 600'000);
    pause(300); // the result's first screens
    const double scanCpu = probe.worstStallCpuMs();
    std::vector<double> scan = probe.stop();
    report("scan", scan, scanCpu);
    all.insert(all.end(), scan.begin(), scan.end());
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
    field->setFocus();
    probe.start();
    const QString typed = QStringLiteral("file 1");
    for (QChar c : typed) {
        typeKey(field, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A, QString(c));
        pause(120);
    }
    for (int i = 0; i < typed.size(); ++i) {
        typeKey(field, Qt::Key_Backspace, QString());
        pause(120);
    }
    const double filterCpu = probe.worstStallCpuMs();
    std::vector<double> filter = probe.stop();
    report("filter", filter, filterCpu);
    all.insert(all.end(), filter.begin(), filter.end());

    const double worst = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    std::printf("max_stall_ms=%.1f p99_ms=%.1f\n", worst, percentile(all, 0.99));
    std::fflush(stdout);
    // Freeing a million entries would only time the allocator: the process ends here.
    std::_Exit(0);
}
