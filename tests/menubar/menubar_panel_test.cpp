// The tray panel: its lines and meters, the appear sequence, Float, launch at login; the
// tray label; where the panel opens.
#include "../app/AppTestSupport.h"
#include "App.h"
#include "MenuBarLabel.h"
#include "MenuBarPanel.h"
#include "MenubarFixture.h"
#include "MeterRow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

struct Panel {
    StatusFixture status;
    ModelFixture app;
    StorageAlertRule rule = StorageAlertRule::defaultRule();
    bool floating = false;
    int toggles = 0;
    QStringList events;
    QStringList revealed;
    std::unique_ptr<MenuBarPanel> panel;

    Panel()
    {
        MenuBarPanel::Environment env;
        env.accent = [] { return QColor(Qt::green); };
        env.alertRule = [this] { return rule; };
        env.largeFileMegabytes = [] { return qint64(100); };
        env.largeFileLabel = [](qint64 mb) { return QString::number(mb) + " MB"; };
        env.trackActivity = [this](const QString &surface) { events << "track " + surface; };
        env.setSmartCleanerModel = [this](AppModel *m) { events << (m == app.model.get() ? "smart clean model" : "other"); };
        env.floating = [this] { return floating; };
        env.toggleFloating = [this] {
            ++toggles;
            floating = !floating;
        };
        env.reveal = [this](const QString &p) {
            revealed << p;
            return true;
        };
        panel = std::make_unique<MenuBarPanel>(*status.status, *app.model, env);
    }
};

TEST(MenuBarPanel, AppearSequenceAndViewerBalance)
{
    Panel p;
    EXPECT_EQ(p.status.status->viewers(), 0);
    p.panel->show();
    EXPECT_EQ(p.events, (QStringList{"track menu_bar", "smart clean model"}));
    EXPECT_EQ(p.status.status->viewers(), 1);
    ASSERT_TRUE(waitUntil([&] { return p.status.status->largestLoaded(); }));
    ASSERT_TRUE(waitUntil([&] { return p.app.model->trashBytes().has_value(); })) << "an unknown Trash is measured";
    p.panel->hide();
    EXPECT_EQ(p.status.status->viewers(), 0);
    p.panel->show();
    EXPECT_EQ(p.status.status->viewers(), 1);
    p.panel.reset();
    EXPECT_EQ(p.status.status->viewers(), 0) << "a panel deleted while shown gives its viewer back";
}

TEST(MenuBarPanel, MetersAndBusiestBeforeAndAfterReadings)
{
    Panel p;
    p.panel->refresh();
    EXPECT_EQ(p.panel->storageMeter()->value(), "120 GB free of 500 GB");
    EXPECT_DOUBLE_EQ(p.panel->storageMeter()->fraction(), 0.76);
    EXPECT_EQ(p.panel->cpuMeter()->value(), "Measuring…");
    EXPECT_EQ(p.panel->cpuMeter()->fraction(), 0);
    EXPECT_EQ(p.panel->memoryMeter()->value(), "…");
    EXPECT_EQ(p.panel->cpuColumn(), QStringList{"…"});
    EXPECT_EQ(p.panel->memoryColumn(), QStringList{"…"});

    p.panel->show();
    ASSERT_TRUE(waitUntil([&] { return p.status.samples == 1 && p.status.sleeps.size() == 1; }));
    p.panel->refresh();
    EXPECT_EQ(p.panel->cpuMeter()->value(), "Measuring…") << "one reading gives no CPU figure";
    EXPECT_EQ(p.panel->memoryMeter()->value(), "6 GB of 16 GB");
    EXPECT_EQ(p.panel->cpuColumn(), QStringList{"…"}) << "no row has a CPU figure yet";
    EXPECT_EQ(p.panel->memoryColumn(), QStringList{"Mail\t300 MB"});
    p.status.wake();
    ASSERT_TRUE(waitUntil([&] { return p.status.status->cpu().has_value(); }));
    p.panel->refresh();
    EXPECT_EQ(p.panel->cpuMeter()->value(), "40%");
    EXPECT_DOUBLE_EQ(p.panel->cpuMeter()->fraction(), 0.4);
    EXPECT_EQ(p.panel->cpuColumn(), QStringList{"Mail\t30%"});
}

