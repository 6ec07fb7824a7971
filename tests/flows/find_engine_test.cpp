// The find flow over real fixture trees, with the app's own walk and search tool.
#include "FlowSupport.h"

#include "Fixtures.h"
#include "Spotlight.h"

#include <gtest/gtest.h>

namespace {

// Prefers the directory named in the environment variable, otherwise a sibling of the test
// binary's folder. The path is not checked here, so a missing tool shows up later as a failed
// search.
QString builtSearchTool()
{
    QString dir = qEnvironmentVariable("VELLUMO_TOOLS_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../Vellumo");
    return dir + QStringLiteral("/vellumo-mdfind");
}

// Points the Spotlight queries at a tool for the test's duration.
struct ToolScope {
    explicit ToolScope(const QString &path) { Spotlight::setToolPathForTesting(path); }
    // The tool path is one setting for the whole process, so it is reset to keep it out of later
    // tests. An earlier value is not put back, so scopes must not be nested.
    ~ToolScope() { Spotlight::setToolPathForTesting(QString()); }
};

// A model whose home folder is the fixture.
struct HomeFixture : ModelFixture {
    static AppModel::Environment at(const QString &home)
    {
        AppModel::Environment env = fakeEnvironment();
        env.home = home;
        return env;
    }
    explicit HomeFixture(const FixtureTree &tree) : ModelFixture(at(tree.root())) {}

    void find(const QString &query, bool deep)
    {
        model->setFindQuery(query);
        model->setFindDeep(deep);
        model->find();
    }
    // A search ends in two stages: finding() may already be false while folder sizes are still
    // being measured. Both must be over before results, order and status are compared.
    bool waitForFinalText()
    {
        return waitUntil([&] { return !model->finding() && !model->status().endsWith(QStringLiteral("Measuring folders…")); },
                         30000);
    }
};

TEST(FindEngines, FoundFolderIsMeasuredAndSorted)
{
    FixtureTree tree;
    tree.file(QStringLiteral("Documents/Report/part-1.bin"), 40000);
    tree.file(QStringLiteral("Documents/Report/part-2.bin"), 40000);
    tree.file(QStringLiteral("Desktop/report.txt"), 10);
    tree.file(QStringLiteral("Desktop/other.txt"), 10);
    const ToolScope tool(builtSearchTool());
    // Deep runs the app's own walk, the other pass the search tool; both must give the same
    // results.
    for (bool deep : {true, false}) {
        HomeFixture f(tree);
        f.find(QStringLiteral("REPORT"), deep);
        ASSERT_TRUE(f.waitForFinalText()) << deep;
        EXPECT_EQ(f.model->status(), QStringLiteral("Found 2 items named “\u2068REPORT\u2069”.")) << deep;
        // The match is on an entry's own name, ignoring case, so part-1.bin is not listed for
        // lying in Report. The folder comes first with at least 40000 + 40000 bytes against 10.
        EXPECT_EQ(paths(f.model->findResults()),
                  (QStringList{tree.path(QStringLiteral("Documents/Report")), tree.path(QStringLiteral("Desktop/report.txt"))}))
            << deep;
        EXPECT_GE(f.model->findResults().first().bytes(), 80000) << deep;
    }
}

TEST(FindEngines, ManyMatchesGiveExactlyTwoThousand)
{
    FixtureTree tree;
    // 5 folders of 500 files make 2500 matches, 500 above the limit of 2000.
    for (int folder = 0; folder < 5; ++folder)
        for (int i = 0; i < 500; ++i)
            tree.file(QStringLiteral("f%1/match-%2").arg(folder).arg(i));
    const ToolScope tool(builtSearchTool());
    for (bool deep : {true, false}) {
        HomeFixture f(tree);
        f.find(QStringLiteral("match"), deep);
        ASSERT_TRUE(f.waitForFinalText()) << deep;
        EXPECT_EQ(f.model->findResults().size(), 2000) << deep;
        EXPECT_EQ(f.model->status(), QStringLiteral("Found 2,000 items named “\u2068match\u2069”.")) << deep;
    }
}

TEST(FindEngines, MissingToolIsASearchFailure)
{
    FixtureTree tree;
    const ToolScope tool(tree.path(QStringLiteral("no-such-tool")));
    HomeFixture f(tree);
    // The search that is not deep is the one that runs the tool, so the missing file shows up
    // here.
    f.find(QStringLiteral("x"), false);
    ASSERT_TRUE(f.waitForFinalText());
    EXPECT_EQ(f.model->status(), QStringLiteral("Search failed: No such file or directory"));
}

TEST(FindEngines, ContainersNeedFullDiskAccess)
{
    FixtureTree tree;
    tree.file(QStringLiteral("Library/Containers/org.app/Data/secret-notes"), 10);
    tree.file(QStringLiteral("Library/ContainersOld/secret-plans"), 10);
    // Without access the walk leaves out Library/Containers. ContainersOld is found both times:
    // whole folder names count, not just the start of the path.
    for (bool access : {false, true}) {
        HomeFixture f(tree);
        f.model->setHasFullDiskAccess(access);
        f.find(QStringLiteral("secret"), true);
        ASSERT_TRUE(f.waitForFinalText());
        QStringList found = names(f.model->findResults());
        found.sort();
        EXPECT_EQ(found, access ? (QStringList{QStringLiteral("secret-notes"), QStringLiteral("secret-plans")})
                                : QStringList{QStringLiteral("secret-plans")})
            << access;
    }
}

TEST(FindEngines, AwkwardQueriesEndWithoutMatches)
{
    FixtureTree tree;
    tree.file(QStringLiteral("a/Café Notes.txt"), 10);
    tree.file(QStringLiteral("a/b/plain.txt"), 10);
    const ToolScope tool(builtSearchTool());
    // Quotes, backslash and wildcards must not act as syntax. U+0301 is a lone combining accent:
    // with diacritics ignored nothing remains to search for, and that must not match every name.
    const QString queries[] = {QStringLiteral("\"quoted\" 'single' \\*?"), QString(10000, QLatin1Char('x')),
                               QStringLiteral("\u0301")};
    for (const QString &query : queries) {
        for (bool deep : {true, false}) {
            HomeFixture f(tree);
            f.find(query, deep);
            ASSERT_TRUE(f.waitForFinalText()) << deep << " " << query.size();
            EXPECT_TRUE(f.model->findResults().isEmpty()) << deep << " " << query.size();
            // Just the fixed start is compared, and the printed message is cut to 80 characters,
            // because one query is 10,000 characters long.
            EXPECT_TRUE(f.model->status().startsWith(QStringLiteral("Nothing named “"))) << qPrintable(f.model->status().left(80));
        }
    }
    // A diacritic is ignored in a real query.
    HomeFixture f(tree);
    f.find(QStringLiteral("cafe"), true);
    ASSERT_TRUE(f.waitForFinalText());
    EXPECT_EQ(names(f.model->findResults()), QStringList{QStringLiteral("Café Notes.txt")});
}

} // namespace
