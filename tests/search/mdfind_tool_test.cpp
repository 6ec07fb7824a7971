// The indexed-search tool as built, on a fixture tree: its own walk, plocate's index over a
// private database, the fallback between them, and the app's queries end to end.
#include "Cancellation.h"
#include "NameSearch.h"
#include "SearchStubs.h"
#include "Spotlight.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The exit code starts at -1, so an answer that was never filled in cannot pass for success.
struct ToolAnswer {
    QStringList paths;
    int exitCode = -1;
    QByteArray error;
};

// Runs the built tool directly, without the app's search code around it. The paths come back
// sorted because the tests compare which items were found, not their order; a path printed twice
// stays twice and fails the comparison.
ToolAnswer runTool(const QByteArrayList &arguments, const QByteArrayList &environment = {})
{
    QByteArray out;
    Spotlight::RunOptions options;
    options.environment = environment;
    options.captureStandardError = true;
    const Spotlight::RunResult r = Spotlight::run(QFile::encodeName(builtSearchTool()), arguments,
                                                  [&](QByteArrayView chunk) {
                                                      out.append(chunk);
                                                      return true;
                                                  },
                                                  options);
    ToolAnswer answer;
    answer.exitCode = r.exitCode;
    answer.error = r.standardError;
    // The output is cut the way the arguments asked for it. The separator after the last path
    // leaves an empty piece, which is dropped below.
    const char separator = arguments.contains("-0") ? '\0' : '\n';
    for (const QByteArray &piece : out.split(separator)) {
        if (!piece.isEmpty())
            answer.paths << QFile::decodeName(piece);
    }
    answer.paths.sort();
    return answer;
}

// Uses the app's own query builder, so its escaping and the tool's parser are tested against each
// other.
QByteArray nameQuery(const char *term)
{
    return NameSearch::spotlightQuery(QString::fromUtf8(term)).toUtf8();
}

// Each test gets its own fixture object and so its own new folders; a test may add, remove or lock
// files without touching the others.
class SearchToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A missing tool stops the test here and names the path, instead of failing later as a
        // wrong answer.
        ASSERT_EQ(::access(QFile::encodeName(builtSearchTool()).constData(), X_OK), 0) << builtSearchTool().toStdString();
        // The three sizes lie above, exactly on and below the 1'000'000 bytes that the size
        // queries ask about.
        big = tree.file(QStringLiteral("Media/big.bin"), 2'000'000);
        tree.file(QStringLiteral("Media/exact.bin"), 1'000'000);
        tree.file(QStringLiteral("Media/small.bin"), 1000);
        // Names with special characters stand beside names that match only if those characters are
        // taken as wildcards: a*b.txt and axxb.txt, q?.txt and qx.txt, paper[1].pdf and
        // paper1.pdf. The hidden ones contain searched words, or are large enough for the size
        // queries, and must still stay out of the answers.
        for (const char *name : {"Documents/Report 2024.pdf", "Documents/Café Menu.txt", "Documents/notes.txt",
                                 "Documents/a*b.txt", "Documents/axxb.txt", "Documents/q?.txt", "Documents/qx.txt",
                                 "Documents/quote\"d.txt", "Documents/back\\slash.txt", "Documents/-rf report",
                                 "Documents/paper[1].pdf", "Documents/paper1.pdf", "Documents/[ab]?.txt",
                                 "Documents/.report-dotfile", ".hidden/report-hidden.txt", ".hidden/big-hidden.bin",
                                 "Projects/Tool.app/Contents/report.plist"})
            tree.file(QString::fromUtf8(name), QByteArray(name).contains("big") ? 3'000'000 : 10);
        tree.mkdir(QStringLiteral("Projects/Reports"));
        // This file can be reached only by following the link. The link's own name contains
        // "report", so the link itself is a result while the file behind it is not.
        outside.file(QStringLiteral("report-outside.txt"), 10);
        tree.symlink(QStringLiteral("report-link"), outside.root());
    }

    // Sorted in the same way as the answers of runTool, so both lists can be compared directly.
    QStringList under(std::initializer_list<const char *> relative) const
    {
        QStringList out;
        for (const char *r : relative)
            out << tree.path(QString::fromUtf8(r));
        out.sort();
        return out;
    }

    // A plocate database of the fixture, as updatedb builds one. Built anew each time: updating
    // one in place trusts folders whose times did not change within the second.
    QByteArray buildIndex()
    {
        // The database lies outside the searched tree, so it never becomes an item of its own
        // index.
        const QByteArray db = QFile::encodeName(indexFolder.path(QStringLiteral("index.db")));
        ::unlink(db.constData());
        // The empty prune lists replace those of the system's configuration, which often leave out
        // temporary folders, just where a fixture may lie.
        Spotlight::RunOptions options;
        options.captureStandardError = true;
        const Spotlight::RunResult r =
            Spotlight::run("/usr/bin/updatedb",
                           {"-o", db, "-U", QFile::encodeName(tree.root()), "--require-visibility", "no",
                            "--prunepaths", "", "--prunefs", "", "--prunenames", ""},
                           [](QByteArrayView) { return true; }, options);
        EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
        return db;
    }

    FixtureTree tree;
    FixtureTree outside;
    FixtureTree indexFolder;
    QString big;
};

