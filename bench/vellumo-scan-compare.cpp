// Times vellumo-scan-bench, gdu and du on the same path in one run, as whole processes:
// wall time from start to exit, processor time (user + system) and peak resident memory
// (from wait4). The runs rotate through
// the three so that none always goes first; one du run before them warms the cache.
//
//   vellumo-scan-compare PATH [--runs N]
//
// vellumo-scan-bench is looked for beside this program; gdu and du on PATH.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Tool {
    std::string label;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    std::vector<double> cpuSeconds; // user + system
    long peakKiB = 0;
    std::string output;
};

// Runs argv to its end; returns false when it could not start or failed.
bool run(Tool &tool)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        std::vector<char *> args;
        for (const std::string &a : tool.argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        std::fprintf(stderr, "vellumo-scan-compare: cannot run %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string output;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        output.append(buf, size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    tool.seconds.push_back(seconds);
    const auto toSeconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    tool.cpuSeconds.push_back(toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime));
    tool.peakKiB = std::max(tool.peakKiB, usage.ru_maxrss);
    tool.output = output;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string besideMe(const char *name)
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return name;
    self[n] = 0;
    std::string dir(self);
    dir.erase(dir.rfind('/') + 1);
    return dir + name;
}

std::string lastLine(const std::string &text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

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
