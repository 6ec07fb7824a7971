// CPU time of one process sample against one run of
//   ps -e -o pid,rss,time,nlwp,comm
// measured in the same run, alternating, so both see the same process table and load.
//
//   sample()            the CPU time (user + system) of one sample on the calling thread, warm
//   sample() process    this program started anew to take one sample and exit (whole process)
//   ps process          ps started to list every process and exit (whole process)
//
// Usage: resource_sample_vs_ps [rounds]   (default 30)
#include "ResourceMonitor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double ms(const timeval &tv)
{
    return double(tv.tv_sec) * 1e3 + double(tv.tv_usec) / 1e3;
}

// Runs argv with its output thrown away; returns the child's user + system CPU time in ms.
double childCpuMs(const char *const argv[])
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char **>(argv), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Stats {
    double median, mean, min;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return {median, mean, v.front()};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--one-sample") == 0) {
        const ResourceSample s = ResourceMonitor::sample();
        return s.processes.isEmpty() ? 1 : 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;
    const char *const selfArgv[] = {self, "--one-sample", nullptr};
    const char *const psArgv[] = {"/usr/bin/ps", "-e", "-o", "pid,rss,time,nlwp,comm", nullptr};

    (void)ResourceMonitor::sample(); // warm: the boot time is read once per reader
    std::vector<double> inProcess, ownProcess, ps;
    qsizetype processes = 0;
    for (int i = 0; i < rounds; ++i) {
        const double before = threadCpuMs();
        const ResourceSample s = ResourceMonitor::sample();
        inProcess.push_back(threadCpuMs() - before);
        processes = s.processes.size();
        ownProcess.push_back(childCpuMs(selfArgv));
        ps.push_back(childCpuMs(psArgv));
    }

    const Stats a = stats(inProcess), b = stats(ownProcess), c = stats(ps);
    std::printf("processes listed: %lld, rounds: %d\n", (long long)processes, rounds);
    std::printf("%-18s %10s %10s %10s   (CPU ms, user + system)\n", "", "median", "mean", "min");
    std::printf("%-18s %10.2f %10.2f %10.2f\n", "sample()", a.median, a.mean, a.min);
    std::printf("%-18s %10.2f %10.2f %10.2f\n", "sample() process", b.median, b.mean, b.min);
    std::printf("%-18s %10.2f %10.2f %10.2f\n", "ps process", c.median, c.mean, c.min);
    const bool met = a.median <= c.median;
    std::printf("target (sample() median <= ps median): %s\n", met ? "met" : "NOT met");
    return met ? 0 : 2;
}
