/*
 * Checks low-level behaviour of the core: file system calls that can be made to fail on chosen
 * paths, scans that report such failures, path tables per platform, background jobs, and the hold
 * on steps at the process's end. The file tests build a FixtureTree, register faults by full path
 * where they need them, then look at what comes back. The job tests have to turn the event loop,
 * because results arrive through it. The last test runs in a forked child that reports through its
 * exit code.
 */
#include "Cancellation.h"
#include "DiskScanner.h"
#include "FileSystem.h"
#include "PlatformProfile.h"
#include "Tasks.h"
#include "UnbrokenStep.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "Fixtures.h"

TEST(FileSystemSeam, InjectedFaultsFailOnlyTheirPath)
{
    FixtureTree t;
    t.mkdir("a");
    t.file("a/f", 10);
    FileSystem::FaultScope faults;
    faults.fail(t.path("a"), EACCES);
    // The folder and the file in it have separate faults with different codes, so the calls below
    // show which entry was matched.
    faults.fail(t.path("a/f"), EIO);
    // Cleared first, so that the EACCES below must come from this opendir.
    errno = 0;
    EXPECT_EQ(FileSystem::opendir(QFile::encodeName(t.path("a"))), nullptr);
    EXPECT_EQ(errno, EACCES);
    struct stat st;
    EXPECT_EQ(FileSystem::lstat(QFile::encodeName(t.path("a/f")), &st), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(FileSystem::lstat(QFile::encodeName(t.root()), &st), 0);
}

TEST(FileSystemSeam, FaultScopeClears)
{
    FixtureTree t;
    t.mkdir("a");
    {
        // The inner block ends the scope before the folder is opened again; the fault has to go
        // with it.
        FileSystem::FaultScope faults;
        faults.fail(t.path("a"), ENOENT);
    }
    DIR *d = FileSystem::opendir(QFile::encodeName(t.path("a")));
    ASSERT_NE(d, nullptr);
    closedir(d);
}

TEST(DiskScannerBasics, UnreadableFolderThroughTheSeam)
{
    FixtureTree t;
    t.file("root/a", 5000);
    t.file("root/locked/secret", 5000);
    FileSystem::FaultScope faults;
    // Narrowed to OpenDir: the folder can still be looked up and appears as an entry, and it is
    // listing it that fails.
    faults.fail(t.path("root/locked"), EACCES, FileSystem::OpenDir);
    const PlatformProfile profile = PlatformProfile::linux(t.path("home"));
    const DiskEntry tree = DiskScanner::scan(t.path("root"), nullptr, {}, &profile);
    EXPECT_TRUE(tree.incomplete());
    // The file inside locked is out of reach, so the total is root/a alone, counted as allocated
    // space and not as its length of 5000.
    EXPECT_EQ(tree.bytes(), FixtureTree::allocated(t.path("root/a")));
    bool found = false;
    for (const auto &c : tree.children()) {
        if (c.name() == "locked") {
            found = true;
            EXPECT_EQ(c.bytes(), 0);
            EXPECT_TRUE(c.incomplete());
            EXPECT_TRUE(c.children().isEmpty());
        }
    }
    EXPECT_TRUE(found);
    // An unreadable folder inside the tree marks the result incomplete; a root that does not exist
    // throws instead.
    EXPECT_THROW(DiskScanner::scan(t.path("missing"), nullptr, {}, &profile), std::system_error);
}

TEST(PermissionHarness, UnprivilegedFolderIsReallyUnreadable)
{
    FixtureTree t;
    t.file("root/locked/secret", 5000);
    t.chmod("root/locked", 0);
    requireUnreadable(t.path("root/locked"));
    const PlatformProfile profile = PlatformProfile::linux(t.path("home"));
    const DiskEntry tree = DiskScanner::scan(t.path("root"), nullptr, {}, &profile);
    EXPECT_TRUE(tree.incomplete());
    EXPECT_EQ(tree.bytes(), 0);
}

TEST(PlatformProfile, LinuxAddsItsOwnPlacesAndMeasuresHome)
{
    const auto mac = PlatformProfile::macOS("/Users/me/");
    // The trailing slash is dropped, so paths built on home, such as the .Trash below, get no
    // double slash.
    EXPECT_EQ(mac.home, "/Users/me");
    EXPECT_TRUE(mac.scanSkippedRoots.contains("/home"));
    // The sizes pin the tables: adding or dropping an entry has to be matched here.
    EXPECT_EQ(mac.scanSkippedRoots.size(), 7);
    EXPECT_EQ(mac.homeProtectedSuffixes.size(), 31);
    EXPECT_EQ(mac.protectedRoots.size(), 14);
    EXPECT_EQ(mac.protectedAreas.size(), 10);
    EXPECT_EQ(mac.protectedAreas.last(), "/Users/me/.Trash");

    const auto linux = PlatformProfile::linux("/home/me", "/home/me/.local/share", {"/home/me/Schreibtisch"});
    EXPECT_FALSE(linux.scanSkippedRoots.contains("/home"));
    for (const char *p : {"/proc", "/sys", "/run", "/dev", "/media", "/mnt"})
        EXPECT_TRUE(linux.scanSkippedRoots.contains(p)) << p;
    // Derived from the data folder passed as second argument: /home/me/.local/share plus
    // /Trash/files.
    EXPECT_EQ(linux.trashFilesFolder, "/home/me/.local/share/Trash/files");
    EXPECT_TRUE(linux.protectedAreas.contains("/home/me/.local/share/Trash"));
    EXPECT_TRUE(linux.extraHomeProtected.contains("/home/me/Schreibtisch"));
    EXPECT_FALSE(linux.neverQuitPrefixes.contains("/usr/"));
}

TEST(Tasks, ResultsErrorsAndCancellationComeBackAsValues)
{
    QObject receiver;
    QEventLoop loop;
    int pending = 3;
    TaskResult<int> ok, failed, cancelled;
    // Counts down from 3 and stops the loop at the last result. The cancelled job must report too,
    // or pending would stay at 1 until the timer fires.
    auto finish = [&] {
        if (--pending == 0)
            loop.quit();
    };
    Tasks::runDetached<int>(&receiver, TaskHandle(), [](std::stop_token) { return 7; },
                            [&](TaskResult<int> r) { ok = r; finish(); });
    Tasks::runDetached<int>(&receiver, TaskHandle(), [](std::stop_token) -> int {
        throw std::system_error(ENOENT, std::generic_category());
    }, [&](TaskResult<int> r) { failed = r; finish(); });
    TaskHandle handle;
    // Cancelled before the job is handed over, so the outcome does not depend on which thread is
    // faster.
    handle.cancel();
    Tasks::runDetached<int>(&receiver, handle, [](std::stop_token) { return 1; },
                            [&](TaskResult<int> r) { cancelled = r; finish(); });
    // Bounds the wait: if a result never arrives, the checks below fail after five seconds and the
    // test does not hang.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(ok.value, 7);
    EXPECT_FALSE(failed.value);
    EXPECT_EQ(failed.errorCode, ENOENT);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_TRUE(cancelled.cancelled);
}

TEST(Tasks, NoDeliveryAfterTheReceiverIsGone)
{
    bool delivered = false;
    {
        QObject receiver;
        Tasks::runDetached<int>(&receiver, TaskHandle(), [](std::stop_token) { return 1; },
                                [&](TaskResult<int>) { delivered = true; });
    }
    // Order matters: the job must be finished before events are processed, or a late delivery
    // could slip past the check.
    Tasks::workPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

// The hold is for the process's end and never ends: it is tried in a child process of its own.
TEST(UnbrokenStep, TheEndWaitsForTheStepUnderWayAndLetsNoNewOneBegin)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10); // a hang ends the child, and the test fails rather than waits
        std::atomic<bool> inStep{false}, firstDone{false}, secondBegun{false};
        std::thread first([&] {
            const UnbrokenStep step;
            inStep = true;
            // Long enough for holdSteps to be called while the step is still under way. firstDone
            // is set before step is destroyed, so a hold that waited must find it true.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            firstDone = true;
        });
        while (!inStep)
            std::this_thread::yield();
        UnbrokenStep::holdSteps();
        // Two independent bits: 1 if the hold returned too early, 2 if a new step began. An exit
        // code of 3 means both.
        int code = firstDone ? 0 : 1;
        std::thread second([&] {
            const UnbrokenStep step;
            secondBegun = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (secondBegun)
            code |= 2;
        first.join();
        // This thread is expected to stay blocked for good, so joining it would hang; _exit then
        // ends the child without waiting for it.
        second.detach();
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by the alarm's signal has not exited normally, so a hang is caught here.
    ASSERT_TRUE(WIFEXITED(status)) << "the child hung";
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "held while a step was under way";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "a step began after the hold";
}
