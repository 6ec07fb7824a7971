/*
 * Checks how the model finds installed applications, takes in one chosen by hand and analyses the
 * storage of the selected one. Each test fills an environment with hooks, builds a ModelFixture on
 * it, calls the model and reads the outcome from the model or from counters kept by the hooks.
 * Work started by the model finishes in settle(), so checks before that call see the state at the
 * start and checks after it the result. Where a test has to act in between, a Gate holds the
 * worker and must be opened before settle(). The last test works on files in a temporary home
 * instead of prepared lists.
 */
#include "FlowSupport.h"

#include "Fixtures.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The setting that remembers that containers may be read. Tests set and read it directly, so it
// has to match the key the model uses.
const QString kAllowedKey = QStringLiteral("appDataAccessAllowed");

const InstalledApplication kAlpha = application(QStringLiteral("Alpha"), QStringLiteral("org.alpha"), QStringLiteral("/Applications/Alpha.app"));
// The editor that discovery prefers when the earlier selection is gone, even though another
// application comes first in the list.
const InstalledApplication kCode = application(QStringLiteral("Visual Studio Code"), QStringLiteral("com.microsoft.VSCode"),
                                               QStringLiteral("/Applications/Visual Studio Code.app"));
const InstalledApplication kZed = application(QStringLiteral("Zed"), QStringLiteral("dev.zed"), QStringLiteral("/Applications/Zed.app"));
// Lies outside the Applications folder and plays the application that was added by hand.
const InstalledApplication kLoose = application(QStringLiteral("Loose"), QStringLiteral("org.loose"), QStringLiteral("/tmp/Loose.app"));

// An environment whose discovery finds exactly these applications. The hook holds its own copy of
// the list, so it does not depend on the caller's variables while a worker runs.
AppModel::Environment discovering(QList<InstalledApplication> found)
{
    AppModel::Environment env = fakeEnvironment();
    env.installedApplications = [found](std::stop_token) { return found; };
    return env;
}

// Looks at discovery twice, while the worker is held and after it has finished.
TEST(Discovery, StartsOnTheApplicationsPageWithItsOwnText)
{
    AppModel::Environment env = discovering({kAlpha});
    auto gate = std::make_shared<Gate>();
    // Takes the place of the hook set just above, so that the text shown during the search can be
    // read before the result arrives.
    env.installedApplications = [gate](std::stop_token) {
        gate->wait();
        return QList<InstalledApplication>{kAlpha};
    };
    ModelFixture f(env);
    f.model->setSelected({QStringLiteral("/kept")});
    f.model->discoverApplications();
    EXPECT_EQ(f.model->page(), Page::applications);
    EXPECT_EQ(f.model->status(), QStringLiteral("Finding installed applications…"));
    EXPECT_FALSE(f.model->progressTicker());
    // Starting a search does not clear the selection; only losing the selected application does,
    // as the next test shows.
    EXPECT_EQ(f.model->selected().size(), 1);
    // Must come before settle(), which would otherwise wait on a worker that stays at the gate
    // until its time-out.
    gate->open();
    settle();
    EXPECT_TRUE(f.model->applicationsLoaded());
    // One application is counted in the singular; the cases below have the plural, also for zero.
    EXPECT_EQ(f.model->status(), QStringLiteral("Found 1 app. Choose one and analyze its storage."));
    EXPECT_FALSE(f.model->busy());
}

