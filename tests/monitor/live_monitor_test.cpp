// The monitor on this machine's /proc, with child processes the tests start themselves.
#include "ProcReader.h"
#include "ResourceMonitor.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// A child process that the test ends itself if the code under test did not.
class Child
{
public:
    explicit Child(const char *script)
    {
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const char *argv[] = {"/bin/sh", "-c", script, nullptr};
        const int rc = posix_spawn(&m_pid, "/bin/sh", nullptr, &attr, const_cast<char **>(argv), environ);
        posix_spawnattr_destroy(&attr);
        EXPECT_EQ(rc, 0);
    }
    ~Child()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    ProcessIdentity identity() const
    {
        const auto started = ProcReader::system().startTime(m_pid);
        EXPECT_TRUE(started);
        return {m_pid, started.value_or(0)};
    }
    // The signal that ended the child, waiting at most a few seconds; 0 while it runs.
    int endingSignal(std::chrono::milliseconds wait = std::chrono::seconds(5))
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        do {
            int status = 0;
            const pid_t rc = waitpid(m_pid, &status, WNOHANG);
            if (rc == m_pid) {
                m_reaped = true;
                return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return 0;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

const ProcessReading *find(const ResourceSample &s, qint32 pid)
{
    for (const ProcessReading &r : s.processes)
        if (r.pid == pid)
            return &r;
    return nullptr;
}

} // namespace

TEST(LiveMonitor, SampleListsThisProcessWithPlausibleFigures)
{
    const ResourceSample s = ResourceMonitor::sample();
    const ProcessReading *self = find(s, getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->path, QFileInfo("/proc/self/exe").symLinkTarget());
    EXPECT_EQ(self->uid, geteuid());
    EXPECT_GT(self->residentBytes, 1u << 20);
    EXPECT_LT(self->residentBytes, 16ull << 30);
    EXPECT_GE(self->threads, 1);
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    EXPECT_LE(qint64(self->started), now + 2'000'000);
    EXPECT_GT(qint64(self->started), now - 3600ll * 1'000'000);

    EXPECT_GT(s.processes.size(), 1);
    EXPECT_EQ(s.cpuTicks.size(), 4);
    ASSERT_TRUE(s.activeMemory);
    EXPECT_GT(*s.activeMemory, 0u);
    EXPECT_LT(*s.activeMemory, ProcReader::system().physicalMemory());
    EXPECT_GT(s.uptime, 0);
    EXPECT_TRUE(std::is_sorted(s.processes.begin(), s.processes.end(),
                               [](const auto &a, const auto &b) { return a.pid < b.pid; }));
}

TEST(LiveMonitor, BusyChildUsesAboutOneCore)
{
    Child busy("while :; do :; done");
    // The scheduler's own account of the child: nanoseconds run, and waiting to run. They tell
    // the rate to expect whatever else keeps the child from a core: other work on this test's
    // CPUs (a CPU set, a quota, pinning) as much as on the machine.
    struct Scheduled {
        quint64 run = 0;
        quint64 waited = 0;
    };
    const auto scheduled = [&busy] {
        QFile f(QStringLiteral("/proc/%1/schedstat").arg(busy.pid()));
        const QList<QByteArray> fields = f.open(QIODevice::ReadOnly) ? f.readAll().split(' ') : QList<QByteArray>();
        return Scheduled{fields.value(0).toULongLong(), fields.value(1).toULongLong()};
    };
    const Scheduled first = scheduled();
    const ResourceSample before = ResourceMonitor::sample();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the span measured
    const ResourceSample after = ResourceMonitor::sample();
    const Scheduled last = scheduled();

    const auto rows = ResourceMonitor::rows(after, before, false, geteuid());
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const ResourceRow &r) { return r.id == QString::number(busy.pid()); });
    ASSERT_NE(row, rows.end());
    ASSERT_TRUE(row->cpu);
    ASSERT_GT(last.run, first.run);
    const double seconds = after.uptime - before.uptime;
    const double ran = double(last.run - first.run) / 1e9 / seconds * 100.0;
    EXPECT_NEAR(*row->cpu, ran, 10.0);
    EXPECT_LT(*row->cpu, 110.0);
    const auto system = ResourceMonitor::systemCPU(after, before);
    ASSERT_TRUE(system);
    EXPECT_GT(*system, 0.0);
    EXPECT_LE(*system, 100.0);
    const double waited = double(last.waited - first.waited) / 1e9 / seconds * 100.0;
    if (waited < 5.0) { // a core was free for it
        EXPECT_GT(*row->cpu, 85.0) << "it waited " << waited << "% of the time";
    }
}

TEST(LiveMonitor, TerminateSendsTermOrKill)
{
    for (const bool force : {false, true}) {
        Child child("exec sleep 60");
        const ProcessIdentity id = child.identity();
        EXPECT_TRUE(ResourceMonitor::terminate({id}, force).isEmpty());
        EXPECT_EQ(child.endingSignal(), force ? SIGKILL : SIGTERM) << "force " << force;
    }
}

TEST(LiveMonitor, TerminateSkipsAnotherProcessOnThePidAndProcessesThatAreGone)
{
    Child child("exec sleep 60");
    ProcessIdentity other = child.identity();
    other.started += 1;
    EXPECT_TRUE(ResourceMonitor::terminate({other}, true).isEmpty());
    EXPECT_EQ(child.endingSignal(std::chrono::milliseconds(300)), 0); // still running

    Child gone("exit 0");
    const ProcessIdentity goneID = gone.identity();
    EXPECT_EQ(gone.endingSignal(), -1);
    // Neither the exited child nor pid 0 or -1 (a group, every process) gets a signal or a failure.
    EXPECT_TRUE(ResourceMonitor::terminate({goneID, {0, 0}, {-1, 0}}, false).isEmpty());
    EXPECT_EQ(child.endingSignal(std::chrono::milliseconds(100)), 0);
}
