// The activity page offscreen: cards, footer, header clicks, row menu, confirmation, chart hover.
#include "AccessibleActions.h"
#include "ActivityChart.h"
#include "ActivityFakes.h"
#include "ArmingClock.h"
#include "ActivityView.h"
#include "DisplayText.h"
#include "DrawnText.h"
#include "ProcessTableModel.h"
#include "ProcessTableView.h"
#include "StatCard.h"
#include "TipOverlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Holds the fixture, the view built on it and what the view reported. The callback given to the
// view captures this object's address, so a Page has to stay where it was built; the tests use it
// as a local.
struct Page {
    Fixture f;
    std::unique_ptr<ActivityView> view;
    // Paths the view asked to reveal, in call order. Declared after the view, so by default it
    // would be destroyed first; the destructor below prevents that.
    QList<QString> revealed;

    Page()
    {
        ActivityView::Environment env;
        env.accent = [] { return QColor(Qt::green); };
        // The menu test gives a row this same pid to stand for the application itself, which must
        // not be offered for ending.
        env.ownPid = 4242;
        // Decimal bytes: 16,000,000,000 is what the memory card has to show as "16 GB".
        env.physicalMemory = 16'000'000'000;
        // Records the path instead of opening a file manager, and returns true so the view takes
        // the reveal as done.
        env.reveal = [this](const QString &path) {
            revealed.append(path);
            return true;
        };
        // The fixture gives up its owning pointer here, while the tests keep steering the same
        // model through f.model. That pointer must not be used once the view has gone.
        view = std::make_unique<ActivityView>(f.ownedModel.release(), env);
        view->resize(1100, 800);
    }
    // Destroys the view while the fixture and the list of revealed paths are still alive, since
    // the view holds a callback into this object.
    ~Page() { view.reset(); }
    // Brings the page up to date in two steps: queued events are delivered first, so the model's
    // changes have arrived, then the view redraws its texts. In the other order the labels could
    // show the state before those events.
    void settle()
    {
        QCoreApplication::processEvents();
        view->refreshNow();
    }
};

TEST(ActivityView, CardsAndFooterThroughTheReadings)
{
    // Follows the page through four states: no reading yet, one reading, two readings, and a
    // search that matches nothing.
    Page p;
    p.f.model->setAppsOnly(false);
    // Closed before the page is shown, so no reading can finish until the script is opened again
    // and the first block of checks sees the page still waiting.
    p.f.script->setOpen(false);
    // CPU use is the change between two samples. From (100, 100) to (105, 195) the first figure
    // grows by 5 and the second by 95, so the share is 5 / (5 + 95) = 5.0%, the text expected
    // after the second reading.
    p.f.script->push(sampleAt(1, {reading(1, "/x/A"), reading(2, "/x/B")}, ticks(100, 100)));
    p.f.script->push(sampleAt(3, {reading(1, "/x/A")}, ticks(105, 195)));
    p.view->show();
    p.settle();
    // Before any reading the cards show placeholders, but physical memory comes from the
    // environment and is known at once.
    EXPECT_EQ(p.view->cpuCard()->value(), "Measuring…");
    EXPECT_EQ(p.view->activeMemoryCard()->value(), "—");
    EXPECT_EQ(p.view->physicalMemoryCard()->value(), "16 GB");
    EXPECT_EQ(p.view->physicalMemoryCard()->caption(), "0 readable processes");
    EXPECT_EQ(p.view->list()->emptyText(), "Reading running processes…");
    EXPECT_EQ(p.view->footerStatus()->text(), "Live · updates every 2 seconds");
    EXPECT_TRUE(p.view->footerTime()->isHidden());
    EXPECT_TRUE(p.view->footerUnreadable()->isHidden());

    p.f.script->setOpen(true);
    p.f.awaitReading();
    p.settle();
    // One sample has nothing to be subtracted from, so CPU is still being measured, while memory
    // needs no earlier sample and already has a figure.
    EXPECT_EQ(p.view->cpuCard()->value(), "Measuring…");
    EXPECT_EQ(p.view->activeMemoryCard()->value(), "1 MB");
    EXPECT_EQ(p.view->physicalMemoryCard()->caption(), "2 readable processes");
    EXPECT_EQ(p.view->table()->rowCount(), 2);
    EXPECT_FALSE(p.view->footerTime()->isHidden());

    // Ends the pause between readings at once, so the test does not sit through the two seconds
    // named in the footer.
    p.f.wake();
    p.f.awaitReading();
    p.settle();
    EXPECT_EQ(p.view->cpuCard()->value(), "5.0%");
    // Process 2 is absent from the second sample, so its row has to leave the table.
    EXPECT_EQ(p.view->table()->rowCount(), 1);

    p.view->searchField()->setText("zzz");
    // Set on the model as well as in the field, so the text checked next does not depend on when
    // the field hands its contents on.
    p.f.model->setSearch("zzz");
    p.settle();
    EXPECT_EQ(p.view->list()->emptyText(), "No matching processes.");
}

