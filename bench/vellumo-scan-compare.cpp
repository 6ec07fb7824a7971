// Times vellumo-scan-bench, gdu and du on the same path in one run, as whole processes:
// wall time from start to exit, processor time (user + system) and peak resident memory
// (from wait4). The runs rotate through
// the three so that none always goes first; one du run before them warms the cache.
//
//   vellumo-scan-compare PATH [--runs N]
//
// vellumo-scan-bench is looked for beside this program; gdu and du on PATH.

#include "ToolTiming.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using namespace ToolTiming;

namespace {

std::string firstLine(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

} // namespace

int main(int argc, char **argv)
{
    std::string path;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (path.empty() && !arg.empty() && arg[0] != '-')
            path = arg;
        else {
            std::fprintf(stderr, "usage: vellumo-scan-compare PATH [--runs N]\n");
            return 2;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: vellumo-scan-compare PATH [--runs N]\n");
        return 2;
    }

    std::vector<Tool> tools = {
        {"vellumo-scan-bench", {besideMe("vellumo-scan-bench"), path}, {}, {}, 0, {}},
        {"gdu -n -p", {"gdu", "-n", "-p", path}, {}, {}, 0, {}},
        {"du -s", {"du", "-s", path}, {}, {}, 0, {}},
    };
    Tool warmup{"warm-up", {"du", "-s", path}, {}, {}, 0, {}};
    if (!run(warmup)) {
        std::fprintf(stderr, "vellumo-scan-compare: du -s %s failed\n", path.c_str());
        return 1;
    }
    for (int r = 0; r < runs; ++r) {
        for (size_t k = 0; k < tools.size(); ++k) {
            Tool &tool = tools[(k + size_t(r)) % tools.size()];
            if (!run(tool)) {
                std::fprintf(stderr, "vellumo-scan-compare: %s failed:\n%s\n", tool.label.c_str(), tool.output.c_str());
                return 1;
            }
        }
    }

    std::printf("path %s, %d runs each, %ld cores\n", path.c_str(), runs, ::sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-20s %10s %8s %8s %12s %10s\n", "program", "median s", "min s", "max s", "median CPU s",
                "peak MiB");
    for (const Tool &t : tools) {
        std::printf("%-20s %10.3f %8.3f %8.3f %12.3f %10.1f\n", t.label.c_str(), median(t.seconds),
                    *std::min_element(t.seconds.begin(), t.seconds.end()),
                    *std::max_element(t.seconds.begin(), t.seconds.end()), median(t.cpuSeconds),
                    double(t.peakKiB) / 1024.0);
    }
    const double ours = median(tools[0].seconds);
    std::printf("vellumo / gdu = %.2f   vellumo / du = %.2f\n", ours / median(tools[1].seconds),
                ours / median(tools[2].seconds));
    std::printf("vellumo-scan-bench: %s\n", lastLine(tools[0].output).c_str());
    std::printf("du -s:              %s\n", lastLine(tools[2].output).c_str());
    std::printf("gdu -n -p:          %s\n", firstLine(tools[1].output).c_str());
    return 0;
}
