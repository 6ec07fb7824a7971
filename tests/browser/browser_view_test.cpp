// The disk browser's widgets offscreen: wiring from clicks and keys to the model.
#include "../app/AppTestSupport.h"

#include "AccessBanner.h"
#include "AccessibleActions.h"
#include "DisplayText.h"
#include "DrawnText.h"
#include "Fixtures.h"
#include "BrowserView.h"
#include "FileSystem.h"
#include "FileViewer.h"
#include "MainView.h"
#include "NameSearch.h"
#include "Paths.h"
#include "RowListView.h"
#include "ShellServices.h"
#include "SidebarView.h"
#include "UrlOpener.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Entries under this path are plain data handed to the model; the tests using it create no files
// there.
const QString kHome = QStringLiteral("/home/test");

// Sorts its own copy of the children before building the folder, so the listing starts with the
// biggest. Tests that need their own order call folderEntry directly.
DiskEntry sub(const QString &path, QList<DiskEntry> children)
{
    DiskEntry::sortBySizeThenName(children);
    return folderEntry(path, std::move(children));
}

// /home/test with a folder of two files, a few files and a hidden one.
DiskEntry fixtureRoot()
{
    // Music holds 9,000 + 5,000 bytes and so comes first, followed by notes.txt and photo.jpg.
    // Tests count on these three rows, with the hidden file left out.
    return sub(kHome, {
        sub(kHome + QStringLiteral("/Music"), {sub(kHome + QStringLiteral("/Music/Live"), {fileEntry(kHome + QStringLiteral("/Music/Live/a.flac"), 9'000)}),
                                               fileEntry(kHome + QStringLiteral("/Music/b.mp3"), 5'000)}),
        fileEntry(kHome + QStringLiteral("/notes.txt"), 3'000),
        fileEntry(kHome + QStringLiteral("/photo.jpg"), 2'000),
        fileEntry(kHome + QStringLiteral("/.secret"), 1'000),
    });
}

// Pairs a model on a faked environment with a shown BrowserView. The counters and the query list
// record what the view and model asked of that environment, so a test can prove that something ran
// once or not at all.
struct BrowserFixture {
    int chooseFolder = 0;
    int spotlight = 0;
    QStringList queries;
    // The member order matters. The model's environment points back at this object, so the
    // counters stand before it and are ready first; the view comes last and is destroyed before
    // the model it refers to.
    ModelFixture f;
    std::unique_ptr<BrowserView> view;

    // The page and the prepared state are set before the view is made, so the view starts from
    // them instead of receiving them as changes.
    explicit BrowserFixture(Page page, std::function<void(AppModel &)> prepare = {})
        : f(environment(this))
    {
        f.model->setPage(page);
        if (prepare)
            prepare(*f.model);
        view = std::make_unique<BrowserView>(*f.model, BrowserView::Look{});
        view->resize(900, 760);
        view->show();
        // Entering the find page runs its first search (an empty query) at once.
        settle();
    }
    // Static because it runs while the model member is still being built. The callbacks keep the
    // pointer to the fixture, so a fixture must stay at its address.
    static AppModel::Environment environment(BrowserFixture *self)
    {
        AppModel::Environment env = fakeEnvironment();
        // Answers like a cancelled panel: the call is counted, but no folder comes back and the
        // model keeps its state.
        env.chooseFolderPanel = [self] {
            ++self->chooseFolder;
            return std::optional<QString>();
        };
        // Returns the same single file for any query. The recorded query texts are what tells one
        // search for "ame" from three searches for "a", "am" and "ame".
        env.spotlightSearch = [self](const QString &query, const QString &, const QSet<QString> &, qint64, std::stop_token) {
            ++self->spotlight;
            self->queries.append(query);
            return QList<DiskEntry>{fileEntry(kHome + QStringLiteral("/America.txt"), 10)};
        };
        // Hands the folder back unmeasured, so a zero-size folder stays at "…" for as long as a
        // test needs it.
        env.sizeFoundFolder = [](const DiskEntry &e, std::stop_token) { return e; };
        return env;
    }
    AppModel &model() { return *f.model; }
    ItemTable &table() { return *view->itemTable(); }
    // Brings the view to rest after a change: a turn of the event loop for queued events, then
    // flush for the view's own pending work. Checks made without it may still see the old rows.
    void settle()
    {
        QApplication::processEvents();
        view->flush();
        // Rows that came from a worker are laid out on the next turn.
        QApplication::processEvents();
    }
    // Sends a real mouse press to the middle of a zone, so the delegate's hit test is part of what
    // is checked. The row has to be laid out and in view for the position to be right.
    void click(int row, ItemDelegate::Zone zone)
    {
        QTest::mouseClick(table().list()->viewport(), Qt::LeftButton, {}, table().zoneRect(row, zone).center());
        settle();
    }
    // Row numbers hold only for the current listing. Look them up again after a filter, an opened
    // folder or new results.
    int rowOf(const QString &path) { return table().rows()->rowOf(path); }
};

} // namespace

TEST(BrowserView, EachPageShowsItsPieces)
{
    struct Case {
        Page page;
        bool panel, banner, grid, summary, trail, find, toolbar;
    };
    // The large page has no summary here, although the rules allow one: the fixture's files are a
    // few KB, so that page has nothing to list.
    const QList<Case> cases{
        {Page::applications, true, false, false, false, false, false, true},
        {Page::cleanup, false, true, true, false, true, false, true},
        {Page::explorer, false, false, false, true, true, false, true},
        {Page::large, false, false, false, false, false, false, true},
        {Page::find, false, false, false, false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Pages::title(c.page).toStdString());
        // Each page gets the same data, so a piece that appears or goes does so because of the
        // page.
        BrowserFixture b(c.page, [](AppModel &m) {
            m.setRoot(fixtureRoot());
            m.setGroups({JunkGroup{QStringLiteral("Application caches"), QStringLiteral("cpu"), QStringLiteral("Rebuilt."),
                                   {fileEntry(kHome + QStringLiteral("/.cache/x"), 7)}}});
            m.setJunkScanned(true);
        });
        const BrowserRules::Pieces p = b.view->shownPieces();
        EXPECT_EQ(p.applicationPanel, c.panel);
        EXPECT_EQ(p.accessBanner, c.banner);
        EXPECT_EQ(p.groupGrid, c.grid);
        EXPECT_EQ(p.summary, c.summary);
        EXPECT_EQ(p.trailBar, c.trail);
        EXPECT_EQ(p.findPanel, c.find);
        EXPECT_EQ(p.toolbar, c.toolbar);
        // Pages with rows show the table; the others their empty state.
        const bool rows = c.page == Page::explorer || c.page == Page::cleanup;
        EXPECT_EQ(p.itemTable, rows);
        EXPECT_EQ(p.emptyState, !rows);
        // The banner's place is there, empty, for the banner's own view.
        if (c.banner) {
            // An assertion, because the next line dereferences the slot and would crash on a page
            // without one.
            ASSERT_NE(b.view->accessBannerSlot(), nullptr);
            EXPECT_NE(b.view->accessBannerSlot()->layout(), nullptr);
        }
    }
}

TEST(BrowserView, CheckboxChevronAndDoubleClick)
{
    BrowserFixture b(Page::explorer, [](AppModel &m) { m.setRoot(fixtureRoot()); });
    // The hidden file is not listed.
    EXPECT_EQ(b.table().rows()->rowCount(), 3);
    const int notes = b.rowOf(kHome + QStringLiteral("/notes.txt"));
    ASSERT_GE(notes, 0);
    b.click(notes, ItemDelegate::Zone::checkbox);
    EXPECT_EQ(b.model().selected(), QSet<QString>{kHome + QStringLiteral("/notes.txt")});
    // The label counts in decimal units, so the file's 3,000 bytes read as 3 KB.
    EXPECT_EQ(b.table().countLabel()->text(), QStringLiteral("1 selected · 3 KB"));
    EXPECT_TRUE(b.table().reviewButton()->isEnabled());
    b.click(notes, ItemDelegate::Zone::checkbox);
    EXPECT_TRUE(b.model().selected().isEmpty());

    // A file has no chevron: a click there does nothing.
    b.click(notes, ItemDelegate::Zone::chevron);
    // The trail holds the folders opened below the root, so an empty one means that the root
    // itself is listed.
    EXPECT_TRUE(b.model().trail().isEmpty());
    b.click(b.rowOf(kHome + QStringLiteral("/Music")), ItemDelegate::Zone::chevron);
    ASSERT_EQ(b.model().trail().size(), 1);
    EXPECT_EQ(b.model().trail().last().path(), kHome + QStringLiteral("/Music"));
    // The table lists the contents of Music now, so the row is looked up anew.
    const int live = b.rowOf(kHome + QStringLiteral("/Music/Live"));
    ASSERT_GE(live, 0);
    // A real double-click: a click, then the second press.
    const QPoint centre = b.table().list()->visualRect(b.table().rows()->index(live)).center();
    QTest::mouseClick(b.table().list()->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(b.table().list()->viewport(), Qt::LeftButton, {}, centre);
    b.settle();
    EXPECT_EQ(b.model().trail().size(), 2);

    // The trail: the top button and one step each; up leaves the innermost folder.
    ASSERT_EQ(b.view->trailBar()->steps().size(), 3);
    // The first step stands for the root, so step n goes with a trail of n folders: step 2 keeps
    // both Music and Live, step 0 empties the trail.
    EXPECT_EQ(b.view->trailBar()->steps()[2]->text(), QStringLiteral("Live"));
    // A filter is set first, because a click on the innermost step leaves the trail alone and
    // would otherwise have no effect to check.
    b.model().setSearch(QStringLiteral("a"));
    b.view->trailBar()->steps()[2]->click();
    b.settle();
    EXPECT_EQ(b.model().trail().size(), 2); // the innermost step keeps the trail…
    EXPECT_TRUE(b.model().search().isEmpty()); // …and clears the filter
    b.view->trailBar()->upButton()->click();
    b.settle();
    EXPECT_EQ(b.model().trail().size(), 1);
    b.view->trailBar()->steps()[0]->click();
    b.settle();
    EXPECT_TRUE(b.model().trail().isEmpty());
    // At the root there is no folder left to leave, so the button turns itself off.
    EXPECT_FALSE(b.view->trailBar()->upButton()->isEnabled());
}

TEST(BrowserView, BusyDisablesExactlyTheListedControls)
{
    BrowserFixture b(Page::find, [](AppModel &m) {
        m.setFindResults({fileEntry(kHome + QStringLiteral("/a.txt"), 1), fileEntry(kHome + QStringLiteral("/b.txt"), 2)});
        m.setSelected({kHome + QStringLiteral("/a.txt")});
        m.setBusy(true);
    });
    // The page's first search emptied the results; put them back.
    b.model().setFindResults({fileEntry(kHome + QStringLiteral("/a.txt"), 1), fileEntry(kHome + QStringLiteral("/b.txt"), 2)});
    b.model().setSelected({kHome + QStringLiteral("/a.txt")});
    b.settle();
    // These two change nothing but the selection, so running work does not block them; the review
    // button beside them is blocked.
    EXPECT_TRUE(b.table().selectVisibleButton()->isEnabled());
    EXPECT_TRUE(b.table().clearButton()->isEnabled());
    EXPECT_FALSE(b.table().reviewButton()->isEnabled());
    const int row = b.rowOf(kHome + QStringLiteral("/b.txt"));
    // Both clicks must be dropped. A working checkbox would add b.txt to the selection, and a
    // working trash button would replace the selection by it and open the review.
    b.click(row, ItemDelegate::Zone::checkbox);
    b.click(row, ItemDelegate::Zone::trash);
    EXPECT_EQ(b.model().selected(), QSet<QString>{kHome + QStringLiteral("/a.txt")});
    EXPECT_FALSE(b.model().showReview());
}

// A found folder whose measuring failed says so on its row, for good; one still to be
// measured shows "…".
TEST(BrowserView, AFoundFolderWhoseSizeCannotBeReadSaysSo)
{
    BrowserFixture b(Page::find);
    // The two entries differ only in name and start out unmeasured. Passing one through
    // NameSearch::sized is what turns it into a failed measurement, as its folder cannot be read.
    const DiskEntry waiting(kHome + QStringLiteral("/Waiting"), 0, true, false, std::nullopt, {}, false);
    const DiskEntry gone(kHome + QStringLiteral("/Gone"), 0, true, false, std::nullopt, {}, false);
    b.model().setFindResults({waiting, NameSearch::sized(gone)});
    b.settle();
    // The rows are painted by a delegate and have no labels to ask, so the test reads the text
    // lines as they were drawn.
    const DrawnText::Painted painted = DrawnText::painted(b.view.get());
    const std::string lines = painted.lines.join(QLatin1Char('|')).toStdString();
    // Each row's name, then its size, then its detail line.
    const auto after = [&](const QString &name, const QString &text) {
        return painted.lines.indexOf(text, painted.lines.indexOf(name)) == painted.lines.indexOf(name) + 1;
    };
    EXPECT_TRUE(after(QStringLiteral("Waiting"), QStringLiteral("…"))) << lines;
    EXPECT_TRUE(after(QStringLiteral("Gone"), QStringLiteral("Unknown"))) << lines;
    EXPECT_TRUE(after(QStringLiteral("Unknown"), QStringLiteral("Size unknown · the folder could not be read"))) << lines;
}

TEST(BrowserView, TrashButtonReviewsOneItem)
{
    BrowserFixture b(Page::find);
    // The search for this query is allowed to finish first, so that its own late results cannot
    // overwrite the rows set below.
    b.model().setFindQuery(QStringLiteral("ame"));
    ASSERT_TRUE(waitUntil([&] { return b.model().foundQuery() == QStringLiteral("ame") && !b.model().finding(); }));
    b.model().setFindResults({fileEntry(kHome + QStringLiteral("/America.txt"), 10), fileEntry(kHome + QStringLiteral("/Game.txt"), 4)});
    // A different item is selected beforehand, to show that the trash button replaces the
    // selection and does not add to it.
    b.model().setSelected({kHome + QStringLiteral("/America.txt")});
    b.settle();
    b.click(b.rowOf(kHome + QStringLiteral("/Game.txt")), ItemDelegate::Zone::trash);
    // The review is prepared apart from the click, so pending and showReview are read only after
    // preparingReview has gone back to false.
    ASSERT_TRUE(waitUntil([&] { return !b.model().preparingReview(); }, 30000));
    // The selection is replaced by the one item, which goes to review.
    EXPECT_EQ(b.model().selected(), QSet<QString>{kHome + QStringLiteral("/Game.txt")});
    ASSERT_EQ(b.model().pending().size(), 1);
    EXPECT_EQ(b.model().pending().first().path(), kHome + QStringLiteral("/Game.txt"));
    EXPECT_TRUE(b.model().showReview());
}

TEST(BrowserView, SelectVisibleWithAFilterAndHiddenSelections)
{
    BrowserFixture b(Page::explorer, [](AppModel &m) {
        // The search "al" keeps alpha.txt and alps.png, while beta.txt falls out although it stays
        // selected in the model.
        m.setRoot(sub(kHome, {fileEntry(kHome + QStringLiteral("/alpha.txt"), 3'000), fileEntry(kHome + QStringLiteral("/beta.txt"), 2'000),
                              fileEntry(kHome + QStringLiteral("/alps.png"), 1'000),
                              // The user's Downloads folder itself is protected.
                              sub(kHome + QStringLiteral("/Downloads"), {fileEntry(kHome + QStringLiteral("/Downloads/al.zip"), 10)})}));
    });
    b.model().setSelected({kHome + QStringLiteral("/beta.txt")});
    b.model().setSearch(QStringLiteral("al"));
    b.settle();
    // beta is selected but hidden: not counted.
    EXPECT_EQ(b.table().countLabel()->text(), QStringLiteral("0 selected · Zero KB"));
    // The button follows the visible count, so a selection hidden by the filter cannot be sent to
    // review.
    EXPECT_FALSE(b.table().reviewButton()->isEnabled());
    b.table().selectVisibleButton()->click();
    b.settle();
    // Select visible replaces the selection: the hidden beta.txt is gone from it, not kept beside
    // the new ones.
    EXPECT_EQ(b.model().selected(), (QSet<QString>{kHome + QStringLiteral("/alpha.txt"), kHome + QStringLiteral("/alps.png")}));
    // 3,000 and 1,000 bytes add up to the 4 KB shown.
    EXPECT_EQ(b.table().countLabel()->text(), QStringLiteral("2 selected · 4 KB"));
    b.table().clearButton()->click();
    EXPECT_TRUE(b.model().selected().isEmpty());
}

// "Select visible" over a long listing is judged on a worker: its answer is the rule's, and
// lands only on the selection and the listing it was asked for.
TEST(BrowserView, SelectVisibleOnALongListingLandsOnlyOnWhatItWasAskedFor)
{
    QList<DiskEntry> many;
    // 600 rows beyond kRowsFilteredHere, so the listing is too long for the table to judge on the
    // spot and the worker path is used.
    for (int i = 0; i < ItemTable::kRowsFilteredHere + 600; ++i)
        many.append(fileEntry(kHome + QStringLiteral("/f%1").arg(i), 10 + i));
    // Protected themselves (the user's folders), and a hidden name.
    const QString downloads = kHome + QStringLiteral("/Downloads");
    many.append(sub(downloads, {fileEntry(downloads + QStringLiteral("/a.zip"), 10)}));
    many.append(sub(kHome + QStringLiteral("/Desktop"), {}));
    many.append(fileEntry(kHome + QStringLiteral("/.hidden"), 10));
    BrowserFixture b(Page::explorer, [&](AppModel &m) { m.setRoot(sub(kHome, many)); });
    // The generated files are the only names that start with "f", which leaves out the two
    // protected folders and the hidden file.
    QSet<QString> expected;
    for (const DiskEntry &e : many)
        if (e.name().startsWith(QLatin1Char('f')))
            expected.insert(e.path());

    b.table().selectVisibleButton()->click();
    b.settle();
    EXPECT_EQ(b.model().selected(), expected);
    EXPECT_TRUE(b.table().reviewButton()->isEnabled());

    // Changed before the answer came: the change wins.
    b.table().clearButton()->click();
    // There is no settle between these clicks, so the answer is still on its way when Clear
    // changes the selection. Landing later, it would tick the whole listing again.
    b.table().selectVisibleButton()->click();
    b.table().clearButton()->click();
    b.settle();
    EXPECT_TRUE(b.model().selected().isEmpty()) << "Clear after Select visible";

    b.table().selectVisibleButton()->click();
    // One row is ticked while the answer is pending. The result has to be this row alone, neither
    // replaced by the full set nor merged with it.
    b.table().toggle(b.rowOf(kHome + QStringLiteral("/f7")));
    b.settle();
    EXPECT_EQ(b.model().selected(), QSet<QString>{kHome + QStringLiteral("/f7")}) << "a row ticked after Select visible";

    b.table().clearButton()->click();
    b.table().selectVisibleButton()->click();
    // The last three entries are Downloads, Desktop and the hidden file, so size() - 3 is
    // Downloads. Opening it replaces the listing the pending answer was made for.
    b.model().open(many[many.size() - 3]);
    b.settle();
    EXPECT_TRUE(b.model().selected().isEmpty()) << "another folder opened after Select visible";
}

TEST(BrowserView, RowsUpdateInPlaceAndKeepTheirPlace)
{
    // A short listing is filtered at once, a long one on a worker: both keep the user's place.
    for (const int size : {400, int(ItemTable::kRowsFilteredHere) + 600}) {
        SCOPED_TRACE(size);
        // Padding to five digits keeps the name order equal to the index order: 7 becomes f00007.
        // The sizes fall with the index as well, so row i shows name(i).
        const auto name = [](int i) { return kHome + QStringLiteral("/f%1").arg(i, 5, 10, QLatin1Char('0')); };
        QList<DiskEntry> many;
        for (int i = 0; i < size; ++i)
            many.append(fileEntry(name(i), 100'000 - i));
        BrowserFixture b(Page::explorer, [&](AppModel &m) { m.setRoot(folderEntry(kHome, many)); });
        ASSERT_EQ(b.table().rows()->rowCount(), size);
        // A model reset makes a Qt view drop its current index and its row state, so the number of
        // resets tells an update in place from a rebuild.
        QSignalSpy resets(b.table().rows(), &QAbstractItemModel::modelReset);
        QScrollBar *bar = b.table().list()->verticalScrollBar();
        b.table().list()->setCurrentIndex(b.table().rows()->index(200));
        // Halfway down, so that a jump to either end, or a position cut off at one, cannot pass
        // for a kept place.
        bar->setValue(bar->maximum() / 2);
        const int scroll = bar->value();
        ASSERT_GT(scroll, 0);

        // A selection change, status ticks and an equal tree: no reset, same place.
        b.model().setSelected({many[201].path()});
        for (int i = 0; i < 5; ++i)
            b.model().setStatus(QStringLiteral("tick %1").arg(i));
        // The list is built from iterators and has storage of its own, so the new tree must be
        // recognized as equal by its contents and not by shared data.
        b.model().setRoot(folderEntry(kHome, QList<DiskEntry>(many.cbegin(), many.cend())));
        b.settle();
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(bar->value(), scroll);
        EXPECT_EQ(b.table().list()->currentIndex().row(), 200);

        // The same listing with one row gone (a removal): reset, but the place holds.
        many.removeAt(3);
        b.model().setRoot(folderEntry(kHome, many));
        b.settle();
        // One reset is allowed here, since a row really went. Two would mean that the rows were
        // rebuilt once more than needed.
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(b.table().rows()->rowCount(), size - 1);
        EXPECT_EQ(bar->value(), scroll);
        // The removed row was above the current one, so the item from row 200 now sits in row 199.
        // Comparing the path shows that the current row follows the item and not its number.
        EXPECT_EQ(b.table().rows()->entry(b.table().list()->currentIndex().row()).path(), name(200));
    }
}

TEST(BrowserView, ALongListingShowsTheNewestFilterOnly)
{
    QList<DiskEntry> many;
    // Every seventh item ends in ".log", which gives the typed filter a small share of the rows to
    // find.
    for (int i = 0; i < 3 * ItemTable::kRowsFilteredHere; ++i)
        many.append(fileEntry(kHome + QStringLiteral("/item %1%2").arg(i).arg(i % 7 == 0 ? QStringLiteral(".log") : QString()), 10));
    many.append(fileEntry(kHome + QStringLiteral("/.hidden.log"), 10));
    BrowserFixture b(Page::explorer, [&](AppModel &m) { m.setRoot(folderEntry(kHome, many)); });
    // One less than the number of entries, because the hidden file is in the tree but not listed.
    ASSERT_EQ(b.table().rows()->rowCount(), many.size() - 1);
    // What the table shows is compared with visibleEntries, the model's own answer for its current
    // search and settings, so the test needs no second copy of the filter rule.
    const auto shownPaths = [&] {
        QStringList out;
        for (const DiskEntry &e : b.table().rows()->rows())
            out << e.path();
        return out;
    };
    const auto expectedPaths = [&] {
        QStringList out;
        for (const DiskEntry &e : b.model().visibleEntries())
            out << e.path();
        return out;
    };

    // Typed quickly: each key starts a newer filter; what lands is the last one's answer.
    for (const QString &typed : {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("12.L")}) {
        b.model().setSearch(typed);
        // A single turn lets the filter for this key start without waiting for its answer, so
        // several can be under way together.
        QApplication::processEvents();
    }
    b.settle();
    EXPECT_FALSE(b.table().filtering());
    EXPECT_EQ(shownPaths(), expectedPaths());
    // Two empty lists would also be equal, so some rows are required. Item 112 is one of them: 112
    // is 7 × 16, so it ends in ".log", and "12.L" finds it regardless of case.
    EXPECT_GT(b.table().rows()->rowCount(), 0);
    EXPECT_FALSE(b.view->emptyState()->isVisible());

    // Typed and erased before the answer: the older answer never replaces what is shown.
    b.model().setSearch(QStringLiteral("item 3"));
    QApplication::processEvents();
    b.model().setSearch(QStringLiteral("12.L"));
    QApplication::processEvents();
    // Lets the outdated filter run to its end as well, so that its answer has had every chance to
    // arrive before the rows are compared.
    Tasks::workPool().waitForDone();
    b.settle();
    EXPECT_EQ(b.model().search(), QStringLiteral("12.L"));
    EXPECT_EQ(shownPaths(), expectedPaths());

    // Nothing matches: the empty state, once the answer is in.
    b.model().setSearch(QStringLiteral("no such item"));
    b.settle();
    EXPECT_EQ(b.table().rows()->rowCount(), 0);
    EXPECT_TRUE(b.view->emptyState()->isVisible());
    // Showing hidden files and searching change together and settle once; the one row expected
    // needs both to have taken effect.
    b.model().setShowHidden(true);
    b.model().setSearch(QStringLiteral("hidden"));
    b.settle();
    EXPECT_EQ(shownPaths(), QStringList{kHome + QStringLiteral("/.hidden.log")});
}

TEST(BrowserView, ReturnPressesTheStartButtonOnlyWhileShown)
{
    BrowserFixture b(Page::explorer);
    b.view->activateWindow();
    QApplication::setActiveWindow(b.view.get());
    // Without an active window there is no focus widget and the keys below would prove nothing, so
    // the test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(b.view.get()));
    // Return with focus on a control that takes no typing.
    QWidget *elsewhere = b.table().list();
    elsewhere->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), elsewhere);
    EXPECT_TRUE(b.view->emptyState()->startShown());
    QTest::keyClick(elsewhere, Qt::Key_Return);
    // The faked panel returns no folder, so the model still has no root after this; the listing is
    // set by hand in the next step.
    EXPECT_EQ(b.chooseFolder, 1);
    b.model().setRoot(fixtureRoot());
    b.settle();
    EXPECT_TRUE(b.view->emptyState()->isHidden());
    // The same key on the same widget: now that a listing hides the start view, Return must no
    // longer reach its button.
    QTest::keyClick(elsewhere, Qt::Key_Return);
    EXPECT_EQ(b.chooseFolder, 1);
    // A search that matches nothing shows the button again, but Return typed in the search is
    // the field's.
    b.view->toolbar()->searchField()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(b.view->toolbar()->searchField(), QStringLiteral("zzz"));
    b.settle();
    ASSERT_TRUE(b.view->emptyState()->startShown());
    // The main Return key and the keypad's Enter are separate key codes, so both are tried.
    QTest::keyClick(b.view->toolbar()->searchField(), Qt::Key_Return);
    QTest::keyClick(b.view->toolbar()->searchField(), Qt::Key_Enter);
    EXPECT_EQ(b.chooseFolder, 1);
    // Busy: the hourglass, no button.
    elsewhere->setFocus(Qt::TabFocusReason);
    // With the search cleared and the root removed the start button would be back; busy is the one
    // thing left that keeps it away.
    b.model().setSearch(QString());
    b.model().setRoot(std::nullopt);
    b.model().setBusy(true);
    b.settle();
    EXPECT_FALSE(b.view->emptyState()->startShown());
    QTest::keyClick(elsewhere, Qt::Key_Return);
    EXPECT_EQ(b.chooseFolder, 1);
}

TEST(BrowserView, TypingQuicklyRunsOneSearchAndClearingRunsAtOnce)
{
    BrowserFixture b(Page::find);
    QLineEdit *field = b.view->findPanel()->queryField();
    // The keys come faster than the panel's delay, so each one restarts the wait and a single
    // search is left for the whole text.
    QTest::keyClicks(field, QStringLiteral("ame"));
    EXPECT_EQ(b.model().findQuery(), QStringLiteral("ame"));
    // The model takes the text with each key while the search itself is still only scheduled. The
    // zero below also shows that the page's first, empty query never got as far as Spotlight.
    EXPECT_TRUE(b.view->findPanel()->searchScheduled());
    EXPECT_EQ(b.spotlight, 0);
    ASSERT_TRUE(waitUntil([&] { return b.model().foundQuery() == QStringLiteral("ame") && !b.model().finding(); }));
    // Waits longer than one full delay, so a further search left over from an earlier key would
    // have run and been counted.
    QTest::qWait(FindPanel::kDelayMs + 100);
    EXPECT_EQ(b.spotlight, 1);
    EXPECT_EQ(b.queries, QStringList{QStringLiteral("ame")});
    b.settle();
    // The faked search returns one file, which also checks the singular "file" beside "0 folders".
    EXPECT_EQ(b.view->findPanel()->counts()->text(), QStringLiteral("1 file · 0 folders"));
    EXPECT_TRUE(b.view->findPanel()->clearButton()->isVisible());

    // The scope alone starts a new search after the wait.
    b.view->findPanel()->scopeButton(1)->click();
    EXPECT_EQ(b.model().findScope(), NameSearch::Scope::mac);
    // The query text has not changed, so the second call can only come from the new scope.
    ASSERT_TRUE(waitUntil([&] { return b.spotlight == 2; }));

    b.view->findPanel()->clearButton()->click();
    EXPECT_TRUE(b.model().findQuery().isEmpty());
    // One turn of the event loop and no delay: clearing must not wait the way typing does.
    QApplication::processEvents();
    EXPECT_TRUE(b.model().findResults().isEmpty());
    b.settle();
    EXPECT_FALSE(b.view->findPanel()->clearButton()->isVisible());
    EXPECT_TRUE(b.view->findPanel()->counts()->isHidden());
    // An empty query is answered without a Spotlight call, so the count stays at two.
    EXPECT_EQ(b.spotlight, 2);
}

// A screen reader toggles a segment without a click: the checked one is the scope.
TEST(BrowserView, AScreenReaderPicksTheScope)
{
    BrowserFixture b(Page::find);
    const QString action = QAccessibleActionInterface::toggleAction();
    // The second round starts from a button that was already toggled once. It shows that setting
    // the scope from the model moves the checked button back and leaves it ready to be toggled
    // again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        b.model().setFindScope(NameSearch::Scope::home);
        b.settle();
        ASSERT_TRUE(b.view->findPanel()->scopeButton(0)->isChecked());
        ASSERT_TRUE(doAccessibleAction(b.view->findPanel()->scopeButton(1), action));
        EXPECT_TRUE(b.view->findPanel()->scopeButton(1)->isChecked());
        EXPECT_EQ(b.model().findScope(), NameSearch::Scope::mac);
        // Showing the model's scope again changes nothing by itself.
        b.settle();
        EXPECT_EQ(b.model().findScope(), NameSearch::Scope::mac);
    }
}

TEST(BrowserView, LeavingTheFindPageStopsItsSearch)
{
    // A full walk that runs until it is stopped, then ends as a finished walk would.
    struct Walk {
        // Both flags are written by the walk on a worker and read by the test's thread, hence
        // atomic.
        std::atomic<bool> started{false};
        std::atomic<bool> stopped{false};
    };
    // Shared with the callback, so the flags live on even if the walk outlasts this function's own
    // variables.
    auto walk = std::make_shared<Walk>();
    AppModel::Environment env = fakeEnvironment();
    env.fullWalkSearch = [walk](const QString &, const QString &, const QSet<QString> &, qint64, ScanProgress *,
                                const AppModel::Environment::FoundBatch &, std::stop_token stop) {
        walk->started = true;
        // The loop ends by itself after 500 rounds of 2 ms, roughly a second, so a stop that does
        // not come fails the test instead of hanging it.
        for (int i = 0; i < 500 && !stop.stop_requested(); ++i)
            QThread::msleep(2);
        // Tells a walk that was stopped from one that merely ran out of rounds.
        walk->stopped = stop.stop_requested();
        return true;
    };
    ModelFixture f(env);
    f.model->setPage(Page::find);
    // The deep option is what sends the query to the full walk rather than to Spotlight.
    f.model->setFindDeep(true);
    auto view = std::make_unique<BrowserView>(*f.model, BrowserView::Look{});
    view->show();
    QTest::keyClicks(view->findPanel()->queryField(), QStringLiteral("ame"));
    ASSERT_TRUE(waitUntil([&] { return walk->started.load(); }));

    // Leaving the page hides it, then deletes it later.
    view->hide();
    // Only hide has been called so far; the view still exists, so the stop has to come from hiding
    // and not from the destructor.
    EXPECT_TRUE(waitUntil([&] { return walk->stopped.load(); })) << "the walk ran on after the page was left";
    view.reset();
    QTest::qWait(50);
    // Stands for a status line written after the find page was left. The wait below gives a late
    // line of the search time to overwrite it.
    f.model->setStatus(QStringLiteral("Explorer status"));
    QTest::qWait(1200); // past the walk's own end and the ticker's next tick
    EXPECT_EQ(f.model->status(), QStringLiteral("Explorer status")) << "a late status line of the find";
}

TEST(BrowserView, SummaryTilesFilterAndOpen)
{
    BrowserFixture b(Page::explorer, [](AppModel &m) { m.setRoot(fixtureRoot()); });
    ScanSummaryView *summary = b.view->summaryView();
    ASSERT_FALSE(summary->tiles().isEmpty());
    // The first tile is the biggest child: the Music folder.
    EXPECT_EQ(summary->tiles().first()->title(), QStringLiteral("Music"));
    summary->tiles().first()->click();
    b.settle();
    ASSERT_EQ(b.model().trail().size(), 1);
    // A file's tile changes nothing.
    const ScanSummary::Item fileItem{kHome + QStringLiteral("/notes.txt"), QStringLiteral("notes.txt"), QStringLiteral("doc"), 3000, {}, 0.1};
    // Back to the root, so that an empty trail afterwards means the file's tile opened nothing.
    b.model().goBack(0);
    b.view->selectSummaryItem(fileItem);
    EXPECT_TRUE(b.model().trail().isEmpty());

    // Both files are big enough for the large page to list, and they differ in kind, so the filter
    // has one to keep and one to drop.
    BrowserFixture large(Page::large, [](AppModel &m) {
        m.setRoot(sub(kHome, {fileEntry(kHome + QStringLiteral("/a.mov"), 200'000'000), fileEntry(kHome + QStringLiteral("/b.mp3"), 150'000'000)}));
    });
    // On this page an item's id is the title of a file kind, where the explorer uses a path;
    // selectSummaryItem has to read it by page.
    ScanSummary::Item videos;
    videos.id = QStringLiteral("Videos");
    ScanSummary::Item audio;
    audio.id = QStringLiteral("Audio");
    large.model().setSelected({kHome + QStringLiteral("/a.mov")});
    large.view->selectSummaryItem(videos);
    EXPECT_EQ(large.model().largeKind(), FileKind::videos);
    // A new kind changes which rows are shown, so the old selection is dropped with it.
    EXPECT_TRUE(large.model().selected().isEmpty());
    large.settle();
    EXPECT_EQ(large.table().rows()->rowCount(), 1);
    large.view->selectSummaryItem(audio);
    EXPECT_EQ(large.model().largeKind(), FileKind::audio);
    // Choosing the kind already in force switches the filter off, which leaves largeKind without a
    // value.
    large.view->selectSummaryItem(audio);
    EXPECT_EQ(large.model().largeKind(), std::nullopt);
}

TEST(BrowserView, GroupCardResetsTrailSelectionAndFilter)
{
    const DiskEntry cacheFolder = sub(kHome + QStringLiteral("/.cache/app"), {fileEntry(kHome + QStringLiteral("/.cache/app/x"), 5)});
    BrowserFixture b(Page::cleanup, [&](AppModel &m) {
        m.setGroups({JunkGroup{QStringLiteral("Application caches"), QStringLiteral("cpu"), QStringLiteral("Caches note."), {cacheFolder}},
                     JunkGroup{QStringLiteral("Application logs"), QStringLiteral("doc.text"), QStringLiteral("Logs note."), {}}});
        m.setJunkScanned(true);
    });
    GroupGrid *grid = b.view->groupGrid();
    ASSERT_EQ(grid->cards().size(), 2);
    EXPECT_TRUE(grid->cards()[0]->isChosen());
    EXPECT_EQ(grid->note()->text(), QStringLiteral("Caches note."));
    // Trail, search and selection are all filled first, so the click on the card has something to
    // reset in each.
    b.model().open(cacheFolder);
    b.model().setSearch(QStringLiteral("x"));
    b.model().setSelected({kHome + QStringLiteral("/.cache/app/x")});
    grid->cards()[0]->click(); // the chosen card again still resets
    EXPECT_TRUE(b.model().cleanupTrail().isEmpty());
    EXPECT_TRUE(b.model().selected().isEmpty());
    EXPECT_TRUE(b.model().search().isEmpty());
    grid->cards()[1]->click();
    b.settle();
    EXPECT_EQ(b.model().groupID(), QStringLiteral("Application logs"));
    EXPECT_TRUE(grid->cards()[1]->isChosen());
    EXPECT_EQ(grid->note()->text(), QStringLiteral("Logs note."));
    // The second group was scanned and is empty, so the title says that nothing matched instead of
    // inviting a first scan.
    EXPECT_EQ(b.view->emptyState()->title()->text(), QStringLiteral("No matching candidates"));
}

TEST(BrowserView, ApplicationPanelChoosesAndShowsWarnings)
{
    const InstalledApplication sketch{QStringLiteral("Sketch"), QStringLiteral("com.example.Sketch"), QStringLiteral("/Applications/Sketch.app")};
    const InstalledApplication notes{QStringLiteral("Notes"), QStringLiteral("com.example.Notes"), QStringLiteral("/Applications/Notes.app")};
    BrowserFixture b(Page::applications, [&](AppModel &m) {
        m.setApplications({sketch, notes});
        m.setApplicationsLoaded(true);
        m.setApplicationID(sketch.path);
        // Only Sketch gets a report. Notes stays unanalyzed, and the switch to it below relies on
        // that.
        ApplicationReport report;
        report.application = sketch;
        report.areas = {{{sketch.path, QStringLiteral("Application"), ApplicationDataKind::bundle, false},
                         sub(sketch.path, {fileEntry(sketch.path + QStringLiteral("/Contents"), 3'000'000)})}};
        // The second warning contains markup characters, which must come through as plain text in
        // the message.
        report.warnings = {QStringLiteral("/a: Permission denied"), QStringLiteral("/b: <b>odd</b>")};
        m.setApplicationReports({{sketch.path, report}});
        m.setApplicationTrail({report.areas.first().tree});
    });
    ApplicationPanel *panel = b.view->applicationPanel();
    EXPECT_EQ(panel->picker()->currentText(), QStringLiteral("\u2068Sketch\u2069 · 3 MB"));
    // An application without a report has no size to show, so its bare name is the whole line and
    // needs no isolates.
    EXPECT_EQ(panel->picker()->itemText(1), QStringLiteral("Notes"));
    EXPECT_EQ(panel->pathLabel()->text(), sketch.path);
    EXPECT_TRUE(panel->uninstallButton()->isEnabled());
    EXPECT_FALSE(panel->partialNotice()->isHidden());
    panel->detailsButton()->click();
    // The details go to the model's message with one warning to a line, in the order of the
    // report.
    EXPECT_EQ(b.model().message(), QStringLiteral("/a: Permission denied\n/b: <b>odd</b>"));

    b.model().setSearch(QStringLiteral("x"));
    // Choosing another application has to clear the trail and the search, since both belong to the
    // tree of the previous one.
    panel->selectApplication(notes.path);
    b.settle();
    EXPECT_EQ(b.model().applicationID(), notes.path);
    EXPECT_TRUE(b.model().applicationTrail().isEmpty());
    EXPECT_TRUE(b.model().search().isEmpty());
    EXPECT_FALSE(panel->uninstallButton()->isEnabled());
    EXPECT_EQ(panel->uninstallButton()->toolTip(), QStringLiteral("Analyze the app first to find its related files"));
    EXPECT_TRUE(panel->partialNotice()->isHidden());
}

TEST(BrowserView, MenusRevealCopyAndMissingItems)
{
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("here.txt"));
    // Opening for writing is enough to create an empty file, and the temporary QFile closes it
    // again. The second path is never created.
    QFile(present).open(QIODevice::WriteOnly);
    const QString gone = dir.filePath(QStringLiteral("gone.txt"));
    BrowserFixture b(Page::find);
    b.model().setFindResults({fileEntry(present, 2), fileEntry(gone, 1)});
    b.settle();
    QList<QUrl> opened;
    // The hooks take the place of the real opener and file viewer, so the test starts no other
    // program. They are global and hold references to local lists, and therefore have to be
    // removed before the function ends.
    UrlOpener::setForTesting([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    QStringList revealed;
    FileViewer::setForTesting([&](const QString &path) {
        revealed.append(path);
        return true;
    });
    // The menu is made without a parent, so the test owns it and deletes it.
    std::unique_ptr<QMenu> menu(b.table().menuFor(b.rowOf(present), nullptr));
    QStringList titles;
    for (QAction *a : menu->actions())
        titles.append(a->text());
    EXPECT_EQ(titles, (QStringList{"Reveal in Finder", "Open", "Copy path", "Remove…"}));
    // The positions 0, 1 and 2 follow the titles compared just above: reveal, open and copy.
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    menu->actions()[2]->trigger();
    waitUntil([&] { return !revealed.isEmpty() && !opened.isEmpty(); });
    EXPECT_EQ(revealed, QStringList{present});
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(present)});
    EXPECT_EQ(QApplication::clipboard()->text(), present);

    // A path that is gone says so instead of doing nothing (looked at on a worker).
    b.table().openItem(b.rowOf(gone));
    b.table().revealInFinder(b.rowOf(gone));
    EXPECT_TRUE(waitUntil([&] { return b.model().message().has_value(); }));
    // The counts are still one: the missing path was turned into a message before it got to either
    // hook.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(revealed.size(), 1);
    ASSERT_TRUE(b.model().message().has_value());
    EXPECT_TRUE(b.model().message()->contains(QStringLiteral("gone.txt")));
    UrlOpener::setForTesting({});
    FileViewer::setForTesting({});
}

TEST(BrowserView, AnalyzeThisFolderSwitchesToTheExplorer)
{
    BrowserFixture b(Page::cleanup, [](AppModel &m) {
        m.setGroups({JunkGroup{QStringLiteral("Application caches"), QStringLiteral("cpu"), QStringLiteral("n"),
                               {sub(kHome + QStringLiteral("/.cache/app"), {fileEntry(kHome + QStringLiteral("/.cache/app/x"), 5)})}}});
        m.setJunkScanned(true);
    });
    b.table().analyzeFolder(0);
    EXPECT_EQ(b.model().page(), Page::explorer);
    // The scan starts along with the page change, so the model is busy at once.
    EXPECT_TRUE(b.model().busy());
    // Stops the scan that the call started, so that it does not run on while the fixture is taken
    // down.
    b.model().cancelScan();
}

TEST(BrowserView, AwkwardNamesAreOneRowEach)
{
    const DiskEntry::ParentPath parent(kHome);
    // The names try four ways to break a row: a byte that is not valid UTF-8, a line break,
    // right-to-left text and 255 characters without a space. They are made with falling sizes,
    // since folderEntry is called without sorting.
    const QList<DiskEntry> odd{
        DiskEntry::make(parent, QByteArrayView("caf\xe9.txt"), 40, false, false, false, 0, {}, false),
        fileEntry(kHome + QStringLiteral("/two\nlines"), 30),
        fileEntry(kHome + QStringLiteral("/\u200Fעברית.pdf"), 20),
        fileEntry(kHome + QLatin1Char('/') + QString(255, QLatin1Char('n')), 10),
    };
    BrowserFixture b(Page::explorer, [&](AppModel &m) { m.setRoot(folderEntry(kHome, odd)); });
    ASSERT_EQ(b.table().rows()->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(b.table().list()->visualRect(b.table().rows()->index(row)).height(), ItemDelegate::kRowHeight);
    // Painting them keeps to the row (no crash, no layout change).
    EXPECT_FALSE(b.table().list()->viewport()->grab().isNull());
    // The selection must hold the real path with its line break, not the text drawn in its place.
    b.click(b.rowOf(kHome + QStringLiteral("/two\nlines")), ItemDelegate::Zone::checkbox);
    EXPECT_EQ(b.model().selected(), QSet<QString>{kHome + QStringLiteral("/two\nlines")});
}

TEST(BrowserView, LongTrailScrollsSidewaysAndKeepsTheSize)
{
    QString path = kHome;
    QList<DiskEntry> chain;
    // Each folder lies inside the one before it, so the loop gives a trail of twelve long names,
    // far wider than the window.
    for (int i = 0; i < 12; ++i) {
        path += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
        chain.append(folderEntry(path, {}));
    }
    BrowserFixture b(Page::explorer, [&](AppModel &m) {
        m.setRoot(folderEntry(kHome, {chain.first()}));
        m.setTrail(chain);
    });
    b.view->resize(700, 700);
    QApplication::processEvents();
    QScrollBar *bar = b.view->trailBar()->strip()->horizontalScrollBar();
    // Without overflow the checks below would pass at zero, so the strip must really need
    // scrolling.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()); // the innermost folder in view
    // One notch of a plain vertical wheel. The strip has only a sideways direction to go, so the
    // turn has to be carried over to the horizontal bar, away from its end.
    QWheelEvent wheel(QPointF(10, 5), b.view->trailBar()->strip()->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(b.view->trailBar()->strip()->viewport(), &wheel);
    EXPECT_LT(bar->value(), bar->maximum());
    // The size label lies outside the scrolled strip, so a long trail may not squeeze it away.
    EXPECT_TRUE(b.view->trailBar()->sizeLabel()->isVisible());
    EXPECT_GT(b.view->trailBar()->sizeLabel()->width(), 0);
}

TEST(BrowserView, KeyboardTicksAndOpensTheCurrentRow)
{
    BrowserFixture b(Page::explorer, [](AppModel &m) { m.setRoot(fixtureRoot()); });
    RowListView *list = b.table().list();
    list->setCurrentIndex(b.table().rows()->index(b.rowOf(kHome + QStringLiteral("/notes.txt"))));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(b.model().selected(), QSet<QString>{kHome + QStringLiteral("/notes.txt")});
    // The view takes in the changed selection before the next row is looked up and made current.
    b.settle();
    list->setCurrentIndex(b.table().rows()->index(b.rowOf(kHome + QStringLiteral("/Music"))));
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(b.model().trail().size(), 1);
}

TEST(BrowserView, TheCurrentRowShowsWhileTheListHasFocus)
{
    BrowserFixture b(Page::explorer, [](AppModel &m) { m.setRoot(fixtureRoot()); });
    b.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(b.view.get()));
    RowListView *list = b.table().list();
    // Grabs just the pixels of one row after pending repaints, so two pictures of the same row
    // differ only if its own drawing changed.
    const auto rowImage = [&](int row) {
        QApplication::processEvents();
        return list->viewport()->grab(list->visualRect(b.table().rows()->index(row))).toImage();
    };
    // The reference picture, taken before the list has focus.
    const QImage plain = rowImage(1);

    // Focus comes by keyboard: the arrow keys move a row that can be seen.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    // Down lands on the second row, which means that the first was already current when the focus
    // arrived.
    ASSERT_EQ(list->currentIndex().row(), 1);
    const QImage lit = rowImage(1);
    const QImage next = rowImage(2);
    EXPECT_NE(lit, plain) << "the current row is drawn";
    // Qt sets this window attribute when focus moves by keyboard, and styles use it to decide on
    // the ring. Setting it does not repaint the list, hence the update that follows.
    b.view->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    list->viewport()->update();
    EXPECT_NE(rowImage(1), lit) << "and its focus ring once focus moved by keyboard";

    // Space ticks the row that is shown.
    QTest::keyClick(list, Qt::Key_Space);
    // Compares with the entry of row 1, tying the row that is drawn as current to the one the key
    // acts on.
    EXPECT_EQ(b.model().selected(), QSet<QString>{b.table().rows()->entry(1).path()});
    // Without focus no row is lit.
    list->clearFocus();
    EXPECT_EQ(rowImage(2), next);
}

TEST(BrowserView, AFolderOpenedByKeyboardStartsAtItsFirstRow)
{
    BrowserFixture b(Page::explorer, [](AppModel &m) { m.setRoot(fixtureRoot()); });
    b.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(b.view.get()));
    RowListView *list = b.table().list();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(b.table().rows()->index(b.rowOf(kHome + QStringLiteral("/Music"))));
    QTest::keyClick(list, Qt::Key_Right);
    b.settle();
    ASSERT_EQ(b.model().trail().size(), 1);
    // The rows were replaced under the list, yet it has to keep the focus or the next key would go
    // elsewhere.
    EXPECT_EQ(QApplication::focusWidget(), list);
    ASSERT_TRUE(list->currentIndex().isValid()) << "a current row is drawn before any key";
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(b.model().selected().isEmpty()) << "nothing is ticked by it";
    // Down then goes to the second row, not the first.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
}

TEST(BrowserView, FocusStaysOnThePageWhenItsControlGoes)
{
    BrowserFixture b(Page::explorer, [](AppModel &m) { m.setRoot(fixtureRoot()); });
    b.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(b.view.get()));
    RowListView *list = b.table().list();
    // Sets up the same start for each part: focus on the list and Music opened by key. The
    // assertion inside leaves only this lambda, not the test.
    const auto openMusic = [&] {
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(b.table().rows()->index(b.rowOf(kHome + QStringLiteral("/Music"))));
        QTest::keyClick(list, Qt::Key_Right);
        b.settle();
        ASSERT_EQ(b.model().trail().size(), 1);
    };
    // Space on a control that the press itself takes away: focus lands on the table.
    const auto pressAndSettle = [&](QAbstractButton *button) {
        // The button gets the focus first and is pressed by key, because a mouse click would not
        // show where keyboard focus goes once the button is disabled or removed.
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Space);
        b.settle();
        // One more turn after settling, so that work queued by the refresh has run before the
        // focus is read.
        QApplication::processEvents();
    };

    openMusic();
    pressAndSettle(b.view->trailBar()->upButton());
    EXPECT_TRUE(b.model().trail().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), list) << "\"Go up\" disabled itself at the top";

    openMusic();
    pressAndSettle(b.view->trailBar()->steps().first());
    EXPECT_TRUE(b.model().trail().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), list) << "the trail step went";

    ASSERT_FALSE(b.view->summaryView()->tiles().isEmpty());
    pressAndSettle(b.view->summaryView()->tiles().first());
    // Either place will do: the list, or the first tile. The tiles are asked for again, because
    // those shown for the opened folder need not be the ones shown before.
    EXPECT_TRUE(QApplication::focusWidget() == list || QApplication::focusWidget() == b.view->summaryView()->tiles().first())
        << "focus stays on the page";
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

TEST(BrowserView, TabReadsTheWindowFromTopToBottom)
{
    ModelFixture f;
    ShellServices services;
    // Supplies a BrowserView for the pages the browser serves and nullptr for the rest, so the
    // window under test holds the real page.
    services.makePage = [](Page page, AppModel &model, QWidget *parent) -> QWidget * {
        return BrowserRules::serves(page) ? new BrowserView(model, BrowserView::Look{}, parent) : nullptr;
    };
    f.model->setPage(Page::explorer);
    MainView window(*f.model, services, *f.settings, QStringLiteral("1.0"));
    // The window lives on the stack, so Qt must not delete it when it closes.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    auto *live = new QToolButton;
    live->setText(QStringLiteral("Live status"));
    window.setStatusAccessory(live);
    window.resize(1100, 820);
    window.show();
    // The page's pieces are made after the window and its status line, some only once there is a
    // listing.
    f.model->setRoot(fixtureRoot());
    // Several turns, because work queued in one turn may queue more for the next; the flush then
    // finishes the page's own part.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    if (auto *page = qobject_cast<BrowserView *>(window.pageWidget()))
        page->flush();
    QApplication::processEvents();
    auto *sidebar = window.findChild<SidebarView *>();
    ASSERT_TRUE(sidebar);

    // The chain Tab walks, over the controls that can take focus now, outside the sidebar.
    const auto chain = [&] {
        QList<QWidget *> out;
        // The focus chain is a ring, so the walk starts behind the window and ends on reaching it
        // again. Hidden, disabled and click-only widgets are in the ring too and are left out, as
        // Tab does not stop there.
        for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !sidebar->isAncestorOf(w))
                out << w;
        return out;
    };
    // The first pair that is not in reading order, or nothing.
    const auto misordered = [&]() -> QString {
        const QList<QWidget *> c = chain();
        // Global coordinates, since neighbours in the chain have different parents and their own
        // positions could not be compared.
        const auto rectOf = [](QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
        for (qsizetype i = 1; i < c.size(); ++i) {
            const QRect a = rectOf(c[i - 1]);
            const QRect b = rectOf(c[i]);
            // The two pixels of slack let touching or slightly overlapping controls count as
            // below. With a from 0 to 29, anything whose top is at 27 or lower on the screen
            // qualifies.
            const bool below = b.top() >= a.bottom() - 2;
            // In the same row means that the heights overlap and that b starts at or beyond the
            // right edge of a, with the same slack.
            const bool rightInRow = b.top() < a.bottom() && b.bottom() > a.top() && b.left() >= a.right() - 2;
            // A scroll area's contents come after it.
            const bool inside = c[i - 1]->isAncestorOf(c[i]);
            if (!below && !rightInRow && !inside)
                return QString::fromLatin1(c[i - 1]->metaObject()->className()) + QStringLiteral(" then ")
                    + QString::fromLatin1(c[i]->metaObject()->className());
        }
        return {};
    };
    // Gives the order up to two seconds to come right. The result is ignored here, because the
    // check that follows names the offending pair.
    waitUntil([&] { return misordered().isEmpty(); }, 2000);
    EXPECT_EQ(misordered(), QString());
    // An almost empty chain is in order by default, so a minimum length makes sure that the page's
    // controls were really walked.
    ASSERT_GE(chain().size(), 6);
    EXPECT_EQ(chain().last(), live) << "\"Live status\" at the bottom comes last";
}

TEST(BrowserView, BannerPlaceTakesRoomOnlyWhileTheBannerShows)
{
    BrowserFixture b(Page::cleanup);
    QWidget *place = b.view->accessBannerSlot();
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->isHidden()); // empty
    // The test plays the host: the page offers only an empty slot with a layout, and the banner is
    // put in from outside.
    place->layout()->addWidget(new AccessBanner(b.model(), place));
    b.model().setHasFullDiskAccess(false);
    b.settle();
    EXPECT_FALSE(place->isHidden());
    // Access is still missing at this point, so it is the dismissal alone that has to give the
    // room back.
    b.model().setAccessBannerDismissed(true);
    b.settle();
    EXPECT_TRUE(place->isHidden());
    // Other pages have no place for it.
    BrowserFixture explorer(Page::explorer);
    EXPECT_EQ(explorer.view->accessBannerSlot(), nullptr);
}

TEST(BrowserView, BannerShowsWhenAccessWasMissingBeforeThePageWasMade)
{
    // The host adds the banner after the page's first refresh, as the app does.
    BrowserFixture b(Page::cleanup, [](AppModel &m) { m.setHasFullDiskAccess(false); });
    QWidget *place = b.view->accessBannerSlot();
    // No change of the model follows this line, so the slot has to notice the added banner by
    // itself and cannot count on a later refresh.
    place->layout()->addWidget(new AccessBanner(b.model(), place));
    b.settle();
    EXPECT_FALSE(place->isHidden());
    // Being shown is not enough: a slot laid out while it was empty could still have no height.
    EXPECT_GT(place->height(), 0);
}

TEST(BrowserView, NamesThatAreNotUtf8AreActedOnByTheirBytes)
{
    FixtureTree dir; // removes the name QTemporaryDir would leave
    const QByteArray folder = QFile::encodeName(dir.root());
    // The byte E9 with a dot behind it is not valid UTF-8, so a round trip through QString cannot
    // give the name back.
    const QByteArray name("caf\xe9.txt");
    // Made by its bytes: QFile would write the name as UTF-8.
    const int fd = ::open((folder + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const DiskEntry entry = DiskEntry::make(DiskEntry::ParentPath(dir.root()), name, 1, false, false, false, 0, {}, false);
    BrowserFixture b(Page::find);
    b.model().setFindResults({entry});
    b.settle();
    QList<QUrl> opened;
    UrlOpener::setForTesting([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    b.table().openItem(0);
    // Waits for either outcome, so a wrong message ends the wait just as an opened file does.
    waitUntil([&] { return !opened.isEmpty() || b.model().message().has_value(); });
    // Taken away before the checks, because a failed assertion returns early and would leave a
    // hook that refers to a dead list.
    UrlOpener::setForTesting({});
    EXPECT_FALSE(b.model().message().has_value()); // found by its bytes
    ASSERT_EQ(opened.size(), 1);
    // The URL has to carry the raw byte as %E9. A name that had gone through the replacement
    // character would end in %EF%BF%BD instead.
    EXPECT_TRUE(opened.first().toEncoded().endsWith("caf%E9.txt")) << opened.first().toEncoded().constData();
    // Shown with the replacement character.
    EXPECT_EQ(BrowserRules::checkboxLabel(entry), QStringLiteral("Select \u2068caf\uFFFD.txt\u2069"));
}

TEST(BrowserView, RowsAreJudgedWhenListedNeverWhilePainted)
{
    // Painting, hovering and asking for a row's help read the verdicts judged on a worker when
    // the rows were listed: the GUI thread reads none of the user's files.
    FixtureTree home;
    // Real files in a temporary home this time, because the verdicts under test come from looking
    // at the disk.
    const QString file = home.file(QStringLiteral("Documents/notes.txt"), 10);
    const QString deep = home.file(QStringLiteral("Projects/a/b/c/d/e/f/g/h/deep.txt"), 10);
    const QString folder = home.mkdir(QStringLiteral("Projects/old"));
    // The one entry of the four that must be judged as not removable.
    const QString privateFolder = home.mkdir(QStringLiteral(".ssh"));
    AppModel::Environment env = fakeEnvironment();
    env.home = home.root();
    env.sizeFoundFolder = [](const DiskEntry &e, std::stop_token) { return e; };
    ModelFixture f(env);
    f.model->setPage(Page::find);
    BrowserView view(*f.model, BrowserView::Look{});
    view.resize(900, 760);
    view.show();
    QApplication::processEvents();
    view.flush();

    const QList<DiskEntry> found{fileEntry(file, 10), fileEntry(deep, 10), folderEntry(folder, {}),
                                 folderEntry(privateFolder, {})};
    ItemTable &table = *view.itemTable();
    {
        // Records the file calls made on this thread for as long as the block lasts. The block
        // ends before the click below, so reads made for the review are not counted.
        FileSystem::ThreadWatch watch;
        f.model->setFindResults(found);
        // Waited for by the event loop: a flush would run a job not started yet on this thread.
        ASSERT_TRUE(waitUntil([&] { return table.rows()->rowCount() == found.size() && f.model->canRemove(found[0]); }));
        (void)view.grab();
        QWidget *viewport = table.list()->viewport();
        for (int row = 0; row < table.rows()->rowCount(); ++row) {
            // These zones are the ones that depend on the verdict, so hovering them or asking for
            // their help is where a fresh look at the disk would show.
            for (ItemDelegate::Zone zone : {ItemDelegate::Zone::trash, ItemDelegate::Zone::checkbox}) {
                const QPoint at = table.zoneRect(row, zone).center();
                QTest::mouseMove(viewport, at);
                // The help event is sent by hand, which spares the test the hover delay.
                QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
                QApplication::sendEvent(viewport, &help);
                (void)view.grab();
            }
        }
        const QByteArrayList calls = watch.calls();
        EXPECT_TRUE(calls.isEmpty()) << calls.size() << " reads on the GUI thread, the first of "
                                     << (calls.isEmpty() ? QByteArray() : calls.first()).constData();
    }
    // In the order of the found list: two files and a plain folder may go, the private folder may
    // not.
    const QList<bool> removable{true, true, true, false};
    for (qsizetype i = 0; i < found.size(); ++i)
        EXPECT_EQ(f.model->canRemove(found[i]), removable[i]) << found[i].path().toStdString();
    // The trash of a row judged removable takes a click and opens the review with it.
    QTest::mouseClick(table.list()->viewport(), Qt::LeftButton, {},
                      table.zoneRect(table.rows()->rowOf(file), ItemDelegate::Zone::trash).center());
    ASSERT_TRUE(waitUntil([&] { return !f.model->preparingReview() && f.model->showReview(); }));
    // The review holds exactly the clicked file, although all four rows are listed.
    EXPECT_EQ(f.model->pending(), QList<DiskEntry>{found[0]});
}

TEST(BrowserView, HostileNamesNeverActInAnyPiece)
{
    // Every kind of piece of the browser: delegate rows, tiles, hint, trail buttons, picker.
    QList<DiskEntry> children;
    // The size drops by 500 for each name, the first file getting 8,500, so the sizes keep the
    // rows in the order of the names.
    qint64 bytes = 9'000;
    for (const QString &name : DrawnText::hostileNames())
        children.append(fileEntry(kHome + QLatin1Char('/') + name, bytes -= 500));
    // U+202E makes the text after it run right to left, so "gpj.exe" would read as "exe.jpg" on
    // the screen. The file inside does the same with "gnp.exe". Its 90,000 bytes make the folder
    // the biggest entry.
    const QString hostileFolder = kHome + QStringLiteral("/\u202Egpj.exe folder");
    children.prepend(sub(hostileFolder, {fileEntry(hostileFolder + QStringLiteral("/\u202Egnp.exe"), 90'000)}));
    BrowserFixture b(Page::explorer, [&](AppModel &m) { m.setRoot(sub(kHome, children)); });
    // A larger window than the fixture's, to give more of the rows room to be painted.
    b.view->resize(1400, 900);
    b.settle();
    ASSERT_EQ(b.table().rows()->rowCount(), children.size());
    const DrawnText::Painted painted = DrawnText::painted(b.view.get());
    // Two views of the same widgets: the lines as they were painted, and the text the widgets
    // hold. A character may be dealt with in one and still act in the other, so both lists are
    // checked.
    const QStringList held = DrawnText::held(b.view.get());
    EXPECT_EQ(DrawnText::acting(painted), QStringList());
    EXPECT_EQ(DrawnText::acting(held), QStringList());
    // Each name shows whole on its one line, the override in view.
    EXPECT_TRUE(painted.hasLine({QStringLiteral("\uFFFD"), QStringLiteral("gnp.exe")})) << painted.lines.join(QLatin1Char('|')).toStdString();
    // The line break is drawn as the same replacement character, which keeps the name on one line.
    EXPECT_TRUE(painted.hasLine({QStringLiteral("two\uFFFDlines")}));
    // Tooltips of rows come from the delegate.
    for (int row = 0; row < b.table().rows()->rowCount(); ++row) {
        const DiskEntry entry = b.table().rows()->entry(row);
        // These texts are made on demand and are held by no widget, so neither list above contains
        // them; they are asked for row by row.
        EXPECT_EQ(DrawnText::acting({BrowserRules::rowToolTip(b.model(), entry), BrowserRules::checkboxLabel(entry),
                                     BrowserRules::trashHelp(entry, true), BrowserRules::detailText(b.model(), entry)}),
                  QStringList());
    }

    // Inside the folder: its name on the trail button and in the hint's sentence.
    b.model().open(b.table().rows()->entry(b.rowOf(hostileFolder)));
    b.settle();
    EXPECT_EQ(DrawnText::acting(DrawnText::painted(b.view.get())), QStringList());
    EXPECT_EQ(DrawnText::acting(DrawnText::held(b.view.get())), QStringList());
    QStringList steps;
    // The buttons hold their text themselves, so the name must already have its override replaced
    // there, not just when it is painted.
    for (QToolButton *step : b.view->trailBar()->findChildren<QToolButton *>())
        steps << step->text();
    EXPECT_TRUE(steps.contains(QStringLiteral("\uFFFDgpj.exe folder"))) << steps.join(QLatin1Char('|')).toStdString();

    // Find results, highlighted.
    BrowserFixture find(Page::find);
    QList<DiskEntry> found;
    for (const QString &name : DrawnText::hostileNames())
        found.append(fileEntry(kHome + QLatin1Char('/') + name, 10));
    // The fixture has finished the page's first search by now, so these results are not emptied by
    // it.
    find.model().setFindResults(found);
    find.settle();
    EXPECT_EQ(DrawnText::acting(DrawnText::painted(find.view.get())), QStringList());

    // Application names in the picker and the panel.
    QList<InstalledApplication> apps;
    // The running number keeps the identifiers apart and plain, so the odd characters come in
    // through the name and the path only.
    for (const QString &name : DrawnText::hostileNames())
        apps.append({name, QStringLiteral("com.example.") + QString::number(apps.size()),
                     QStringLiteral("/Applications/") + name + QStringLiteral(".app")});
    BrowserFixture applications(Page::applications, [&](AppModel &m) {
        m.setApplications(apps);
        m.setApplicationsLoaded(true);
        // The first application is both chosen and analyzed, which brings its name into the picker
        // together with a size and its path into the panel.
        m.setApplicationID(apps.first().path);
        ApplicationReport report;
        report.application = apps.first();
        report.areas = {{{apps.first().path, QStringLiteral("Application"), ApplicationDataKind::bundle, false},
                         sub(apps.first().path, {fileEntry(apps.first().path + QStringLiteral("/Contents"), 3'000'000)})}};
        m.setApplicationReports({{apps.first().path, report}});
    });
    EXPECT_EQ(DrawnText::acting(DrawnText::held(applications.view.get())), QStringList());
    EXPECT_EQ(DrawnText::acting(DrawnText::painted(applications.view.get())), QStringList());
    // The size stays after a reversed name: the name is isolated.
    EXPECT_EQ(applications.view->applicationPanel()->picker()->itemText(0),
              DisplayText::isolated(apps.first().name) + QStringLiteral(" · 3 MB"));
}