TEST(ActivityView, PausedFooterUnreadableCountAndError)
{
    Page p;
    ResourceSample s = sampleAt(1, {reading(1, "/x/A")}, {});
    // The count of unreadable processes travels in the sample beside the readings, so one readable
    // row and three unavailable ones can be reported together.
    s.unreadable = 3;
    p.f.script->push(s);
    p.view->show();
    p.f.awaitReading();
    p.settle();
    EXPECT_EQ(p.view->footerUnreadable()->text(), "3 protected or exited processes unavailable");

    // Pausing stops the loop but keeps the last readings on the page; only the button, the footer
    // and the model's state change.
    p.view->pauseButton()->click();
    p.settle();
    EXPECT_TRUE(p.f.model->paused());
    EXPECT_FALSE(p.f.model->isRunning());
    EXPECT_EQ(p.view->pauseButton()->text(), "Resume");
    EXPECT_EQ(p.view->footerStatus()->text(), "Paused");
    p.f.wake(); // the stopped loop's sleep ends: no reading
    QTest::qWait(20);
    // Still the single call made before the pause: waking a stopped loop must not take another
    // sample.
    EXPECT_EQ(p.f.script->calls, 1);
    EXPECT_EQ(p.view->physicalMemoryCard()->caption(), "1 readable process") << "the last readings stay";

    p.f.model->quit(ActivityModel::QuitRequest{QUuid::createUuid(), ResourceRow{"1", "Mail", "/x/Mail", {1}, {}, 0, 0, {{1, 1000}}, true, {}}, true, false});
    // From here on, signalling pid 1 is reported as failed. The same request is then sent again,
    // so the error text below belongs to this second attempt.
    p.f.signalFailures = {1};
    p.f.model->quit(ActivityModel::QuitRequest{QUuid::createUuid(), ResourceRow{"1", "Mail", "/x/Mail", {1}, {}, 0, 0, {{1, 1000}}, true, {}}, true, false});
    p.settle();
    // The request is forced and not for an app, hence "force end" rather than "force quit". U+2068
    // and U+2069 isolate the name, so a right-to-left name cannot reorder the words around it.
    EXPECT_EQ(p.view->errorLabel()->text(), "Couldn’t force end \u2068Mail\u2069. It may have already exited or be protected by macOS.");
    EXPECT_FALSE(p.view->errorLabel()->isHidden());

    // Closed again before resuming, so the page can be checked while it is running but has no new
    // reading.
    p.f.script->setOpen(false);
    p.f.script->push(sampleAt(2, {reading(1, "/x/A")}, {}));
    p.view->pauseButton()->click();
    EXPECT_TRUE(p.f.model->isRunning());
    p.settle();
    // Resuming starts the measurement afresh: unlike the pause, which kept the old readings, CPU
    // and active memory return to their placeholders until a sample arrives.
    EXPECT_EQ(p.view->cpuCard()->value(), "Measuring…");
    EXPECT_EQ(p.view->activeMemoryCard()->value(), "—");
    p.f.script->setOpen(true);
    p.f.awaitReading();
    p.settle();
    EXPECT_TRUE(p.view->errorLabel()->isHidden()) << "the next reading clears the error";
}

TEST(ActivityView, NoSamplingWhileHidden)
{
    Page p;
    // Gives the event loop time to run, so a loop started by mistake on the hidden page would show
    // up in the checks that follow.
    QTest::qWait(20);
    EXPECT_FALSE(p.f.model->isRunning());
    EXPECT_EQ(p.f.script->calls, 0);
    // Has to be queued before show(), because showing the page starts the sampling.
    p.f.script->push(sampleAt(1, {}, {}));
    p.view->show();
    // Checked without processing events in between: show() itself starts the loop, and hide()
    // below stops it just as directly.
    EXPECT_TRUE(p.f.model->isRunning());
    p.f.awaitReading();
    p.view->hide();
    EXPECT_FALSE(p.f.model->isRunning());
    // Ends the sleep of a loop that was stopped by hiding; the call count must stay at one.
    p.f.wake();
    QTest::qWait(20);
    EXPECT_EQ(p.f.script->calls, 1);
}

