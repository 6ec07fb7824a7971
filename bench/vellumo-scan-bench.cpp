// Scans one path with DiskScanner, as the app does, and prints one line:
//   entries=N bytes=B seconds=S
// N: files and folders in the tree below the path; B: the root's bytes; S: the scan's own time.
// Time the whole process beside du and gdu with vellumo-scan-compare (see README.md).

#include "DiskEntry.h"
#include "DiskScanner.h"
#include "PlatformProfile.h"

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstdio>
#include <exception>
#include <new>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vellumo-scan-bench PATH\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const PlatformProfile profile = PlatformProfile::current();
    try {
        const auto started = std::chrono::steady_clock::now();
        const DiskEntry tree = DiskScanner::scan(path, nullptr, {}, &profile);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const DiskEntry::Counts counts = DiskEntry::counts(tree);
        std::printf("entries=%lld bytes=%lld seconds=%.3f\n", static_cast<long long>(counts.files + counts.folders),
                    static_cast<long long>(tree.bytes()), seconds);
        std::fflush(stdout);
        // The process ends here: freeing a million entries one by one would only time the
        // allocator, so the tree is left to the exit.
        new DiskEntry(tree);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vellumo-scan-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
