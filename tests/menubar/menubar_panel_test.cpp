// The tray panel: its lines and meters, the appear sequence, Float, launch at login; the
// tray label; where the panel opens.
#include "../app/AppTestSupport.h"
#include "AccessibleActions.h"
#include "App.h"
#include "MenuBarLabel.h"
#include "MenuBarPanel.h"
#include "Material.h"
#include "MenubarFixture.h"
#include "MeterRow.h"
#include "DrawnText.h"
#include "SeeThrough.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QPointer>

namespace {

// Builds the tray panel over fakes and records what it asks of the rest of the app. The panel is
// the last member, so it is destroyed first, while the status, the model and the fields its
// callbacks reach through this still exist.
struct Panel {
    StatusFixture status;
    ModelFixture app;
    StorageAlertRule rule = StorageAlertRule::defaultRule();
    bool floating = false;
    int toggles = 0;
    // Holds calls of two callbacks in one list, so a test can check their order as well as their
    // number.
    QStringList events;
    QStringList revealed;
    std::unique_ptr<MenuBarPanel> panel;

    // The hook gets the environment with the defaults filled in and before the panel is built, so
    // it can replace an entry or add one that the defaults leave empty.
    explicit Panel(const std::function<void(MenuBarPanel::Environment &)> &adjust = {})
    {
        MenuBarPanel::Environment env;
        env.accent = [] { return QColor(Qt::green); };
        // Read through this at each call, so a test may change the rule after the panel exists and
        // see it at the next refresh().
        env.alertRule = [this] { return rule; };
        env.largeFileMegabytes = [] { return qint64(100); };
        env.largeFileLabel = [](qint64 mb) { return QString::number(mb) + " MB"; };
        env.trackActivity = [this](const QString &surface) { events << "track " + surface; };
        // The pointer is compared with the fixture's own model; a different one would show up as
        // "other" in the events.
        env.setSmartCleanerModel = [this](AppModel *m) { events << (m == app.model.get() ? "smart clean model" : "other"); };
        env.floating = [this] { return floating; };
        // Plays the floating monitor: the state flips with each call, and the count reveals a call
        // too many that a second flip would hide.
        env.toggleFloating = [this] {
            ++toggles;
            floating = !floating;
        };
        env.reveal = [this](const QString &p) {
            revealed << p;
            return true;
        };
        // The default argument is an empty function, and calling that would throw.
        if (adjust)
            adjust(env);
        panel = std::make_unique<MenuBarPanel>(*status.status, *app.model, env);
    }
};

TEST(MenuBarPanel, AppearSequenceAndViewerBalance)
{
    Panel p;
    EXPECT_EQ(p.status.status->viewers(), 0);
    p.panel->show();
    // Checked right after show(), so both calls have to happen while the panel appears and not in
    // a later event.
    EXPECT_EQ(p.events, (QStringList{"track menu_bar", "smart clean model"}));
    EXPECT_EQ(p.status.status->viewers(), 1);
    // The file search and the Trash measurement finish later through the event loop, so they are
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return p.status.status->largestLoaded(); }));
    ASSERT_TRUE(waitUntil([&] { return p.app.model->trashBytes().has_value(); })) << "an unknown Trash is measured";
    p.panel->hide();
    EXPECT_EQ(p.status.status->viewers(), 0);
    p.panel->show();
    EXPECT_EQ(p.status.status->viewers(), 1);
    // Here hide() is not called first. Without giving its viewer back on deletion, the panel would
    // leave the count at 1 and the status would go on as if someone were looking.
    p.panel.reset();
    EXPECT_EQ(p.status.status->viewers(), 0) << "a panel deleted while shown gives its viewer back";
}