TEST(ActivityView, HeaderClickSequence)
{
    Page p;
    // One click and the whole state expected after it. The steps build on each other, so their
    // order matters: the same click gives another result after a different one.
    struct Step {
        ResourceSort::Column click;
        ResourceSort expected;
        QString symbol;
        QString help;
    };
    using C = ResourceSort::Column;
    p.settle();
    // The starting state is CPU, highest first. That is why the first step, a click on CPU,
    // reverses to ascending instead of choosing the column.
    ColumnHeaderButton *cpu = p.view->header()->button(C::cpu);
    EXPECT_EQ(cpu->symbolName(), "arrow.down");
    EXPECT_EQ(cpu->toolTip(), "Sorted highest first. Click to reverse.");
    EXPECT_EQ(p.view->header()->button(C::memory)->toolTip(), "Sort by memory (rss)");
    EXPECT_EQ(p.view->header()->button(C::memory)->symbolName(), "arrow.up.arrow.down");

    // A click on the sorted column flips its direction; a click on another column starts with that
    // column's own default, A to Z for names and highest first for threads and memory. Two clicks
    // on the name therefore give ascending, then descending.
    const QList<Step> steps = {
        {C::cpu, {C::cpu, true}, "arrow.up", "Sorted lowest first. Click to reverse."},
        {C::name, {C::name, true}, "arrow.up", "Sorted A to Z. Click to reverse."},
        {C::name, {C::name, false}, "arrow.down", "Sorted Z to A. Click to reverse."},
        {C::threads, {C::threads, false}, "arrow.down", "Sorted highest first. Click to reverse."},
        {C::memory, {C::memory, false}, "arrow.down", "Sorted highest first. Click to reverse."},
    };
    for (const Step &s : steps) {
        p.view->header()->button(s.click)->click();
        p.settle();
        EXPECT_EQ(p.f.model->sort(), s.expected);
        EXPECT_EQ(p.view->header()->button(s.click)->symbolName(), s.symbol);
        EXPECT_EQ(p.view->header()->button(s.click)->toolTip(), s.help);
        // A screen reader cannot see the arrow, so the direction must also be given in words.
        EXPECT_EQ(p.view->header()->button(s.click)->accessibleDescription(), s.expected.ascending ? "ascending" : "descending");
    }
    // The last step sorted by memory, so the name header must have dropped its "Sorted…" text and
    // offer sorting again.
    EXPECT_EQ(p.view->header()->button(C::name)->toolTip(), "Sort by application / process");
}

// Fills a throwaway menu for the row and returns its items as texts, with "---" for a separator.
// The enabled states are appended in the same order, separators included, so both lists have equal
// length. The list is not cleared here: a caller that reuses it must clear it first.
QStringList menuTexts(ActivityView &view, const ResourceRow &row, QList<bool> *enabled = nullptr)
{
    QMenu menu;
    view.fillRowMenu(menu, row);
    QStringList texts;
    for (QAction *a : menu.actions()) {
        texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
        if (enabled)
            enabled->append(a->isEnabled());
    }
    return texts;
}

TEST(ActivityView, RowMenuPerModeAndQuitRule)
{
    Page p;
    // The row that may be ended. Each variant below changes one property of it, so a refusal can
    // have only one cause.
    ResourceRow own{"10", "Editor", "/home/u/editor", {10}, {}, 0, 0, {{10, 5}}, true, {}};
    ResourceRow system = own;
    system.path = "/System/Library/Thing";
    ResourceRow other = own;
    other.userOwned = false;
    ResourceRow self = own;
    // The pid given to the view as its own in Page.
    self.pids = {4242};
    ResourceRow relative = own;
    relative.path = "Process 10";

    QList<bool> enabled;
    EXPECT_EQ(menuTexts(*p.view, own, &enabled), (QStringList{"Quit", "Force Quit…", "---", "Reveal in Finder"}));
    EXPECT_EQ(enabled, (QList<bool>{true, true, true, true}));
    // A refusal disables both ending items and adds a line with the reason, but revealing the file
    // stays possible.
    for (const ResourceRow &blocked : {system, other, self}) {
        enabled.clear();
        EXPECT_EQ(menuTexts(*p.view, blocked, &enabled),
                  (QStringList{"Quit", "Force Quit…", "System and other users’ processes can’t be ended here", "---",
                               "Reveal in Finder"}));
        EXPECT_EQ(enabled, (QList<bool>{false, false, false, true, true}));
    }
    enabled.clear();
    // Only the last item matters here: it is the reveal action, whose state depends on the path
    // and not on who owns the process.
    menuTexts(*p.view, relative, &enabled);
    EXPECT_EQ(enabled.last(), false) << "a path that is not absolute cannot be revealed";

    // The wording follows the model's mode and not the row: the same row now offers to end a
    // process instead of quitting an app.
    p.f.model->setAppsOnly(false);
    EXPECT_EQ(menuTexts(*p.view, own), (QStringList{"End process", "Force end process…", "---", "Reveal in Finder"}));

    QMenu menu;
    // Needs a menu that is still alive: the one inside menuTexts is destroyed on return, and its
    // actions with it. Triggering the last action calls the reveal callback before the next line
    // runs.
    p.view->fillRowMenu(menu, own);
    menu.actions().last()->trigger();
    EXPECT_EQ(p.revealed, QList<QString>{"/home/u/editor"});
}

