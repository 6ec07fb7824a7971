// The analytics sender and the crash reporter against a loopback HTTP stub.
#include "AlertFakes.h"
#include "AnalyticsClient.h"
#include "CrashReporter.h"
#include "FileContents.h"
#include "SettingsStore.h"
#include "Telemetry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the folder if needed and replaces a file of the same name. A failed open is recorded as
// a test failure but does not stop the caller, since gtest's ASSERT macros cannot be used in a
// function that returns a value.
QString writeReport(const QString &folder, const QString &name, const QByteArray &contents)
{
    QDir().mkpath(folder);
    const QString path = folder + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(contents);
    // The file is flushed and closed as it goes out of scope here, so a reporter started
    // afterwards reads the whole text.
    return path;
}

// A well-formed report with one frame and no modules. Tests append to it to get a second distinct
// report or an oversized one whose beginning is still valid.
const QByteArray kReport = "Vellumo crash report\nversion: 1.0.0\nsignal: 11 (SIGSEGV)\nframes:\n0x0000000000401000\nmodules:\n";

// Gives the permission bits together with the setuid, setgid and sticky bits, so 0600 means
// exactly that. It follows links, and a missing file gives 0, which matches none of the modes
// expected here.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

} // namespace

TEST(JsonSender, PostsInOrderOneAtATimeAndGivesUpAfterTheTimeout)
{
    HttpStub stub;
    JsonSender sender;
    QList<bool> results;
    // All three are handed over before the event loop runs, so they really queue up. The number in
    // each body shows the order in which they arrived.
    for (int i = 0; i < 3; ++i)
        sender.post(stub.url("/e"), QJsonObject{{"n", i}}, [&](bool ok) { results << ok; });
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 3, 5000);
    EXPECT_EQ(results, (QList<bool>{true, true, true}));
    ASSERT_EQ(stub.requests.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QJsonDocument::fromJson(stub.requests[i].body).object().value("n").toInt(), i);

    stub.status = 500;
    sender.post(stub.url("/e"), QJsonObject{}, [&](bool ok) { results << ok; });
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 4, 5000);
    // A reply alone is not success: status 500 reports false.
    EXPECT_FALSE(results.last());

    // A server that never answers does not hold the queue for ever.
    stub.answer = false;
    sender.setTimeout(300);
    sender.post(stub.url("/slow"), QJsonObject{}, [&](bool ok) { results << ok; });
    sender.post(stub.url("/next"), QJsonObject{}, [&](bool ok) { results << ok; });
    // Creating the spy after the posts loses nothing, because the stub sees a request only once
    // the event loop runs.
    QSignalSpy received(&stub, &HttpStub::received);
    // The stub may start answering only after "/slow" has arrived. Switched on earlier, it would
    // answer that request too, and no timeout would be tested.
    ASSERT_TRUE(received.wait(5000));
    stub.answer = true;
    stub.status = 200;
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 6, 5000);
    // Entries 0 to 2 are the first posts and 3 is the status 500. Entry 4 is "/slow", which timed
    // out, and 5 is "/next", which went out after it.
    EXPECT_EQ(results.mid(4), (QList<bool>{false, true}));

    // Addresses that are neither https nor loopback are refused without a request.
    const qsizetype before = stub.requests.size();
    sender.post(QUrl("http://example.com/e"), QJsonObject{}, [&](bool ok) { results << ok; });
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 7, 5000);
    // A refused address still calls back, with false, so a caller waiting for the result is not
    // left hanging.
    EXPECT_FALSE(results.last());
    EXPECT_EQ(stub.requests.size(), before);
}

