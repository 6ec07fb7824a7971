// Sampling over fixture proc folders.
#include "Cancellation.h"
#include "Fixtures.h"
#include "ProcReader.h"
#include "ResourceMonitor.h"

#include <gtest/gtest.h>

#include <QDir>

#include <system_error>

namespace {

// Boot time in seconds since the epoch, written as btime in the fake stat file. Start times are
// counted from it.
constexpr quint64 kBoot = 1'700'000'000;
// Clock ticks per second, so one tick is 10 ms or 10'000'000 ns. This and the page size are handed
// to the reader, which keeps the expected figures the same on any machine.
constexpr quint64 kHz = 100;
// Bytes in a page. The stat file gives resident memory in pages, so 2 pages are expected as 8192
// bytes.
constexpr quint64 kPage = 4096;

// A proc folder with host files and the processes a test adds.
class FakeProc
{
public:
    // Writes the host files once; processes come later through add. The lines between cpu and
    // btime are there to be skipped.
    FakeProc()
    {
        tree.file("proc/stat", QByteArray("cpu  100 5 50 1000 20 3 2 1 0 0\ncpu0 100 5 50 1000 20 3 2 1 0 0\n"
                                          "intr 12345 1 2 3\nctxt 999\nbtime ")
                                   + QByteArray::number(kBoot) + "\nprocesses 4000\n");
        // MemFree differs from MemAvailable on purpose, so a reader that took the wrong one would
        // report 15'000'000 kB in use instead of 10'000'000.
        tree.file("proc/meminfo", QByteArray("MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
                                             "MemAvailable:    6000000 kB\nBuffers:          100 kB\n"));
    }

    QString root() const { return tree.path("proc"); }

    // Tests fill this by position, so the order of the fields matters: a new one belongs at the
    // end. Times and start are in ticks, rss in pages.
    struct Process {
        QByteArray comm = "tool";
        quint64 utime = 0, stime = 0, threads = 1, start = 0, rss = 0;
        // Four ids in the order of the kernel's Uid line: real, effective, saved and file system.
        QByteArray uidLine = "1000\t1000\t1000\t1000";
        // An empty string leaves out the link, as for a process whose executable cannot be read.
        QString exe = "/usr/bin/tool";
        int parent = 1;
    };

    // Lays the fields out as the kernel does: parent is field 4, utime and stime 14 and 15,
    // threads 20, start 22 and rss 24. The command goes in unescaped, so a parser must not trust
    // spaces, parentheses or newlines inside it.
    static QByteArray statLine(int pid, const Process &p)
    {
        return QByteArray::number(pid) + " (" + p.comm + ") S " + QByteArray::number(p.parent) + " " + QByteArray::number(pid)
               + " 1 0 -1 4194304 100 0 0 0 " + QByteArray::number(p.utime) + " " + QByteArray::number(p.stime)
               + " 0 0 20 0 " + QByteArray::number(p.threads) + " 0 " + QByteArray::number(p.start) + " 123456 "
               + QByteArray::number(p.rss) + " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
    }

    // Writes a complete process. Tests that need a damaged one call this first and then remove or
    // overwrite single files through tree.
    void add(int pid, const Process &p)
    {
        const QString dir = "proc/" + QString::number(pid);
        tree.file(dir + "/stat", statLine(pid, p));
        tree.file(dir + "/status", "Name:\t" + p.comm + "\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t"
                                       + QByteArray::number(pid) + "\nUid:\t" + p.uidLine + "\nGid:\t0\t0\t0\t0\n"
                                       + "Threads:\t" + QByteArray::number(p.threads) + "\n");
        // The link may dangle: its text carries the path, and most of the programs named in these
        // tests need not exist.
        if (!p.exe.isEmpty())
            tree.symlink(dir + "/exe", p.exe);
    }

    FixtureTree tree;
};

// Start time in microseconds since the epoch. For 250 ticks that is 2.5 seconds after boot, or
// 1'700'000'002'500'000.
quint64 startedAt(quint64 ticks)
{
    return kBoot * 1'000'000 + ticks * 1'000'000 / kHz;
}

} // namespace