TEST(ProcessListView, TheCurrentRowStaysInViewAsRowsReSortAndItsMenuOpensThere)
{
    ProcessTableModel rows;
    ProcessListView list;
    list.setModel(&rows);
    list.resize(600, 300);
    list.show();
    // Builds rows in the given order. The id comes from the number alone, so the model can
    // recognise a row again wherever it has moved.
    const auto ordered = [](QList<int> ids) {
        QList<ResourceRow> out;
        for (int id : ids)
            out.append(ResourceRow{QString::number(id), QStringLiteral("p%1").arg(id), QStringLiteral("/bin/p%1").arg(id),
                                   {id}, {}, 0, 0, {}, true, {}});
        return out;
    };
    // Forty rows are more than the 300 pixels of the list can show, so the moves below need
    // scrolling.
    QList<int> ids;
    for (int i = 1; i <= 40; ++i)
        ids << i;
    rows.setRows(ordered(ids), false, std::nullopt);
    // The keyboard's row: the second one on screen.
    list.setCurrentIndex(rows.index(1));
    // Where the row stands before any move, to prove later that its place on screen did change.
    const int top = list.visualRect(list.currentIndex()).top();
    QSignalSpy menus(&list, &ProcessListView::menuRequested);

    // Re-sorted: the row goes to the far end (in view at the bottom: the list scrolls no further),
    // then back to the middle, keeping its place on screen, while one row goes away.
    rows.setRows(ordered(QList<int>(ids.rbegin(), ids.rend())), false, std::nullopt);
    // In reverse order id 2 goes from row 1 to row 38 of 0 to 39. The current index must have
    // followed the row and not stayed at its old number.
    ASSERT_EQ(rows.row(list.currentIndex().row())->id, "2");
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualRect(list.currentIndex())));
    // The place to be kept from now on: the next change leaves enough rows on both sides for the
    // list to scroll the row back to it.
    const int shown = list.visualRect(list.currentIndex()).top();
    EXPECT_NE(shown, top);
    QList<int> middle = ids;
    // Id 2 goes to row 25, and removing id 40 leaves 39 rows, so a move and a removal reach the
    // list in the same update.
    middle.move(1, 25);
    middle.removeAll(40);
    rows.setRows(ordered(middle), false, std::nullopt);
    ASSERT_EQ(rows.row(list.currentIndex().row())->id, "2");
    // Compared in pixels: the row number has changed from 38 to 25, so this holds only if the list
    // scrolled by the matching amount.
    EXPECT_EQ(list.visualRect(list.currentIndex()).top(), shown);

    // The Menu key asks for the current row's menu, at the row; first brought into view.
    list.verticalScrollBar()->setValue(0);
    // The event carries the position (0, 0), not that of the row. The list has to work out the
    // menu's place from the current row instead of using the event's point.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), list.mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(&list, &key);
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus[0][0].value<QModelIndex>(), list.currentIndex());
    // The signal carries a point in screen coordinates, so the row's rectangle is converted before
    // the two are compared.
    const QRect row(list.viewport()->mapToGlobal(list.visualRect(list.currentIndex()).topLeft()),
                    list.visualRect(list.currentIndex()).size());
    // Up to 8 pixels below the row still count as being at the row.
    EXPECT_TRUE(row.adjusted(0, 0, 0, 8).contains(menus[0][1].toPoint()));
    EXPECT_TRUE(list.viewport()->rect().intersects(list.visualRect(list.currentIndex())));
}

