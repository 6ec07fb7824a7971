// Name search speed, in one run on the same trees:
//  1. the full walk over a 1,000,000-entry tree for a name that matches a few hundred items,
//     against `find TREE -iname '*NAME*'`;
//  2. vellumo-mdfind answering from plocate's index against its own walk, for a name query
//     under a folder of 100,000 files.
// It builds its own trees (and the index, with updatedb) under a temporary folder and keeps
// them for the next run. Each figure is wall time; processor time (user + system, children
// included) is shown beside it, as it depends less on what else the machine runs.
//
//   name_search_bench [--dir DIR] [--runs N] [--only 1|2]
#include "NameSearch.h"
#include "Spotlight.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const char *const kWords[] = {"alpha", "budget", "notes", "photo", "draft", "music", "video", "backup",
                              "summary", "invoice", "letter", "scan", "image", "data", "module", "build"};
constexpr const char *kToken = "Quarterly";

struct Shape {
    int fanOut;  // folders in each folder above the last level
    int depth;   // levels of folders below the root
    int files;   // files in every folder (the root included)
    int every;   // one file in this many is named with the token
};

// ~1,000,000 entries: 111,111 folders (the root too) holding 8 files each.
constexpr Shape kMillion{10, 5, 8, 3000};
// ~100,000 files: 11,111 folders (the root too) holding 9 files each.
constexpr Shape kHundredThousand{10, 4, 9, 300};

struct Counts {
    qint64 folders = 0;
    qint64 files = 0;
    qint64 tokens = 0;
};