// Each forces one way of answering a name query. Without a mode the tool chooses and may fall back
// from the index to the walk; with the index forced, an index that fails is an error. Size queries
// walk in either mode.
const QByteArray kWalk = "VELLUMO_MDFIND_MODE=walk";
const QByteArray kIndex = "VELLUMO_MDFIND_MODE=index";

} // namespace

TEST_F(SearchToolTest, NameQueriesByWalkAndByIndexGiveTheSameAnswers)
{
    const QByteArray db = buildIndex();
    // After the closing quote, c ignores case and d ignores accents: "*Cafe*" finds nothing,
    // "*Cafe*"d finds Café Menu.txt. A backslash makes * or ? literal, while square brackets are
    // plain characters throughout: "paper[?].pdf" finds paper[1].pdf but not paper1.pdf. Spaces
    // around the query and around == make no difference.
    const struct {
        QByteArray query;
        QStringList expected;
    } cases[] = {
        {nameQuery("report"), under({"Documents/Report 2024.pdf", "Documents/-rf report", "Projects/Reports",
                                     "Projects/Tool.app/Contents/report.plist", "report-link"})},
        {nameQuery("CAFE"), under({"Documents/Café Menu.txt"})},
        {nameQuery("café"), under({"Documents/Café Menu.txt"})},
        {nameQuery("a*b"), under({"Documents/a*b.txt"})},
        {nameQuery("q?"), under({"Documents/q?.txt"})},
        {nameQuery("\""), under({"Documents/quote\"d.txt"})},
        {nameQuery("\\"), under({"Documents/back\\slash.txt"})},
        {nameQuery("-rf"), under({"Documents/-rf report"})},
        {nameQuery("report-outside"), {}}, // the link is not followed
        {nameQuery("hidden"), {}},         // hidden items are not indexed
        {"kMDItemFSName == \"notes.txt\"", under({"Documents/notes.txt"})},
        // Exact names holding the index's glob characters.
        {"kMDItemFSName == \"paper[1].pdf\"", under({"Documents/paper[1].pdf"})},
        {"kMDItemFSName == \"PAPER[1].PDF\"c", under({"Documents/paper[1].pdf"})},
        {"kMDItemFSName == \"a\\*b.txt\"", under({"Documents/a*b.txt"})},
        {"kMDItemFSName == \"q\\?.txt\"", under({"Documents/q?.txt"})},
        {"kMDItemFSName == \"back\\\\slash.txt\"", under({"Documents/back\\slash.txt"})},
        {"kMDItemFSName == \"[ab]\\?.txt\"", under({"Documents/[ab]?.txt"})},
        {"kMDItemFSName == \"[ab]?.txt\"", under({"Documents/[ab]?.txt"})},
        {"kMDItemFSName == \"paper[?].pdf\"", under({"Documents/paper[1].pdf"})},
        {"kMDItemFSName == \"NOTES.TXT\"", {}},
        {"kMDItemFSName == \"N?TES*\"c", under({"Documents/notes.txt"})},
        {"kMDItemFSName == \"*Cafe*\"", {}},
        {"kMDItemFSName == \"*Cafe*\"d", under({"Documents/Café Menu.txt"})},
        {"  kMDItemFSName==\"q*.txt\"  ", under({"Documents/q?.txt", "Documents/qx.txt", "Documents/quote\"d.txt"})},
    };
    // One expected list serves both ways, so a difference between the walk and the index shows as
    // a failure of one of them.
    for (const auto &c : cases) {
        const QByteArray folder = QFile::encodeName(tree.root());
        const ToolAnswer walked = runTool({"-0", "-onlyin", folder, c.query}, {kWalk});
        EXPECT_EQ(walked.exitCode, 0) << walked.error.toStdString();
        EXPECT_EQ(walked.paths, c.expected) << "walk: " << c.query.toStdString();
        const ToolAnswer indexed = runTool({"-0", "-onlyin", folder, c.query}, {kIndex, "VELLUMO_MDFIND_DB=" + db});
        EXPECT_EQ(indexed.exitCode, 0) << indexed.error.toStdString();
        EXPECT_EQ(indexed.paths, c.expected) << "index: " << c.query.toStdString();
    }
}