// After discovery the old selection stays if it is still installed. Otherwise the editor is
// chosen, then the first application found, then nothing.
TEST(Discovery, SelectionIsKeptOrChosenAnew)
{
    struct Case {
        const char *name;
        QList<InstalledApplication> found;
        // Applications are identified by their path, so this and the next field hold paths.
        QString before;
        QString after;
        bool reset; // trail, selection and filter cleared
        const char *status;
    };
    // With Alpha, the editor and Zed found and the old one gone, the editor wins although Alpha
    // comes first. Without the editor Alpha is taken, and with nothing found the selection is
    // empty.
    const Case cases[] = {
        {"still installed", {kAlpha, kCode, kZed}, kZed.path, kZed.path, false,
         "Found 3 apps. Choose one and analyze its storage."},
        {"gone, the editor installed", {kAlpha, kCode, kZed}, QStringLiteral("/Applications/Gone.app"), kCode.path, true,
         "Found 3 apps. Choose one and analyze its storage."},
        {"gone, no editor", {kAlpha, kZed}, QStringLiteral("/Applications/Gone.app"), kAlpha.path, true,
         "Found 2 apps. Choose one and analyze its storage."},
        {"nothing installed", {}, kAlpha.path, QString(), true, "Found 0 apps. Choose one and analyze its storage."},
        {"inspected one dropped", {kAlpha}, kLoose.path, kAlpha.path, true, "Found 1 app. Choose one and analyze its storage."},
    };
    for (const Case &c : cases) {
        ModelFixture f(discovering(c.found));
        // The list starts with an application that no search returns. Its absence afterwards shows
        // that discovery replaces the list rather than adding to it.
        f.model->setApplications({kLoose});
        f.model->setApplicationID(c.before);
        f.model->setApplicationTrail({folderEntry(QStringLiteral("/x"), {})});
        f.model->setSelected({QStringLiteral("/x/y")});
        f.model->setSearch(QStringLiteral("y"));
        f.model->discoverApplications();
        settle();
        EXPECT_EQ(f.model->applicationID(), c.after) << c.name;
        EXPECT_EQ(f.model->applications().size(), c.found.size()) << c.name;
        // The trail, selection and filter belong to the application shown, so the three are
        // cleared together or kept together.
        EXPECT_EQ(f.model->applicationTrail().isEmpty(), c.reset) << c.name;
        EXPECT_EQ(f.model->selected().isEmpty(), c.reset) << c.name;
        EXPECT_EQ(f.model->search().isEmpty(), c.reset) << c.name;
        EXPECT_EQ(f.model->status(), QString::fromUtf8(c.status)) << c.name;
    }
}

// An environment for inspection and analysis: the panel picks `chosen`, reading a bundle
// knows the listed applications, and the analysis returns the given areas.
struct AnalysisRecord {
    // Whether containers were to be read, one entry per analysis. The hooks share these three
    // objects by pointer, so a late worker can still write to them after the fixture is gone.
    std::shared_ptr<QList<bool>> includes = std::make_shared<QList<bool>>(); // one per analysis
    std::shared_ptr<int> prompts = std::make_shared<int>(0);
    std::shared_ptr<int> settingsOpened = std::make_shared<int>(0);
};

// The record is a base built before the model, so the hooks can share it.
struct AnalysisFixture : AnalysisRecord, ModelFixture {
    // Static because it runs while the ModelFixture base is still to be built. The record it
    // receives is complete by then, since bases are built in the order they are listed.
    static AppModel::Environment make(const AnalysisRecord *self, std::optional<QString> chosen, int answer, bool container,
                                      QList<ApplicationArea> areas, QStringList warnings)
    {
        AppModel::Environment env = fakeEnvironment();
        env.hasFullDiskAccess = [](const QString &) { return false; };
        env.chooseApplicationPanel = [chosen] { return chosen; };
        // Knows the four applications by exact path; any other path counts as a folder that is no
        // application.
        env.readApplication = [](const QString &path) -> std::optional<InstalledApplication> {
            for (const InstalledApplication &app : {kAlpha, kCode, kZed, kLoose})
                if (app.path == path)
                    return app;
            return std::nullopt;
        };
        env.hasContainer = [container](const InstalledApplication &, const QString &) { return container; };
        // The shared pointer is copied out first, so the hook keeps the counter alive and does not
        // hold on to the fixture.
        auto prompts = self->prompts;
        // The answer is the number of the button: 0 continues, 1 skips, 2 opens the settings and
        // -1 means the prompt was closed.
        env.protectedDataPrompt = [prompts, answer](const InstalledApplication &) {
            ++*prompts;
            return answer;
        };
        auto opened = self->settingsOpened;
        env.openFullDiskAccessSettings = [opened] { ++*opened; };
        auto includes = self->includes;
        // Notes the choice it was called with and returns the prepared areas, leaving out
        // containers when they were not to be read.
        env.applicationReport = [includes, areas, warnings](const InstalledApplication &app, const QString &, bool include,
                                                            ScanProgress *, std::stop_token) {
            includes->append(include);
            ApplicationReport report{app, {}, warnings, {}};
            for (const ApplicationArea &a : areas)
                if (include || !a.location.isContainer())
                    report.areas.append(a);
            return report;
        };
        return env;
    }