TEST(HttpAnalyticsClient, SendsNothingUntilSetUpAndOptedIn)
{
    QTemporaryDir state;
    HttpStub stub;
    HttpAnalyticsClient client(state.path() + "/Vellumo");
    // Captured before setup, so there is no address to send it to yet.
    client.capture("app_opened", {});
    AnalyticsConfiguration configuration;
    configuration.projectKey = "phc_test";
    configuration.host = QUrl("http://events.example.com"); // not allowed: stays inert
    client.setup(configuration);
    client.optIn();
    client.capture("app_opened", {});
    spinEventLoop(200);
    EXPECT_TRUE(stub.requests.isEmpty());
    // No id is created for a client whose setup was refused, even after opting in.
    EXPECT_FALSE(QFile::exists(state.path() + "/Vellumo/analytics-id"));

    HttpAnalyticsClient second(state.path() + "/Vellumo");
    configuration.host = stub.url("/");
    second.setup(configuration);
    second.capture("app_opened", {}); // not opted in yet
    second.registerSuperProperties({{"platform", "Linux"}});
    second.optIn();
    // The extra property marks this event. The single request below carries it, which shows that
    // the capture made before opting in was dropped and not saved for later.
    second.capture("app_opened", {{"surface", "x"}});
    QTRY_COMPARE_WITH_TIMEOUT(stub.requests.size(), 1, 5000);
    const QJsonObject body = QJsonDocument::fromJson(stub.requests[0].body).object();
    EXPECT_EQ(stub.requests[0].path, "/capture/");
    EXPECT_EQ(body.value("event").toString(), "app_opened");
    // Properties registered for the client and those passed with the event end up in the same
    // object.
    EXPECT_EQ(body.value("properties").toObject().value("platform").toString(), "Linux");
    EXPECT_EQ(body.value("properties").toObject().value("surface").toString(), "x");

    // The anonymous id is kept privately and reused by the next run.
    const QString idPath = state.path() + "/Vellumo/analytics-id";
    EXPECT_EQ(modeOf(idPath), 0600u);
    // A new client on the same folder stands in for the next run of the app.
    HttpAnalyticsClient third(state.path() + "/Vellumo");
    third.setup(configuration);
    third.optIn();
    third.capture("app_opened", {});
    QTRY_COMPARE_WITH_TIMEOUT(stub.requests.size(), 2, 5000);
    EXPECT_EQ(QJsonDocument::fromJson(stub.requests[1].body).object().value("distinct_id"),
              body.value("distinct_id"));

    // Opted out: what waits is dropped and nothing more goes out.
    third.capture("a", {});
    third.capture("b", {});
    // The event loop has not run since the two captures, so neither has reached the stub. Opting
    // out has to stop both, and the count stays at 2.
    third.optOut();
    third.capture("c", {});
    spinEventLoop(300);
    EXPECT_EQ(stub.requests.size(), 2);
    for (const HttpStub::Request &r : stub.requests)
        EXPECT_NE(QJsonDocument::fromJson(r.body).object().value("event").toString(), "c");
}

TEST(CrashReporter, PendingReportsAreSentAtStartOnlyWithConsentThenDeleted)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/crash-reports";
    HttpStub stub;
    const TelemetryConfig config = TelemetryConfig::make("", "", stub.url("/reports/1").toString());
    const QString one = writeReport(folder, "crash-100-1.txt", kReport);
    // The extra frame makes the two reports differ.
    const QString two = writeReport(folder, "crash-200-2.txt", kReport + "0x1\n");
    // Taken before a reporter has touched the folder, for the comparison at the end.
    const auto folderMode = modeOf(folder);

    auto store = SettingsStore::inMemory();
    store->setBool(TelemetryConsent::key, false);
    {
        Telemetry telemetry(*store, config, nullptr, std::make_unique<LocalCrashReporter>(folder, "1.0.0"));
        telemetry.launch();
        // Nothing is expected to happen, so there is no signal to wait for, just a fixed time in
        // which a wrong request would show up.
        spinEventLoop(300);
        EXPECT_FALSE(telemetry.crashReportingStarted());
    }
    EXPECT_TRUE(stub.requests.isEmpty());
    // Without consent the reports are neither sent nor deleted, and they stay available for a
    // later start with consent.
    EXPECT_TRUE(QFile::exists(one));
    EXPECT_TRUE(QFile::exists(two));

    store->setBool(TelemetryConsent::key, true);
    auto reporter = std::make_unique<LocalCrashReporter>(folder, "1.0.0");
    // The spy attaches before the reporter is moved into Telemetry. The move passes on ownership
    // but leaves the object at its address, so the spy keeps working.
    QSignalSpy handled(reporter.get(), &LocalCrashReporter::reportsHandled);
    Telemetry telemetry(*store, config, nullptr, std::move(reporter));
    telemetry.launch();
    ASSERT_TRUE(handled.wait(5000));
    ASSERT_EQ(stub.requests.size(), 2);
    QStringList texts;
    // The bodies are collected first because the order in which the two reports are sent is not
    // part of the test.
    for (const HttpStub::Request &request : stub.requests) {
        EXPECT_EQ(request.path, "/reports/1");
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        EXPECT_EQ(body.value("platform").toString(), "Linux");
        texts << body.value("report").toString();
    }
    EXPECT_TRUE(texts.contains(QString::fromUtf8(kReport)));
    EXPECT_FALSE(QFile::exists(one));
    EXPECT_FALSE(QFile::exists(two));
    // The folder was there before: it keeps its mode.
    EXPECT_EQ(modeOf(folder), folderMode);
}

