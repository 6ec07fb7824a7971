/*
 * Each run forks a child with its standard output on a pipe, drains that pipe to its end, then
 * reaps the child and adds one set of figures to the Tool. A Tool is meant to be run repeatedly:
 * times pile up one per run, the peak keeps the largest, and the output is that of the latest run.
 * The other helpers reduce the times to a median, find a program next to the running one and pick
 * the last line of captured text.
 */
#pragma once

// Whole-process timing for the comparison benchmarks: wall time from start to exit, processor
// time (user + system) and peak resident memory (from wait4), and the output.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ToolTiming {

struct Tool {
    std::string label;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    std::vector<double> cpuSeconds; // user + system
    long peakKiB = 0;
    std::string output;
};

// Runs argv to its end; returns false when it could not start or failed.
inline bool run(Tool &tool)
{
    int out[2];
    // Close-on-exec drops both pipe ends at exec, while the dup2 copy on standard output survives.
    // The child then holds no stray write end.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    // The clock starts before the fork, so process creation and exec count in the wall time.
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
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string output;
    char buf[4096];
    // Reading to end of file comes before the wait: a child that fills the pipe would block
    // forever if nobody drained it.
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
    // Figures are recorded even when the exit status is not zero, so the return value must be
    // checked before they are used.
    tool.seconds.push_back(seconds);
    const auto toSeconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    tool.cpuSeconds.push_back(toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime));
    tool.peakKiB = std::max(tool.peakKiB, usage.ru_maxrss);
    tool.output = output;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Takes a copy to sort; v must not be empty. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline std::string besideMe(const char *name)
{
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte is kept back for it.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return name;
    self[n] = 0;
    std::string dir(self);
    dir.erase(dir.rfind('/') + 1);
    return dir + name;
}

// Trailing newlines go first, so "a\nb\n\n" gives "b" rather than an empty line.
inline std::string lastLine(const std::string &text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

} // namespace ToolTiming