    // The defaults describe an application without a container, for which no question is asked.
    explicit AnalysisFixture(std::optional<QString> chosen = std::nullopt, int answer = 0, bool container = false,
                             QList<ApplicationArea> areas = {}, QStringList warnings = {})
        : ModelFixture(make(this, chosen, answer, container, std::move(areas), std::move(warnings)))
    {
        model->refreshAccess();
    }
};

// Covers the four outcomes of the panel. Only a real bundle changes the page, the selection and
// the reports.
TEST(Inspection, AddsSelectsAndAnalysesTheChosenBundle)
{
    struct Case {
        const char *name;
        std::optional<QString> chosen;
        qsizetype listed;   // applications afterwards
        QString selected;   // applicationID afterwards
        bool analysed;
        std::optional<QString> message = std::nullopt;
    };
    // An application already in the list is not added twice: its count stays at 1, yet it is
    // selected and analysed like a new one.
    const Case cases[] = {
        {"new bundle", kLoose.path, 2, kLoose.path, true},
        {"already listed", kAlpha.path, 1, kAlpha.path, true},
        // The chooser offers any folder; the one picked is named as the user sees it.
        {"not an application", QStringLiteral("/tmp/Notes/"), 1, QString(), false,
         QStringLiteral("“\u2068Notes\u2069” isn’t an application bundle.")},
        {"panel cancelled", std::nullopt, 1, QString(), false},
    };
    for (const Case &c : cases) {
        AnalysisFixture f(c.chosen);
        f.model->setApplications({kAlpha});
        f.model->setApplicationTrail({folderEntry(QStringLiteral("/x"), {})});
        f.model->inspectApplication();
        settle();
        EXPECT_EQ(f.model->applications().size(), c.listed) << c.name;
        EXPECT_EQ(f.model->applicationID(), c.selected) << c.name;
        // A refused or cancelled choice leaves the user on the page they came from.
        EXPECT_EQ(f.model->page(), c.analysed ? Page::applications : Page::overview) << c.name;
        EXPECT_EQ(f.includes->size(), c.analysed ? 1 : 0) << c.name;
        EXPECT_EQ(f.model->applicationReports().contains(c.selected), c.analysed) << c.name;
        EXPECT_EQ(f.model->message(), c.message) << c.name;
    }
}

// The busy check has to come before the panel, or the user would choose a bundle that is then
// ignored. The counter shows that the panel never opened.
TEST(Inspection, NothingOpensWhileBusy)
{
    AppModel::Environment env = fakeEnvironment();
    int panels = 0;
    env.chooseApplicationPanel = [&panels] {
        ++panels;
        return std::optional<QString>(kLoose.path);
    };
    ModelFixture f(env);
    f.model->setBusy(true);
    f.model->inspectApplication();
    EXPECT_EQ(panels, 0);
    EXPECT_TRUE(f.model->applications().isEmpty());
}

