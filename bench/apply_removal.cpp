// How long the GUI thread spends pruning the model after a removal: a scanned tree of
// folders × files, with removed paths spread across it.
#include "Model.h"
#include "SettingsStore.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// Builds the tree in memory only, from the leaves up, since each entry is made with its finished
// children and their summed size. With 100 files a folder totals 100 × 4096 + 4950 = 414,550
// bytes.
DiskEntry buildTree(int folders, int filesPerFolder)
{
    const QString root = QStringLiteral("/bench/root");
    QList<DiskEntry> tops;
    for (int f = 0; f < folders; ++f) {
        const QString folder = root + QStringLiteral("/folder%1").arg(f);
        QList<DiskEntry> files;
        qint64 total = 0;
        for (int i = 0; i < filesPerFolder; ++i) {
            files.append(DiskEntry::make(folder, QStringLiteral("file%1.bin").arg(i), 4096 + i, false, false, false, 0, {}, false));
            total += 4096 + i;
        }
        DiskEntry::sortBySizeThenName(files);
        tops.append(DiskEntry::make(root, QStringLiteral("folder%1").arg(f), total, true, false, false, 0, std::move(files), false));
    }
    DiskEntry::sortBySizeThenName(tops);
    // The sum is taken before tops is moved into the root entry.
    qint64 total = 0;
    for (const DiskEntry &t : tops)
        total += t.bytes();
    return DiskEntry::make(QStringLiteral("/bench"), QStringLiteral("root"), total, true, false, false, 0, std::move(tops), false);
}

void ApplyRemoval(benchmark::State &state)
{
    const int folders = int(state.range(0));
    const int removedCount = int(state.range(1));
    const DiskEntry tree = buildTree(folders, 100);
    QSet<QString> removed;
    // Spreads the removals evenly: 1000 folders and 10 removals pick folders 0, 100, ... 900, with
    // files 0 to 9. The paths must match those buildTree makes.
    for (int i = 0; i < removedCount; ++i)
        removed.insert(QStringLiteral("/bench/root/folder%1/file%2.bin").arg(i * folders / removedCount).arg(i % 100));
    auto settings = SettingsStore::inMemory();
    AppModel::Environment env;
    env.home = QStringLiteral("/bench/home");
    env.readHomeVolumeCapacity = [] { return std::pair<qint64, qint64>(1, 1); };
    // Both callbacks do nothing, as only the model's bookkeeping is measured.
    AppModel model([](const QString &) {}, [](const QString &) {}, *settings, env);
    for (auto _ : state) {
        // Pruning changes the model's tree, so each iteration gets the full one again, with the
        // clock stopped while it is set.
        state.PauseTiming();
        model.setRoot(tree);
        state.ResumeTiming();
        model.applyRemoval(removed, 1, false);
    }
    // Each folder counts as its 100 files plus itself, so 1000 folders give 101,000; the root is
    // left out.
    state.counters["entries"] = double(folders) * 101;
}
// Arguments are folders, then removed paths. The first two cases share a tree size and differ only
// in removals.
BENCHMARK(ApplyRemoval)->Args({1000, 10})->Args({1000, 1000})->Args({5000, 5000})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