void touch(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

void generate(const QByteArray &folder, const Shape &shape, int level, Counts &counts)
{
    ::mkdir(folder.constData(), 0755);
    ++counts.folders;
    for (int i = 0; i < shape.files; ++i) {
        const qint64 n = counts.files++;
        QByteArray name = (n % shape.every == shape.every / 2)
            ? QByteArray(kToken) + "_Report_" + QByteArray::number(n) + ".pdf"
            : QByteArray(kWords[(n * 7 + level) % 16]) + '_' + QByteArray::number(n) + ".txt";
        counts.tokens += name.startsWith(kToken);
        touch(folder + '/' + name);
    }
    if (level == shape.depth)
        return;
    for (int i = 0; i < shape.fanOut; ++i)
        generate(folder + '/' + kWords[(i * 5 + level) % 16] + QByteArray::number(i), shape, level + 1, counts);
}

// The tree at path, built once; a marker file says it is complete.
void ensureTree(const QString &path, const Shape &shape)
{
    const QString marker = path + QStringLiteral(".complete");
    if (QFileInfo::exists(marker))
        return;
    QDir(path).removeRecursively();
    std::printf("building %s ...\n", qPrintable(path));
    std::fflush(stdout);
    Counts counts;
    generate(QFile::encodeName(path), shape, 0, counts);
    std::printf("  %lld folders, %lld files, %lld named with the token\n", counts.folders, counts.files, counts.tokens);
    QFile(marker).open(QIODevice::WriteOnly);
}

qint64 runCounting(const QByteArray &program, const QByteArrayList &arguments, const QByteArrayList &environment,
                   char separator)
{
    qint64 pieces = 0;
    Spotlight::RunOptions options;
    options.environment = environment;
    Spotlight::run(program, arguments, [&](QByteArrayView chunk) {
        pieces += std::count(chunk.begin(), chunk.end(), separator);
        return true;
    }, options);
    return pieces;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Processor time (user + system) of this process and of the children it waited for.
double cpuMilliseconds()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage;
        getrusage(who, &usage);
        total += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    return total;
}

struct Timing {
    std::vector<double> ms;
    std::vector<double> cpu;
    qint64 found = 0;
    double median() const { return ::median(ms); }
    double best() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double cpuMedian() const { return ::median(cpu); }
};

// Runs each candidate once to warm the caches, then interleaved runs times.
void measure(std::vector<std::pair<Timing *, std::function<qint64()>>> candidates, int runs)
{
    for (auto &[timing, run] : candidates)
        timing->found = run();
    for (int r = 0; r < runs; ++r) {
        for (auto &[timing, run] : candidates) {
            const double cpuStart = cpuMilliseconds();
            const auto start = Clock::now();
            timing->found = run();
            timing->ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            timing->cpu.push_back(cpuMilliseconds() - cpuStart);
        }
    }
}

void report(const char *label, const Timing &t)
{
    std::printf("  %-30s median %8.1f ms   best %8.1f ms   processor %8.1f ms   found %lld\n", label, t.median(),
                t.best(), t.cpuMedian(), t.found);
}

void benchFullWalk(const QString &million, const QString &query, int runs)
{
    Timing walk, find;
    measure({{&walk,
              [&] {
                  qint64 found = 0;
                  ScanProgress progress;
                  NameSearch::fullWalkSearch(query, million, {}, 2000, &progress,
                                             [&](QList<DiskEntry> batch) { found += batch.size(); });
                  return found;
              }},
             {&find,
              [&] {
                  return runCounting("/usr/bin/find", {QFile::encodeName(million), "-iname", "*" + query.toUtf8() + "*"},
                                     {}, '\n');
              }}},
            runs);
    std::printf("\nFull walk, %s (1,000,000 entries), name \"%s\":\n", qPrintable(million), qPrintable(query));
    report("NameSearch::fullWalkSearch", walk);
    report("find -iname", find);
    std::printf("  walk / find: %.2f (target: at most 1); processor time %.2f\n", walk.median() / find.median(),
                walk.cpuMedian() / find.cpuMedian());
}

void benchSearchTool(const QString &dir, const QString &hundred, const QString &query, int runs)
{
    QString toolDir = qEnvironmentVariable("VELLUMO_TOOLS_DIR");
    if (toolDir.isEmpty())
        toolDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../Vellumo");
    const QByteArray tool = QFile::encodeName(toolDir + QStringLiteral("/vellumo-mdfind"));
    const QByteArray db = QFile::encodeName(dir + QStringLiteral("/hundred-thousand.db"));
    if (!QFileInfo::exists(QFile::decodeName(db))) {
        std::printf("\nbuilding the plocate index ...\n");
        runCounting("/usr/bin/updatedb",
                    {"-o", db, "-U", QFile::encodeName(hundred), "--require-visibility", "no", "--prunepaths", "",
                     "--prunefs", "", "--prunenames", ""},
                    {}, '\n');
    }
    const QByteArray queryText = NameSearch::spotlightQuery(query).toUtf8();
    const QByteArrayList arguments = {"-0", "-onlyin", QFile::encodeName(hundred), queryText};
    // The tool keeps a list of the index's non-ASCII names in its cache folder: here, not the user's.
    const QByteArray cache = "XDG_CACHE_HOME=" + QFile::encodeName(dir + QStringLiteral("/cache"));
    Timing indexed, walked, started;
    measure({{&indexed,
              [&] { return runCounting(tool, arguments, {"VELLUMO_MDFIND_MODE=index", "VELLUMO_MDFIND_DB=" + db, cache}, '\0'); }},
             {&walked, [&] { return runCounting(tool, arguments, {"VELLUMO_MDFIND_MODE=walk", cache}, '\0'); }},
             // What every run pays before searching: the tool starting and giving up on a missing folder.
             {&started,
              [&] {
                  return runCounting(tool, {"-0", "-onlyin", QFile::encodeName(dir + QStringLiteral("/missing")), queryText},
                                     {cache}, '\0');
              }}},
            runs);
    std::printf("\nvellumo-mdfind, %s (100,000 files), name \"%s\":\n", qPrintable(hundred), qPrintable(query));
    report("from plocate's index", indexed);
    report("by its own walk", walked);
    report("starting only (no search)", started);
    std::printf("  walk / index: %.2f (target: at least 5); processor time %.2f\n", walked.median() / indexed.median(),
                walked.cpuMedian() / indexed.cpuMedian());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString dir = QDir::tempPath() + QStringLiteral("/vellumo-name-search-bench");
    int runs = 5;
    int only = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--dir"))
            dir = args[++i];
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--only"))
            only = args[++i].toInt();
    }
    QDir().mkpath(dir);
    const QString million = dir + QStringLiteral("/million");
    const QString hundred = dir + QStringLiteral("/hundred-thousand");
    const QString query = QString::fromLatin1(kToken).toLower();
    if (only != 2) {
        ensureTree(million, kMillion);
        benchFullWalk(million, query, runs);
    }
    if (only != 1) {
        ensureTree(hundred, kHundredThousand);
        benchSearchTool(dir, hundred, query, runs);
    }
    return 0;
}