TEST(CrashReporter, KeepsRefusedReportsDropsForeignOnesAndForgetsOnClose)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/crash-reports";
    HttpStub stub;
    stub.status = 503;
    const QString refused = writeReport(folder, "crash-1-1.txt", kReport);
    // Named like a report but without the header line, so its text must not leave the machine.
    const QString foreign = writeReport(folder, "crash-2-2.txt", "HOME=/home/someone\n");
    // The contents are valid here, so it is the name's ending that keeps this one from being sent.
    const QString partial = writeReport(folder, "crash-3-3.partial", kReport);
    // 70 * 1024 is 71680 bytes of padding after a valid beginning, so size is the one thing wrong
    // with it.
    const QString oversized = writeReport(folder, "crash-4-4.txt", kReport + QByteArray(70 * 1024, 'x'));
    const QString unrelated = writeReport(folder, "notes.txt", "keep me");
    QFile::link(unrelated, folder + "/crash-5-5.txt");

    LocalCrashReporter reporter(folder, "1.0.0");
    QSignalSpy handled(&reporter, &LocalCrashReporter::reportsHandled);
    reporter.start({stub.url("/r"), false, 0});
    EXPECT_TRUE(reporter.isRunning());
    ASSERT_TRUE(handled.wait(5000));
    // The one request is for the refused report. The foreign, partial and oversized files and the
    // link to the notes were not sent.
    EXPECT_EQ(stub.requests.size(), 1);
    EXPECT_TRUE(QFile::exists(refused)); // tried again at the next start
    EXPECT_FALSE(QFile::exists(foreign));
    EXPECT_FALSE(QFile::exists(partial));
    EXPECT_FALSE(QFile::exists(oversized));
    // The link named like a report points at this file, which has to survive whatever happens to
    // the link.
    EXPECT_TRUE(QFile::exists(unrelated));

    // Closing also deletes the report that was waiting for another try, but leaves files that are
    // not reports alone.
    reporter.close();
    EXPECT_FALSE(reporter.isRunning());
    EXPECT_FALSE(QFile::exists(refused));
    EXPECT_TRUE(QFile::exists(unrelated));

    // A plain-http address elsewhere never starts the reporter.
    LocalCrashReporter elsewhere(folder, "1.0.0");
    elsewhere.start({QUrl("http://reports.example.com/r"), false, 0});
    EXPECT_FALSE(elsewhere.isRunning());
}

TEST(CrashReporter, KeepsOnlyTheNewestReports)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/crash-reports";
    HttpStub stub;
    stub.status = 500;
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    // Three more than the limit, with modification times one second apart and rising with i, so 0,
    // 1 and 2 are the oldest.
    for (int i = 0; i < LocalCrashReporter::maximumKeptReports + 3; ++i) {
        QFile file(writeReport(folder, QStringLiteral("crash-%1-1.txt").arg(i), kReport));
        // QFile can set a file's time only while it is open. This mode does not truncate, so the
        // report stays intact.
        file.open(QIODevice::ReadWrite);
        // Written in quick succession, the files could otherwise have times too close to order
        // reliably.
        file.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime);
    }
    LocalCrashReporter reporter(folder, "1.0.0");
    QSignalSpy handled(&reporter, &LocalCrashReporter::reportsHandled);
    reporter.start({stub.url("/r"), false, 0});
    ASSERT_TRUE(handled.wait(5000));
    // Each report kept is tried once, although the stub answers all of them with 500.
    EXPECT_EQ(stub.requests.size(), LocalCrashReporter::maximumKeptReports);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/crash-%1-1.txt").arg(i))) << i;
    // The oldest report within the limit: refused by the server, so still on disk.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/crash-3-1.txt")));
}