QStringList shownNames(const ProcessTableModel &table)
{
    QStringList names;
    for (const ResourceRow &row : table.rows())
        names << row.name;
    return names;
}

// The "…" menu stays beside the row it acts on: the rows re-sort every reading, but not while
// a row's menu, or the confirmation it asked for, is open.
TEST(ActivityView, RowsHoldTheirOrderWhileARowMenuOrItsConfirmationIsOpen)
{
    Page p;
    p.f.model->setAppsOnly(false);
    // Sorting by memory, highest first, lets each pair of figures below decide which row belongs
    // on top.
    p.f.model->setSort(ResourceSort{ResourceSort::Column::memory, false});
    double uptime = 0;
    // Delivers one reading with A using a bytes and B using b, and returns once the page shows it.
    // The page must already be visible, or no loop is running to take the sample.
    const auto next = [&](quint64 a, quint64 b) {
        uptime += 2;
        p.f.script->push(sampleAt(uptime, {ProcessReading{1, 1000, "/x/A", 0, a, 1, kUser}, ProcessReading{2, 1000, "/x/B", 0, b, 1, kUser}}, {}));
        // The first reading, at uptime 2, is taken because the page was shown. From 4 on the loop
        // is asleep between readings and has to be woken.
        if (uptime > 2)
            p.f.wake();
        p.f.awaitReading();
        p.settle();
    };
    p.view->show();
    next(2'000'000, 1'000'000);
    ASSERT_EQ(shownNames(*p.view->table()), (QStringList{"A", "B"}));

    // Clicks the "…" button of a row as a mouse would. The position is worked out on each call,
    // because the rows may have moved. A failed check only records the failure, as ASSERT cannot
    // be used in a lambda that returns a value; callers therefore assert on the result.
    const auto openMenu = [&](int row) {
        const QRect rect = p.view->list()->visualRect(p.view->table()->index(row));
        QTest::mouseClick(p.view->list()->viewport(), Qt::LeftButton, {}, ProcessRowDelegate::menuButtonRect(rect).center());
        QMenu *menu = p.view->rowMenu();
        EXPECT_TRUE(menu && menu->isVisible());
        return menu;
    };

    // A's menu is open while B grows past it: A stays where its menu is, with its new figure.
    QMenu *menu = openMenu(0);
    ASSERT_TRUE(menu);
    // B now has 3,000,000 against A's 1,000,000 and would go on top if the order were not held.
    next(1'000'000, 3'000'000);
    EXPECT_EQ(shownNames(*p.view->table()), (QStringList{"A", "B"}));
    EXPECT_EQ(p.view->table()->rows().first().memory, 1'000'000u);
    // Closed without a choice: the rows take their order.
    QTest::keyClick(menu, Qt::Key_Escape);
    // No new reading arrives in between: closing the menu is enough for the figures already
    // received to be sorted.
    p.settle();
    EXPECT_EQ(shownNames(*p.view->table()), (QStringList{"B", "A"}));

    // B's menu asks to end B: the order holds through the confirmation too.
    menu = openMenu(0);
    ASSERT_TRUE(menu);
    QAction *end = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == "End process")
            end = a;
    ASSERT_NE(end, nullptr);
    // Chosen by keyboard, so the menu closes the way it does for a user and the hold must pass
    // from the menu to the confirmation without a gap.
    menu->setActiveAction(end);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(p.f.model->pendingQuit().has_value());
    EXPECT_EQ(p.f.model->pendingQuit()->row.name, "B");
    ASSERT_TRUE(p.view->quitDialog());
    // A would now lead with 5,000,000 against 1,000,000, but the confirmation still holds B on
    // top.
    next(5'000'000, 1'000'000);
    EXPECT_EQ(shownNames(*p.view->table()), (QStringList{"B", "A"}));
    p.view->quitDialog()->button(QMessageBox::Cancel)->click();
    p.settle();
    // Cancel ends the hold as well, and the waiting order is applied.
    EXPECT_EQ(shownNames(*p.view->table()), (QStringList{"A", "B"}));
    EXPECT_TRUE(p.f.signalled.isEmpty());
}

