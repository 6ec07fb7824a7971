// The activity model's loop, search, history and quit routing over fake services.
#include "ActivityFakes.h"
#include "ProcReader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <sys/wait.h>

using namespace std::chrono_literals;

namespace {

TEST(ActivityModel, StartsEmpty)
{
    Fixture f;
    EXPECT_TRUE(f.model->rows().isEmpty());
    EXPECT_EQ(f.model->systemCPU(), std::nullopt);
    EXPECT_TRUE(f.model->appsOnly());
    // The false means descending, so the heaviest process comes first; the name sorts further down
    // pass true for ascending.
    EXPECT_EQ(f.model->sort(), (ResourceSort{ResourceSort::Column::cpu, false}));
}

TEST(ActivityModel, FirstReadingHasNoCPUTheSecondAddsAHistoryPoint)
{
    Fixture f;
    // These paths belong to no bundle, so the default applications-only mode would give no rows at
    // all.
    f.model->setAppsOnly(false);
    f.script->push(sampleAt(10, {reading(7, "/a/Mail", 0)}, ticks(100, 100)));
    // Mail uses 1,000,000,000 ns of CPU between uptime 10 and 12, one second out of two, hence 50
    // %. The ticks grow by 50 busy and 50 idle, which makes the system's share 50 % as well.
    f.script->push(sampleAt(12, {reading(7, "/a/Mail", 1'000'000'000), reading(8, "/a/New")}, ticks(150, 150)));
    f.model->run();
    f.awaitReading();
    ASSERT_EQ(f.model->rows().size(), 1);
    // CPU use is a difference between two readings, so after one reading it is unknown rather than
    // zero, and no history point is made.
    EXPECT_EQ(f.model->rows()[0].cpu, std::nullopt);
    EXPECT_TRUE(f.model->history().isEmpty());
    EXPECT_EQ(f.model->foregroundPID(), 7);
    EXPECT_TRUE(f.model->updated().has_value());

    f.wake();
    f.awaitReading();
    const QList<ResourceRow> rows = f.model->rows();
    ASSERT_EQ(rows.size(), 2);
    // Under the default CPU order, the row with a known value stands before the one without.
    EXPECT_EQ(rows[0].name, "Mail");
    EXPECT_DOUBLE_EQ(*rows[0].cpu, 50.0);
    EXPECT_EQ(rows[1].cpu, std::nullopt) << "a process new since the last reading";
    ASSERT_EQ(f.model->history().size(), 1);
    EXPECT_DOUBLE_EQ(f.model->history()[0].value, 50.0);
    EXPECT_DOUBLE_EQ(*f.model->systemCPU(), 50.0);
}

TEST(ActivityModel, HistoryKeepsTheLastSixtyPoints)
{
    Fixture f;
    // 63 readings give 62 points, because the first has nothing to be compared with. The i % 7
    // term varies the load while keeping the counters rising: even where it falls from 6 to 0,
    // busy still grows by 4.
    for (int i = 0; i <= 62; ++i)
        f.script->push(sampleAt(i, {}, ticks(quint32(i * 10 + i % 7), quint32(i * 10))));
    f.model->run();
    f.awaitReading();
    QUuid thirdPoint;
    for (int i = 1; i <= 62; ++i) {
        f.wake();
        f.awaitReading();
        // After the third wake there are three points, so index 2 is the newest. It is remembered
        // by id because the load values repeat and could not tell the points apart.
        if (i == 3)
            thirdPoint = f.model->history()[2].id;
    }
    ASSERT_EQ(f.model->history().size(), 60);
    EXPECT_EQ(f.model->history()[0].id, thirdPoint) << "62 points: the two oldest dropped";
}

// A failed reading keeps the latest sample on show but drops the previous one. The loop itself
// goes on: the failure still schedules a sleep, which is what the second awaitReading waits for.
TEST(ActivityModel, FailureKeepsTheDataAndTheNextReadingClearsIt)
{
    Fixture f;
    f.script->push(sampleAt(1, {reading(1, "/x/A")}, ticks(1, 1)));
    // Makes the second reading throw, as if the process list could not be read.
    f.script->push(std::nullopt);
    f.script->push(sampleAt(3, {reading(1, "/x/A")}, ticks(2, 2)));
    f.model->setAppsOnly(false);
    f.model->run();
    f.awaitReading();
    const auto updated = f.model->updated();
    f.wake();
    f.awaitReading();
    ASSERT_TRUE(f.model->error().has_value());
    EXPECT_TRUE(f.model->error()->startsWith("Unable to read resource usage: ")) << f.model->error()->toStdString();
    EXPECT_TRUE(f.model->latest().has_value());
    EXPECT_FALSE(f.model->previous().has_value());
    EXPECT_EQ(f.model->updated(), updated);
    f.wake();
    f.awaitReading();
    EXPECT_EQ(f.model->error(), std::nullopt);
    // The third reading again has an earlier sample to be compared with, so one failure does not
    // cost the model its kept data.
    EXPECT_TRUE(f.model->previous().has_value());
}

TEST(ActivityModel, PauseKeepsEverythingResumeEmptiesTheReadingsOnly)
{
    Fixture f;
    f.script->push(sampleAt(1, {}, ticks(1, 1)));
    f.script->push(sampleAt(3, {}, ticks(2, 4)));
    f.model->run();
    f.awaitReading();
    f.wake();
    f.awaitReading();
    ASSERT_EQ(f.model->history().size(), 1);

    // Pausing and stopping are separate calls: stop() ends the loop, while the paused flag is what
    // makes the later run() do nothing.
    f.model->setPaused(true);
    f.model->stop();
    f.wake(); // the sleep of the stopped loop ends without a reading
    // Gives the event loop time to start a stray reading, which would raise the call count above
    // 2.
    QTest::qWait(20);
    EXPECT_EQ(f.script->calls, 2);
    EXPECT_TRUE(f.model->latest().has_value());
    EXPECT_TRUE(f.model->previous().has_value());
    f.model->run();
    EXPECT_FALSE(f.model->isRunning()) << "run does nothing while paused";

    f.model->setPaused(false);
    // Closing the script holds the next reading in its worker, so the checks below see the state
    // run() itself leaves: both samples emptied, the history kept.
    f.script->setOpen(false);
    f.script->push(sampleAt(5, {}, ticks(3, 5)));
    f.model->run();
    EXPECT_FALSE(f.model->latest().has_value());
    EXPECT_FALSE(f.model->previous().has_value());
    EXPECT_EQ(f.model->history().size(), 1);
    f.script->setOpen(true);
    f.awaitReading();
    EXPECT_TRUE(f.model->latest().has_value());
    // The old samples were dropped on resume, so no load is worked out across the pause; a point
    // needs two readings made after it.
    EXPECT_EQ(f.model->history().size(), 1) << "the first reading after resume adds no point";
}

TEST(ActivityModel, AReadingThatEndsAfterStopIsDropped)
{
    Fixture f;
    f.script->setOpen(false);
    f.script->push(sampleAt(1, {reading(1, "/x/A")}, ticks(1, 1)));
    f.model->run();
    // Stopping before the worker has entered next() would test another path, so the test waits
    // until the reading is counted and held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.script->calls == 1; }, 5000));
    f.model->stop();
    f.script->setOpen(true);
    // First the worker must finish, then the events it posted must be delivered; checking earlier
    // would pass merely because the result had not arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_FALSE(f.model->latest().has_value());
    // A dropped reading must not schedule a sleep either, or the stopped loop would come back to
    // life.
    EXPECT_TRUE(f.sleeps.empty());
    EXPECT_EQ(f.model->error(), std::nullopt);
}

// The search text is taken literally as a substring of the name, ignoring case, or of a pid's
// digits. Spaces are not trimmed and accents count.
TEST(ActivityModel, SearchTable)
{
    auto row = [](const QString &name, QList<qint32> pids) {
        ResourceRow r;
        r.name = name;
        r.pids = std::move(pids);
        return r;
    };
    struct Case {
        QString search;
        ResourceRow row;
        bool passes;
    };
    // "42" is found inside pid 9423 but not in 9323. A single space matches "ABC Mail" for the
    // space in its name, while "mail " fails there because nothing follows the final l.
    const QList<Case> cases = {
        {"", row("Anything", {1}), true},
        {"abc", row("ABC Mail", {1}), true},
        {"mail", row("ABC Mail", {1}), true},
        {"42", row("Mail", {1, 9423}), true},
        {"42", row("Mail", {1, 9323}), false},
        {" ", row("ABC Mail", {1}), true},
        {" ", row("Mail", {1}), false},
        {"cafe", row("Café", {1}), false},
        {"café", row("CAFÉ", {1}), true},
        {"mail ", row("ABC Mail", {1}), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ActivityModel::matches(c.row, c.search), c.passes) << c.search.toStdString() << " / " << c.row.name.toStdString();
}

TEST(ActivityModel, RowsAreFilteredAndSortedByTheModelsChoices)
{
    Fixture f;
    f.model->setAppsOnly(false);
    // The names arrive unsorted, so the order expected below can come only from the model's sort.
    f.script->push(sampleAt(1, {reading(10, "/x/beta"), reading(11, "/x/Alpha"), reading(12, "/x/gamma")}, {}));
    f.model->run();
    f.awaitReading();
    // The choices made from here on act on the sample already held; no further reading is awaited.
    f.model->setSort({ResourceSort::Column::name, true});
    QStringList names;
    for (const ResourceRow &r : f.model->rows())
        names << r.name;
    EXPECT_EQ(names, (QStringList{"Alpha", "beta", "gamma"}));
    // All three names contain an a in either case, so this filter must leave the list whole and in
    // order.
    f.model->setSearch("A");
    names.clear();
    for (const ResourceRow &r : f.model->rows())
        names << r.name;
    EXPECT_EQ(names, (QStringList{"Alpha", "beta", "gamma"}));
    f.model->setSearch("ph");
    ASSERT_EQ(f.model->rows().size(), 1);
    f.model->setAppsOnly(true);
    EXPECT_TRUE(f.model->rows().isEmpty()) << "no bundle and no catalogue: no application rows";
}

TEST(ActivityModel, ApplicationRowsJoinBundlesAndCatalogueMatches)
{
    // Plays the application catalogue: any executable under the editor's folder maps to the same
    // application, so the editor and its helper must end up in one row.
    const ApplicationLookup lookup = [](const QString &exe) -> std::optional<ApplicationMatch> {
        if (exe.startsWith("/opt/editor/"))
            return ApplicationMatch{"/opt/editor/editor", "Editor", "/opt/editor/editor"};
        return std::nullopt;
    };
    // In applications mode the four processes become two rows: pids 1 and 2 join through the
    // catalogue, Mail is recognised by the .app folder in its path, and bash has neither and is
    // left out.
    const ResourceSample s = sampleAt(1, {reading(1, "/opt/editor/editor"), reading(2, "/opt/editor/lib/helper"),
                                          reading(3, "/usr/bin/bash"), reading(4, "/Apps/Mail.app/Contents/MacOS/Mail")},
                                      {});
    QList<ResourceRow> rows = ResourceMonitor::sort(ResourceMonitor::rows(s, std::nullopt, true, kUser, lookup),
                                                    {ResourceSort::Column::name, true});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, "Editor");
    EXPECT_EQ(rows[0].id, "/opt/editor/editor");
    EXPECT_EQ(rows[0].path, "/opt/editor/editor");
    EXPECT_EQ(rows[0].pids, (QList<qint32>{1, 2}));
    EXPECT_EQ(rows[1].name, "Mail");
    EXPECT_EQ(ResourceMonitor::rows(s, std::nullopt, false, kUser, lookup).size(), 4) << "processes mode ignores it";
}

// Keeps pids in step with processes, as a real row would have them. The top processes stay empty,
// in which case even a polite quit signals the whole list.
ActivityModel::QuitRequest request(const QString &name, const QString &path, QList<ProcessIdentity> processes,
                                   bool force, bool isApp)
{
    ResourceRow row;
    row.name = name;
    row.path = path;
    row.processes = processes;
    for (const ProcessIdentity &p : processes)
        row.pids.append(p.pid);
    return {QUuid::createUuid(), row, force, isApp};
}

TEST(ActivityModel, QuitRoutingTable)
{
    struct Case {
        const char *what;
        QHash<qint32, ActivityModel::RunningApplication> apps;
        bool isApp;
        bool force;
        bool appAccepts;
        QList<qint32> signalFailures;
        QList<QPair<qint32, bool>> expectedAppQuits;
        bool expectSignal;
        QString expectedError;
    };
    const QString path = "/Applications/Mail.app";
    // Each identity is a pid with its start time, so {20, 100} is a different process from {20,
    // 999}.
    const QList<ProcessIdentity> processes{{20, 100}, {21, 200}};
    // A quit goes through the running application when one matches a process by pid and start
    // time; in applications mode its bundle must also be the row's. Otherwise the processes are
    // signalled. Paths are compared once resolved: Mail.app/Contents/.. is Mail.app. An
    // application that refuses is reported as an error, with no fall-back to signals. In the
    // expected messages, U+2068 and U+2069 isolate the name so that its writing direction cannot
    // disturb the sentence.
    const QList<Case> cases = {
        {"no running application: signals", {}, true, false, true, {}, {}, true, {}},
        {"app whose bundle is the row's",
         {{21, {21, 200, path + "/Contents/..", {}}}}, true, true, true, {}, {{21, true}}, false, {}},
        {"app with another bundle: signals", {{20, {20, 100, "/Applications/Other.app", {}}}}, true, false, true, {}, {},
         true, {}},
        {"app without a bundle in applications mode: signals", {{20, {20, 100, std::nullopt, {}}}}, true, false, true, {},
         {}, true, {}},
        {"processes mode takes the first app", {{20, {20, 100, std::nullopt, {}}}}, false, false, true, {}, {{20, false}},
         false, {}},
        {"reused pid: the app is another process", {{20, {20, 999, path, {}}}}, true, false, true, {}, {}, true, {}},
        {"app refuses a force quit", {{20, {20, 100, path, {}}}}, true, true, false, {}, {{20, true}}, false,
         "Couldn’t force quit \u2068Mail\u2069. It may have already exited or be protected by macOS."},
        {"signal fails", {}, false, false, true, {21}, {}, true,
         "Couldn’t end \u2068Mail\u2069. It may have already exited or be protected by macOS."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.apps = c.apps;
        f.appAccepts = c.appAccepts;
        f.signalFailures = c.signalFailures;
        const auto r = request("Mail", path, processes, c.force, c.isApp);
        // Set beforehand to show that quit() does not clear the pending request; that stays with
        // the caller.
        f.model->setPendingQuit(r);
        f.model->quit(r);
        EXPECT_EQ(f.appQuits, c.expectedAppQuits) << c.what;
        EXPECT_EQ(!f.signalled.isEmpty(), c.expectSignal) << c.what;
        if (c.expectSignal && !f.signalled.isEmpty()) {
            // Compared with the start times included, since a bare pid could by now belong to
            // another process.
            EXPECT_EQ(f.signalled[0].first, processes) << c.what;
            EXPECT_EQ(f.signalled[0].second, c.force) << c.what;
        }
        EXPECT_EQ(f.model->error().value_or(QString()), c.expectedError) << c.what;
        EXPECT_TRUE(f.model->pendingQuit().has_value()) << "quit leaves the request: " << c.what;
    }

    // With the row's top processes known, a polite quit signals them only; a force quit all.
    for (const bool force : {false, true}) {
        Fixture f;
        auto r = request("Mail", path, processes, force, true);
        // Of pids 20 and 21 only 20 is a top process: the polite round must signal 20 alone, the
        // forced one both.
        r.row.topProcesses = {processes[0]};
        f.model->quit(r);
        ASSERT_EQ(f.signalled.size(), 1);
        EXPECT_EQ(f.signalled[0].first, force ? processes : QList<ProcessIdentity>{processes[0]});
    }
}

// A polite quit asks the top processes, then (off the GUI thread, once those have gone) the
// row's other processes; a force quit or a failed signal has no second step.
TEST(ActivityModel, PoliteQuitEndsLeftoversAfterTheTopProcesses)
{
    // With 20 as the top process, 21 and 22 are what the second step should receive, in this
    // order.
    const QList<ProcessIdentity> processes{{20, 100}, {21, 200}, {22, 300}};
    const struct {
        const char *what;
        bool force;
        QList<qint32> signalFailures;
        bool secondStep;
    } cases[] = {
        {"polite", false, {}, true},
        {"force", true, {}, false},
        {"the first signal failed", false, {20}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.signalFailures = c.signalFailures;
        auto r = request("Mail", "/Applications/Mail.app", processes, c.force, true);
        r.row.topProcesses = {processes[0]};
        f.model->quit(r);
        // The second step runs on the global pool. Waiting for it matters in the negative cases
        // too, where a late call would otherwise go unnoticed.
        QThreadPool::globalInstance()->waitForDone();
        // Declared after the fixture, so the lock is released before the fixture's destructor
        // waits for the pool.
        std::lock_guard lock(f.leftoversLock);
        if (c.secondStep) {
            ASSERT_EQ(f.leftovers.size(), 1);
            EXPECT_EQ(f.leftovers[0].first, QList<ProcessIdentity>{processes[0]});
            EXPECT_EQ(f.leftovers[0].second, (QList<ProcessIdentity>{processes[1], processes[2]}));
            EXPECT_TRUE(f.leftoversOffGuiThread[0]);
        } else {
            EXPECT_TRUE(f.leftovers.isEmpty());
        }
    }
}

// The server behind the app's own display is never offered for quitting, nor signalled; a
// nested X server of the user's that is not the app's display stays quittable.
TEST(ActivityModel, TheOwnDisplayServerIsNeverQuit)
{
    Fixture f;
    // Both servers share a name and a path, so pid 30 can be told from 31 only by this list.
    f.sessionProcesses = {30};
    f.script->push(sampleAt(1, {reading(30, "/usr/bin/Xephyr"), reading(31, "/usr/bin/Xephyr")}, ticks(1, 1)));
    f.model->run();
    f.awaitReading();
    const auto row = [](qint32 pid) {
        ResourceRow r;
        r.name = "Xephyr";
        r.path = "/usr/bin/Xephyr";
        r.pids = {pid};
        // The start time equals the default of reading(), so the row names the very processes in
        // the sample.
        r.processes = {{pid, 1000}};
        r.userOwned = true;
        return r;
    };
    EXPECT_FALSE(f.model->canQuit(row(30), 1));
    EXPECT_TRUE(f.model->canQuit(row(31), 1));
    // The refusal has to hold in quit() itself, whatever canQuit told the page, and for a forced
    // quit as well; it is reported as an error rather than passed over in silence.
    for (const bool force : {false, true}) {
        f.model->quit({QUuid::createUuid(), row(30), force, false});
        EXPECT_TRUE(f.signalled.isEmpty());
        EXPECT_TRUE(f.model->error().has_value());
    }
    f.model->quit({QUuid::createUuid(), row(31), false, false});
    EXPECT_EQ(f.signalled.size(), 1);
}

// A real child in a temporary folder, ended through the default services' signal path.
class StubChild : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString script;

    void SetUp() override
    {
        script = dir.filePath("stub-app");
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Ignores nothing: SIGTERM ends it; "stubborn" ignores SIGTERM. Says "ready" once set.
        f.write("#!/bin/sh\nif [ \"$1\" = stubborn ]; then trap '' TERM; fi\necho ready\nwhile :; do sleep 0.05; done\n");
        f.close();
        // Without the execute bit for the owner, QProcess could not start the script.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Reads the child's row from a real reading and quits it.
    std::optional<int> quitChild(QProcess &child, bool force)
    {
        // Built without fakes, so the quit below sends a real signal to a real process.
        ActivityModel model;
        const ResourceSample s = ResourceMonitor::sample();
        QList<ResourceRow> rows = ResourceMonitor::rows(s, std::nullopt, false, ::getuid());
        const qint32 pid = qint32(child.processId());
        // Looks for a row holding the child's pid and no other, so that the quit cannot reach an
        // unrelated process.
        auto it = std::find_if(rows.begin(), rows.end(), [&](const ResourceRow &r) { return r.pids == QList<qint32>{pid}; });
        if (it == rows.end())
            return std::nullopt;
        const ActivityModel::QuitRequest r{QUuid::createUuid(), *it, force, false};
        model.quit(r);
        EXPECT_EQ(model.error(), std::nullopt);
        if (!child.waitForFinished(5000))
            return std::nullopt;
        // For a process ended by a signal, QProcess on Unix gives the signal's number as the exit
        // code. So the result is that number, -1 after a normal exit, and nothing when the row was
        // not found or the child outlived the five seconds.
        return child.exitStatus() == QProcess::CrashExit ? child.exitCode() : -1;
    }
};

TEST_F(StubChild, QuitEndsItWithSIGTERMAndForceQuitWithSIGKILL)
{
    QProcess gentle;
    gentle.start(script, {});
    ASSERT_TRUE(gentle.waitForStarted());
    EXPECT_EQ(quitChild(gentle, false), SIGTERM);

    QProcess stubborn;
    stubborn.start(script, {"stubborn"});
    ASSERT_TRUE(stubborn.waitForStarted());
    // The shell needs a moment to install its trap; "ready" is printed after that, so from here on
    // SIGTERM would not end the child and only SIGKILL can.
    ASSERT_TRUE(stubborn.waitForReadyRead(10000)) << "the trap is never set";
    EXPECT_EQ(quitChild(stubborn, true), SIGKILL);
}

TEST_F(StubChild, AnExitedChildIsNotReported)
{
    QProcess child;
    child.start(script, {});
    ASSERT_TRUE(child.waitForStarted());
    // The row must be read while the child still runs; it then goes stale on purpose when the
    // child is killed.
    const ResourceSample s = ResourceMonitor::sample();
    const qint32 pid = qint32(child.processId());
    QList<ResourceRow> rows = ResourceMonitor::rows(s, std::nullopt, false, ::getuid());
    auto it = std::find_if(rows.begin(), rows.end(), [&](const ResourceRow &r) { return r.pids == QList<qint32>{pid}; });
    ASSERT_NE(it, rows.end());
    child.kill();
    // Also collects the child's exit status, so its pid no longer stands for a running process
    // when quit() is called.
    child.waitForFinished();
    ActivityModel model;
    model.quit({QUuid::createUuid(), *it, false, true});
    // Being gone already is what the user wanted, so it does not count as a failed signal.
    EXPECT_EQ(model.error(), std::nullopt);
}

} // namespace

namespace {

// An application whose helper outlives it: the polite quit ends both, signalling only the
// processes this test started.
TEST_F(StubChild, APoliteQuitEndsTheHelpersThatOutliveTheApplication)
{
    const QString parent = dir.filePath("stub-parent");
    {
        QFile f(parent);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The helper (sleep) is started in the background; the shell waits, and dies of SIGTERM.
        f.write("#!/bin/sh\nsleep 300 &\necho $! > \"$1\"\nwait\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString pidFile = dir.filePath("helper.pid");
    QProcess application;
    application.start(parent, {pidFile});
    ASSERT_TRUE(application.waitForStarted());
    // The shell creates the file empty before echo writes to it, hence the test on size and not on
    // existence. A new QFileInfo is made each time because one object caches what it has read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(pidFile).size() > 0; }, 5000));
    QFile pidText(pidFile);
    ASSERT_TRUE(pidText.open(QIODevice::ReadOnly));
    const qint32 helperPid = pidText.readAll().trimmed().toInt();
    // toInt gives 0 for unreadable text, and kill() takes pid 0 to mean the caller's whole process
    // group, so the test must stop here.
    ASSERT_GT(helperPid, 0);
    const ProcReader &reader = ProcReader::system();
    const ProcessIdentity top{qint32(application.processId()), reader.startTime(qint32(application.processId())).value_or(0)};
    const ProcessIdentity helper{helperPid, reader.startTime(helperPid).value_or(0)};

    ResourceRow row;
    row.name = "Stub";
    row.path = parent;
    row.pids = {top.pid, helper.pid};
    row.processes = {top, helper};
    // Only the shell is a top process. It dies of the first signal while its sleep lives on, which
    // leaves the helper to the second step.
    row.topProcesses = {top};
    row.userOwned = true;
    ActivityModel model;
    model.quit({QUuid::createUuid(), row, false, true});
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_TRUE(application.waitForFinished(5000));
    // The helper is the shell's child and not this test's, so QProcess cannot wait for it; it is
    // watched by pid and start time instead.
    const bool helperEnded = ResourceMonitor::waitForExit({helper}, 5s);
    EXPECT_TRUE(helperEnded);
    // Keeps a failed run from leaving the helper asleep for up to 300 seconds.
    if (!helperEnded)
        ResourceMonitor::terminate({helper}, true);
    // Lets the second step finish on the pool before the test's objects are destroyed.
    QThreadPool::globalInstance()->waitForDone();
}

// The wait ends when the processes do, and not before the limit otherwise.
TEST_F(StubChild, WaitForExitIsBounded)
{
    QProcess child;
    child.start(script, {});
    ASSERT_TRUE(child.waitForStarted());
    const qint32 pid = qint32(child.processId());
    const ProcessIdentity identity{pid, ProcReader::system().startTime(pid).value_or(0)};
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(ResourceMonitor::waitForExit({identity}, 200ms));
    // Ten milliseconds of slack allow for coarse timers; what matters is that the wait did not
    // give up early.
    EXPECT_GE(timer.elapsed(), 190);
    // A pid now taken by another process (another start time) counts as gone.
    EXPECT_TRUE(ResourceMonitor::waitForExit({{pid, identity.started + 1}}, 200ms));
    ResourceMonitor::terminate({identity}, false);
    EXPECT_TRUE(ResourceMonitor::waitForExit({identity}, 5s));
    // Lets QProcess notice the exit, so that it is not destroyed while it still believes the child
    // is running.
    child.waitForFinished(5000);
}

} // namespace