// Run only as the child of the test below: starts the reporter and dies.
TEST(CrashChild, DISABLED_DiesWithTheReporterStarted)
{
    const QString folder = qEnvironmentVariable("VELLUMO_CRASH_DIR");
    // Without the variable the test is skipped, so running the disabled tests by hand does not
    // kill the whole test program.
    if (folder.isEmpty())
        GTEST_SKIP();
    // The crash is intended, so it should not leave a core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    static LocalCrashReporter reporter(folder, "9.8.7");
    // A loopback address is accepted over plain http, which the reporter needs to start. The
    // folder has no earlier reports, so there is nothing to send.
    reporter.start({QUrl("http://127.0.0.1:9/r"), false, 0});
    ASSERT_TRUE(reporter.isRunning());
    if (qEnvironmentVariable("VELLUMO_CRASH_HOW") == "abort")
        std::abort();
    // A real fault, on a page that may not be touched.
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, not null. The write that follows goes through a
    // volatile pointer so that the compiler cannot drop it as unused.
    ASSERT_NE(page, MAP_FAILED);
    *static_cast<volatile int *>(page) = 1;
}

TEST(CrashReporter, FatalSignalLeavesAMinimalPrivateReportAndStillKills)
{
    // getpwuid gives null for a user id without an account entry. The name is then empty and its
    // check is skipped below, since every text contains the empty string.
    const char *user = getpwuid(getuid()) ? getpwuid(getuid())->pw_name : "";
    struct Case {
        const char *how;
        int signal;
        const char *line;
    };
    const Case cases[] = {{"segv", SIGSEGV, "signal: 11 (SIGSEGV)"}, {"abort", SIGABRT, "signal: 6 (SIGABRT)"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/reports";
        // The child's temporary folder must exist before it starts. Inside dir it is cleaned up by
        // the parent, as the killed child cannot do that itself.
        QDir().mkpath(dir.path() + "/tmp");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLUMO_CRASH_DIR", folder);
        env.insert("VELLUMO_CRASH_HOW", c.how);
        // This value and the extra argument given to the child both contain "marker", so one
        // search of the report covers the environment and the command line.
        env.insert("VELLUMO_SECRET_MARKER", "marker-in-the-environment");
        env.insert("TMPDIR", dir.path() + "/tmp");
        env.insert("VELLUMO_TEST_TMPDIR_KEPT_BY_PARENT", "1"); // the child dies: its folders go with dir
        // In sanitizer builds the fatal signals are left to the reporter.
        env.insert("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_abort=0:allow_user_segv_handler=1:detect_leaks=0");
        QProcess child;
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(dir.path());
        // The child is this same test program, filtered down to the crashing test, which is marked
        // disabled and so has to be allowed explicitly.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=CrashChild.*", "--gtest_also_run_disabled_tests", "marker-on-the-command-line"});
        ASSERT_TRUE(child.waitForFinished(60000));
        // The reporter must let the signal kill the process after writing. A handler that ended
        // with a normal exit would give NormalExit here.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        const QStringList reports = QDir(folder).entryList({"crash-*"}, QDir::Files);
        // Exactly one file, and with the final ending: a leftover partial file would make it two.
        ASSERT_EQ(reports.size(), 1) << reports.join(", ").toStdString();
        ASSERT_TRUE(reports[0].endsWith(".txt"));
        const QString path = folder + "/" + reports[0];
        EXPECT_EQ(modeOf(path), 0600u);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString report = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(report.startsWith("Vellumo crash report\nversion: 9.8.7\n")) << report.toStdString();
        EXPECT_TRUE(report.contains(c.line));
        // At least three frames, each with 16 hex digits, directly followed by the modules
        // heading. A line of any other form between them breaks the match.
        EXPECT_TRUE(report.contains(QRegularExpression("frames:\n(0x[0-9a-f]{16}\n){3,}modules:\n")));
        // The module is listed by its bare file name, without the folder it was loaded from.
        EXPECT_TRUE(report.contains(QRegularExpression("\n[0-9a-f]+-[0-9a-f]+ [0-9a-f]+ vellumo_alerts_tests\n")));
        // No folder of any kind (home, user's), no environment, no command line, no user name.
        EXPECT_FALSE(report.contains('/'));
        EXPECT_FALSE(report.contains("marker"));
        if (*user) {
            EXPECT_FALSE(report.contains(QString::fromLocal8Bit(user))) << user;
        }
    }
}

// The analytics id and the crash-report folder follow the rule for the app's own files: what
// stands in their place that is not the user's own regular file or folder is never read
// through, waited on or written through.
TEST(OwnFiles, AnalyticsIdInAnotherThingsPlace)
{
    const struct {
        const char *name;
        // Puts the odd thing at path. A failing ASSERT inside leaves just this function, not the
        // test.
        std::function<void(const QString &path, const QString &target)> make;
    } cases[] = {
        {"a FIFO", [](const QString &p, const QString &) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
        {"a link to a file", [](const QString &p, const QString &t) { ASSERT_TRUE(QFile::link(t, p)); }},
        {"a link to nothing", [](const QString &p, const QString &t) { ASSERT_TRUE(QFile::link(t + ".missing", p)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("precious.txt");
        {
            // The inner block closes the file, so its text is on disk before a link to it is made.
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        c.make(dir.filePath("analytics-id"), target);
        HttpStub stub;
        AnalyticsConfiguration configuration;
        configuration.projectKey = "phc_test";
        configuration.host = stub.url("/");
        // The id a client sends (a fresh one per client when it cannot be kept).
        const auto sentId = [&] {
            // A new client for each call, so an equal id the second time must have come from the
            // disk.
            HttpAnalyticsClient client(dir.path());
            client.setup(configuration);
            client.optIn();
            const qsizetype before = stub.requests.size();
            client.capture("app_opened", {});
            // On failure the QTRY macro executes a plain return, which does not compile in a
            // lambda returning a string. The inner lambda returns nothing and so gives it a place
            // to return from.
            [&] { QTRY_COMPARE_WITH_TIMEOUT(stub.requests.size(), before + 1, 5000); }();
            return QJsonDocument::fromJson(stub.requests.last().body).object().value("distinct_id").toString();
        };
        // With the FIFO, getting past this call is a check in itself: opening one for reading
        // normally blocks until a writer appears.
        const QString id = sentId();
        EXPECT_FALSE(QUuid::fromString(id).isNull());
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // Writing the id through the link would have replaced this text.
        EXPECT_EQ(kept.readAll(), "precious");
        // Creating a file through a dangling link creates the link's target, so its absence shows
        // that the link was not followed.
        EXPECT_FALSE(QFile::exists(target + ".missing"));
        // The id is kept in a file of its own now.
        EXPECT_EQ(sentId(), id);
    }
}

TEST(OwnFiles, CrashReportFolderLinkedToAnotherUsersFolderIsRefused)
{
    HttpStub stub;
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0755);
    const FileContents::OwnerScope someoneElse(4242);
    // A partial report is what the reporter deletes on starting in its own folder, so its survival
    // shows that this folder was not cleaned.
    const QString kept = writeReport(elsewhere, "crash-1-1.partial", "someone's file");
    const QString folder = dir.filePath("crash-reports");
    ASSERT_TRUE(QFile::link(elsewhere, folder));

    LocalCrashReporter reporter(folder, "1.0.0");
    reporter.start({stub.url("/r"), false, 0});
    EXPECT_FALSE(reporter.isRunning());
    EXPECT_TRUE(QFile::exists(kept));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(elsewhere).constData(), &st), 0);
    // chmod follows links, so making the reports folder private through the link would have
    // changed this mode.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}