// A screen reader toggles a segment without a click: the checked one is the mode.
TEST(ActivityView, AScreenReaderSwitchesTheMode)
{
    Page p;
    p.view->show();
    // Finds a button of the page by its visible text. The null at the end is cast so that both
    // returns have the same type, which the lambda's deduced return type requires.
    const auto segment = [&](const QString &title) {
        for (QPushButton *b : p.view->findChildren<QPushButton *>())
            if (b->text() == title)
                return b;
        return static_cast<QPushButton *>(nullptr);
    };
    QPushButton *all = segment("All processes");
    QPushButton *apps = segment("Apps + helpers");
    ASSERT_TRUE(all && apps);
    const QString action = QAccessibleActionInterface::toggleAction();
    // The second round starts from a mode that was reached by a toggle, so it catches a segment
    // that works only once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        p.f.model->setAppsOnly(true);
        p.settle();
        ASSERT_TRUE(apps->isChecked());
        ASSERT_TRUE(doAccessibleAction(all, action));
        // Checked before any refresh, so the button and the model must both change within the
        // action itself.
        EXPECT_TRUE(all->isChecked());
        EXPECT_FALSE(p.f.model->appsOnly());
        ASSERT_TRUE(doAccessibleAction(apps, action));
        EXPECT_TRUE(p.f.model->appsOnly());
        // A refresh writes the model's state into the buttons; it must not bring back the mode
        // that was just left.
        p.settle();
        EXPECT_TRUE(p.f.model->appsOnly());
    }
}

TEST(ActivityView, ConfirmationTexts)
{
    ResourceRow mail{"/A/Mail.app", "Mail", "/A/Mail.app", {1}, {}, 0, 0, {{1, 1}}, true, {}};
    struct Case {
        bool force, isApp;
        QString title, message, button;
    };
    // All four combinations of force and app. The message for a forced end is the same for both
    // kinds, while title and button differ in each case.
    const QList<Case> cases = {
        {true, true, "Force quit \u2068Mail\u2069?", "Unsaved changes in \u2068Mail\u2069 will be lost.", "Force Quit"},
        {false, true, "Quit \u2068Mail\u2069?", "\u2068Mail\u2069 may ask you to save open documents.", "Quit"},
        // A process is ended, as its menu item says.
        {false, false, "End \u2068Mail\u2069?", "The process is asked to exit. Unsaved work in it may be lost.", "End process"},
        {true, false, "Force end \u2068Mail\u2069?", "Unsaved changes in \u2068Mail\u2069 will be lost.", "Force end process"},
    };
    for (const Case &c : cases) {
        const ActivityModel::QuitRequest r{QUuid::createUuid(), mail, c.force, c.isApp};
        EXPECT_EQ(ActivityView::quitDialogTitle(r), c.title);
        EXPECT_EQ(ActivityView::quitDialogMessage(r), c.message);
        EXPECT_EQ(ActivityView::quitButtonTitle(r), c.button);
    }
    // With no request pending the title is empty, so the function can be called at any time.
    EXPECT_EQ(ActivityView::quitDialogTitle(std::nullopt), "");
}

TEST(ActivityView, ConfirmQuitsOnceCancelDoesNothing)
{
    // Declared before the page, so it outlives the view and the dialog that take their time from
    // it.
    SteppedArmingClock clock;
    Page p;
    ResourceRow row{"/x/A", "A", "/x/A", {30}, {}, 0, 0, {{30, 7}}, true, {}};
    p.f.script->push(sampleAt(1, {}, {}));
    p.view->show();
    // Must come before the request: the mode is stored in it as isApp and decides the wording of
    // the dialog.
    p.f.model->setAppsOnly(false);
    p.view->requestQuit(row, false);
    ASSERT_TRUE(p.f.model->pendingQuit().has_value());
    EXPECT_FALSE(p.f.model->pendingQuit()->isApp) << "the mode at the moment of the request";
    ASSERT_TRUE(p.view->quitDialog());
    EXPECT_EQ(p.view->quitDialog()->text(), "End \u2068A\u2069?");
    // It opens on Cancel: Space cancels, nothing is quit.
    p.view->quitDialog()->activateWindow();
    // Keyboard focus exists only in an active window, so the focus check below has to wait for
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.view->quitDialog()));
    EXPECT_EQ(QApplication::focusWidget(), p.view->quitDialog()->button(QMessageBox::Cancel));
    // Past the second in which it takes no key.
    clock.passHold();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCoreApplication::processEvents();
    // Cancel must both send nothing and clear the request, or the next requestQuit would meet an
    // old one.
    EXPECT_TRUE(p.f.signalled.isEmpty());
    EXPECT_FALSE(p.f.model->pendingQuit().has_value());

    p.view->requestQuit(row, true);
    ASSERT_TRUE(p.view->quitDialog());
    // Found by its role, so that its text can be checked separately.
    QAbstractButton *confirm = nullptr;
    for (QAbstractButton *b : p.view->quitDialog()->buttons())
        if (p.view->quitDialog()->buttonRole(b) == QMessageBox::DestructiveRole)
            confirm = b;
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Force end process");
    confirm->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(p.f.signalled.size(), 1);
    // The signal goes to the processes recorded in the row when the end was requested, and the
    // second value carries the force flag.
    EXPECT_EQ(p.f.signalled[0].first, row.processes);
    EXPECT_TRUE(p.f.signalled[0].second);
    EXPECT_FALSE(p.f.model->pendingQuit().has_value());
}