// Asking is the last resort: full disk access, an earlier permission or the lack of a container
// each settle it without a prompt.
TEST(Analysis, ProtectedDataDecision)
{
    using D = AppModel::ProtectedDataDecision;
    struct Case {
        const char *name;
        bool access;
        bool allowed; // the setting
        bool container;
        int answer;
        D decision;
        int prompts;
        int settingsOpened;
    };
    // The first three cases have "skip" ready as the answer and still expect include with no
    // prompts, so the result cannot have come from the prompt.
    const Case cases[] = {
        {"full disk access", true, false, true, 1, D::include, 0, 0},
        {"allowed before", false, true, true, 1, D::include, 0, 0},
        {"no container", false, false, false, 1, D::include, 0, 0},
        {"continue", false, false, true, 0, D::include, 1, 0},
        {"skip", false, false, true, 1, D::skip, 1, 0},
        {"open settings", false, false, true, 2, D::stop, 1, 1},
        {"closed", false, false, true, -1, D::stop, 1, 0},
    };
    for (const Case &c : cases) {
        AnalysisFixture f(std::nullopt, c.answer, c.container);
        f.model->setHasFullDiskAccess(c.access);
        // Written only where needed, so the other cases run with the setting absent, as for a user
        // who was never asked.
        if (c.allowed)
            f.settings->setBool(kAllowedKey, true);
        EXPECT_EQ(f.model->protectedDataDecision(kAlpha), c.decision) << c.name;
        EXPECT_EQ(*f.prompts, c.prompts) << c.name;
        EXPECT_EQ(*f.settingsOpened, c.settingsOpened) << c.name;
    }
}

// Choosing the settings ends the attempt before anything about the model changes: no busy state,
// no ticker and the old status text.
TEST(Analysis, StoppingAtThePromptStartsNothing)
{
    AnalysisFixture f(std::nullopt, 2, true);
    f.model->setApplications({kAlpha});
    f.model->setApplicationID(kAlpha.path);
    f.model->setStatus(QStringLiteral("Before"));
    f.model->analyzeSelectedApplication();
    EXPECT_FALSE(f.model->busy());
    EXPECT_FALSE(f.model->progressTicker());
    EXPECT_EQ(f.model->status(), QStringLiteral("Before"));
    EXPECT_EQ(*f.settingsOpened, 1);
    // Gives a worker started by mistake the time to run, without which the empty record would
    // prove little.
    settle();
    EXPECT_TRUE(f.includes->isEmpty());
}

// The selected path is not in the list. The model must stop before asking about protected data, as
// there is no application to ask about.
TEST(Analysis, WithoutASelectedApplicationNothingStarts)
{
    AnalysisFixture f;
    f.model->setApplications({kAlpha});
    f.model->setApplicationID(QStringLiteral("/Applications/Missing.app"));
    f.model->analyzeSelectedApplication();
    EXPECT_FALSE(f.model->busy());
    EXPECT_EQ(*f.prompts, 0);
}

// Compares two answers over two analyses each: skipping is asked about again, continuing is
// remembered.
TEST(Analysis, ReadingAContainerAllowsItFromThenOn)
{
    const QList<ApplicationArea> areas = {
        area(QStringLiteral("/home/test/Library/Containers/org.alpha"), ApplicationDataKind::support, QStringLiteral("Container"),
             {fileEntry(QStringLiteral("/home/test/Library/Containers/org.alpha/db"), 100)}),
        area(QStringLiteral("/home/test/Library/Caches/org.alpha"), ApplicationDataKind::cache, QStringLiteral("Cache"),
             {fileEntry(QStringLiteral("/home/test/Library/Caches/org.alpha/c"), 50)}),
    };
    // Skipping leaves the setting alone, so the question comes back.
    AnalysisFixture skip(std::nullopt, 1, true, areas);
    skip.model->setApplications({kAlpha});
    skip.model->setApplicationID(kAlpha.path);
    skip.model->analyzeSelectedApplication();
    settle();
    EXPECT_EQ(*skip.includes, QList<bool>{false});
    // Two areas were prepared, but the one in the Containers folder was left out, so only the
    // cache remains.
    EXPECT_EQ(skip.model->applicationReports().value(kAlpha.path).areas.size(), 1);
    EXPECT_FALSE(skip.settings->contains(kAllowedKey));
    skip.model->analyzeSelectedApplication();
    settle();
    // The second analysis asked again, because skipping stored nothing.
    EXPECT_EQ(*skip.prompts, 2);

    // Continuing reads the container and sets the setting: no question next time.
    AnalysisFixture allow(std::nullopt, 0, true, areas);
    // Two applications, because the permission given for the first must also hold for the second.
    allow.model->setApplications({kAlpha, kZed});
    allow.model->setApplicationID(kAlpha.path);
    allow.model->analyzeSelectedApplication();
    settle();
    EXPECT_EQ(allow.settings->boolValue(kAllowedKey), true);
    allow.model->setApplicationID(kZed.path);
    allow.model->analyzeSelectedApplication();
    settle();
    // One question for two analyses, and both of them read the container.
    EXPECT_EQ(*allow.prompts, 1);
    EXPECT_EQ(*allow.includes, (QList<bool>{true, true}));
    // Reports are kept by application, so analysing the second did not replace the first.
    EXPECT_EQ(allow.model->applicationReports().size(), 2);
}

