/*
 * Checks the sidebar's status tiles, page rows, links and version line. The tile functions are
 * called directly with a rule or a byte count, so their edge values need no widget. The other
 * tests build a SidebarView over a test model and compare what its widgets show or which callback
 * ran. SidebarFixture joins the two sides: its services hand the view a rule the test can edit and
 * record the settings panes asked for. Model changes may reach the tiles late, so the test that
 * follows them waits for each new state before comparing.
 */
#include "AppTestSupport.h"

#include "Fixtures.h"
#include "ShellServices.h"
#include "SidebarView.h"
#include "Style.h"
#include "UrlOpener.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Decimal, 10^9 bytes and not 2^30, so the 49'900'000'000 in the table below is 49.9 GB.
constexpr qint64 GB = 1'000'000'000;

// Sets only the limit that belongs to its kind; usedPercent keeps whatever a new rule starts with.
StorageAlertRule freeBelow(double gigabytes, bool enabled = true)
{
    StorageAlertRule r;
    r.enabled = enabled;
    r.kind = StorageAlertRule::Kind::freeBelow;
    r.freeGigabytes = gigabytes;
    return r;
}

StorageAlertRule usedAbove(double percent, bool enabled = true)
{
    StorageAlertRule r;
    r.enabled = enabled;
    r.kind = StorageAlertRule::Kind::usedAbove;
    r.usedPercent = percent;
    return r;
}