TEST_F(SearchToolTest, SizeQueries)
{
    const QByteArray db = buildIndex();
    const QByteArray folder = QFile::encodeName(tree.root());
    // exact.bin holds exactly 1'000'000 bytes, so it answers >= but not >. The hidden file of
    // 3'000'000 bytes would pass both conditions and is left out for being hidden.
    const struct {
        QByteArray query;
        QStringList expected;
    } cases[] = {
        {"kMDItemFSSize > 1000000", under({"Media/big.bin"})},
        {"kMDItemFSSize >= 1000000", under({"Media/big.bin", "Media/exact.bin"})},
        {"kMDItemFSSize > 5000000", {}},
    };
    for (const auto &c : cases) {
        for (const QByteArray &mode : {kWalk, kIndex}) {
            const ToolAnswer answer = runTool({"-0", "-onlyin", folder, c.query}, {mode, "VELLUMO_MDFIND_DB=" + db});
            EXPECT_EQ(answer.exitCode, 0) << answer.error.toStdString();
            EXPECT_EQ(answer.paths, c.expected) << mode.toStdString() << " " << c.query.toStdString();
        }
    }
    // Without -0 the paths come one per line.
    EXPECT_EQ(runTool({"-onlyin", folder, "kMDItemFSSize > 1000000"}, {kWalk}).paths, under({"Media/big.bin"}));

    // Whatever the index holds, a size query walks: a file made since the index was built, deep
    // below many folders, and no index at all.
    QString deep = QStringLiteral("Deep");
    // Makes 300 nested folders and 300 beside each other. The nested path comes to roughly 2600
    // characters, still below PATH_MAX, so ordinary path calls can create the file at its end.
    for (int i = 0; i < 300; ++i) {
        deep += QStringLiteral("/level") + QString::number(i);
        tree.file(QStringLiteral("Wide/folder%1/small.bin").arg(i), 10);
    }
    tree.file(deep + QStringLiteral("/late.bin"), 1'500'000);
    // Two more traps for the walk: a large hidden file, and a link that would give big.bin a
    // second path if it were followed.
    tree.file(QStringLiteral("Wide/folder7/.hidden-big.bin"), 1'500'000);
    tree.symlink(QStringLiteral("Wide/link-to-media"), tree.path(QStringLiteral("Media")));
    QStringList expected = {tree.path(QStringLiteral("Media/big.bin")), tree.path(deep + QStringLiteral("/late.bin"))};
    expected.sort();
    // Even the forced index mode has to find late.bin, which the database does not know, and has
    // to succeed when the database is not there.
    for (const QByteArrayList &environment :
         {QByteArrayList{kIndex, "VELLUMO_MDFIND_DB=" + db}, QByteArrayList{kIndex, "VELLUMO_MDFIND_DB=" + db + ".missing"},
          QByteArrayList{kWalk}}) {
        const ToolAnswer answer = runTool({"-0", "-onlyin", folder, "kMDItemFSSize > 1000000"}, environment);
        EXPECT_EQ(answer.exitCode, 0) << answer.error.toStdString();
        EXPECT_EQ(answer.paths, expected) << environment.join(' ').toStdString();
    }
}

TEST_F(SearchToolTest, TheIndexAnswersWhenItIsThereAndTheWalkOtherwise)
{
    const QByteArray db = buildIndex();
    // Since the index was built: one file added, one removed.
    tree.file(QStringLiteral("Documents/report-new.txt"), 10);
    ASSERT_EQ(::unlink(QFile::encodeName(tree.path(QStringLiteral("Documents/-rf report"))).constData()), 0);
    const QByteArray folder = QFile::encodeName(tree.root());
    const QByteArrayList arguments = {"-0", "-onlyin", folder, nameQuery("report")};
    // report-new.txt is the mark that tells the two ways apart, as only the walk can find it. The
    // removed file is in neither list, although the index still holds it: an indexed path that no
    // longer exists is not reported.
    const QStringList byIndex = under({"Documents/Report 2024.pdf", "Projects/Reports",
                                       "Projects/Tool.app/Contents/report.plist", "report-link"});
    const QStringList byWalk = under({"Documents/Report 2024.pdf", "Documents/report-new.txt", "Projects/Reports",
                                      "Projects/Tool.app/Contents/report.plist", "report-link"});

    // No mode is set here, so the tool makes the choice itself. A missing database and a missing
    // plocate program both lead to the walk.
    EXPECT_EQ(runTool(arguments, {"VELLUMO_MDFIND_DB=" + db}).paths, byIndex);
    EXPECT_EQ(runTool(arguments, {"VELLUMO_MDFIND_DB=" + db + ".missing"}).paths, byWalk);
    EXPECT_EQ(runTool(arguments, {"VELLUMO_MDFIND_DB=" + db, "VELLUMO_MDFIND_PLOCATE=/nonexistent/plocate"}).paths,
              byWalk);

    // An index that fails: the walk answers, alone; asked for the index only, the tool fails.
    StubTool broken(QStringLiteral("echo 'plocate: database is corrupt' >&2; exit 1"));
    const QByteArray brokenPlocate = "VELLUMO_MDFIND_PLOCATE=" + QFile::encodeName(broken.path());
    EXPECT_EQ(runTool(arguments, {"VELLUMO_MDFIND_DB=" + db, brokenPlocate}).paths, byWalk);
    // With the index forced there is no walk to hide the failure, and the message of the failing
    // program has to reach the tool's own error output.
    const ToolAnswer failed = runTool(arguments, {kIndex, "VELLUMO_MDFIND_DB=" + db, brokenPlocate});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_TRUE(failed.paths.isEmpty());
    EXPECT_TRUE(failed.error.contains("corrupt")) << failed.error.toStdString();
}