TEST(ProcReader, SampleReadsEveryProcessAndSkipsWhatCannotBeRead)
{
    FakeProc proc;
    // The kernel adds " (deleted)" to the link of a removed program, but a file may really bear
    // that name. This one exists and must keep its name, while process 41 points to nothing on
    // disk and loses the ending.
    const QString kept = proc.tree.file("bin/kept (deleted)", QByteArray("x"));
    proc.add(1, {"systemd", 300, 200, 1, 5, 1000, "0\t0\t0\t0", "/usr/lib/systemd/systemd"});
    // The real and effective ids differ here, and 1001 is expected below, so the effective one is
    // what counts.
    proc.add(20, {"my (weird) name", 7, 3, 4, 250, 2, "1000\t1001\t1000\t1000", "/home/me/bin/my tool"});
    // The command imitates the end of its own field and the numbers after it. Only a search for
    // the last closing parenthesis finds the true fields.
    proc.add(21, {"x) R 1 2 3 4 5 (y\nz", 1, 1, 2, 251, 3, "1000\t1000\t1000\t1000", "/usr/bin/odd", 20});
    proc.add(40, {"kworker/0:1", 0, 0, 1, 3, 0, "0\t0\t0\t0", QString()}); // exe unreadable
    proc.add(41, {"old", 0, 0, 1, 9, 1, "1000\t1000\t1000\t1000", "/nowhere/bin/old (deleted)"});
    proc.add(42, {"kept", 0, 0, 1, 9, 1, "1000\t1000\t1000\t1000", kept});
    // Gone between listing and reading, or left half-written.
    proc.add(30, {});
    QFile::remove(proc.tree.path("proc/30/status"));
    proc.tree.mkdir("proc/31");
    proc.tree.file("proc/32/stat", QByteArray("32 (short) S 1 2 3\n"));
    proc.tree.file("proc/32/status", QByteArray("Uid:\t0\t0\t0\t0\n"));
    proc.add(33, {});
    proc.tree.file("proc/33/status", QByteArray("Name:\tno uid\n"));
    proc.add(34, {});
    // There are enough fields here, but they are letters, so counting them is not enough to accept
    // the line.
    proc.tree.file("proc/34/stat", QByteArray("34 (not numbers) S 1 a b c d e f g h i j k l m n o p q r s t u v\n"));
    // Not processes.
    proc.tree.mkdir("proc/sys");
    // The name is a number, yet 0 is no process id. It must be passed over without counting as
    // unreadable.
    proc.tree.mkdir("proc/0");
    proc.tree.symlink("proc/self", "1");

    const ProcReader reader(proc.root(), kHz, kPage);
    const ResourceSample s = ResourceMonitor::sample({}, reader);

    // Processes 30 to 34 make up the five. Process 40 is not among them: without an executable it
    // is still listed, under a made-up name.
    EXPECT_EQ(s.unreadable, 5);
    const struct {
        qint32 pid;
        // Null stands for the path of the kept file, which is known only once the tree has been
        // made.
        const char *path;
        // User and system ticks added up: 300 + 200 ticks of 10 ms are 5 seconds for process 1.
        quint64 cpuNs;
        quint64 rss;
        qint32 threads;
        quint32 uid;
        quint64 start;
        qint32 parent = 1;
    } expected[] = {
        {1, "/usr/lib/systemd/systemd", 5'000'000'000, 1000 * kPage, 1, 0, 5},
        {20, "/home/me/bin/my tool", 100'000'000, 2 * kPage, 4, 1001, 250},
        {21, "/usr/bin/odd", 20'000'000, 3 * kPage, 2, 1000, 251, 20},
        {40, "Process 40", 0, 0, 1, 0, 3},
        {41, "/nowhere/bin/old", 0, kPage, 1, 1000, 9},
        {42, nullptr, 0, kPage, 1, 1000, 9},
    };
    // The loop below indexes both lists in step, so a wrong length has to end the test here. The
    // rows also fix the order, which is by pid.
    ASSERT_EQ(s.processes.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto &e = expected[i];
        const ProcessReading &r = s.processes[qsizetype(i)];
        EXPECT_EQ(r.pid, e.pid);
        EXPECT_EQ(r.path, e.path ? QString(e.path) : kept) << e.pid;
        EXPECT_EQ(r.cpuNanoseconds, e.cpuNs) << e.pid;
        EXPECT_EQ(r.residentBytes, e.rss) << e.pid;
        EXPECT_EQ(r.threads, e.threads) << e.pid;
        EXPECT_EQ(r.uid, e.uid) << e.pid;
        EXPECT_EQ(r.started, startedAt(e.start)) << e.pid;
        EXPECT_EQ(r.parentPid, e.parent) << e.pid;
    }
    // The columns fold into user, system, idle and nice. System is 50 + 3 + 2 + 1 = 56, taking in
    // interrupts and stolen time, and idle is 1000 + 20 = 1020, taking in the wait for I/O.
    EXPECT_EQ(s.cpuTicks, (QList<quint32>{100, 56, 1020, 5}));
    EXPECT_EQ(s.activeMemory, std::optional<quint64>(10'000'000ull * 1024));
    EXPECT_GT(s.uptime, 0);

    // The single lookup has to agree with the full sample, since pid and start time together
    // identify a process. An unknown pid gives no value.
    EXPECT_EQ(reader.startTime(20), startedAt(250));
    EXPECT_FALSE(reader.startTime(30 + 1000));
}

TEST(ProcReader, HostFiguresThatCannotBeReadAreAbsent)
{
    // Ticks and memory fail separately, and a missing figure is absent, not zero. Four cpu columns
    // are enough; three are not. MemFree does not stand in for MemAvailable. When more is
    // available than the total, the result stops at 0 where the unsigned difference would wrap.
    const struct {
        const char *what;
        const char *stat;
        const char *meminfo;
        bool ticks;
        std::optional<quint64> active;
    } cases[] = {
        {"no files", nullptr, nullptr, false, std::nullopt},
        {"short cpu line", "cpu  1 2 3\nbtime 5\n", "MemTotal: 10 kB\n", false, std::nullopt},
        {"old kernel", "cpu  1 2 3 4\n", "MemTotal: 10 kB\nMemAvailable: 4 kB\n", true, 6 * 1024},
        {"not a cpu line", "intr 1 2 3 4\n", "MemTotal: 10 kB\nMemFree: 4 kB\n", false, std::nullopt},
        {"garbage", "cpu  a b c d\n", "MemTotal: x kB\nMemAvailable: 4 kB\n", false, std::nullopt},
        {"more available than total", "cpu  1 2 3 4 5\n", "MemTotal: 10 kB\nMemAvailable: 12 kB\n", true, 0},
    };
    for (const auto &c : cases) {
        FixtureTree tree;
        // The folder must exist even when it stays empty, because a missing process list makes the
        // sample throw.
        tree.mkdir("proc");
        if (c.stat)
            tree.file("proc/stat", QByteArray(c.stat));
        if (c.meminfo)
            tree.file("proc/meminfo", QByteArray(c.meminfo));
        const ProcReader reader(tree.path("proc"), kHz, kPage);
        const ResourceSample s = ResourceMonitor::sample({}, reader);
        EXPECT_EQ(s.cpuTicks.size(), c.ticks ? 4 : 0) << c.what;
        EXPECT_EQ(s.activeMemory, c.active) << c.what;
    }
}

TEST(ProcReader, ProcessesWithoutBootTimeAreUnreadable)
{
    FakeProc proc;
    // Overwrites the host file with one that has no btime. Process 5 is complete, but its start
    // time cannot be placed without the boot time, so it counts as unreadable.
    proc.tree.file("proc/stat", QByteArray("cpu  1 2 3 4\n"));
    proc.add(5, {});
    const ProcReader reader(proc.root(), kHz, kPage);
    const ResourceSample s = ResourceMonitor::sample({}, reader);
    EXPECT_TRUE(s.processes.isEmpty());
    EXPECT_EQ(s.unreadable, 1);
}

TEST(ProcReader, MissingProcessListThrows)
{
    FixtureTree tree;
    const ProcReader reader(tree.path("no-proc"));
    // Without this a wrong folder would look like a machine that runs no processes.
    EXPECT_THROW(ResourceMonitor::sample({}, reader), std::system_error);
}

TEST(ProcReader, StopDuringTheWalkCancels)
{
    FakeProc proc;
    proc.add(5, {});
    const ProcReader reader(proc.root(), kHz, kPage);
    std::stop_source stop;
    // The stop is asked for before the sample begins, so the result does not depend on timing.
    stop.request_stop();
    EXPECT_THROW(ResourceMonitor::sample(stop.get_token(), reader), Cancelled);
}

TEST(ProcReader, ThousandsOfProcesses)
{
    FakeProc proc;
    constexpr int count = 3000;
    // Start and CPU time both follow from the pid, so figures mixed up between two processes would
    // be noticed.
    for (int pid = 100; pid < 100 + count; ++pid)
        proc.add(pid, {"p " + QByteArray::number(pid), quint64(pid), 0, 1, quint64(pid), 1, "1000\t1000\t1000\t1000",
                       "/usr/bin/p" + QString::number(pid)});
    const ProcReader reader(proc.root(), kHz, kPage);
    const ResourceSample s = ResourceMonitor::sample({}, reader);
    ASSERT_EQ(s.processes.size(), count);
    EXPECT_EQ(s.unreadable, 0);
    // ASSERT ends the test at the first wrong process instead of printing thousands of failures.
    for (int i = 0; i < count; ++i) {
        const ProcessReading &r = s.processes[i];
        // The pids run from 100 to 3099, so an order by text, which puts 1000 before 101, would
        // fail here.
        ASSERT_EQ(r.pid, 100 + i);
        ASSERT_EQ(r.path, "/usr/bin/p" + QString::number(r.pid));
        ASSERT_EQ(r.cpuNanoseconds, quint64(r.pid) * 10'000'000);
        ASSERT_EQ(r.started, startedAt(quint64(r.pid)));
    }
}