// Either a warning or an area that could not be read to the end makes the scan partial; a single
// one of the two is enough.
TEST(Analysis, FinishingTextsAndTrail)
{
    struct Case {
        const char *name;
        QStringList warnings;
        bool incompleteArea;
        const char *status;
    };
    const Case cases[] = {
        {"complete", {}, false, "App scan complete. Open a data folder to inspect its contents."},
        {"warning", {QStringLiteral("Logs")}, false, "Partial app scan. Some locations could not be fully read."},
        {"incomplete area", {}, true, "Partial app scan. Some locations could not be fully read."},
    };
    for (const Case &c : cases) {
        const QList<ApplicationArea> areas = {area(QStringLiteral("/home/test/Library/Logs/Alpha"), ApplicationDataKind::logs,
                                                   QStringLiteral("Logs"), {}, false, c.incompleteArea)};
        AnalysisFixture f(std::nullopt, 0, false, areas, c.warnings);
        f.model->setApplications({kAlpha});
        f.model->setApplicationID(kAlpha.path);
        f.model->setApplicationTrail({folderEntry(QStringLiteral("/x"), {})});
        f.model->setSelected({QStringLiteral("/x/y")});
        f.model->analyzeSelectedApplication();
        // Checked before settle(): the selection is cleared and the status set as the analysis
        // starts, not when its report arrives.
        EXPECT_TRUE(f.model->selected().isEmpty()) << c.name;
        // The marks around the name are Unicode isolates, which keep a name written right to left
        // from reordering the rest of the sentence.
        EXPECT_EQ(f.model->status(), QStringLiteral("Analyzing \u2068Alpha\u2069, extensions, and related data…")) << c.name;
        settle();
        EXPECT_EQ(f.model->status(), QString::fromUtf8(c.status)) << c.name;
        EXPECT_TRUE(f.model->applicationTrail().isEmpty()) << c.name;
        EXPECT_FALSE(f.model->busy()) << c.name;
    }
}

// A report can arrive after the user has moved on. It has to be stored for its own application
// without resetting the trail of the one now shown.
TEST(Analysis, ReportOfAnAppNoLongerSelectedLeavesTheOtherTrailAlone)
{
    AnalysisFixture f;
    auto gate = std::make_shared<Gate>();
    AppModel::Environment env = f.model->environment();
    // Copied before the hook is replaced, so that the new one calls the old one and not itself.
    auto inner = env.applicationReport;
    env.applicationReport = [gate, inner](const InstalledApplication &app, const QString &home, bool include,
                                          ScanProgress *progress, std::stop_token stop) {
        gate->wait();
        return inner(app, home, include, progress, stop);
    };
    // The second model runs on the changed environment; the first serves only as the source of the
    // hooks.
    ModelFixture g(env);
    g.model->setApplications({kAlpha, kZed});
    g.model->setApplicationID(kAlpha.path);
    g.model->analyzeSelectedApplication();
    // The switch happens while the report for the first application is still held at the gate.
    g.model->setApplicationID(kZed.path);
    g.model->setApplicationTrail({folderEntry(QStringLiteral("/zed/folder"), {})});
    gate->open();
    settle();
    EXPECT_TRUE(g.model->applicationReports().contains(kAlpha.path));
    EXPECT_FALSE(g.model->applicationReports().contains(kZed.path));
    // The trail set for the second application is still there, although finishing an analysis
    // clears the trail when its application is the selected one.
    EXPECT_EQ(g.model->applicationTrail().size(), 1);
}

} // namespace