TEST(MenuBarPanel, MetersAndBusiestBeforeAndAfterReadings)
{
    Panel p;
    p.panel->refresh();
    EXPECT_EQ(p.panel->storageMeter()->value(), "120 GB free of 500 GB");
    // The bar shows the used part: 500 - 120 = 380 GB, and 380 / 500 = 0.76.
    EXPECT_DOUBLE_EQ(p.panel->storageMeter()->fraction(), 0.76);
    EXPECT_EQ(p.panel->cpuMeter()->value(), "Measuring…");
    EXPECT_EQ(p.panel->cpuMeter()->fraction(), 0);
    EXPECT_EQ(p.panel->memoryMeter()->value(), "…");
    EXPECT_EQ(p.panel->cpuColumn(), QStringList{"…"});
    EXPECT_EQ(p.panel->memoryColumn(), QStringList{"…"});

    p.panel->show();
    // Both conditions are needed: the first reading is done, and the sampler has gone to sleep so
    // that wake() has something to end.
    ASSERT_TRUE(waitUntil([&] { return p.status.samples == 1 && p.status.sleeps.size() == 1; }));
    p.panel->refresh();
    // CPU use is the growth of a counter between two readings, so the first reading gives none.
    // Memory is a plain amount and appears at once.
    EXPECT_EQ(p.panel->cpuMeter()->value(), "Measuring…") << "one reading gives no CPU figure";
    EXPECT_EQ(p.panel->memoryMeter()->value(), "6 GB of 16 GB");
    EXPECT_EQ(p.panel->cpuColumn(), QStringList{"…"}) << "no row has a CPU figure yet";
    // A row is given as the name and its figure with a tab between them. The CPU column still has
    // its placeholder at this point although the same application is known.
    EXPECT_EQ(p.panel->memoryColumn(), QStringList{"Mail\t300 MB"});
    p.status.wake();
    ASSERT_TRUE(waitUntil([&] { return p.status.status->cpu().has_value(); }));
    p.panel->refresh();
    EXPECT_EQ(p.panel->cpuMeter()->value(), "40%");
    EXPECT_DOUBLE_EQ(p.panel->cpuMeter()->fraction(), 0.4);
    EXPECT_EQ(p.panel->cpuColumn(), QStringList{"Mail\t30%"});
}

