// Jobs for views that want only the newest answer, values let go of off the GUI thread, and
// entries compared by path without spelling paths out.
#include "DiskEntry.h"
#include "LatestTask.h"
#include "WorkerPriority.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

TEST(LatestTask, OnlyTheNewestAnswerLandsAndWaitHandsItOverNow)
{
    QObject owner;
    LatestTask<int> task(&owner);
    QList<int> landed;
    // The first job is held until the second has started: its answer comes last, and must not land.
    std::binary_semaphore release(0);
    task.start(
        [&](std::stop_token) {
            release.acquire();
            return 1;
        },
        [&](int v) { landed << v; });
    task.start([](std::stop_token) { return 2; }, [&](int v) { landed << v; });
    task.wait();
    EXPECT_EQ(landed, QList<int>{2});
    EXPECT_FALSE(task.running());
    release.release();
    Tasks::workPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(landed, QList<int>{2});

    // A cancelled job, or one that fails, hands nothing over.
    task.start([](std::stop_token) { return 3; }, [&](int v) { landed << v; });
    task.cancel();
    task.start([](std::stop_token) -> int { throw std::runtime_error("no"); }, [&](int v) { landed << v; });
    task.wait();
    Tasks::workPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(landed, QList<int>{2});
}

TEST(Tasks, ReleaseLaterFreesOffTheCallingThread)
{
    struct Marker {
        std::shared_ptr<std::atomic<Qt::HANDLE>> freedOn = std::make_shared<std::atomic<Qt::HANDLE>>(nullptr);
        struct Probe {
            std::shared_ptr<std::atomic<Qt::HANDLE>> out;
            ~Probe()
            {
                if (out)
                    *out = QThread::currentThreadId();
            }
        };
    } marker;
    auto probe = std::make_shared<Marker::Probe>();
    probe->out = marker.freedOn;
    Tasks::releaseLater(std::move(probe));
    EXPECT_EQ(marker.freedOn->load(), nullptr); // still held until the event loop turns
    QElapsedTimer waited;
    waited.start();
    while (!marker.freedOn->load() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents();
        Tasks::releasePool().waitForDone(10);
    }
    ASSERT_NE(marker.freedOn->load(), nullptr);
    EXPECT_NE(marker.freedOn->load(), QThread::currentThreadId());
}

TEST(DiskEntry, SamePathWithoutSpellingItOut)
{
    const auto file = [](const DiskEntry::ParentPath &parent, QByteArrayView name) {
        return DiskEntry::make(parent, name, 1, false, false, false, 0, {}, false);
    };
    // Two scans of one tree: equal folders segment by segment, different nodes.
    const DiskEntry::ParentPath first = DiskEntry::ParentPath(QStringLiteral("/home")).child("me").child("docs");
    const DiskEntry::ParentPath again = DiskEntry::ParentPath(QStringLiteral("/home")).child("me").child("docs");
    const DiskEntry::ParentPath cutOtherwise(QStringLiteral("/home/me/docs"));
    struct Case {
        DiskEntry a, b;
        bool same;
    };
    const QList<Case> cases = {
        {file(first, "a.txt"), file(again, "a.txt"), true},
        {file(first, "a.txt"), file(cutOtherwise, "a.txt"), true},
        {file(first, "a.txt"), file(again, "b.txt"), false},
        {file(first, "a.txt"), file(DiskEntry::ParentPath(QStringLiteral("/home/me/doc")), "a.txt"), false},
        // A whole path as the name, against the same path through folders.
        {DiskEntry(QStringLiteral("/home/me/docs/a.txt"), 1, false, false, std::nullopt, {}, false), file(first, "a.txt"), true},
        // A name given with a slash in it reaches into a folder.
        {DiskEntry::make(QStringLiteral("/home/me"), QStringLiteral("docs/a.txt"), 1, false, false, false, 0, {}, false),
         file(first, "a.txt"), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a == c.b, c.same) << qPrintable(c.a.path()) << " " << qPrintable(c.b.path());
        EXPECT_EQ(c.b == c.a, c.same);
        EXPECT_EQ(c.a.path() == c.b.path(), c.same); // the rule itself
    }
}

TEST(WorkerPriority, LowersAWorkerAndNeverRaisesIt)
{
    const auto niceOf = [] { return getpriority(PRIO_PROCESS, id_t(gettid())); };
    int lowered = 0, kept = 0, caller = niceOf();
    std::thread([&] {
        WorkerPriority::lowerThisThread();
        lowered = niceOf();
        setpriority(PRIO_PROCESS, id_t(gettid()), 12);
        WorkerPriority::lowerThisThread();
        kept = niceOf();
    }).join();
    EXPECT_GE(lowered, caller);
    if (caller == 0) {
        EXPECT_GT(lowered, 0);
    }
    EXPECT_EQ(kept, 12);
    EXPECT_EQ(niceOf(), caller) << "only the calling thread is lowered";
}