TEST(SidebarTiles, AlertTileAtItsBoundaries)
{
    // Differs from the warning orange, so the tint check can tell the two apart.
    const QColor accent(10, 200, 150);
    struct Case {
        const char *name;
        StorageAlertRule rule;
        qint64 capacity;
        qint64 available;
        const char *value;
        const char *symbol;
    };
    // Both limits are strict. With 100 GB and 20 GB available the disk is exactly 80 % used and
    // the tile stays On; one byte less available makes it Low. A disabled rule gives Off even with
    // nothing free. A capacity of 0 counts as not read, so the tile stays On although 0 bytes
    // available is below 50 GB.
    const Case cases[] = {
        {"disabled, disk full", freeBelow(50, false), 500 * GB, 0, "Off", "bell"},
        {"49.9 GB free of a 50 GB rule", freeBelow(50), 500 * GB, 49'900'000'000, "Low", "exclamationmark.triangle.fill"},
        {"exactly 50 GB free", freeBelow(50), 500 * GB, 50 * GB, "On", "bell"},
        {"one byte under 50 GB", freeBelow(50), 500 * GB, 50 * GB - 1, "Low", "exclamationmark.triangle.fill"},
        {"exactly 80 % full", usedAbove(80), 100 * GB, 20 * GB, "On", "bell"},
        {"one byte more than 80 %", usedAbove(80), 100 * GB, 20 * GB - 1, "Low", "exclamationmark.triangle.fill"},
        {"capacity not read", freeBelow(50), 0, 0, "On", "bell"},
        {"used rule, capacity not read", usedAbove(1), 0, 0, "On", "bell"},
    };
    for (const Case &c : cases) {
        const TileState t = SidebarStatusTiles::alertTile(c.rule, c.capacity, c.available, accent);
        EXPECT_EQ(t.value, QString::fromUtf8(c.value)) << c.name;
        EXPECT_EQ(t.symbol, QString::fromUtf8(c.symbol)) << c.name;
        // Only Low changes the colour: Off keeps the accent just as On does.
        EXPECT_EQ(t.tint, t.value == QLatin1String("Low") ? Style::color(Style::Color::orange) : accent) << c.name;
    }
    EXPECT_EQ(SidebarStatusTiles::alertTile(freeBelow(50, false), 1, 1, accent).toolTip,
              QStringLiteral("Get notified when storage runs low. Click to set up."));
    // The tooltip states the rule and not the current space: it reads the same form with 0 bytes
    // free. The limit is cut, not rounded, so 49.9 becomes 49.
    EXPECT_EQ(SidebarStatusTiles::alertTile(freeBelow(49.9), 500 * GB, 0, accent).toolTip,
              QStringLiteral("Alerts you when your Mac is below 49 GB free. Click to change."));
    EXPECT_EQ(SidebarStatusTiles::alertTile(usedAbove(85.7), 500 * GB, 500 * GB, accent).toolTip,
              QStringLiteral("Alerts you when your Mac is above 85% full. Click to change."));
}

TEST(SidebarTiles, RuleSummaryDropsFractionsAndSurvivesOddValues)
{
    EXPECT_EQ(StorageAlerts::ruleSummary(freeBelow(49.9)), QStringLiteral("below 49 GB free"));
    EXPECT_EQ(StorageAlerts::ruleSummary(usedAbove(90)), QStringLiteral("above 90% full"));
    // NaN and 1e300 have no qint64 value, and a plain cast of either is undefined in C++. The
    // summary must give 0 for the first and the largest qint64 for the second.
    EXPECT_EQ(StorageAlerts::ruleSummary(freeBelow(std::nan(""))), QStringLiteral("below 0 GB free"));
    EXPECT_EQ(StorageAlerts::ruleSummary(freeBelow(1e300)), QStringLiteral("below 9223372036854775807 GB free"));
}

TEST(SidebarTiles, TrashTileStates)
{
    struct Case {
        const char *name;
        // No value means there is no measurement; 0 is a measurement, of an empty Trash.
        std::optional<qint64> bytes;
        bool readable;
        const char *value;
        const char *tip;
    };
    // Readability matters only while there is no byte count: it picks between "Measuring…" and the
    // access hint. The last row passes false together with 1'500'000 and must still show 1.5 MB.
    const Case cases[] = {
        {"measuring", std::nullopt, true, "—", "Measuring…"},
        {"unreadable", std::nullopt, false, "—", "Needs Full Disk Access to measure."},
        {"empty", 0, true, "Zero KB", "The Trash is empty."},
        {"known, readability not consulted", 1'500'000, false, "1.5 MB",
         "Empty the Trash in Finder to free 1.5 MB. Click to open it."},
    };
    for (const Case &c : cases) {
        const TileState t = SidebarStatusTiles::trashTile(c.bytes, c.readable);
        EXPECT_EQ(t.value, QString::fromUtf8(c.value)) << c.name;
        EXPECT_EQ(t.toolTip, QString::fromUtf8(c.tip)) << c.name;
        EXPECT_EQ(t.symbol, QStringLiteral("trash")) << c.name;
        EXPECT_EQ(t.tint, Style::color(Style::Color::purple)) << c.name;
    }
}

// The service lambdas capture this, so the fixture has to stay where it was built. The view is
// declared last and is therefore destroyed first, while the rule, the callbacks and the model
// still exist.
struct SidebarFixture : ModelFixture {
    ShellServices services;
    QList<SettingsPane> panes;
    StorageAlertRule rule = freeBelow(50);
    // The callback the view registered. Nothing watches the rule member itself, so a test that
    // edits it must call this afterwards.
    std::function<void()> ruleChanged;
    std::unique_ptr<SidebarView> view;

    SidebarFixture()
    {
        services.openSettings = [this](SettingsPane pane) { panes << pane; };
        // Returns a copy of the rule as it is at the time of the call, so a later edit shows at
        // the next read.
        services.storageAlertRule = [this] { return rule; };
        // Keeps one callback only: a second registration would replace the first.
        services.observeStorageAlertRule = [this](QObject *, std::function<void()> slot) { ruleChanged = std::move(slot); };
        view = std::make_unique<SidebarView>(*model, services, QStringLiteral("dev"));
    }
};

TEST(Sidebar, ExactlyTheCurrentPageIsHighlighted)
{
    SidebarFixture f;
    for (Page page : Pages::all()) {
        f.model->setPage(page);
        // Goes through every row for every page, so a row left selected after its page was left is
        // caught too.
        for (Page other : Pages::all())
            EXPECT_EQ(f.view->pageRow(other)->isSelected(), other == page);
        EXPECT_EQ(f.view->pageRow(page)->text(), Pages::title(page));
    }
}

TEST(Sidebar, PressingARowWritesThePageOnlyOnChange)
{
    SidebarFixture f;
    QSignalSpy page(f.model.get(), &AppModel::pageChanged);
    // The model starts on the overview, so this presses the row that is already current.
    f.view->pageRow(Page::overview)->click();
    EXPECT_EQ(page.count(), 0);
    f.view->pageRow(Page::large)->click();
    EXPECT_EQ(page.count(), 1);
    EXPECT_EQ(f.model->page(), Page::large);
}

TEST(Sidebar, SettingsFeedbackAndAlertOpenTheirPanes)
{
    SidebarFixture f;
    f.view->settingsRow()->click();
    f.view->feedbackButton()->click();
    f.view->alertTile()->click();
    EXPECT_EQ(f.panes, (QList<SettingsPane>{SettingsPane::current, SettingsPane::feedback, SettingsPane::general}));
}

TEST(Sidebar, FeedbackTooltipPromisesOnlyWhatTheBuildHas)
{
    using Reach = ShellServices::FeedbackReach;
    // As the texts show, the flags stand for sending feedback, X, Discord and email, in that
    // order. The contact names that are on are joined with "or", with commas once there are three.
    const struct {
        Reach reach;
        const char *toolTip;
    } cases[] = {
        {{true, true, true, true}, "Send feedback or contact us on X, Discord, or email"},
        {{true, true, false, true}, "Send feedback or contact us on X or email"},
        {{true, false, false, true}, "Send feedback or contact us on email"},
        {{true, false, false, false}, "Send feedback"},
        {{false, true, true, false}, "Contact us on X or Discord"},
        {{false, false, true, false}, "Contact us on Discord"},
        {{false, false, false, false}, "Feedback isn’t connected yet."},
    };
    for (const auto &c : cases) {
        ModelFixture f;
        ShellServices services;
        services.feedbackReach = c.reach;
        const SidebarView view(*f.model, services, QStringLiteral("dev"));
        EXPECT_EQ(view.feedbackButton()->toolTip().toStdString(), c.toolTip);
    }
}

TEST(Sidebar, TilesFollowTheModelAndTheRule)
{
    SidebarFixture f;
    f.model->setCapacity(500 * GB);
    f.model->setAvailable(60 * GB);
    // A timeout does not fail the test here; the comparison after it does, and prints the value
    // found.
    waitUntil([&] { return f.view->alertTile()->state().value == QLatin1String("On"); }, 1000);
    EXPECT_EQ(f.view->alertTile()->state().value, QStringLiteral("On"));
    f.model->setAvailable(10 * GB);
    waitUntil([&] { return f.view->alertTile()->state().value == QLatin1String("Low"); }, 1000);
    EXPECT_EQ(f.view->alertTile()->state().value, QStringLiteral("Low"));
    f.rule.enabled = false;
    // Calling an empty std::function throws, so the test stops here if the view registered
    // nothing.
    ASSERT_TRUE(f.ruleChanged);
    f.ruleChanged();
    waitUntil([&] { return f.view->alertTile()->state().value == QLatin1String("Off"); }, 1000);
    EXPECT_EQ(f.view->alertTile()->state().value, QStringLiteral("Off"));

    EXPECT_EQ(f.view->trashTile()->state().toolTip, QStringLiteral("Measuring…"));
    f.model->setTrashBytes(0);
    waitUntil([&] { return f.view->trashTile()->state().value != QStringLiteral("—"); }, 1000);
    EXPECT_EQ(f.view->trashTile()->toolTip(), QStringLiteral("The Trash is empty."));
}

TEST(Sidebar, TrashTileOpensTheTrashAndDonationNeedsAnAddress)
{
    SidebarFixture f;
    QList<QUrl> opened;
    // Records the URLs and reports success, so no application is started. It refers to the local
    // list and is taken out again once the clicks are done.
    UrlOpener::setForTesting([&](const QUrl &url) {
        opened << url;
        return true;
    });
    // An empty tree for the system-wide XDG folders, so that applications installed there on the
    // test machine play no part.
    const FixtureTree noApplications;
    const EnvironmentScope dataFolders("XDG_DATA_DIRS", QFile::encodeName(noApplications.root()));
    const EnvironmentScope configFolders("XDG_CONFIG_DIRS", QFile::encodeName(noApplications.root()));
    f.view->trashTile()->click();
    f.view->donationLink()->click(); // no address in this build: nothing opens
    UrlOpener::setForTesting({});
    // No application takes trash:/// in the test session: the Trash's folder opens.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.at(0).toLocalFile().endsWith(QStringLiteral("/Trash/files"))) << qPrintable(opened.at(0).toString());
}

TEST(Sidebar, VersionLine)
{
    SidebarFixture f;
    EXPECT_EQ(f.view->versionLine(), QStringLiteral("VELLUMO  /  dev"));
    EXPECT_EQ(f.view->width(), SidebarView::kWidth);
}

} // namespace