TEST(MenuBarPanel, BusiestRowsAreReplacedAndThePanelStays340Wide)
{
    Panel p;
    // Two applications; from the third sample on, Stub Writer has ended.
    p.status.processes = [](int sample) {
        QList<ProcessReading> r{ProcessReading{11, 1, "/Applications/Mail.app/Contents/MacOS/Mail",
                                               quint64(sample) * 300'000'000, 300'000'000, 12, 501}};
        // Prepended, so the busier application comes first in the input. It is there for samples 1
        // and 2, which is just enough for one CPU figure.
        if (sample < 3)
            r.prepend(ProcessReading{21, 1, "/Applications/Stub Writer.app/Contents/MacOS/Stub Writer",
                                     quint64(sample) * 2'000'000'000, 900'000'000, 3, 501});
        return r;
    };
    // Collects the texts a user could see. Old rows that are still children of the panel but
    // hidden are left out, and duplicates are kept so that they can be counted.
    auto shown = [&] {
        QCoreApplication::processEvents(); // new rows come on screen with the next events
        QStringList texts;
        for (const QLabel *label : p.panel->findChildren<QLabel *>())
            if (label->isVisibleTo(p.panel.get()))
                texts << label->text();
        return texts;
    };
    p.panel->show();
    ASSERT_TRUE(waitUntil([&] { return p.status.samples == 1 && p.status.sleeps.size() == 1; }));
    p.status.wake();
    ASSERT_TRUE(waitUntil([&] { return p.status.samples == 2 && p.status.status->cpu().has_value(); }));
    p.panel->refresh();
    EXPECT_EQ(p.panel->cpuColumn(), (QStringList{"Stub Writer\t100%", "Mail\t15%"}));
    EXPECT_EQ(shown().count("Stub Writer"), 2) << "one row in each column";

    // After the second reading the sampler must be asleep again before the next wake().
    ASSERT_TRUE(waitUntil([&] { return p.status.sleeps.size() == 1; }));
    p.status.wake();
    ASSERT_TRUE(waitUntil([&] { return p.status.samples == 3 && p.status.status->topCPU().size() == 1; }));
    // Refreshing three times with the same data would show rows that are added without removing
    // the old ones.
    for (int i = 0; i < 3; ++i)
        p.panel->refresh();
    EXPECT_EQ(p.panel->cpuColumn(), QStringList{"Mail\t15%"});
    EXPECT_FALSE(shown().contains("Stub Writer")) << "an ended application disappears";
    // The figure must go as well as the name, since they can stand in separate labels.
    EXPECT_FALSE(shown().contains("100%"));
    EXPECT_EQ(shown().count("Mail"), 2) << "rows are replaced, never piled up";

    // Whatever the rows, the panel is 340 wide and as tall as its content.
    EXPECT_EQ(p.panel->width(), 340);
    EXPECT_EQ(p.panel->size(), p.panel->sizeHint()) << "wrapped text measured narrower does not stretch it";
    // The first search ran when the panel appeared and found nothing, so new files need the click
    // on the search button to show up.
    p.status.files = {DiskEntry("/home/u/Movies/holiday.mov", 4'200'000'000, false, false, std::nullopt, {}, false),
                      DiskEntry("/home/u/a.iso", 3'900'000'000, false, false, std::nullopt, {}, false)};
    const int before = p.panel->height();
    p.panel->searchAgainButton()->click();
    ASSERT_TRUE(waitUntil([&] { return p.status.status->largestFiles().size() == 2; }));
    p.panel->refresh();
    // Read straight after refresh(), before shown() lets events run. If the new rows were counted
    // only once they appear, the height would change during that call and differ from this value.
    const int after = p.panel->height();
    EXPECT_EQ(shown().count("holiday.mov"), 1);
    EXPECT_EQ(p.panel->height(), after) << "the new rows are counted when the panel is sized, not once they appear";
    EXPECT_EQ(p.panel->width(), 340);
    EXPECT_GT(p.panel->height(), before) << "it grows with its rows";
    EXPECT_EQ(p.panel->size(), p.panel->sizeHint());
}

TEST(MenuBarPanel, LargestFilesLines)
{
    Panel p;
    // The panel has not been shown and no search has ended, so the line announces one and does not
    // claim that nothing was found.
    p.panel->refresh();
    EXPECT_EQ(p.panel->largestStatus()->text(), "Searching…");
    p.panel->show();
    ASSERT_TRUE(waitUntil([&] { return p.status.status->largestLoaded(); }));
    p.panel->refresh();
    // The number comes from largeFileMegabytes and its wording from largeFileLabel, which together
    // give "100 MB" in this fixture.
    EXPECT_EQ(p.panel->largestStatus()->text(), "No files of 100 MB or more found by Spotlight.");
    EXPECT_TRUE(p.panel->fileRows().isEmpty());

    p.status.files = {DiskEntry("/home/u/Movies/holiday.mov", 4'200'000'000, false, false, std::nullopt, {}, false)};
    p.panel->searchAgainButton()->click();
    // Checked before the new result can arrive. The line may be hidden or keep its old text, so
    // the panel does not flicker at each new search.
    EXPECT_TRUE(p.panel->largestStatus()->isHidden() || p.panel->largestStatus()->text() != "Searching…")
        << "searching again shows no Searching… line";
    ASSERT_TRUE(waitUntil([&] { return p.status.status->largestFiles().size() == 1; }));
    p.panel->refresh();
    EXPECT_TRUE(p.panel->largestStatus()->isHidden());
    ASSERT_EQ(p.panel->fileRows().size(), 1);
    // The paragraph is set to pre-wrap because rich text would otherwise fold runs of spaces in a
    // path. The path is enclosed in isolates, as its letters may run right to left.
    EXPECT_EQ(p.panel->fileRows()[0]->toolTip(),
              "<p style='white-space:pre-wrap'>Reveal \u2068/home/u/Movies/holiday.mov\u2069 in Finder</p>");
    p.panel->fileRows()[0]->click();
    // The callback gets the bare path, without the isolates of the tooltip; with them it would
    // name no existing file.
    EXPECT_EQ(p.revealed, QStringList{"/home/u/Movies/holiday.mov"});
}

TEST(MenuBarPanel, FileRowsComeBeforeTheFooterInTabOrder)
{
    Panel p;
    // Set before show(), so the search that starts with the panel already finds both.
    p.status.files = {DiskEntry("/home/u/Movies/a.mov", 4'200'000'000, false, false, std::nullopt, {}, false),
                      DiskEntry("/home/u/Movies/b.mov", 3'100'000'000, false, false, std::nullopt, {}, false)};
    p.panel->show();
    ASSERT_TRUE(waitUntil([&] { return p.status.status->largestFiles().size() == 2; }));
    p.panel->refresh();
    ASSERT_EQ(p.panel->fileRows().size(), 2);
    // The rows are made after the footer; the order is set once they are shown.
    const auto inOrder = [&] {
        QList<QWidget *> chain;
        // The focus chain is a ring, so the walk starts after the panel and stops when it comes
        // round to it.
        for (QWidget *w = p.panel->nextInFocusChain(); w != p.panel.get(); w = w->nextInFocusChain())
            chain << w;
        const qsizetype search = chain.indexOf(p.panel->searchAgainButton());
        const qsizetype first = chain.indexOf(p.panel->fileRows()[0]);
        const qsizetype second = chain.indexOf(p.panel->fileRows()[1]);
        const qsizetype footer = chain.indexOf(p.panel->floatToggle());
        return search < first && first < second && second < footer;
    };
    // The order is set some time after refresh(), so the chain is walked again until it fits.
    EXPECT_TRUE(waitUntil(inOrder));
}

TEST(MenuBarPanel, AlertAndTrashLines)
{
    struct Case {
        bool past;
        std::optional<qint64> trash;
        bool alertShown;
        bool trashShown;
    };
    // An unknown Trash and an empty one both hide the line, while a single byte is enough to show
    // it. The alert follows pastLimit alone, whatever the rule says.
    const QList<Case> cases = {
        {false, std::nullopt, false, false},
        {false, 0, false, false},
        {true, 1, true, true},
        {true, 2'500'000'000, true, true},
    };
    for (const Case &c : cases) {
        Panel p;
        p.rule.enabled = true;
        p.rule.kind = StorageAlertRule::Kind::freeBelow;
        // The expected text says 20 GB: the fraction is dropped, and rounding would have given 21.
        p.rule.freeGigabytes = 20.7;
        p.status.pastLimit = c.past;
        p.app.model->setTrashBytes(c.trash);
        p.panel->refresh();
        // The panel is not shown in this test, so isVisible() would be false for each line.
        // isHidden() tells whether the line itself was hidden.
        EXPECT_EQ(!p.panel->alertLine()->isHidden(), c.alertShown);
        EXPECT_EQ(!p.panel->trashLine()->isHidden(), c.trashShown);
        if (c.alertShown) {
            EXPECT_EQ(p.panel->alertLine()->text(), "Storage is below 20 GB free, past your alert limit.");
        }
        // The amount is read after trashShown was tested, and the cases with that flag have a
        // value. Sizes are decimal: 2'500'000'000 bytes are 2.5 GB.
        if (c.trashShown && *c.trash == 2'500'000'000) {
            EXPECT_EQ(p.panel->trashLine()->text(), "2.5 GB in Trash · empty it in Finder to reclaim");
        }
    }
}

// The button's checked state is the wish, however it changes: a click, a key, a screen
// reader's toggle. Showing the monitor's state flips nothing.
TEST(MenuBarPanel, FloatActsOnTheCheckedStateHoweverItChanges)
{
    Panel p;
    p.panel->show();
    p.panel->refresh();
    QPushButton *button = p.panel->floatToggle();
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->toolTip(), "Keep a small monitor on top of every window");
    const QList<std::pair<const char *, std::function<void()>>> ways = {
        {"click", [&] { button->click(); }},
        {"space", [&] { QTest::keyClick(button, Qt::Key_Space); }},
        {"toggle action", [&] { ASSERT_TRUE(doAccessibleAction(button, QAccessibleActionInterface::toggleAction())); }},
    };
    int toggles = 0;
    for (const auto &[what, change] : ways) {
        // Twice, so that each way switches the monitor both on and off and hands the next one the
        // state it started with.
        for (int twice = 0; twice < 2; ++twice) {
            SCOPED_TRACE(what);
            const bool before = p.floating;
            change();
            EXPECT_EQ(p.floating, !before);
            // The expected count runs on over all ways and reaches 6 at the end; a change that
            // called the callback twice would put it ahead.
            EXPECT_EQ(p.toggles, ++toggles);
            p.panel->refresh();
            EXPECT_EQ(button->isChecked(), p.floating);
            // refresh() sets the checked state from the monitor. If that counted as a wish of the
            // user, each refresh would toggle the monitor again.
            EXPECT_EQ(p.toggles, toggles) << "showing the state flips nothing";
        }
    }
    // The monitor changed elsewhere: the button follows without flipping it back.
    p.floating = !p.floating;
    p.panel->refresh();
    EXPECT_EQ(button->isChecked(), p.floating);
    EXPECT_EQ(p.toggles, toggles);

    // Where the window system cannot keep the monitor above (Wayland), the help promises less.
    Panel ordinary([](MenuBarPanel::Environment &env) { env.floatStaysOnTop = [] { return false; }; });
    EXPECT_EQ(ordinary.panel->floatToggle()->toolTip(), "Show a small monitor in a window of its own");
}

TEST(MenuBarPanel, LaunchAtLoginAndItsFailure)
{
    Panel p;
    QMenu *menu = p.panel->moreMenu()->menu();
    ASSERT_NE(menu, nullptr);
    QAction *login = menu->actions().value(0);
    ASSERT_EQ(login->text(), "Launch at login");
    EXPECT_EQ(menu->actions().last()->text(), "Quit Vellumo");
    p.status.login->fails = true;
    // Triggering the action checks it at once. The request fails, so the refresh has to take the
    // mark away again.
    login->trigger();
    p.panel->refresh();
    EXPECT_FALSE(login->isChecked()) << "the toggle shows what the system reports";
    EXPECT_EQ(p.panel->loginError()->text(),
              "Launch at login works only for the installed app (dist/Vellumo.app or a signed build).");
    p.status.login->fails = false;
    login->trigger();
    p.panel->refresh();
    EXPECT_TRUE(login->isChecked());
    // However the mark changes (a shortcut, a screen reader, code), the login item follows it.
    login->toggle();
    p.panel->refresh();
    EXPECT_FALSE(login->isChecked());
    EXPECT_FALSE(p.status.status->launchAtLogin());
    // The message from the failed attempt must not outlive the later successes.
    EXPECT_TRUE(p.panel->loginError()->isHidden());
}

// Nothing here blurs what lies behind a window: the panel's material is opaque wherever it is
// drawn, round with clear corners where windows blend, square and opaque to the corners where
// they do not (clear corners show black there).
TEST(MenuBarPanel, OpaqueMaterialRoundOnlyWhereWindowsBlend)
{
    for (const bool blend : {false, true}) {
        SCOPED_TRACE(blend ? "windows blend" : "nothing blends");
        Panel p;
        // Both cases are forced here, before the window is first shown, since the platform of the
        // test run would give just one of them.
        Material::prepareWindow(p.panel.get(), blend);
        EXPECT_EQ(p.panel->testAttribute(Qt::WA_TranslucentBackground), blend);
        p.panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(p.panel.get()));
        const QImage image = p.panel->grab().toImage();
        // The grabbed image is in device pixels, so equal sizes also mean that pixel (0, 0) and
        // the rest match the panel's own coordinates.
        ASSERT_EQ(image.size(), p.panel->size());
        const SeeThrough inside = seeThroughInside(image, blend ? 12 : 0);
        EXPECT_EQ(inside.pixels, 0) << inside.describe().toStdString();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), blend ? 0 : 255) << "the corner";
    }
}

TEST(MenuBarLabel, SymbolAndToolTipFollowTheAlert)
{
    StorageAlertRule rule = StorageAlertRule::defaultRule();
    // The kind of the rule decides the wording: usedAbove speaks of "% full" with usedPercent,
    // where freeBelow speaks of gigabytes free.
    rule.kind = StorageAlertRule::Kind::usedAbove;
    rule.usedPercent = 90;
    EXPECT_EQ(MenuBarLabel::symbolName(false), "internaldrive");
    EXPECT_EQ(MenuBarLabel::symbolName(true), "externaldrive.badge.exclamationmark");
    EXPECT_EQ(MenuBarLabel::toolTip(12'300'000'000, false, rule), "Vellumo, 12.3 GB available");
    // The alert adds a second line and leaves the first one as it was.
    EXPECT_EQ(MenuBarLabel::toolTip(12'300'000'000, true, rule),
              "Vellumo, 12.3 GB available\nStorage is above 90% full, past your alert limit.");
}

TEST(TrayPanel, OpensAtItsAnchorOrAtTheCursorAndIsWhollyOnScreen)
{
    const QRect area(0, 30, 1920, 1050);
    const QRect left(-1280, -200, 1280, 1024); // a second screen, left of the first and higher
    const QSize size(340, 600);
    struct Case {
        const char *what;
        QRect anchor;
        QPoint cursor;
        QRect area;
        QSize size;
        QPoint expected;
    };
    // x is the anchor's centre less half the width, then held inside the area: a 22 px icon at
    // 1000 has its centre at 1010, so x = 840. A panel placed above ends a little over the anchor:
    // 1060 - 4 - 600 + 1 = 457, its last row being 1056. The button at y = 400 has no room above
    // for 900 px, and below it the bottom edge pulls the panel up to 180. When the panel is taller
    // than the area, the top edge wins.
    const QList<Case> cases = {
        {"under an icon in a top bar", {1000, 4, 22, 22}, {}, area, size, {1010 - 170, 30}},
        {"above an icon in a bottom bar", {1000, 1060, 20, 20}, {}, area, size, {1009 - 170, 1060 - 4 - 600 + 1}},
        {"an icon at the right edge", {1900, 4, 20, 20}, {}, area, size, {1920 - 340, 30}},
        {"an icon at the left edge", {2, 1060, 20, 20}, {}, area, size, {0, 1060 - 4 - 600 + 1}},
        {"above the Live status button of the main window", {1500, 900, 22, 22}, {10, 10}, area, size,
         {1510 - 170, 900 - 4 - 600 + 1}},
        {"the button near the top: below it, pulled up from the bottom", {600, 400, 22, 22}, {}, area, {340, 900},
         {610 - 170, 1080 - 900}},
        {"the button of a window on the second screen", {-300, 700, 22, 22}, {}, left, size,
         {-289 - 170, 700 - 4 - 600 + 1}},
        {"no anchor: at the cursor", {}, {500, 400}, area, size, {500 - 170, 400}},
        {"cursor near the bottom", {}, {10, 1000}, area, size, {0, 1080 - 600}},
        {"taller than the screen: its top stays on it", {1000, 1060, 20, 20}, {}, area, {340, 1200}, {1009 - 170, 30}},
        {"no screen known: as placed", {}, {500, 400}, {}, size, {330, 400}},
    };
    for (const Case &c : cases) {
        const QPoint at = App::trayPanelPosition(c.anchor, c.cursor, c.size, c.area);
        EXPECT_EQ(at, c.expected) << c.what;
        // An empty area contains nothing, and a panel 1200 px high cannot fit into 1050, so these
        // cases are checked by their position alone.
        if (c.area.isValid() && c.size.height() <= c.area.height()) {
            EXPECT_TRUE(c.area.contains(QRect(at, c.size))) << c.what << ": wholly on screen";
        }
    }
}

} // namespace

TEST(MenuBarPanel, HostileNamesNeverActInBusiestOrFiles)
{
    Panel p;
    // Removes the fixture's own programs, so that the busiest rows come from the names under test.
    p.status.programs.clear();
    for (const QString &name : DrawnText::hostileNames()) {
        p.status.programs << "/Applications/" + name + ".app/Contents/MacOS/x";
        // The size is above the 100 MB limit of the fixture, so a file is not left out for being
        // small.
        p.status.files << DiskEntry("/home/u/" + name, 200'000'000, false, false, std::nullopt, {}, false);
    }
    p.panel->show();
    ASSERT_TRUE(waitUntil([&] { return p.status.samples == 1 && p.status.sleeps.size() == 1; }));
    p.status.wake();
    ASSERT_TRUE(waitUntil([&] { return p.status.status->cpu().has_value() && p.status.status->largestLoaded(); }));
    p.panel->refresh();
    // New rows come on screen with the next events; without this the painting could miss them and
    // the check would pass on too little text.
    QCoreApplication::processEvents();
    const DrawnText::Painted painted = DrawnText::painted(p.panel.get());
    EXPECT_EQ(DrawnText::acting(painted), QStringList());
    EXPECT_EQ(DrawnText::acting(DrawnText::held(p.panel.get())), QStringList());
    // A panel that painted nothing would also have nothing that acts. This line proves that a name
    // was drawn, with U+FFFD in the same line as the readable rest.
    EXPECT_TRUE(painted.hasLine({QStringLiteral("\uFFFD"), QStringLiteral("gnp.exe")})) << painted.lines.join(QLatin1Char('|')).toStdString();
}