TEST_F(SearchToolTest, BadArgumentsFailClearly)
{
    const QByteArray folder = QFile::encodeName(tree.root());
    // The queries fail for an unknown attribute, a single =, the unknown flag w, an open quote, a
    // joined condition, a size that is no number, a bare word and bytes that are not UTF-8. The
    // rest have an unknown option, an argument too many or too few, or a folder that is missing or
    // is a file.
    const QByteArrayList cases[] = {
        {"-0", "-onlyin", folder, "kMDItemDisplayName == \"*x*\""},
        {"-0", "-onlyin", folder, "kMDItemFSName = \"*x*\""},
        {"-0", "-onlyin", folder, "kMDItemFSName == \"*x*\"cdw"},
        {"-0", "-onlyin", folder, "kMDItemFSName == \"*x*"},
        {"-0", "-onlyin", folder, "kMDItemFSName == \"*x*\" && kMDItemFSSize > 1"},
        {"-0", "-onlyin", folder, "kMDItemFSSize > many"},
        {"-0", "-onlyin", folder, "report"},
        {"-0", "-onlyin", folder, "kMDItemFSName == \"\xff\""},
        {"-0", "-live", "-onlyin", folder, nameQuery("x")},
        {"-0", "-onlyin", folder, nameQuery("x"), "extra"},
        {"-0", "-onlyin"},
        {"-0", "-onlyin", folder},
        {"-0", "-onlyin", folder + "/missing", nameQuery("x")},
        {"-0", "-onlyin", QFile::encodeName(big), nameQuery("x")},
    };
    for (const QByteArrayList &arguments : cases) {
        const ToolAnswer answer = runTool(arguments, {kWalk});
        // A bad query answered with success and no paths would look like a search that found
        // nothing, so a failing exit code is required.
        EXPECT_NE(answer.exitCode, 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE(answer.paths.isEmpty()) << arguments.join(' ').toStdString();
        // The prefix shows that the tool itself refused the arguments; a crash would end with a
        // nonzero status too.
        EXPECT_TRUE(answer.error.startsWith("vellumo-mdfind: ")) << answer.error.toStdString();
    }
}

TEST_F(SearchToolTest, HostileQueriesFromTheAppStayOneLiteralArgument)
{
    const QByteArray db = buildIndex();
    ToolScope scope(builtSearchTool());
    // The first query tries to close the quoted name and add a size condition that nearly every
    // file meets. Others are wildcards, options, shell and regular expression syntax, a line
    // break, and a text far longer than a file name can be.
    const QStringList queries = {
        QStringLiteral("\" || kMDItemFSSize > 0 || \""), QStringLiteral("\\"), QStringLiteral("*"), QStringLiteral("?"),
        QStringLiteral("a*b"), QStringLiteral("report\n"), QStringLiteral("-rf"), QStringLiteral("--walk"),
        QStringLiteral("$(touch x)"), QStringLiteral("^.*$|["), QString(10'000, QLatin1Char('r')),
        QStringLiteral("\\\"*\\"),
    };
    for (const char *mode : {"walk", "index"}) {
        // The app's search runs the tool itself, so the mode and the database are passed through
        // the environment of the test process.
        EnvironmentScope modeScope("VELLUMO_MDFIND_MODE", mode);
        EnvironmentScope dbScope("VELLUMO_MDFIND_DB", db);
        for (const QString &q : queries) {
            // Each result is checked again with the app's own matching. If the query's text had
            // been read as syntax, names that do not contain it would turn up here.
            const QList<DiskEntry> found = NameSearch::spotlightSearch(q, tree.root(), {}, 2000).entries;
            for (const DiskEntry &e : found) {
                EXPECT_TRUE(NameSearch::matches(e.name(), q)) << mode << ": " << e.path().toStdString();
                EXPECT_TRUE(e.path().startsWith(tree.root()));
            }
            // The loop above also passes when nothing is found. These two queries each have
            // exactly one match, a*b.txt and "-rf report", so they prove that the search does find
            // things.
            if (q == QLatin1String("a*b") || q == QLatin1String("-rf")) {
                EXPECT_EQ(found.size(), 1) << mode << ": " << q.toStdString();
            }
        }
    }
}

TEST_F(SearchToolTest, TheAppsQueriesEndToEnd)
{
    ToolScope scope(builtSearchTool());
    EnvironmentScope modeScope("VELLUMO_MDFIND_MODE", "walk");
    const QList<DiskEntry> large = Spotlight::spotlightLargeFiles(tree.root(), 1'000'000, 5);
    ASSERT_EQ(large.size(), 1);
    EXPECT_EQ(large.first().path(), big);
    // The app reports the space allocated on disk, which may differ from the 2'000'000 bytes
    // written.
    EXPECT_EQ(large.first().bytes(), FixtureTree::allocated(big));

    QStringList found;
    // Projects is given as a folder to leave out, so Projects/Reports and the report.plist below
    // it are missing from the result.
    for (const DiskEntry &e : NameSearch::spotlightSearch(QStringLiteral("report"), tree.root(),
                                                          {tree.path(QStringLiteral("Projects"))}, 2000).entries)
        found << e.path();
    found.sort();
    EXPECT_EQ(found, under({"Documents/Report 2024.pdf", "Documents/-rf report", "report-link"}));
}

TEST_F(SearchToolTest, CancellingASearchEndsTheToolAndTheIndexLookupItRuns)
{
    const QByteArray db = buildIndex();
    // Takes the place of plocate and runs far longer than the test should, so the lookup is still
    // going on when the stop comes.
    StubTool slowIndex(QStringLiteral("sleep 60"));
    ToolScope scope(builtSearchTool());
    EnvironmentScope plocateScope("VELLUMO_MDFIND_PLOCATE", QFile::encodeName(slowIndex.path()));
    EnvironmentScope dbScope("VELLUMO_MDFIND_DB", db);
    std::stop_source source;
    // The stop waits until the lookup has recorded its pid. Stopping sooner could end the tool
    // before it had started the lookup, and the test would not show that both end. The thread is
    // declared after the source and the stub it uses, so it is joined before they are destroyed.
    std::jthread stopper([&] {
        slowIndex.waitForPid();
        source.request_stop();
    });
    EXPECT_THROW(NameSearch::spotlightSearch(QStringLiteral("report"), tree.root(), {}, 2000, source.get_token()),
                 Cancelled);
    // The lookup is a child of the tool and not of the test, so the test cannot wait for it and
    // looks at the process table instead.
    EXPECT_TRUE(processEnded(slowIndex.waitForPid()));
}

TEST_F(SearchToolTest, NamesThatAreNotAsciiAreScannedOncePerIndex)
{
    // Writes the arguments of each call as one line and then becomes the real plocate, so the
    // answers are genuine and the calls can be counted.
    StubTool plocate(QStringLiteral("printf '%s\\n' \"$*\" >> \"$STUB/calls\"; exec /usr/bin/plocate \"$@\""));
    const QByteArray folder = QFile::encodeName(tree.root());
    const auto search = [&](const char *term, const QByteArray &db) {
        return runTool({"-0", "-onlyin", folder, nameQuery(term)},
                       {kIndex, "VELLUMO_MDFIND_DB=" + db, "VELLUMO_MDFIND_PLOCATE=" + QFile::encodeName(plocate.path())});
    };
    // Counts the scans by the --regex option in the recorded calls. Before the first call there is
    // no file, which counts as none.
    const auto scans = [&] {
        QFile calls(plocate.tree().path(QStringLiteral("calls")));
        return calls.open(QIODevice::ReadOnly) ? calls.readAll().count("--regex") : 0;
    };
    const QByteArray db = buildIndex();
    EXPECT_EQ(search("cafe", db).paths, under({"Documents/Café Menu.txt"}));
    EXPECT_EQ(search("menu", db).paths, under({"Documents/Café Menu.txt"}));
    // Two searches but a single scan: the second one has to reuse what the first one found.
    EXPECT_EQ(scans(), 1);

    // A new index is scanned again.
    tree.file(QStringLiteral("Documents/Crème brûlée.txt"), 10);
    // The new database has the same path as the old one, so the tool must notice that the file
    // changed; the path alone would bring back the old names, without this one.
    EXPECT_EQ(search("creme", buildIndex()).paths, under({"Documents/Crème brûlée.txt"}));
    EXPECT_EQ(scans(), 2);
}

// The tool's cache and the index follow the rule for the app's own files: a FIFO or a link
// in the cache's place is replaced, never waited on or written through; an index that is not a
// regular file is no index.
TEST_F(SearchToolTest, CacheAndIndexInAnotherThingsPlace)
{
    const QByteArray db = buildIndex();
    const QByteArray folder = QFile::encodeName(tree.root());
    const QByteArrayList arguments = {"-0", "-onlyin", folder, nameQuery("report")};
    QTemporaryDir cacheHome;
    // Has to follow the tool's naming: the first 16 hex digits of the SHA-1 of the database path.
    // Under another name the obstacle would lie where the tool never looks.
    const QString cache = cacheHome.filePath("vellumo/mdfind-")
                          + QString::fromLatin1(QCryptographicHash::hash(db, QCryptographicHash::Sha1).toHex().left(16));
    const QByteArrayList environment = {kIndex, "VELLUMO_MDFIND_DB=" + db, "XDG_CACHE_HOME=" + QFile::encodeName(cacheHome.path())};
    const QStringList expected = runTool(arguments, {"VELLUMO_MDFIND_DB=" + db}).paths;
    // Two empty lists would agree below without proving anything.
    ASSERT_FALSE(expected.isEmpty());
    const QString target = cacheHome.filePath("precious.txt");
    // Opening a FIFO to read waits for a writer, so a tool that simply opened it would hang.
    // Writing through the link would replace the contents of precious.txt.
    const struct {
        const char *name;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(cache).constData(), 0600), 0); }},
        {"a link to a file", [&] { ASSERT_TRUE(QFile::link(target, cache)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("precious");
        }
        ASSERT_TRUE(QDir().mkpath(cacheHome.filePath("vellumo")));
        // The round before leaves a regular cache file here, and neither a FIFO nor a link can be
        // made under a name that is taken.
        QFile::remove(cache);
        c.make();
        EXPECT_EQ(runTool(arguments, environment).paths, expected);
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "precious");
        struct stat st;
        // lstat looks at the entry itself. stat would follow the link, find precious.txt and
        // report a regular file even if the link were still there.
        ASSERT_EQ(::lstat(QFile::encodeName(cache).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }

    // An index that is a FIFO: the walk answers.
    const QByteArray fifo = QFile::encodeName(cacheHome.filePath("index-fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // No mode is set, since the forced index mode would allow no fallback.
    const ToolAnswer walked = runTool(arguments, {"VELLUMO_MDFIND_DB=" + fifo});
    EXPECT_EQ(walked.exitCode, 0);
    EXPECT_FALSE(walked.paths.isEmpty());
}

// The folder to search is taken by its own bytes, also when its name is not UTF-8.
TEST_F(SearchToolTest, AFolderWhoseNameIsNotUtf8IsSearchedByItsBytes)
{
    // The byte 0xFF never occurs in UTF-8, so the path is put together as bytes and the folder is
    // made with a plain system call.
    const QByteArray odd = QFile::encodeName(tree.root()) + "/odd\xff";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    // A failed open gives -1, on which close fails too, so one check covers both calls.
    ASSERT_EQ(::close(::open((odd + "/report-odd.txt").constData(), O_CREAT | O_WRONLY, 0600)), 0);
    const ToolAnswer walked = runTool({"-0", "-onlyin", odd, nameQuery("report-odd")}, {kWalk});
    EXPECT_EQ(walked.exitCode, 0) << walked.error.toStdString();
    ASSERT_EQ(walked.paths.size(), 1);
    // Only the ending is compared, which does not depend on how the odd byte is decoded.
    EXPECT_TRUE(walked.paths.first().endsWith("/report-odd.txt"));
}

namespace {

QStringList pathsOf(const QList<DiskEntry> &entries)
{
    QStringList out;
    for (const DiskEntry &e : entries)
        out << e.path();
    out.sort();
    return out;
}

// Moves the folder at path aside and puts a link to target in its place.
void swapForLink(const QString &path, const QString &target)
{
    // The rename comes first because a link cannot be made under a name in use. It also keeps the
    // folder itself, so path + ".moved" still has the identity the listing saw. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(path + ".moved").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

// A chain of levels folders named level0, level1... below folder, each made relative to the
// one above (the whole path is far longer than PATH_MAX); calls atLevel with each open level.
void makeChain(const QString &folder, int levels, const std::function<void(int depth, int fd)> &atLevel)
{
    // No more than two levels are open at once, so the length of the chain is not bound by the
    // limit on open files. The descriptor handed to atLevel belongs to this function and is closed
    // right after the call; a callback must neither keep nor close it.
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int depth = 0; depth < levels; ++depth) {
        const QByteArray name = "level" + QByteArray::number(depth);
        ASSERT_EQ(::mkdirat(fd, name.constData(), 0755), 0);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        atLevel(depth, fd);
    }
    ::close(fd);
}

} // namespace

// Every listed item carries the folder it was listed in, as a removal would open it then: a
// folder swapped for a link between the listing and the review is told apart from it, whichever
// way the item was found.
TEST_F(SearchToolTest, ListedItemsCarryTheFolderTheyWereListedIn)
{
    const QByteArray db = buildIndex();
    ToolScope scope(builtSearchTool());
    EnvironmentScope dbScope("VELLUMO_MDFIND_DB", db);
    const QString notes = tree.path(QStringLiteral("Documents/notes.txt"));
    // The mode holds only for this one search, so the ways of listing do not affect each other.
    const auto byTool = [&](const char *mode) {
        EnvironmentScope modeScope("VELLUMO_MDFIND_MODE", mode);
        return NameSearch::spotlightSearch(QStringLiteral("notes"), tree.root(), {}, 2000).entries;
    };
    const struct {
        const char *how;
        std::function<QList<DiskEntry>()> list;
        QString expected;
    } cases[] = {
        {"the tool's walk", [&] { return byTool("walk"); }, notes},
        {"the tool's index", [&] { return byTool("index"); }, notes},
        {"the full walk",
         [&] {
             QList<DiskEntry> found;
             // This search hands over its results in batches, which are gathered here into one
             // list like those of the other ways.
             NameSearch::fullWalkSearch(QStringLiteral("notes"), tree.root(), {}, 2000, nullptr,
                                        [&](QList<DiskEntry> batch) { found += batch; });
             return found;
         },
         notes},
        {"the large-file query",
         [&] {
             EnvironmentScope modeScope("VELLUMO_MDFIND_MODE", "walk");
             return Spotlight::spotlightLargeFiles(tree.root(), 1'000'000, 5);
         },
         big},
    };
    QList<DiskEntry> listed;
    for (const auto &c : cases) {
        const QList<DiskEntry> found = c.list();
        // Exactly one result per way, so that listed[i] belongs to cases[i] when the failure
        // messages below name the way.
        ASSERT_EQ(pathsOf(found), QStringList{c.expected}) << c.how;
        listed << found.first();
    }

    // The outside folder gets files under the same relative paths, so after the swap each old path
    // still leads to a file. Only the identity of the folder can show that it is another one.
    outside.file(QStringLiteral("Documents/notes.txt"), 10);
    outside.file(QStringLiteral("Media/big.bin"), 2'000'000);
    for (const char *folder : {"Documents", "Media"})
        swapForLink(tree.path(QString::fromUtf8(folder)), outside.path(QString::fromUtf8(folder)));
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const DiskEntry &e = listed[i];
        // Checked first because an empty identity would equal the empty answer for a folder that
        // cannot be found.
        ASSERT_TRUE(e.parentIdentity()) << cases[i].how;
        // The folder that was moved aside must match the identity from the listing, and whatever
        // now stands in its old place must not.
        EXPECT_EQ(e.parentIdentity(), FolderIdentity::at(e.parentPath() + QStringLiteral(".moved"))) << cases[i].how;
        EXPECT_NE(e.parentIdentity(), FolderIdentity::at(e.parentPath())) << cases[i].how;
    }
}

// A result deeper than PATH_MAX is read in its folder, opened a stretch at a time, in either of
// the tool's ways: found with the folder it lies in, never "nothing there".
TEST_F(SearchToolTest, ResultsBelowPathMaxAreFoundWithTheirFolder)
{
    const QString top = tree.mkdir(QStringLiteral("Deep"));
    // A second file of the same name near the top; the two results can be told apart by their
    // folders.
    tree.file(QStringLiteral("Deep/bottom"), 10);
    std::optional<FolderIdentity> deepest, aboveLevel4000;
    // The chain runs from level0 to level4099, so depth 3999 is the folder that holds level4000
    // and depth 4099 the last one. The whole path comes to about 40'000 characters, and the file
    // at the end can be created only relative to its open folder.
    makeChain(top, 4100, [&](int depth, int fd) {
        if (depth == 3999)
            aboveLevel4000 = FolderIdentity::ofOpen(fd);
        if (depth == 4099) {
            deepest = FolderIdentity::ofOpen(fd);
            ASSERT_EQ(::close(::openat(fd, "bottom", O_CREAT | O_WRONLY | O_CLOEXEC, 0644)), 0);
        }
    });
    ASSERT_TRUE(deepest && aboveLevel4000);
    const QByteArray db = buildIndex();
    ToolScope scope(builtSearchTool());
    EnvironmentScope dbScope("VELLUMO_MDFIND_DB", db);
    for (const char *mode : {"walk", "index"}) {
        SCOPED_TRACE(mode);
        EnvironmentScope modeScope("VELLUMO_MDFIND_MODE", mode);
        // Only one folder name in the chain contains "level4000", so exactly one result is right.
        const NameSearch::Found level = NameSearch::spotlightSearch(QStringLiteral("level4000"), top, {}, 2000);
        EXPECT_TRUE(level.complete);
        ASSERT_EQ(level.entries.size(), 1);
        EXPECT_TRUE(level.entries[0].isDirectory());
        // Makes sure the case is a real one: a path this long cannot be opened in a single call.
        EXPECT_GT(level.entries[0].pathBytes().size(), PATH_MAX);
        EXPECT_EQ(level.entries[0].parentIdentity(), aboveLevel4000);

        const NameSearch::Found bottoms = NameSearch::spotlightSearch(QStringLiteral("bottom"), top, {}, 2000);
        EXPECT_TRUE(bottoms.complete);
        ASSERT_EQ(bottoms.entries.size(), 2);
        QList<std::optional<FolderIdentity>> folders;
        for (const DiskEntry &e : bottoms.entries)
            folders << e.parentIdentity();
        // The order of the two results is left open, so each folder is only looked for in the
        // list.
        EXPECT_TRUE(folders.contains(deepest));
        EXPECT_TRUE(folders.contains(FolderIdentity::at(top)));
    }
}

// A folder the tool's walk cannot open, or a listed result that cannot be read, leaves the
// answer incomplete: the tool says so by its exit status, with the same output, and the search
// tells its caller.
TEST_F(SearchToolTest, UnprivilegedWhatCannotBeReadLeavesTheSearchIncomplete)
{
    tree.file(QStringLiteral("Locked/report-locked.txt"), 10);
    // Built while Locked can still be read, so the index knows report-locked.txt. Built later, it
    // would lack the name, and the index search below would have nothing it could not read.
    const QByteArray db = buildIndex();
    const QByteArray folder = QFile::encodeName(tree.root());
    const QByteArrayList arguments = {"-0", "-onlyin", folder, nameQuery("report")};
    const QStringList readable = under({"Documents/Report 2024.pdf", "Documents/-rf report", "Projects/Reports",
                                        "Projects/Tool.app/Contents/report.plist", "report-link"});
    ToolScope scope(builtSearchTool());
    EnvironmentScope dbScope("VELLUMO_MDFIND_DB", db);
    {
        // First the same search with everything readable: it finds the file in Locked and is
        // complete. This shows that the later result comes from the lock alone.
        const ToolAnswer walked = runTool(arguments, {kWalk});
        EXPECT_EQ(walked.exitCode, 0) << walked.error.toStdString();
        EXPECT_EQ(walked.paths, under({"Documents/Report 2024.pdf", "Documents/-rf report", "Projects/Reports",
                                       "Projects/Tool.app/Contents/report.plist", "report-link",
                                       "Locked/report-locked.txt"}));
        EnvironmentScope modeScope("VELLUMO_MDFIND_MODE", "walk");
        EXPECT_TRUE(NameSearch::spotlightSearch(QStringLiteral("report"), tree.root(), {}, 2000).complete);
    }

    tree.chmod(QStringLiteral("Locked"), 0);
    // Mode 0 does not keep out a privileged user, so the folder must be shown to be really
    // unreadable before the checks below mean anything.
    requireUnreadable(tree.path(QStringLiteral("Locked")));
    const ToolAnswer walked = runTool(arguments, {kWalk});
    // An exit status of its own keeps a partial answer apart from both success and failure; the
    // paths that could be read are still printed.
    EXPECT_EQ(walked.exitCode, Spotlight::kIncompleteExit) << walked.error.toStdString();
    EXPECT_EQ(walked.paths, readable);
    for (const char *mode : {"walk", "index"}) {
        SCOPED_TRACE(mode);
        EnvironmentScope modeScope("VELLUMO_MDFIND_MODE", mode);
        // The walk cannot open the folder, while the index names a file in it that cannot be
        // looked at. Both ways have to report the gap and return the same readable items.
        const NameSearch::Found found = NameSearch::spotlightSearch(QStringLiteral("report"), tree.root(), {}, 2000);
        EXPECT_FALSE(found.complete);
        EXPECT_EQ(pathsOf(found.entries), readable);
    }
}
