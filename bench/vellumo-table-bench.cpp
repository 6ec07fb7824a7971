// The item table over a folder of 100,000 children, offscreen:
//   build_ms: from a scanned tree in the model to the table's model built and its first screen
//             painted (the explorer page's table, 900 × 700);
//   refresh_ms: one selection change, from the model's change to the repainted screen
//             (the median of 21 changes).
// Prints one last line: build_ms=B refresh_ms=R
#include "ItemTable.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kChildren = 100'000;
    const QString root = QStringLiteral("/home/bench/big");
    QList<DiskEntry> children;
    children.reserve(kChildren);
    const DiskEntry::ParentPath parent(root);
    for (int i = 0; i < kChildren; ++i) {
        const QByteArray name = "file-" + QByteArray::number(i) + ".dat";
        children.append(DiskEntry::make(parent, name, kChildren - i, false, false, false, 0, {}, false));
    }
    const DiskEntry tree(root, qint64(kChildren) * (kChildren + 1) / 2, true, false, std::nullopt, children, false);

    const std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    AppModel::Environment env;
    env.home = QStringLiteral("/home/bench");
    env.readHomeVolumeCapacity = [] { return std::pair<qint64, qint64>(0, 0); };
    env.hasFullDiskAccess = [](const QString &) { return true; };
    env.largeFileThresholdBytes = [] { return qint64(100'000'000); };
    AppModel model([](const QString &) {}, [](const QString &) {}, *settings, env);
    model.setPage(Page::explorer);
    model.setRoot(tree);

    QElapsedTimer timer;
    timer.start();
    ItemTable table(model, &ThemeColors::fallback);
    table.resize(900, 700);
    table.show();
    table.list()->viewport()->repaint();
    const double buildMs = timer.nsecsElapsed() / 1e6;

    std::vector<double> refreshes;
    for (int i = 0; i < 21; ++i) {
        const QString path = children[(i * 7) % 12].path();
        timer.restart();
        model.setSelected({path});
        table.flush();
        table.list()->viewport()->repaint();
        refreshes.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(refreshes.begin(), refreshes.end());
    std::printf("rows=%d visible_rows=%d\n", table.rows()->rowCount(),
                table.list()->viewport()->height() / ItemDelegate::kRowHeight + 1);
    std::printf("build_ms=%.1f refresh_ms=%.2f\n", buildMs, refreshes[refreshes.size() / 2]);
    return 0;
}
