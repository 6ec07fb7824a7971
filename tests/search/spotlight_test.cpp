/*
 * Drives Spotlight::run with small shell-script stubs and checks the bytes delivered, the exit
 * status or signal, the thrown errors, and that no process is left behind. The later tests feed
 * raw chunks to NulSplitter and single paths to foundPath, then exercise both through
 * spotlightLargeFiles, which takes its program from toolPath. Stubs and tests communicate through
 * files in the stub's directory, such as the pid files read by waitForPid. Because the tool path
 * is shared state, tests swap it with a ToolScope whose end restores the earlier path.
 */
#include "Cancellation.h"
#include "Paths.h"
#include "SearchStubs.h"
#include "Spotlight.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <stop_token>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler accepts every chunk, so a run ends only by the tool finishing, a stop request or the
// output limit. If run throws, *result keeps its old value.
QByteArray collect(const QString &program, const QByteArrayList &arguments, Spotlight::RunResult *result = nullptr,
                   const Spotlight::RunOptions &options = {})
{
    QByteArray out;
    const Spotlight::RunResult r = Spotlight::run(QFile::encodeName(program), arguments, [&](QByteArrayView chunk) {
        out.append(chunk);
        return true;
    }, options);
    if (result)
        *result = r;
    return out;
}

// Requests stop once the stub has started (its pid file exists).
std::jthread stopWhenStarted(const StubTool &stub, std::stop_source source, const QString &pidFile = QStringLiteral("pid"))
{
    // The copied source shares its stop state with the caller's tokens, but the stub is held by
    // reference. The returned thread joins on destruction, so declare it after the stub it
    // watches.
    return std::jthread([&stub, source, pidFile]() mutable {
        stub.waitForPid(pidFile);
        source.request_stop();
    });
}

// Keeps the order of the entries, so comparing the result also checks the sorting.
QStringList paths(const QList<DiskEntry> &entries)
{
    QStringList out;
    for (const DiskEntry &e : entries)
        out << e.path();
    return out;
}

} // namespace

TEST(SpotlightRun, ReadsTheWholeOutputAndPassesArgumentsAsTheyAre)
{
    StubTool stub;
    // Each record is 23 fixed bytes, one to five digits and a NUL, 568890 bytes in all. That
    // exceeds the usual 64 KiB pipe buffer, so the tool can finish only if its output is drained
    // while it runs.
    QByteArray big;
    for (int i = 0; i < 20000; ++i)
        big += "/some/long/path/number/" + QByteArray::number(i) + '\0';
    stub.setOutput(big);
    // A shell would expand, split or drop several of these. Equality shows that each one arrives
    // as exactly one argument, even the empty one and the lone newline.
    const QByteArrayList arguments = {"-0", "with space", "$(touch /tmp/never)", "*", "'\"\\", "\n", "", "-rf"};
    Spotlight::RunResult result;
    EXPECT_EQ(collect(stub.path(), arguments, &result), big);
    EXPECT_EQ(stub.arguments(), arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.crashed());
    EXPECT_FALSE(isOurUnreapedChild(stub.waitForPid()));
}

TEST(SpotlightRun, StartFailuresAreThrown)
{
    FixtureTree tree;
    const QString notExecutable = tree.file(QStringLiteral("plain"), QByteArray("#!/bin/sh\n"));
    const struct {
        QString program;
        int error;
    } cases[] = {{tree.path(QStringLiteral("missing")), ENOENT}, {notExecutable, EACCES}};
    for (const auto &c : cases) {
        try {
            collect(c.program, {});
            // Reached only when no exception came. It records the failure and lets the loop go on
            // to the next case.
            ADD_FAILURE() << "started " << c.program.toStdString();
        } catch (const std::system_error &e) {
            EXPECT_EQ(e.code().value(), c.error) << c.program.toStdString();
        }
    }
}

TEST(SpotlightRun, ExitStatusAndCrashesAreReported)
{
    StubTool failing(QStringLiteral("echo partial; exit 3"));
    Spotlight::RunResult result;
    EXPECT_EQ(collect(failing.path(), {}, &result), "partial\n");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.crashed());

    // $$ is the shell's own pid, so the tool itself dies from the signal. run still returns
    // normally with the output so far; turning the signal into an exception is left to
    // throwIfCrashed.
    StubTool crashing(QStringLiteral("printf 'half'; kill -SEGV $$"));
    EXPECT_EQ(collect(crashing.path(), {}, &result), "half");
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_TRUE(result.crashed());
    EXPECT_THROW(Spotlight::throwIfCrashed(result, "mdfind"), Spotlight::ToolError);
}