// A key or click meant for the page, landing as the confirmation comes forward, ends nothing.
TEST(ActivityView, TheConfirmationHoldsItsKeysAndButtonForASecond)
{
    using namespace std::chrono_literals;
    // A fresh clock and page for each kind of request, so no hold or signal is carried over from
    // the first to the second.
    for (const bool force : {false, true}) {
        SteppedArmingClock clock;
        Page p;
        ResourceRow row{"/x/A", "A", "/x/A", {30}, {}, 0, 0, {{30, 7}}, true, {}};
        p.f.script->push(sampleAt(1, {}, {}));
        p.view->show();
        p.view->requestQuit(row, force);
        QMessageBox *box = p.view->quitDialog();
        ASSERT_TRUE(box);
        box->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        // Taken once the dialog is active; the times below are counted from here.
        const qint64 shown = clock.now;
        QAbstractButton *confirm = nullptr;
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::DestructiveRole)
                confirm = b;
        ASSERT_NE(confirm, nullptr);
        // Return and a click are both tried at each moment. The dialog must still be the same one,
        // so the key may not even cancel: focus is on Cancel, and an accepted Return could close
        // it.
        for (const std::chrono::milliseconds at : {0ms, 100ms, 500ms}) {
            // Set from the start each time and not added up: the clock stands at 0, 100 and 500
            // ms.
            clock.now = shown + at.count();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::mouseClick(confirm, Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_EQ(p.view->quitDialog(), box) << at.count() << " ms";
            EXPECT_TRUE(p.f.signalled.isEmpty()) << at.count() << " ms";
        }
        // 1200 ms is past the one-second hold, so the same click that was ignored before now ends
        // the process.
        clock.now = shown + 1200;
        QTest::mouseClick(confirm, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(p.f.signalled.size(), 1);
        EXPECT_EQ(p.f.signalled[0].second, force);
        EXPECT_FALSE(p.f.model->pendingQuit().has_value());
    }
}

TEST(ActivityView, ConfirmationRoomIsForTheTitleNotTheIcon)
{
    Page p;
    ResourceRow row{"/x/A", "A", "/x/A", {30}, {}, 0, 0, {{30, 7}}, true, {}};
    p.f.script->push(sampleAt(1, {}, {}));
    p.view->show();
    p.view->requestQuit(row, false);
    QMessageBox *box = p.view->quitDialog();
    ASSERT_TRUE(box);
    // Lets the layout run; the widths below mean nothing before that.
    QCoreApplication::processEvents();
    // These are Qt's internal object names. If a Qt release changes them, the pointer check fails
    // first, before any width is read.
    auto *icon = box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"));
    auto *title = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    ASSERT_TRUE(icon && title);
    // The pixmap's size is taken in device-independent units, because on a high-density screen its
    // raw pixel count would be larger than the label's width. 16 leaves room for margins.
    EXPECT_LE(icon->width(), icon->pixmap().deviceIndependentSize().width() + 16) << "the icon label was widened";
    EXPECT_GE(title->width(), 280);
    box->button(QMessageBox::Cancel)->click();
}

TEST(ActivityChart, NearestPointAndTip)
{
    const QDateTime t0(QDate(2026, 1, 1), QTime(10, 0, 0));
    // Points at 0, 2 and 4 seconds, evenly spaced so that the halfway cases are easy to follow.
    const QList<ActivityModel::CPUPoint> history{{QUuid::createUuid(), t0, 10},
                                                 {QUuid::createUuid(), t0.addSecs(2), 42},
                                                 {QUuid::createUuid(), t0.addSecs(4), 30}};
    EXPECT_EQ(ActivityChart::nearestPoint(history, t0.addMSecs(1000))->id, history[0].id) << "a tie takes the earlier";
    // At 1001 ms the first point is 1001 ms away and the second 999 ms, so one millisecond past
    // the tie changes the answer.
    EXPECT_EQ(ActivityChart::nearestPoint(history, t0.addMSecs(1001))->id, history[1].id);
    // A time beyond the history takes the last point. Leaving the plot is therefore not decided
    // here but in hoverChanged, checked further down.
    EXPECT_EQ(ActivityChart::nearestPoint(history, t0.addSecs(60))->id, history[2].id);
    EXPECT_EQ(ActivityChart::nearestPoint({}, t0), std::nullopt);
    EXPECT_EQ(ActivityChart::tipTitle(history[1]), "42.0% CPU");
    EXPECT_EQ(ActivityChart::tipTime(t0.addSecs(5)), "10:00:05 AM");

    ActivityChart chart;
    chart.resize(400, 75);
    chart.hoverChanged(QPoint(10, 30));
    EXPECT_EQ(chart.hoveredPoint(), std::nullopt) << "an empty history hovers nothing";
    chart.setHistory(history);
    const QRectF plot = chart.plotArea();
    // The middle of the plot belongs to the point at 2 seconds, the middle of the history. The
    // position is derived from plotArea(), so changed margins do not break the test.
    chart.hoverChanged(QPoint(int(plot.left() + plot.width() / 2), 30));
    ASSERT_TRUE(chart.hoveredPoint().has_value());
    EXPECT_EQ(chart.hoveredPoint()->id, history[1].id);
    ASSERT_TRUE(chart.tipOverlay()->isShown());
    EXPECT_EQ(chart.tipOverlay()->tip()->content().title, "42.0% CPU");
    EXPECT_EQ(chart.tipOverlay()->tip()->content().lines, QStringList{"10:00:02 AM"});
    chart.hoverChanged(QPoint(int(plot.right()) + 10, 30));
    EXPECT_EQ(chart.hoveredPoint(), std::nullopt) << "past the plot area no date lies under the pointer";
    // Hovers a point again first: the position past the edge had already cleared it, and leaving
    // must have something to remove.
    chart.hoverChanged(QPoint(int(plot.left()) + 1, 30));
    chart.hoverChanged(std::nullopt);
    EXPECT_EQ(chart.hoveredPoint(), std::nullopt);
    EXPECT_FALSE(chart.tipOverlay()->isShown()) << "leaving removes the tip";
}

} // namespace

