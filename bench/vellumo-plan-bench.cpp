// How long the Smart Clean plan takes for 20,000 candidate entries spread over the six
// categories of a temporary home, with installed and running applications and held files.
// Prints the median of several runs; the last line is plan_ms=P.
#include "HeldFiles.h"
#include "PlatformProfile.h"
#include "SmartClean.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

// Builds a synthetic set of junk groups in memory, then times only SmartClean::buildPlan on it.
// The category roots are real folders in a temporary directory, but the entries below them are
// never created on disk. The groups, apps, held files and profile are prepared once before the
// loop, so every run gets the same arguments and setup stays out of the timings.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kEntries = 20'000;
    constexpr int kRuns = 7;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString home = dir.path() + QStringLiteral("/home");
    const QStringList roots = {
        QStringLiteral("Library/Caches"), QStringLiteral("Library/Logs"), QStringLiteral("Library/Developer/Xcode/DerivedData"),
        QStringLiteral("Library/Developer/Xcode/iOS DeviceSupport"), QStringLiteral("Library/Developer/CoreSimulator/Caches"),
        QStringLiteral(".cache"),
    };
    for (const QString &root : roots)
        QDir().mkpath(home + QLatin1Char('/') + root);

    SafeToDelete::Apps apps;
    for (int i = 0; i < 60; ++i)
        apps.installed.append({QStringLiteral("App %1").arg(i), QStringLiteral("com.example.app%1").arg(i)});
    // Marks nine apps as running: 0, 7, 14 up to 56.
    for (int i = 0; i < 60; i += 7)
        apps.runningBundleIDs.insert(QStringLiteral("com.example.app%1").arg(i));

    const QStringList names = SmartClean::categoryNames();
    QList<JunkGroup> groups;
    for (const QString &name : names)
        groups.append(JunkGroup{name, {}, {}, {}});
    QStringList held;
    for (int i = 0; i < kEntries; ++i) {
        // Doubles as an index into groups below, so categoryNames() must return at least as many
        // names as there are roots.
        const int category = i % int(roots.size());
        const QString parent = home + QLatin1Char('/') + roots.at(category);
        // Every fifth entry borrows an app's bundle ID as its prefix. Since i % 60 is then a
        // multiple of 5, only apps 0 and 35 are both running and named here: i = 35 gives
        // com.example.app35.helper35.
        const QString name = i % 5 == 0 ? QStringLiteral("com.example.app%1.helper%2").arg(i % 60).arg(i)
                                        : QStringLiteral("item-%1").arg(i);
        groups[category].entries.append(
            DiskEntry::make(parent, name, 4096 * (1 + i % 977), i % 3 != 0, false, false, 0, {}, false));
        // Indexes ending in 3 are never multiples of 5, so the 2,000 held paths all lie below
        // "item-" entries.
        if (i % 10 == 3)
            held.append(parent + QLatin1Char('/') + name + QStringLiteral("/data.db"));
    }
    for (JunkGroup &g : groups)
        DiskEntry::sortBySizeThenName(g.entries);
    const HeldFiles heldFiles(held);
    const PlatformProfile profile = PlatformProfile::linux(home);

    std::vector<double> runs;
    qsizetype offered = 0;
    int skipped = 0;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer timer;
        timer.start();
        const SmartClean::Plan plan =
            SmartClean::buildPlan(groups, apps, home, QStringLiteral("app.vellumo.Vellumo"), heldFiles, &profile);
        // Read before the plan is destroyed, so freeing it is not timed.
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
        offered = plan.items.size();
        skipped = plan.skippedRunning;
    }
    std::sort(runs.begin(), runs.end());
    std::printf("entries=%d offered=%lld skipped_running=%d runs=%d min_ms=%.1f\n", kEntries, qlonglong(offered), skipped,
                kRuns, runs.front());
    // With seven sorted runs this is index 3, the true middle; an even kRuns would give the upper
    // of the two middle values.
    std::printf("plan_ms=%.1f\n", runs[runs.size() / 2]);
    return 0;
}