TEST(SpotlightRun, CancellationTerminatesAndReapsTheToolAndWhatItStarted)
{
    StubTool stub(QStringLiteral("sleep 60 & echo $! > \"$STUB/child\"; printf 'early\\0'; wait"));
    std::stop_source source;
    // Waits for the child's pid file instead of the tool's, so the background sleep already exists
    // when the stop is requested. It must start before collect, which blocks until the run is
    // over.
    auto stopper = stopWhenStarted(stub, source, QStringLiteral("child"));
    Spotlight::RunOptions options;
    options.stop = source.get_token();
    EXPECT_THROW(collect(stub.path(), {}, nullptr, options), Cancelled);
    const pid_t pid = stub.waitForPid();
    EXPECT_FALSE(isOurUnreapedChild(pid));
    EXPECT_TRUE(processEnded(pid));
    EXPECT_TRUE(processEnded(stub.waitForPid(QStringLiteral("child"))));
}

TEST(SpotlightRun, AToolIgnoringTerminationIsKilledAfterTheGrace)
{
    // An ignored signal stays ignored in the sleeps the shell starts, so SIGTERM ends neither of
    // them and the run has to escalate once the grace has passed.
    StubTool stub(QStringLiteral("trap '' TERM; printf x; while true; do sleep 0.05; done"));
    std::stop_source source;
    auto stopper = stopWhenStarted(stub, source);
    Spotlight::RunOptions options;
    options.stop = source.get_token();
    options.grace = std::chrono::milliseconds(200);
    EXPECT_THROW(collect(stub.path(), {}, nullptr, options), Cancelled);
    EXPECT_FALSE(isOurUnreapedChild(stub.waitForPid()));
}

TEST(SpotlightRun, StoppingEarlyEndsTheTool)
{
    StubTool stub(QStringLiteral("while true; do printf 'chunk\\0'; done"));
    int calls = 0;
    const Spotlight::RunResult result = Spotlight::run(QFile::encodeName(stub.path()), {}, [&](QByteArrayView) {
        // Returns true, true, false. A count of exactly 3 shows that no chunk is delivered after
        // the refusal.
        return ++calls < 3;
    });
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(result.stoppedEarly);
    EXPECT_FALSE(result.crashed());
    EXPECT_FALSE(isOurUnreapedChild(stub.waitForPid()));
}

TEST(SpotlightRun, EndlessOutputFailsInsteadOfFillingMemory)
{
    // exec keeps the pid, so the recorded pid is that of yes itself. The handler never refuses a
    // chunk, which leaves the limit of 1048576 bytes to end the run.
    StubTool stub(QStringLiteral("exec yes garbage"));
    Spotlight::RunOptions options;
    options.outputLimit = 1 << 20;
    EXPECT_THROW(collect(stub.path(), {}, nullptr, options), Spotlight::ToolError);
    EXPECT_FALSE(isOurUnreapedChild(stub.waitForPid()));
}

TEST(SpotlightRun, LeftoversHoldingTheOutputOpenDoNotHangTheRead)
{
    // The tool exits at once, but a process it left behind keeps its output open.
    StubTool stub(QStringLiteral("printf 'done\\0'; sleep 60 & echo $! > \"$STUB/child\"; exit 0"));
    Spotlight::RunResult result;
    // The explicit length keeps the trailing NUL; without it the array would end after four bytes.
    EXPECT_EQ(collect(stub.path(), {}, &result), QByteArray("done\0", 5));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(processEnded(stub.waitForPid(QStringLiteral("child"))));
}

TEST(SpotlightRun, EnvironmentAndStandardError)
{
    StubTool stub(QStringLiteral("printf '%s' \"$LC_ALL/$VELLUMO_PROBE\"; echo oops >&2"));
    Spotlight::RunOptions options;
    options.environment = {"LC_ALL=C", "VELLUMO_PROBE=yes"};
    options.captureStandardError = true;
    Spotlight::RunResult result;
    EXPECT_EQ(collect(stub.path(), {}, &result, options), "C/yes");
    EXPECT_EQ(result.standardError, "oops\n");

    // Without capture, standard error goes nowhere and standard input is empty.
    StubTool reader(QStringLiteral("cat; echo err >&2; echo end"));
    // cat returns at once only because its input is already at end of file; an inherited terminal
    // would block it.
    EXPECT_EQ(collect(reader.path(), {}), "end\n");
}