TEST(ActivityView, HostileNamesNeverActInRowsOrConfirmations)
{
    Page p;
    p.f.model->setAppsOnly(false);
    QList<ProcessReading> readings;
    // Each name gets its own pid, so that no two readings are taken for the same process.
    qint32 pid = 1;
    for (const QString &name : DrawnText::hostileNames())
        readings.append(reading(pid++, "/x/" + name));
    p.f.script->push(sampleAt(1, readings, ticks(100, 100)));
    p.view->show();
    p.f.awaitReading();
    p.settle();
    // Makes sure each name really has a row; otherwise the checks below could pass on names that
    // were never drawn.
    ASSERT_EQ(p.view->table()->rowCount(), readings.size());
    // The delegate's title and subtitle, and each row's tooltip.
    const DrawnText::Painted painted = DrawnText::painted(p.view.get());
    // acting() returns the offending texts, so a failure prints them instead of a bare false.
    EXPECT_EQ(DrawnText::acting(painted), QStringList());
    // U+FFFD is drawn in place of a character that would have acted on the text, and the rest of
    // the name stays readable.
    EXPECT_TRUE(painted.hasLine({QStringLiteral("\uFFFD"), QStringLiteral("gnp.exe")})) << painted.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(painted.hasLine({QStringLiteral("two\uFFFDlines")}));
    // Tooltips are not part of the painted page, so their text is read from the model.
    QStringList tips;
    for (int row = 0; row < p.view->table()->rowCount(); ++row)
        tips << p.view->table()->data(p.view->table()->index(row), Qt::ToolTipRole).toString();
    EXPECT_EQ(DrawnText::acting(tips), QStringList());

    // The confirmation: title, message and window title, the name isolated in each sentence.
    const ResourceRow row = *p.view->table()->row(0);
    p.view->requestQuit(row, true);
    ASSERT_TRUE(p.view->quitDialog());
    EXPECT_EQ(DrawnText::acting(DrawnText::held(p.view->quitDialog())), QStringList());
    // The name is replaced and isolated by the same helper the dialog must use, so this also holds
    // for a name containing direction marks.
    EXPECT_EQ(p.view->quitDialog()->text(), "Force end " + DisplayText::isolated(row.name) + "?");
    p.view->quitDialog()->button(QMessageBox::Cancel)->click();
    QCoreApplication::processEvents();
}
