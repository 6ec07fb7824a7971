// Times the large-file query of vellumo-mdfind against find on the same tree, side by side, as
// whole processes: `vellumo-mdfind -0 -onlyin TREE 'kMDItemFSSize > N'` and
// `find TREE -type f -size +Nc`. The runs alternate which goes first, after one find that warms
// the cache. Both answers are checked to name the same files (find's without hidden items,
// which the tool leaves out as an index does).
//
//   vellumo-size-query-bench [TREE] [--runs R] [--bytes N] [--entries E]
//
// TREE defaults to /tmp/vellumo-bench/tree-1m and is made with vellumo-make-tree (beside this
// program) when it does not exist; N defaults to 1000000. The tool is looked for in
// $VELLUMO_TOOLS_DIR, else in ../Vellumo beside this program. Last line:
// size_query_ratio=R (the tool's median wall time over find's).

#include "ToolTiming.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace ToolTiming;

namespace {

std::set<std::string> pieces(const std::string &text, char separator, bool dropHidden)
{
    std::set<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        if (!piece.empty() && !(dropHidden && piece.find("/.") != std::string::npos))
            out.insert(piece);
        start = end + 1;
    }
    return out;
}

int usage()
{
    std::fprintf(stderr, "usage: vellumo-size-query-bench [TREE] [--runs R] [--bytes N] [--entries E]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string tree = "/tmp/vellumo-bench/tree-1m";
    std::string bytes = "1000000";
    std::string entries = "1000000";
    int runs = 5;
    bool treeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--bytes" && i + 1 < argc)
            bytes = argv[++i];
        else if (arg == "--entries" && i + 1 < argc)
            entries = argv[++i];
        else if (!treeGiven && !arg.empty() && arg[0] != '-') {
            tree = arg;
            treeGiven = true;
        } else
            return usage();
    }
    if (bytes.empty() || bytes.find_first_not_of("0123456789") != std::string::npos)
        return usage();

    struct stat st;
    if (::stat(tree.c_str(), &st) != 0) {
        ::mkdir(tree.substr(0, tree.rfind('/')).c_str(), 0700);
        Tool make{"vellumo-make-tree", {besideMe("vellumo-make-tree"), tree, "--entries", entries}, {}, {}, 0, {}};
        if (!run(make)) {
            std::fprintf(stderr, "vellumo-size-query-bench: could not make %s\n%s\n", tree.c_str(), make.output.c_str());
            return 1;
        }
        std::printf("%s", make.output.c_str());
    }

    const char *toolsDir = std::getenv("VELLUMO_TOOLS_DIR");
    const std::string tool = toolsDir && *toolsDir ? std::string(toolsDir) + "/vellumo-mdfind"
                                                   : besideMe("../Vellumo/vellumo-mdfind");
    std::vector<Tool> tools = {
        {"vellumo-mdfind", {tool, "-0", "-onlyin", tree, "kMDItemFSSize > " + bytes}, {}, {}, 0, {}},
        {"find -size", {"find", tree, "-type", "f", "-size", "+" + bytes + "c"}, {}, {}, 0, {}},
    };
    Tool warmup{"warm-up", tools[1].argv, {}, {}, 0, {}};
    if (!run(warmup)) {
        std::fprintf(stderr, "vellumo-size-query-bench: find %s failed\n", tree.c_str());
        return 1;
    }
    for (int r = 0; r < runs; ++r) {
        for (size_t k = 0; k < tools.size(); ++k) {
            Tool &t = tools[(k + size_t(r)) % tools.size()];
            if (!run(t)) {
                std::fprintf(stderr, "vellumo-size-query-bench: %s failed\n", t.label.c_str());
                return 1;
            }
        }
    }

    const std::set<std::string> ours = pieces(tools[0].output, '\0', false);
    const std::set<std::string> theirs = pieces(tools[1].output, '\n', true);
    std::printf("tree %s, files over %s bytes, %d runs each, %ld cores\n", tree.c_str(), bytes.c_str(), runs,
                ::sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-16s %10s %8s %8s %12s %10s\n", "program", "median s", "min s", "max s", "median CPU s", "peak MiB");
    for (const Tool &t : tools) {
        std::printf("%-16s %10.3f %8.3f %8.3f %12.3f %10.1f\n", t.label.c_str(), median(t.seconds),
                    *std::min_element(t.seconds.begin(), t.seconds.end()),
                    *std::max_element(t.seconds.begin(), t.seconds.end()), median(t.cpuSeconds),
                    double(t.peakKiB) / 1024.0);
    }
    std::printf("found %zu files; find, without hidden items, %zu\n", ours.size(), theirs.size());
    if (ours != theirs) {
        std::fprintf(stderr, "vellumo-size-query-bench: the answers differ\n");
        return 1;
    }
    std::printf("size_query_ratio=%.3f\n", median(tools[0].seconds) / median(tools[1].seconds));
    return 0;
}