namespace {

// An application bundle with an information list, as the scanner reads it.
QString makeBundle(FixtureTree &home, const QString &relative, const QString &name, const QString &identifier)
{
    // The name and identifier go into the XML as they are, so they must not contain characters
    // such as & or <.
    const QByteArray info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                            "<plist version=\"1.0\"><dict>"
                            "<key>CFBundleIdentifier</key><string>" + identifier.toUtf8() + "</string>"
                            "<key>CFBundleName</key><string>" + name.toUtf8() + "</string>"
                            "</dict></plist>\n";
    home.file(relative + QStringLiteral("/Contents/Info.plist"), info);
    home.file(relative + QStringLiteral("/Contents/MacOS/") + name, 2000);
    // The full path, which the model also uses as the application's identity.
    return home.path(relative);
}

// Runs discovery and analysis over a bundle and a cache file written to disk, so the information
// list is really read and the data really matched to its owner.
TEST(ApplicationsFlow, RealDiscoveryAndAnalysisOfAFixtureHome)
{
    FixtureTree home;
    const QString bundle = makeBundle(home, QStringLiteral("Applications/Notes.app"), QStringLiteral("Notes"),
                                      QStringLiteral("org.example.notes"));
    home.file(QStringLiteral("Library/Caches/org.example.notes/cache.db"), 30000);
    AppModel::Environment env = fakeEnvironment();
    // Points the model at the temporary tree, so that the Library folder searched is the one
    // filled above.
    env.home = home.root();
    ModelFixture f(env);

    f.model->discoverApplications();
    settle();
    // The text is read only if the check fails, and then there is a message to read.
    ASSERT_FALSE(f.model->message()) << qPrintable(*f.model->message());
    QStringList listed;
    for (const InstalledApplication &app : f.model->applications())
        listed << app.path;
    // The bundle only has to be among the results; other applications found do not fail the test.
    ASSERT_TRUE(listed.contains(bundle)) << qPrintable(listed.join(QLatin1Char(',')));

    f.model->setApplicationID(bundle);
    f.model->analyzeSelectedApplication();
    settle();
    EXPECT_FALSE(f.model->message());
    EXPECT_EQ(f.model->status(), QStringLiteral("App scan complete. Open a data folder to inspect its contents."));
    const ApplicationReport report = f.model->applicationReports().value(bundle);
    EXPECT_EQ(report.application.bundleID, QStringLiteral("org.example.notes"));
    // The cache folder is named after the identifier, not the application's name, so a match shows
    // that the identifier was taken from the information list.
    EXPECT_TRUE(report.dataKind(home.path(QStringLiteral("Library/Caches/org.example.notes/cache.db"))));

    // Inspecting a folder that is no application changes nothing but says so.
    f.model->setPage(Page::overview);
    AppModel::Environment inspect = env;
    inspect.chooseApplicationPanel = [&home] { return std::optional<QString>(home.path(QStringLiteral("Library"))); };
    // A new model starts with an empty list, so the check below shows that the refused folder was
    // not added.
    ModelFixture g(inspect);
    g.model->inspectApplication();
    settle();
    EXPECT_TRUE(g.model->applications().isEmpty());
    EXPECT_EQ(g.model->page(), Page::overview);
    EXPECT_EQ(g.model->message(), QStringLiteral("“\u2068Library\u2069” isn’t an application bundle."));
}

} // namespace