TEST(MenuBarPanel, LargestFilesLines)
{
    Panel p;
    p.panel->refresh();
    EXPECT_EQ(p.panel->largestStatus()->text(), "Searching…");
    p.panel->show();
    ASSERT_TRUE(waitUntil([&] { return p.status.status->largestLoaded(); }));
    p.panel->refresh();
    EXPECT_EQ(p.panel->largestStatus()->text(), "No files of 100 MB or more found by Spotlight.");
    EXPECT_TRUE(p.panel->fileRows().isEmpty());

    p.status.files = {DiskEntry("/home/u/Movies/holiday.mov", 4'200'000'000, false, false, std::nullopt, {}, false)};
    p.panel->searchAgainButton()->click();
    EXPECT_TRUE(p.panel->largestStatus()->isHidden() || p.panel->largestStatus()->text() != "Searching…")
        << "searching again shows no Searching… line";
    ASSERT_TRUE(waitUntil([&] { return p.status.status->largestFiles().size() == 1; }));
    p.panel->refresh();
    EXPECT_TRUE(p.panel->largestStatus()->isHidden());
    ASSERT_EQ(p.panel->fileRows().size(), 1);
    EXPECT_EQ(p.panel->fileRows()[0]->toolTip(), "Reveal /home/u/Movies/holiday.mov in Finder");
    p.panel->fileRows()[0]->click();
    EXPECT_EQ(p.revealed, QStringList{"/home/u/Movies/holiday.mov"});
}

TEST(MenuBarPanel, FileRowsComeBeforeTheFooterInTabOrder)
{
    Panel p;
    p.status.files = {DiskEntry("/home/u/Movies/a.mov", 4'200'000'000, false, false, std::nullopt, {}, false),
                      DiskEntry("/home/u/Movies/b.mov", 3'100'000'000, false, false, std::nullopt, {}, false)};
    p.panel->show();
    ASSERT_TRUE(waitUntil([&] { return p.status.status->largestFiles().size() == 2; }));
    p.panel->refresh();
    ASSERT_EQ(p.panel->fileRows().size(), 2);
    // The rows are made after the footer; the order is set once they are shown.
    const auto inOrder = [&] {
        QList<QWidget *> chain;
        for (QWidget *w = p.panel->nextInFocusChain(); w != p.panel.get(); w = w->nextInFocusChain())
            chain << w;
        const qsizetype search = chain.indexOf(p.panel->searchAgainButton());
        const qsizetype first = chain.indexOf(p.panel->fileRows()[0]);
        const qsizetype second = chain.indexOf(p.panel->fileRows()[1]);
        const qsizetype footer = chain.indexOf(p.panel->floatToggle());
        return search < first && first < second && second < footer;
    };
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
        p.rule.freeGigabytes = 20.7;
        p.status.pastLimit = c.past;
        p.app.model->setTrashBytes(c.trash);
        p.panel->refresh();
        EXPECT_EQ(!p.panel->alertLine()->isHidden(), c.alertShown);
        EXPECT_EQ(!p.panel->trashLine()->isHidden(), c.trashShown);
        if (c.alertShown) {
            EXPECT_EQ(p.panel->alertLine()->text(), "Storage is below 20 GB free, past your alert limit.");
        }
        if (c.trashShown && *c.trash == 2'500'000'000) {
            EXPECT_EQ(p.panel->trashLine()->text(), "2.5 GB in Trash · empty it in Finder to reclaim");
        }
    }
}

TEST(MenuBarPanel, FloatFlipsWhateverTheButtonDelivers)
{
    Panel p;
    p.panel->refresh();
    EXPECT_FALSE(p.panel->floatToggle()->isChecked());
    EXPECT_EQ(p.panel->floatToggle()->toolTip(), "Keep a small monitor on top of every window");
    for (const bool delivered : {true, true, false, false}) {
        const bool before = p.floating;
        emit p.panel->floatToggle()->clicked(delivered);
        EXPECT_EQ(p.floating, !before);
        p.panel->refresh();
        EXPECT_EQ(p.panel->floatToggle()->isChecked(), p.floating);
    }
    EXPECT_EQ(p.toggles, 4);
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
    login->trigger();
    p.panel->refresh();
    EXPECT_FALSE(login->isChecked()) << "the toggle shows what the system reports";
    EXPECT_EQ(p.panel->loginError()->text(),
              "Launch at login works only for the installed app (dist/Vellumo.app or a signed build).");
    p.status.login->fails = false;
    login->trigger();
    p.panel->refresh();
    EXPECT_TRUE(login->isChecked());
    EXPECT_TRUE(p.panel->loginError()->isHidden());
}

TEST(MenuBarLabel, SymbolAndToolTipFollowTheAlert)
{
    StorageAlertRule rule = StorageAlertRule::defaultRule();
    rule.kind = StorageAlertRule::Kind::usedAbove;
    rule.usedPercent = 90;
    EXPECT_EQ(MenuBarLabel::symbolName(false), "internaldrive");
    EXPECT_EQ(MenuBarLabel::symbolName(true), "externaldrive.badge.exclamationmark");
    EXPECT_EQ(MenuBarLabel::toolTip(12'300'000'000, false, rule), "Vellumo, 12.3 GB available");
    EXPECT_EQ(MenuBarLabel::toolTip(12'300'000'000, true, rule),
              "Vellumo, 12.3 GB available\nStorage is above 90% full, past your alert limit.");
}

TEST(TrayPanel, OpensNextToTheIconOrAtTheCursorAndStaysOnScreen)
{
    const QRect area(0, 30, 1920, 1050);
    const QSize size(340, 600);
    struct Case {
        const char *what;
        QRect icon;
        QPoint cursor;
        QPoint expected;
    };
    const QList<Case> cases = {
        {"under an icon in a top bar", {1000, 4, 22, 22}, {}, {1010 - 170, 30}},
        {"above an icon in a bottom bar", {1000, 1060, 20, 20}, {}, {1009 - 170, 1060 - 4 - 600 + 1}},
        {"an icon at the right edge", {1900, 4, 20, 20}, {}, {1920 - 340, 30}},
        {"no icon place: at the cursor", {}, {500, 400}, {500 - 170, 400}},
        {"cursor near the bottom", {}, {10, 1000}, {0, 1080 - 600}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(App::trayPanelPosition(c.icon, c.cursor, size, area), c.expected) << c.what;
}

} // namespace