TEST(SpotlightRun, TheToolInheritsNoOtherDescriptor)
{
    FixtureTree tree;
    const int fd = ::open(QFile::encodeName(tree.file(QStringLiteral("secret"), 10)).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // dup2 clears close-on-exec on the copy, so descriptor 100 would survive exec unless run
    // closes it. The fixed number lets the script look for it by name.
    ASSERT_EQ(::dup2(fd, 100), 100); // without close-on-exec
    StubTool stub(QStringLiteral("[ -e /proc/$$/fd/100 ] && echo leaked || echo closed"));
    EXPECT_EQ(collect(stub.path(), {}), "closed\n");
    ::close(100);
    ::close(fd);
}

TEST(NulSplitter, PiecesAcrossChunksEmptyAndOverlongOnes)
{
    Spotlight::NulSplitter splitter;
    QByteArrayList pieces;
    const auto take = [&](QByteArrayView p) {
        pieces.append(p.toByteArray());
        return true;
    };
    // One byte over the limit, and fed in two parts, so the length has to be tracked across
    // chunks.
    const QByteArray overlong(Spotlight::NulSplitter::maxPiece + 1, 'x');
    for (const QByteArray &chunk : {QByteArray("/a"), QByteArray("b\0\0/c\0", 6), overlong.left(1000),
                                    overlong.mid(1000), QByteArray("\0/d\0/tail", 9)})
        EXPECT_TRUE(splitter.feed(chunk, take));
    EXPECT_TRUE(splitter.finish(take));
    // "/a" and "b" join into "/ab", the empty piece between two NULs is dropped, and the overlong
    // one is skipped up to the NUL opening the last chunk. "/tail" has no NUL and comes out only
    // through finish.
    EXPECT_EQ(pieces, (QByteArrayList{"/ab", "/c", "/d", "/tail"}));

    // A handler that has enough stops the feed.
    Spotlight::NulSplitter second;
    int seen = 0;
    EXPECT_FALSE(second.feed(QByteArray("/1\0/2\0/3\0", 9), [&](QByteArrayView) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
}

TEST(Spotlight, FoundPathsMustBeAbsoluteStandardUtf8AndUnderTheRoot)
{
    // A path must equal a root or continue it at a slash, so "/home/uother" fails despite the
    // shared prefix. Dot components, doubled slashes and a trailing slash are rejected, not
    // normalised.
    const struct {
        QByteArray piece;
        bool kept;
    } cases[] = {
        {"/home/u/a.txt", true},
        {"/home/u", true},
        {"/real/u/b", true},   // under the resolved root
        {"/home/uother", false},
        {"/etc/passwd", false},
        {"relative/a", false},
        {"/home/u/../../etc", false},
        {"/home/u/./a", false},
        {"/home/u//a", false},
        {"/home/u/a/", false},
        {"/home/u/caf\xe9", true}, // not UTF-8: kept byte for byte
        {"/home/u/Caf\xc3\xa9", true},
    };
    for (const auto &c : cases) {
        const auto found = Spotlight::foundPath(c.piece, QStringLiteral("/home/u"), QStringLiteral("/real/u"));
        EXPECT_EQ(found.has_value(), c.kept) << c.piece.toStdString();
        if (found)
            EXPECT_EQ(Paths::encoded(*found), c.piece);
    }
    // The root "/" already ends in a slash, so a check for root plus separator would look for "//"
    // and reject everything.
    EXPECT_TRUE(Spotlight::foundPath("/anything", QStringLiteral("/"), QStringLiteral("/")));
}

TEST(SpotlightLargeFiles, ArgumentsFilteringOrderAndLimit)
{
    FixtureTree tree;
    tree.mkdir(QStringLiteral("with space"));
    const QString big = tree.file(QStringLiteral("with space/big.bin"), 300'000);
    const QString mid1 = tree.file(QStringLiteral("with space/mid b.bin"), 200'000);
    const QString mid2 = tree.file(QStringLiteral("with space/mid a.bin"), 200'000);
    const QString small = tree.file(QStringLiteral("with space/small.bin"), 100'000);
    const QString tiny = tree.file(QStringLiteral("with space/tiny.bin"), 50'000);
    const QString extra = tree.file(QStringLiteral("with space/extra.bin"), 10'000);
    const QString folder = tree.mkdir(QStringLiteral("with space/folder"));
    // Following this link would list big.bin twice.
    const QString link = tree.symlink(QStringLiteral("with space/link"), big);
    const QString root = tree.path(QStringLiteral("with space"));

    StubTool stub;
    stub.setOutputPaths({tiny, link, folder, small, tree.path(QStringLiteral("with space/vanished")), mid1, big, mid2,
                         extra, QStringLiteral("/etc/hostname")});
    ToolScope scope(stub.path());
    const QList<DiskEntry> found = Spotlight::spotlightLargeFiles(root, 1'000, 5);
    EXPECT_EQ(stub.arguments(), (QByteArrayList{"-0", "-onlyin", QFile::encodeName(root), "kMDItemFSSize > 1000"}));
    // Six regular files exceed the minimum, so the limit of 5 drops the smallest, extra.bin. The
    // two of 200000 bytes tie and are ordered by path, "mid a" before "mid b". The link, the
    // folder, the vanished path and the one outside the root are filtered out.
    EXPECT_EQ(paths(found), (QStringList{big, mid2, mid1, small, tiny}));
    for (const DiskEntry &e : found) {
        EXPECT_FALSE(e.isDirectory());
        EXPECT_FALSE(e.isSymbolicLink());
        EXPECT_EQ(e.bytes(), FixtureTree::allocated(e.path()));
        // Modification times are in nanoseconds but carry whole seconds only, so the remainder
        // must be zero.
        EXPECT_EQ(*e.modifiedNs() % 1'000'000'000, 0);
        EXPECT_TRUE(e.children().isEmpty());
    }
    // Zero and negative limits mean no results, not unlimited ones.
    EXPECT_TRUE(Spotlight::spotlightLargeFiles(root, 1'000, 0).isEmpty());
    EXPECT_TRUE(Spotlight::spotlightLargeFiles(root, 1'000, -1).isEmpty());
}

TEST(SpotlightLargeFiles, FailingCrashingAndMissingTools)
{
    FixtureTree tree;
    const QString file = tree.file(QStringLiteral("a.bin"), 5000);

    StubTool failing(QStringLiteral("cat \"$STUB/output\"; exit 1"));
    failing.setOutputPaths({file});
    {
        ToolScope scope(failing.path());
        EXPECT_EQ(Spotlight::spotlightLargeFiles(tree.root(), 0, 5).size(), 1); // status not examined
    }
    StubTool crashing(QStringLiteral("kill -SEGV $$"));
    {
        ToolScope scope(crashing.path());
        // Unlike the plain exit status 1 above, death by a signal is an error even when nothing
        // was printed.
        EXPECT_THROW(Spotlight::spotlightLargeFiles(tree.root(), 0, 5), Spotlight::ToolError);
    }
    StubTool garbage;
    QByteArray noise;
    // 131 is odd, so every 256 steps produce each byte value once, NUL included. The byte after a
    // NUL is always 131 and the first byte is 7, so no piece starts with a slash and none can pass
    // as an absolute path.
    for (int i = 0; i < 4096; ++i)
        noise += char((i * 131 + 7) % 256);
    garbage.setOutput(noise);
    {
        ToolScope scope(garbage.path());
        EXPECT_TRUE(Spotlight::spotlightLargeFiles(tree.root(), 0, 5).isEmpty());
    }
    {
        ToolScope scope(tree.path(QStringLiteral("no-such-tool")));
        EXPECT_THROW(Spotlight::spotlightLargeFiles(tree.root(), 0, 5), std::system_error);
    }
}

TEST(Spotlight, ToolLocation)
{
    Spotlight::setToolPathForTesting(QString());
    const QString path = Spotlight::toolPath();
    // The expected default depends on the machine: the system tool where it is executable,
    // otherwise a helper next to the test binary.
    if (::access("/usr/bin/mdfind", X_OK) == 0)
        EXPECT_EQ(path, QStringLiteral("/usr/bin/mdfind"));
    else
        EXPECT_EQ(path, QCoreApplication::applicationDirPath() + QStringLiteral("/vellumo-mdfind"));
    {
        ToolScope scope(QStringLiteral("/x/stub"));
        EXPECT_EQ(Spotlight::toolPath(), QStringLiteral("/x/stub"));
    }
    EXPECT_EQ(Spotlight::toolPath(), path);
}
