/*
 * Checks finding files by name in two ways: through an external Spotlight tool, which a stub
 * replaces here, and by walking the folder tree directly. Most tests build a temporary tree, run
 * one of the two searches and compare the entries with the paths they created. The helpers gather
 * batches of results, make names that are not valid UTF-8, count open descriptors and lower the
 * descriptor limit. Injected faults, the chosen tool and the lowered limit last as long as their
 * scope objects, so each of these must exist before the search it affects. Later tests also check
 * sizes and skipped system folders.
 */
#include "Cancellation.h"
#include "DiskScanner.h"
#include "FileSystem.h"
#include "NameSearch.h"
#include "Paths.h"
#include "Remover.h"
#include "SearchStubs.h"
#include "SlowFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Keeps the order of the entries, so a test can check the order of delivery. Where the order
// depends on how the file system lists a folder, wrap the result in sorted().
QStringList paths(const QList<DiskEntry> &entries)
{
    QStringList out;
    for (const DiskEntry &e : entries)
        out << e.path();
    return out;
}

// Takes the list by value, so the caller's list keeps its own order and temporaries can be passed.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The batches stay apart because some tests count the deliveries and not just the entries. Use
// all() where the split does not matter.
struct WalkResult {
    QList<QList<DiskEntry>> batches;
    bool complete = false;
    QList<DiskEntry> all() const
    {
        QList<DiskEntry> out;
        for (const auto &b : batches)
            out += b;
        return out;
    }
};

// Results come back only on a normal return: if the search throws Cancelled, the batches gathered
// so far are lost with the local result. Tests that look at what was delivered before a stop
// therefore call fullWalkSearch themselves.
WalkResult walk(const QString &query, const QString &root, qint64 limit = 2000, const QSet<QString> &excluded = {},
                ScanProgress *progress = nullptr, std::stop_token stop = {})
{
    WalkResult result;
    result.complete = NameSearch::fullWalkSearch(query, root, excluded, limit, progress,
                                                 [&](QList<DiskEntry> batch) { result.batches.append(batch); }, stop);
    return result;
}

// count files named item-N.txt in root/many (a few folders deep).
void manyFiles(FixtureTree &tree, int count)
{
    // The integer division puts 100 files in each folder: item-99 goes to many/d0, item-100 to
    // many/d1 and item-1199 to many/d11. So 1200 files make 12 folders.
    for (int i = 0; i < count; ++i)
        tree.file(QStringLiteral("many/d%1/item-%2.txt").arg(i / 100).arg(i));
}

} // namespace

// One table drives both matchers, so a rule added for text is checked for raw bytes as well. A
// query matches anywhere in the name, ignoring case and accents, and one that is blank after
// trimming matches nothing.
TEST(NameSearch, Matching)
{
    const struct {
        const char *name;
        const char *query;
        bool matches;
    } cases[] = {
        {"Café Notes.txt", "cafe", true},
        {"cafe notes.txt", "CAFÉ", true},
        {"notes.txt", "NOTES", true},
        {"notes.txt", "  \t notes\u00a0 ", true}, // spaces, tabs and no-break spaces trimmed
        {"notes.txt", "   ", false},
        {"notes.txt", "", false},
        {"notes.txt", "notes\n", false},           // line breaks are part of the query
        {"two\nlines", "o\nl", true},
        {"report.pdf", "port.p", true},
        {"report.pdf", "reports", false},
        {"Straße", "STRASSE", false},              // no locale rules
        {"日本語.txt", "本語", true},
        {"a*b?.txt", "*B?", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NameSearch::matches(QString::fromUtf8(c.name), QString::fromUtf8(c.query)), c.matches)
            << c.name << " / " << c.query;

    // The byte-level matcher the walk uses agrees with the text one.
    for (const auto &c : cases) {
        // The matcher is prepared once from the query and then takes the name as bytes, as a
        // directory listing supplies it.
        const NameSearch::Matcher m(QString::fromUtf8(c.query));
        EXPECT_EQ(m.matchesUtf8(QByteArrayView(c.name)), c.matches) << c.name << " / " << c.query;
    }
    // Decomposed accents in the name fold the same way.
    EXPECT_TRUE(NameSearch::matches(QString::fromUtf8("Cafe\u0301"), QStringLiteral("café")));
}

// The trimmed text is wrapped in stars, and quotes, backslashes, stars and question marks typed by
// the user get a backslash. For "*.txt?" the outer stars stay wildcards while the typed characters
// become literal: *\*.txt\?*. Shell characters such as $( need no escape, since the query is
// handed over as one argument.
TEST(NameSearch, SpotlightQueryEscaping)
{
    const struct {
        const char *query;
        const char *text;
    } cases[] = {
        {"notes", R"(kMDItemFSName == "*notes*"cd)"},
        {"  my notes\t", R"(kMDItemFSName == "*my notes*"cd)"},
        {R"(say "hi")", R"(kMDItemFSName == "*say \"hi\"*"cd)"},
        {R"(a\b)", R"(kMDItemFSName == "*a\\b*"cd)"},
        {"*.txt?", R"(kMDItemFSName == "*\*.txt\?*"cd)"},
        {"it's $(x) -rf", R"(kMDItemFSName == "*it's $(x) -rf*"cd)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NameSearch::spotlightQuery(QString::fromUtf8(c.query)).toStdString(), c.text) << c.query;
}

// title and scopeFromTitle must stay inverses of each other. The lookup is exact: another case or
// a trailing space gives no scope, not a default one.
TEST(NameSearch, ScopesAndContainers)
{
    EXPECT_EQ(NameSearch::allScopes(), (QList<NameSearch::Scope>{NameSearch::Scope::home, NameSearch::Scope::mac}));
    EXPECT_EQ(NameSearch::title(NameSearch::Scope::home), QStringLiteral("Home folder"));
    EXPECT_EQ(NameSearch::title(NameSearch::Scope::mac), QStringLiteral("Whole Mac"));
    EXPECT_EQ(NameSearch::scopeFromTitle(QStringLiteral("Whole Mac")), NameSearch::Scope::mac);
    EXPECT_EQ(NameSearch::scopeFromTitle(QStringLiteral("Home folder")), NameSearch::Scope::home);
    for (const char *other : {"whole mac", "mac", "", "Home folder "})
        EXPECT_FALSE(NameSearch::scopeFromTitle(QString::fromUtf8(other)).has_value()) << other;
    EXPECT_EQ(NameSearch::root(NameSearch::Scope::home), QDir::homePath());
    EXPECT_EQ(NameSearch::root(NameSearch::Scope::mac), QStringLiteral("/"));
    // The home path given here need not exist on the machine running the test; the two folders are
    // named all the same.
    EXPECT_EQ(NameSearch::containerPaths(QStringLiteral("/Users/me")),
              (QSet<QString>{"/Users/me/Library/Containers", "/Users/me/Library/Group Containers"}));
}

TEST(NameSearch, EntryAtPath)
{
    FixtureTree tree;
    const QString file = tree.file(QStringLiteral("f.txt"), 5000);
    const QString dir = tree.mkdir(QStringLiteral("dir"));
    tree.file(QStringLiteral("dir/inside"), 9000);
    const QString link = tree.symlink(QStringLiteral("link"), dir);

    const auto f = NameSearch::entryAtPath(file);
    ASSERT_TRUE(f);
    // Bytes are the space allocated on disk, not the 5000 bytes written, so the expected value is
    // read from the file system too.
    EXPECT_EQ(f->path(), file);
    EXPECT_EQ(f->bytes(), FixtureTree::allocated(file));
    EXPECT_FALSE(f->isDirectory());
    // Times are held in nanoseconds but cut to whole seconds. The remainder must be 0 and the
    // quotient must equal the seconds lstat reports.
    EXPECT_EQ(*f->modifiedNs() % 1'000'000'000, 0);
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(*f->modifiedNs() / 1'000'000'000, st.st_mtim.tv_sec);

    const auto d = NameSearch::entryAtPath(dir);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isDirectory());
    // The folder holds a 9000-byte file, yet its entry says 0: looking up a path does not measure
    // what is below it. NameSearch::sized does that as a separate step.
    EXPECT_EQ(d->bytes(), 0);

    // The link points at a folder but is described as itself. Following it would make it a
    // directory here.
    const auto l = NameSearch::entryAtPath(link);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->isSymbolicLink());
    EXPECT_FALSE(l->isDirectory());

    EXPECT_FALSE(NameSearch::entryAtPath(tree.path(QStringLiteral("missing"))));
    FileSystem::FaultScope faults;
    // The file is still there; only its stat fails. The lookup gives no entry instead of throwing
    // or returning one with made-up values.
    faults.fail(file, EACCES, FileSystem::Stat);
    EXPECT_FALSE(NameSearch::entryAtPath(file));
    // The root has no name and no parent, so a path joined from the two could come out empty or
    // with a doubled slash.
    EXPECT_EQ(NameSearch::entryAtPath(QStringLiteral("/"))->path(), QStringLiteral("/"));
}

TEST(NameSearch, SpotlightSearchArgumentsFilteringAndOrder)
{
    FixtureTree home;
    const QString notes = home.file(QStringLiteral("Documents/Notes.txt"), 100);
    const QString cafe = home.file(QStringLiteral("Documents/Café notes"), 100);
    const QString folder = home.mkdir(QStringLiteral("Old Notes"));
    const QString contained = home.file(QStringLiteral("Library/Containers/app/notes.db"), 10);
    const QString containers = home.mkdir(QStringLiteral("Library/Containers"));
    const QString old = home.file(QStringLiteral("Library/ContainersOld/notes.db"), 10);
    const QString group = home.file(QStringLiteral("Library/Group Containers/g/notes"), 10);
    const QString other = home.file(QStringLiteral("Documents/other.txt"), 10);
    // The exclusions are built from this fixture's root, so they cover its own Library/Containers
    // and Library/Group Containers.
    const QSet<QString> excluded = NameSearch::containerPaths(home.root());

    StubTool stub;
    // The output mixes good records with ones to drop: an empty record, a name without the query,
    // a file that does not exist and a relative path. The last record has no closing NUL and must
    // still count. Byte arrays holding NULs need an explicit length, because otherwise they would
    // end at the first NUL; "notes-relative" is 14 characters, and its NUL makes 15.
    stub.setOutput(QFile::encodeName(old) + '\0' + QFile::encodeName(contained) + QByteArray("\0\0", 2) + QFile::encodeName(cafe)
                   + '\0' + QFile::encodeName(other) + '\0' + QFile::encodeName(containers) + '\0'
                   + QFile::encodeName(home.path(QStringLiteral("gone notes"))) + '\0' + QByteArray("notes-relative\0", 15)
                   + QFile::encodeName(group) + '\0' + QFile::encodeName(folder) + '\0' + QFile::encodeName(notes));
    // Must stay alive during both searches below, as it makes them run the stub.
    ToolScope scope(stub.path());

    const QList<DiskEntry> found = NameSearch::spotlightSearch(QStringLiteral(" notes "), home.root(), excluded, 2000).entries;
    // The tool gets its arguments as separate items, with the query trimmed from " notes " to
    // "notes". The -0 asks for NUL between paths, so a line break inside a name cannot split a
    // record.
    EXPECT_EQ(stub.arguments(), (QByteArrayList{"-0", "-onlyin", QFile::encodeName(home.root()),
                                                R"(kMDItemFSName == "*notes*"cd)"}));
    // The tool's own order is kept, without sorting. ContainersOld stays although its path begins
    // with the text of an excluded one: exclusion works on whole path components, so a plain
    // prefix test would lose it.
    EXPECT_EQ(paths(found), (QStringList{old, cafe, folder, notes}));
    EXPECT_TRUE(found.at(2).isDirectory());
    EXPECT_EQ(found.at(2).bytes(), 0);

    // Without exclusions the containers' items come back too.
    EXPECT_EQ(paths(NameSearch::spotlightSearch(QStringLiteral("notes"), home.root(), {}, 2000).entries),
              (QStringList{old, contained, cafe, group, folder, notes}));
}

// Here a limit of zero or less gives no results. The full walk differs: it finds one entry even
// then.
TEST(NameSearch, SpotlightSearchLimitsAndEmptyQueries)
{
    FixtureTree tree;
    QStringList printed;
    for (int i = 0; i < 10; ++i)
        printed << tree.file(QStringLiteral("match-%1").arg(i));
    StubTool stub;
    stub.setOutputPaths(printed);
    ToolScope scope(stub.path());

    // The limit keeps the first entries printed, so 3 of 10 means match-0 to match-2.
    EXPECT_EQ(paths(NameSearch::spotlightSearch(QStringLiteral("match"), tree.root(), {}, 3).entries), printed.mid(0, 3));
    EXPECT_EQ(NameSearch::spotlightSearch(QStringLiteral("match"), tree.root(), {}, 10).entries.size(), 10);
    EXPECT_TRUE(NameSearch::spotlightSearch(QStringLiteral("match"), tree.root(), {}, 0).entries.isEmpty());
    EXPECT_TRUE(NameSearch::spotlightSearch(QStringLiteral("match"), tree.root(), {}, -4).entries.isEmpty());

    // An empty query starts nothing: not even a missing tool is noticed.
    ToolScope missing(tree.path(QStringLiteral("no-tool")));
    EXPECT_TRUE(NameSearch::spotlightSearch(QStringLiteral(" \t "), tree.root(), {}, 10).entries.isEmpty());
    // The same missing tool now causes an error, which shows that the blank query above passed
    // because nothing was launched.
    EXPECT_THROW(NameSearch::spotlightSearch(QStringLiteral("match"), tree.root(), {}, 10), std::system_error);
}

TEST(NameSearch, SpotlightSearchCancellationEndsTheTool)
{
    FixtureTree tree;
    // The script prints one path ending in NUL and then sleeps, so the search is still waiting for
    // more output when the stop arrives. The doubled backslash leaves \0 for the shell's printf to
    // turn into a NUL.
    StubTool stub(QStringLiteral("printf '%s\\0' \"$STUB/output\"; sleep 60"));
    ToolScope scope(stub.path());
    std::stop_source source;
    // Waiting for the pid makes sure the stop comes while the tool is running and not before its
    // launch. The source is declared first because the thread, joined on destruction, uses it by
    // reference.
    std::jthread stopper([&] {
        stub.waitForPid();
        source.request_stop();
    });
    EXPECT_THROW(NameSearch::spotlightSearch(QStringLiteral("output"), stub.folder(), {}, 10, source.get_token()),
                 Cancelled);
    // Both checks are needed: a killed child that nobody waited for would have ended but still be
    // left as a zombie.
    EXPECT_FALSE(isOurUnreapedChild(stub.waitForPid()));
    EXPECT_TRUE(processEnded(stub.waitForPid()));

    // Stopped before it starts: nothing runs.
    StubTool never;
    ToolScope neverScope(never.path());
    // The source is reused because a stop request cannot be taken back: this token is stopped from
    // the outset.
    EXPECT_THROW(NameSearch::spotlightSearch(QStringLiteral("x"), tree.root(), {}, 10, source.get_token()), Cancelled);
    EXPECT_TRUE(never.arguments().isEmpty());
}

// Dot folders and the insides of .app packages are searched like other folders. The link matches
// by its own name, while the matching file behind it must stay out of the results.
TEST(NameSearch, FullWalkFindsHiddenAndPackageItemsButFollowsNoLink)
{
    FixtureTree tree;
    const QString hidden = tree.file(QStringLiteral(".config/report.conf"), 100);
    const QString inPackage = tree.file(QStringLiteral("Tool.app/Contents/Resources/REPORT.txt"), 100);
    const QString folder = tree.mkdir(QStringLiteral("Reports"));
    const QString nested = tree.file(QStringLiteral("Reports/2024/q1 report.pdf"), 5000);
    tree.file(QStringLiteral("Reports/2024/summary.pdf"), 10);
    FixtureTree outside;
    outside.file(QStringLiteral("report-outside.txt"));
    const QString link = tree.symlink(QStringLiteral("report-link"), outside.root());

    const WalkResult result = walk(QStringLiteral("report"), tree.root());
    // The tree has far fewer than 500 items, so everything arrives in the one delivery made at the
    // end.
    ASSERT_EQ(result.batches.size(), 1);
    EXPECT_EQ(sorted(paths(result.all())), sorted({hidden, inPackage, folder, nested, link}));
    for (const DiskEntry &e : result.all()) {
        // A folder reports 0 because it is not measured during the walk. Files, and the link in
        // its own right, are described from their own stat.
        if (e.path() == folder) {
            EXPECT_TRUE(e.isDirectory());
            EXPECT_EQ(e.bytes(), 0);
        } else if (e.path() == link) {
            EXPECT_TRUE(e.isSymbolicLink());
        } else {
            EXPECT_EQ(e.bytes(), FixtureTree::allocated(e.path()));
        }
        EXPECT_EQ(*e.modifiedNs() % 1'000'000'000, 0);
    }
    // A folder comes before what it holds.
    const QStringList order = paths(result.all());
    EXPECT_LT(order.indexOf(folder), order.indexOf(nested));

    // No batches means that the callback was not called at all, not that it was called with an
    // empty list. A missing root counts as nothing found and does not throw.
    EXPECT_TRUE(walk(QStringLiteral("  "), tree.root()).batches.isEmpty());
    EXPECT_TRUE(walk(QStringLiteral("report"), tree.path(QStringLiteral("missing"))).batches.isEmpty());
}

TEST(NameSearch, FullWalkPrunesExcludedContainers)
{
    FixtureTree home;
    home.file(QStringLiteral("Library/Containers/app/data.db"));
    home.file(QStringLiteral("Library/Group Containers/grp/data.db"));
    const QString old = home.file(QStringLiteral("Library/ContainersOld/data.db"));
    const QString elsewhere = home.file(QStringLiteral("Other/Containers/data.db")); // same name, other place
    // Reached through a link to the home folder, the excluded folder is still recognised.
    FixtureTree other;
    other.symlink(QStringLiteral("home"), home.root());
    const QSet<QString> excluded = NameSearch::containerPaths(other.path(QStringLiteral("home")));

    // Both excluded folders hold a data.db that would match, so a failed exclusion shows up as
    // extra results. The exclusions are spelled through the link while the walk starts at the real
    // folder, so comparing the two spellings as text would not be enough.
    EXPECT_EQ(sorted(paths(walk(QStringLiteral("data"), home.root(), 2000, excluded).all())), sorted({old, elsewhere}));
    // The excluded folders themselves are not reported either.
    EXPECT_EQ(sorted(paths(walk(QStringLiteral("Containers"), home.root(), 2000, excluded).all())),
              sorted({home.path(QStringLiteral("Library/ContainersOld")), home.path(QStringLiteral("Other/Containers"))}));
}

TEST(NameSearch, FullWalkBatchesProgressAndLimits)
{
    FixtureTree tree;
    manyFiles(tree, 1200);
    // 1200 files + 12 folders + "many" = 1213 items.
    ScanProgress progress;
    // The limit of 5000 lies well above the 1200 matches, so the walk runs to its end and the
    // number of batches depends on the items visited alone.
    const WalkResult result = walk(QStringLiteral("item"), tree.root(), 5000, {}, &progress);
    EXPECT_EQ(result.all().size(), 1200);
    EXPECT_EQ(result.batches.size(), 3); // at items 500 and 1000, and the rest at the end
    // Progress moves at the same checkpoints as the batches. The 213 items after the second
    // checkpoint are not added, so it reads 1000 and not 1213.
    EXPECT_EQ(progress.items(), 1000);
    EXPECT_EQ(progress.bytes(), 0);

    // Below 500 items: one batch at the end, progress untouched.
    FixtureTree few;
    manyFiles(few, 30);
    ScanProgress untouched;
    const WalkResult small = walk(QStringLiteral("item"), few.root(), 5000, {}, &untouched);
    EXPECT_EQ(small.batches.size(), 1);
    EXPECT_EQ(untouched.items(), 0);

    // The walk stops at the limit, and finds at least one entry whatever the limit.
    const struct {
        // The 1200 case sits exactly on the number of matches: a limit equal to the total must not
        // cost the last one.
        qint64 limit;
        qsizetype found;
    } limits[] = {{7, 7}, {1, 1}, {0, 1}, {-3, 1}, {1200, 1200}};
    for (const auto &l : limits)
        EXPECT_EQ(walk(QStringLiteral("item"), tree.root(), l.limit).all().size(), l.found) << l.limit;
}

TEST(NameSearch, FullWalkCancellation)
{
    FixtureTree tree;
    manyFiles(tree, 1200);
    std::stop_source source;
    source.request_stop();
    WalkResult delivered;
    // Calls the search directly, since walk() would lose the delivered batches when the exception
    // passes through it.
    EXPECT_THROW(NameSearch::fullWalkSearch(QStringLiteral("item"), tree.root(), {}, 5000, nullptr,
                                            [&](QList<DiskEntry> b) { delivered.batches.append(b); },
                                            source.get_token()),
                 Cancelled);
    EXPECT_TRUE(delivered.batches.isEmpty()); // the pending batch is dropped

    // Stopped after the first batch: what was handed over stays, nothing more comes.
    std::stop_source later;
    WalkResult partial;
    EXPECT_THROW(NameSearch::fullWalkSearch(QStringLiteral("item"), tree.root(), {}, 5000, nullptr,
                                            [&](QList<DiskEntry> b) {
                                                partial.batches.append(b);
                                                // Asking for the stop inside the callback fixes the
                                                // moment without timing: the walk is at item 500 of
                                                // 1213, with enough left for two more batches if it
                                                // went on.
                                                later.request_stop();
                                            },
                                            later.get_token()),
                 Cancelled);
    EXPECT_EQ(partial.batches.size(), 1);

    // Each item looks at the stop: a walk of a few items stops too.
    FixtureTree few;
    manyFiles(few, 20);
    // These 20 files stay below the 500-item checkpoint, so a stop looked at only when a batch is
    // due would be missed.
    EXPECT_THROW(walk(QStringLiteral("item"), few.root(), 2000, {}, nullptr, source.get_token()), Cancelled);
}

// A folder on a mount whose every lookup takes 300 ms: a walk meeting it stops within a
// second of its stop, however many items are still to come.
TEST(NameSearch, WalksStopWithinASecondInAFolderThatHangs)
{
    FixtureTree tree;
    tree.mkdir(QStringLiteral("slow"));
    QStringList names;
    for (int i = 0; i < 200; ++i)
        names << QStringLiteral("match-%1").arg(i);
    // At 300 ms each, 200 lookups one after another take about 60 seconds. A walk that ends within
    // the time allowed below must therefore have obeyed the stop and not simply finished.
    SlowFolder slow(tree.path(QStringLiteral("slow")), names, std::chrono::milliseconds(300));
    ASSERT_TRUE(slow.mounted()) << slow.error().toStdString();

    const struct {
        const char *name;
        std::function<void(std::stop_token)> walk;
    } cases[] = {
        {"find's walk",
         [&](std::stop_token stop) {
             NameSearch::fullWalkSearch(QStringLiteral("match"), slow.path(), {}, 5000, nullptr, [](QList<DiskEntry>) {}, stop);
         }},
        {"a scan", [&](std::stop_token stop) { DiskScanner::scan(slow.path(), nullptr, stop); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The counter runs on from one case to the next, so each case measures from its own
        // starting value.
        const int before = slow.lookupsBegun();
        std::stop_source source;
        // The walk needs its own thread so that this one can time the stop. The future's
        // destructor waits for that thread, so a walk that ignores its stop would otherwise hold
        // the test at the end of the loop body.
        auto walked = std::async(std::launch::async, [&] {
            try {
                c.walk(source.get_token());
            } catch (const Cancelled &) {
            }
        });
        // Waits up to 500 times 10 ms, or 5 seconds, for two new lookups. The second shows that
        // the walk is in the middle of the slow names when the stop comes.
        for (int i = 0; i < 500 && slow.lookupsBegun() < before + 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(slow.lookupsBegun(), before + 2) << "the walk never reached the folder";
        const auto stopped = std::chrono::steady_clock::now();
        source.request_stop();
        // The wait is longer than the one second allowed, so a late stop can be told from one that
        // did not work at all.
        const bool ended = walked.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
        if (!ended) {
            // Not stopped: the folder lets it finish, so the fixture can go.
            slow.release();
            walked.wait();
        }
        EXPECT_TRUE(ended) << "still walking 3 s after its stop";
        EXPECT_LT(took.count(), 1000);
        if (!ended)
            break;
    }
}

// Two names that read the same once repaired, byte for byte, in folder (bytes).
struct TwoSpellings {
    // A lone E9 byte is not valid UTF-8 and decodes to the replacement character, whose own
    // encoding is EF BF BD. Both names thus give the same QString, and only their bytes tell them
    // apart.
    QByteArray chosen;   // "report-caf\xe9"
    QByteArray repaired; // "report-caf\xef\xbf\xbd"
    // The folder must already exist. It is taken as bytes because its own name may be invalid
    // UTF-8 too.
    TwoSpellings(const QByteArray &folder) : chosen(folder + "/report-caf\xe9"), repaired(folder + "/report-caf\xef\xbf\xbd")
    {
        for (const QByteArray &path : {chosen, repaired}) {
            // Created with open() on raw bytes, because a path passed through QString would turn
            // the first name into the second.
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            // A non-fatal check, because fatal GoogleTest assertions cannot be used in a
            // constructor.
            EXPECT_GE(fd, 0) << path.toStdString();
            ::close(fd);
        }
    }
    // The fixture's own clean-up goes by decoded names.
    ~TwoSpellings()
    {
        ::unlink(chosen.constData());
        ::unlink(repaired.constData());
    }
};

// Sorted by bytes, as the walk's order is not fixed. Expected lists must be sorted the same way
// before comparing.
QByteArrayList pathBytes(const QList<DiskEntry> &entries)
{
    QByteArrayList out;
    for (const DiskEntry &e : entries)
        out << e.pathBytes();
    std::sort(out.begin(), out.end());
    return out;
}

TEST(NameSearch, FullWalkSkipsWhatCannotBeReadAndKeepsNamesByteForByte)
{
    FixtureTree tree;
    const QString readable = tree.file(QStringLiteral("open/report-a"));
    tree.file(QStringLiteral("locked/report-b"));
    const QString statFails = tree.file(QStringLiteral("open/report-c"));
    const TwoSpellings names(Paths::encoded(tree.path(QStringLiteral("open"))));
    // The folder's own name holds an invalid byte, so the paths of its contents are right only if
    // they are joined as bytes all the way down.
    const QByteArray badFolder = Paths::encoded(tree.root()) + "/bad\xfe";
    ASSERT_EQ(::mkdir(badFolder.constData(), 0755), 0);
    const TwoSpellings inBadFolder(badFolder);

    {
        FileSystem::FaultScope faults;
        // Faults are tied to a path and an operation: this folder can be looked at but not listed,
        // so report-b stays unseen.
        faults.fail(tree.path(QStringLiteral("locked")), EACCES, FileSystem::OpenDir);
        // The name report-c matches, but without a stat it has no size or time, so the entry is
        // left out and the walk goes on.
        faults.fail(statFails, EIO, FileSystem::Stat);
        const QList<DiskEntry> found = walk(QStringLiteral("report"), tree.root()).all();
        QByteArrayList expected{Paths::encoded(readable), names.chosen, names.repaired, inBadFolder.chosen,
                                inBadFolder.repaired};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pathBytes(found), expected);
        // Two rows, two keys.
        QSet<QString> ids;
        for (const DiskEntry &e : found)
            ids.insert(e.id());
        EXPECT_EQ(ids.size(), found.size());
    }
    ::rmdir(badFolder.constData());
}

TEST(NameSearch, SpotlightResultsKeepNamesByteForByte)
{
    FixtureTree home;
    // Declared after the home folder and so destroyed before it: both odd names are gone when the
    // fixture clears its tree.
    const TwoSpellings names(Paths::encoded(home.root()));
    StubTool stub;
    stub.setOutput(names.chosen + '\0' + names.repaired + '\0');
    ToolScope scope(stub.path());
    const QList<DiskEntry> found = NameSearch::spotlightSearch(QStringLiteral("report"), home.root(), {}, 2000).entries;
    // The tool's output must be split and kept as bytes. Decoding a record first would make both
    // point at the repaired name.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].pathBytes(), names.chosen);
    EXPECT_EQ(found[1].pathBytes(), names.repaired);
    EXPECT_NE(found[0].id(), found[1].id());
}

TEST(NameSearch, FullWalkUnprivilegedSkipsUnreadableFolders)
{
    FixtureTree tree;
    const QString readable = tree.file(QStringLiteral("open/report-a"));
    tree.file(QStringLiteral("locked/report-b"));
    tree.chmod(QStringLiteral("locked"), 0);
    // A process running as root can list a folder of mode 0, so the expectations below hold only
    // where access is really refused.
    requireUnreadable(tree.path(QStringLiteral("locked")));
    const WalkResult result = walk(QStringLiteral("report"), tree.root());
    EXPECT_EQ(paths(result.all()), QStringList{readable});
    EXPECT_FALSE(result.complete) << "what the locked folder holds is not known";
}

int openDescriptors(bool foldersOnly)
{
    int count = 0;
    // Each entry in this folder is one open descriptor of the process, so the count needs no help
    // from the code under test.
    DIR *fds = ::opendir("/proc/self/fd");
    while (dirent *e = readdir(fds)) {
        const QByteArray link = QByteArray("/proc/self/fd/") + e->d_name;
        struct stat st;
        // stat follows the entry to what the descriptor has open, which is how folders are told
        // from files. The listing is itself a folder, so the one taken off at the end is right for
        // both values of foldersOnly.
        if (e->d_name[0] != '.' && ::stat(link.constData(), &st) == 0 && (!foldersOnly || S_ISDIR(st.st_mode)))
            ++count;
    }
    closedir(fds);
    return count - 1; // the listing of /proc/self/fd itself
}

// A walk that records what it saw and can act at one item.
struct Probe final : NameSearch::TreeWalk {
    // This includes folders the process already had open, so compare it with a count taken before
    // the walk.
    int maxOpen = 0;
    QStringList seen;
    // Runs while the item has been seen but not yet entered, which lets a test change the tree at
    // exactly that moment.
    std::function<void(const QString &path)> at;
    Step visit(const Item &item) override
    {
        maxOpen = std::max(maxOpen, openDescriptors(true));
        seen << Paths::decoded(item.path());
        if (at)
            at(seen.last());
        // The item is recorded before this choice, so a skipped folder appears in seen while its
        // contents do not. The visitor has to ask skipped() itself and return Prune.
        return skipped(item) ? Prune : Continue;
    }
};

TEST(NameSearch, TreeWalkOpensOneFolderPerLevelAndPrunesSkippedPaths)
{
    FixtureTree tree;
    // One "d" plus 120 more gives 121 nested folders, with the file bottom in the last.
    QString deep = QStringLiteral("d");
    for (int i = 0; i < 120; ++i)
        deep += QStringLiteral("/d");
    tree.file(deep + QStringLiteral("/bottom"));
    tree.file(QStringLiteral("skip/me/inside"));
    tree.file(QStringLiteral("keep/inside"));

    const int before = openDescriptors(true);
    Probe probe;
    probe.skipPaths({tree.path(QStringLiteral("skip/me"))});
    EXPECT_TRUE(probe.run(Paths::encoded(tree.root())));
    EXPECT_LE(probe.maxOpen - before, 122); // the root and the 121 levels below it
    // The probe still exists here, so the folders must be closed by the end of run() and not by
    // its destructor.
    EXPECT_EQ(openDescriptors(true), before);
    EXPECT_TRUE(probe.seen.contains(tree.path(deep + QStringLiteral("/bottom"))));
    EXPECT_TRUE(probe.seen.contains(tree.path(QStringLiteral("keep/inside"))));
    EXPECT_TRUE(probe.seen.contains(tree.path(QStringLiteral("skip/me")))); // visited, then not entered
    EXPECT_FALSE(probe.seen.contains(tree.path(QStringLiteral("skip/me/inside"))));
}

// Covers both early ways out, an exception and a reached limit. All kinds of descriptor are
// counted, so a single one left open in any of the 50 rounds changes the final number.
TEST(NameSearch, CancelledAndStoppedWalksCloseEveryFolder)
{
    FixtureTree tree;
    manyFiles(tree, 1200);
    const int before = openDescriptors(false);
    for (int i = 0; i < 50; ++i) {
        std::stop_source source;
        source.request_stop();
        EXPECT_THROW(walk(QStringLiteral("item"), tree.root(), 2000, {}, nullptr, source.get_token()), Cancelled);
        // Stopped at the limit, deep inside the tree.
        EXPECT_EQ(walk(QStringLiteral("item-11"), tree.root(), 1).all().size(), 1);
    }
    EXPECT_EQ(openDescriptors(false), before);
}

TEST(NameSearch, WalkReachesBelowPathMaxAndNeverFollowsAFolderSwappedForALink)
{
    FixtureTree tree;
    // Deeper than PATH_MAX: made one level at a time, relative to the level above.
    const QByteArray level(200, 'n');
    int fd = ::open(Paths::encoded(tree.mkdir(QStringLiteral("walk/long"))).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(::mkdirat(fd, level.constData(), 0755), 0);
        // The child is opened before its parent is closed, since openat needs the parent's
        // descriptor. No call sees more than one 200-byte name, whereas the full path would be
        // refused as too long.
        const int next = ::openat(fd, level.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    ::close(::openat(fd, "deep-match", O_CREAT | O_WRONLY, 0644));
    ::close(fd);
    const QList<DiskEntry> found = walk(QStringLiteral("deep-match"), tree.path(QStringLiteral("walk"))).all();
    ASSERT_EQ(found.size(), 1);
    // An entry this deep can be reached only by stepping from folder to folder, not by opening its
    // full path. The path is still reported whole.
    EXPECT_GT(found[0].pathBytes().size(), PATH_MAX);

    // A folder swapped for a link to another place while its contents wait to be walked.
    tree.file(QStringLiteral("walk/a/b/mine"));
    tree.file(QStringLiteral("outside/b/secret"));
    Probe probe;
    // Once b has been visited but not entered, its parent is renamed and a link to outside takes
    // the parent's place. The path walk/a/b now leads to the file secret, while the folder already
    // open still leads to mine.
    probe.at = [&](const QString &path) {
        if (path == tree.path(QStringLiteral("walk/a/b"))) {
            ASSERT_EQ(::rename(Paths::encoded(tree.path(QStringLiteral("walk/a"))).constData(),
                               Paths::encoded(tree.path(QStringLiteral("walk/moved"))).constData()),
                      0);
            tree.symlink(QStringLiteral("walk/a"), tree.path(QStringLiteral("outside")));
        }
    };
    EXPECT_TRUE(probe.run(Paths::encoded(tree.path(QStringLiteral("walk/a")))));
    // The contents of the original folder are reported under the path they had when the walk
    // began, although that path now leads elsewhere.
    EXPECT_TRUE(probe.seen.contains(tree.path(QStringLiteral("walk/a/b/mine"))));
    EXPECT_FALSE(probe.seen.contains(tree.path(QStringLiteral("walk/a/b/secret"))));
    // The remover must also cope with a tree whose paths are longer than PATH_MAX.
    EXPECT_TRUE(Remover::remove(tree.path(QStringLiteral("walk/long"))).ok());
}

namespace {

// Lowers the soft limit of open files for its life.
class FileLimit
{
public:
    explicit FileLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        struct rlimit lowered = m_saved;
        // Only the soft limit changes. The hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        lowered.rlim_cur = soft;
        // The outcome is kept for set(), and a test must check it: with the old limit still in
        // force it would pass without proving anything.
        m_set = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool set() const { return m_set; }

private:
    struct rlimit m_saved{};
    bool m_set = false;
};

// The soft limit under which the process can open just `free` more descriptors.
rlim_t limitLeaving(int free)
{
    // The limit bounds the descriptor number, not how many are open, so gaps between the numbers
    // in use matter.
    QSet<int> taken;
    DIR *fds = ::opendir("/proc/self/fd");
    while (dirent *e = readdir(fds))
        if (e->d_name[0] != '.')
            taken.insert(std::atoi(e->d_name));
    // dirfd needs the open listing, so its number is taken out before closedir.
    taken.remove(dirfd(fds)); // the listing's own, closed next
    closedir(fds);
    rlim_t limit = 0;
    // Counts up through the numbers until enough unused ones lie below the limit. With 0, 1, 2 and
    // 5 in use and free = 3, it passes 3, 4 and 6 and returns 7.
    for (int left = free; left > 0; ++limit)
        if (!taken.contains(int(limit)))
            --left;
    return limit;
}

// A chain of count folders named name below folder, made one level at a time; the deepest.
int chain(int folderFd, const char *name, int count, const std::function<void(int depth, int fd)> &atLevel)
{
    // Works on a duplicate, so the caller's descriptor stays open and can start another chain. The
    // returned descriptor belongs to the caller, who must close it; it is negative if a level
    // could not be opened.
    int fd = ::dup(folderFd);
    for (int depth = 1; depth <= count && fd >= 0; ++depth) {
        ::mkdirat(fd, name, 0755);
        // This open decides whether the level worked, so a folder that already exists is simply
        // entered.
        const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        if (fd >= 0 && atLevel)
            atLevel(depth, fd);
    }
    return fd;
}

// Goes through the folder's descriptor, so the depth of the folder does not matter. The file is
// left empty.
void touch(int folderFd, const QByteArray &name) { ::close(::openat(folderFd, name.constData(), O_CREAT | O_WRONLY, 0644)); }

} // namespace

// Deeper than the folders the process may hold open at once: two chains of 150 folders below
// a common folder, so the second is reached by climbing back through levels closed meanwhile.
TEST(NameSearch, WalkReachesBelowTheOpenFileLimit)
{
    FixtureTree tree;
    const int top = ::open(Paths::encoded(tree.mkdir(QStringLiteral("deep"))).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(top, 0);
    touch(top, "marker-top");
    QStringList expected{tree.path(QStringLiteral("deep/marker-top"))};
    QString common = QStringLiteral("deep");
    // The callback extends the common path to deep/c/c/c/c/c, and the descriptor of its last
    // folder is the start of both chains.
    const int fork = chain(top, "c", 5, [&](int, int) { common += QStringLiteral("/c"); });
    ASSERT_GE(fork, 0);
    for (const char *name : {"a", "b"}) {
        QString path = common;
        const int bottom = chain(fork, name, 150, [&](int depth, int fd) {
            path += QLatin1Char('/') + QLatin1String(name);
            // Markers at depths 50, 100 and 150 of each chain, plus the one at the top, make 7
            // expected matches. They show that whole stretches of a chain were reached, not just
            // its start.
            if (depth % 50 == 0) {
                const QByteArray marker = "marker-" + QByteArray(name) + "-" + QByteArray::number(depth);
                touch(fd, marker);
                expected << tree.path(path + QLatin1Char('/') + QString::fromLatin1(marker));
            }
        });
        ASSERT_GE(bottom, 0);
        ::close(bottom);
    }
    ::close(fork);
    ::close(top);

    // Declared outside the block so that the old limit is back before the results are checked.
    WalkResult result;
    {
        // The limit is worked out after the setup descriptors are closed. The deepest path needs 1
        // + 5 + 150 = 156 folders while 40 can be open, so upper levels must be closed on the way
        // down and opened again for the second chain.
        FileLimit limit(limitLeaving(40));
        ASSERT_TRUE(limit.set());
        result = walk(QStringLiteral("marker"), tree.path(QStringLiteral("deep")));
    }
    EXPECT_EQ(sorted(paths(result.all())), sorted(expected));
    // Closing levels to save descriptors must not count as folders missed.
    EXPECT_TRUE(result.complete);
}

// A folder that cannot be opened makes the walk incomplete; one that vanished or is not a
// folder any more hides nothing.
TEST(NameSearch, WalkTellsWhetherItOpenedEveryFolder)
{
    FixtureTree tree;
    tree.file(QStringLiteral("open/report-a"));
    tree.file(QStringLiteral("shut/report-b"));
    // Error 0 stands for no fault. With EACCES, EIO or EMFILE the folder may hold matches nobody
    // saw. ENOENT means it is gone, and ELOOP is what opening a link without following it gives.
    const struct {
        int error;
        bool complete;
    } cases[] = {{0, true}, {EACCES, false}, {EIO, false}, {EMFILE, false}, {ENOENT, true}, {ELOOP, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        // A new scope for each case, so the fault of one does not reach the next.
        FileSystem::FaultScope faults;
        if (c.error)
            faults.fail(tree.path(QStringLiteral("shut")), c.error, FileSystem::OpenDir);
        const WalkResult result = walk(QStringLiteral("report"), tree.root());
        EXPECT_EQ(result.complete, c.complete);
        // One folder that fails must not end the search of the others.
        EXPECT_TRUE(paths(result.all()).contains(tree.path(QStringLiteral("open/report-a"))));
    }
    // Nothing searched at all.
    FileSystem::FaultScope faults;
    // This fault stays in force to the end of the test, so the blank query below must be answered
    // without opening the root.
    faults.fail(tree.root(), EACCES, FileSystem::OpenDir);
    const WalkResult none = walk(QStringLiteral("report"), tree.root());
    EXPECT_TRUE(none.all().isEmpty());
    EXPECT_FALSE(none.complete);
    // An empty query searches nothing and misses nothing.
    EXPECT_TRUE(walk(QStringLiteral("  "), tree.root()).complete);
}

TEST(NameSearch, SkippedRootsOfAWalkFromTheRoot)
{
    // Profiles are chosen by name and not by the system the test runs on, so both are checked on
    // either one.
    const PlatformProfile mac = PlatformProfile::macOS(QStringLiteral("/Users/me"));
    EXPECT_EQ(mac.nameSearchSkippedRoots,
              (QSet<QString>{"/System", "/Volumes", "/dev", "/private/var/vm", "/cores"}));
    const PlatformProfile linux = PlatformProfile::linux(QStringLiteral("/home/me"));
    // The macOS set is compared exactly, but here only membership is checked, so Linux may skip
    // more. It includes the macOS folders as well as its own.
    for (const char *p : {"/System", "/Volumes", "/dev", "/private/var/vm", "/cores", "/proc", "/sys", "/run"})
        EXPECT_TRUE(linux.nameSearchSkippedRoots.contains(QString::fromUtf8(p))) << p;
    EXPECT_FALSE(linux.nameSearchSkippedRoots.contains(QStringLiteral("/home")));
}

TEST(NameSearch, SizedMeasuresRealFoldersOnly)
{
    FixtureTree tree;
    const QString dir = tree.mkdir(QStringLiteral("dir"));
    tree.file(QStringLiteral("dir/a"), 10'000);
    tree.file(QStringLiteral("dir/sub/b"), 20'000);
    const QString file = tree.file(QStringLiteral("file"), 3000);
    const QString link = tree.symlink(QStringLiteral("link"), dir);

    // The entry found by path has 0 bytes; sized() returns a measured copy, and found is used
    // again further down as the unmeasured one.
    const DiskEntry found = *NameSearch::entryAtPath(dir);
    const DiskEntry measured = NameSearch::sized(found);
    EXPECT_EQ(measured.path(), dir);
    // The total is the allocated space of the files at all depths; the blocks of the folders
    // themselves are not added.
    EXPECT_EQ(measured.bytes(), FixtureTree::allocated(tree.path(QStringLiteral("dir/a")))
                                    + FixtureTree::allocated(tree.path(QStringLiteral("dir/sub/b"))));
    EXPECT_TRUE(measured.isDirectory());
    // Measuring visits the whole tree but brings back just the total, not the entries it met.
    EXPECT_TRUE(measured.children().isEmpty());
    EXPECT_EQ(measured.modifiedNs(), found.modifiedNs());
    EXPECT_FALSE(measured.incomplete());

    // Only real folders are measured. The link leads to dir, so following it would give it that
    // folder's size.
    for (const QString &p : {file, link}) {
        const DiskEntry e = *NameSearch::entryAtPath(p);
        EXPECT_TRUE(DiskEntry::identical(NameSearch::sized(e), e)) << p.toStdString();
    }
    {
        FileSystem::FaultScope faults;
        faults.fail(tree.path(QStringLiteral("dir/sub")), EACCES, FileSystem::OpenDir);
        // A subfolder that cannot be opened leaves a partial total marked incomplete, so it cannot
        // be taken for the full size.
        EXPECT_TRUE(NameSearch::sized(found).incomplete());
    }
    EXPECT_FALSE(NameSearch::measuringFailed(measured));
    // A cancelled measurement keeps the entry as it was.
    std::stop_source stop;
    stop.request_stop();
    // Unlike the searches, a stopped measurement does not throw: it hands back the entry it was
    // given.
    EXPECT_TRUE(DiskEntry::identical(NameSearch::sized(found, stop.get_token()), found));

    // A folder that vanished, or was swapped for a link or a file, since it was listed (or
    // measured before) cannot be measured, and comes back marked so, never as still to come.
    const DiskEntry vanished(tree.path(QStringLiteral("gone")), 0, true, false, QDateTime::fromSecsSinceEpoch(5), {}, false);
    const QString elsewhere = tree.mkdir(QStringLiteral("elsewhere"));
    // A measurement that followed the link made below would come back with this file's size
    // instead of 0.
    tree.file(QStringLiteral("elsewhere/big"), 50'000);
    const QString swapped = tree.mkdir(QStringLiteral("swapped"));
    const DiskEntry listed = *NameSearch::entryAtPath(swapped);
    // Stands for a folder measured earlier: its 4096 bytes must be replaced by 0 when a new
    // measurement fails, not kept as if still true.
    const DiskEntry measuredBefore = NameSearch::sized(listed).withBytes(4096);
    // The entries were taken before this swap, so they still say folder while the path now holds a
    // link.
    ASSERT_EQ(::rename(QFile::encodeName(swapped).constData(), QFile::encodeName(swapped + ".moved").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(swapped).constData()), 0);
    const QString nowFile = tree.mkdir(QStringLiteral("nowFile"));
    // Taken while nowFile is a folder; a file then takes the same name.
    const DiskEntry folderThen = *NameSearch::entryAtPath(nowFile);
    ASSERT_TRUE(QDir(nowFile).removeRecursively());
    tree.file(QStringLiteral("nowFile"), 3000);
    for (const DiskEntry &e : {vanished, listed, measuredBefore, folderThen}) {
        // Failure is reported in the returned entry and not by an exception. The path and parent
        // identity stay, so the result can still be matched to the entry it came from.
        const DiskEntry failed = NameSearch::sized(e);
        EXPECT_TRUE(NameSearch::measuringFailed(failed)) << e.path().toStdString();
        EXPECT_EQ(failed.bytes(), 0) << e.path().toStdString();
        EXPECT_EQ(failed.path(), e.path());
        EXPECT_EQ(failed.parentIdentity(), e.parentIdentity());
    }
}
