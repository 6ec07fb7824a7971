// The removal review sheet over fixture selections: rows, counts, totals, the notes, Cancel,
// and a removal whose items changed between the review and the press.
#include "ByteCountFormatter.h"
#include "MainView.h"
#include "PathElision.h"
#include "RemovalButton.h"
#include "RemovalReviewSheet.h"
#include "ReviewList.h"
#include "RemovalError.h"
#include "ReviewSheets.h"
#include "SafetyViews.h"
#include "SettingsStore.h"
#include "ShellServices.h"
#include "Trash.h"
#include "TrashChoice.h"
#include "Style.h"

#include "../app/AppTestSupport.h"
#include "ArmingClock.h"
#include "Fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Sizes of 500, 400 and 300 MB add up to 1,200,000,000 bytes, which the sheet words as "1.2 GB";
// the folder gets its share from its one child. The list is built anew on each call, so a test can
// compare the sheet's rows with a copy the model has never touched.
QList<DiskEntry> threeItems()
{
    return {fileEntry(QStringLiteral("/home/test/Videos/trip.mov"), 500'000'000),
            fileEntry(QStringLiteral("/home/test/Downloads/image.iso"), 400'000'000),
            folderEntry(QStringLiteral("/home/test/.cache/thumbnails"), {fileEntry(QStringLiteral("/home/test/.cache/thumbnails/a"), 300'000'000)})};
}

// The main window with the real sheets, reviewing threeItems().
struct ReviewWindow {
    // Members are destroyed in reverse order, so the window, built on references to this model and
    // these settings, goes before them. Keep the window last.
    ModelFixture f;
    ShellServices services;
    std::unique_ptr<MainView> window;

    ReviewWindow()
    {
        // The order matters: the real sheets are installed in the services before the window is
        // built with them, and the items are pending before the review is asked for, so the sheet
        // opens on a full list.
        ReviewSheets::install(services);
        window = std::make_unique<MainView>(*f.model, services, *f.settings, QStringLiteral("1.0"));
        // The unique_ptr owns the window. If closing it also deleted it, the pointer would dangle
        // and the object would be destroyed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        f.model->setPending(threeItems());
        f.model->setShowReview(true);
    }
    // Looked up afresh on each call, because a cancelled review's sheet is deleted and the next
    // review gets another. Gives null while no review is open, so callers assert on it before use.
    RemovalReviewSheet *sheet() const
    {
        return window->reviewSheet() ? window->reviewSheet()->findChild<RemovalReviewSheet *>() : nullptr;
    }
};

} // namespace

// The sheet stands directly on the model here, without a window, so what is tested is its own
// wording and its link to the stored choice.
TEST(RemovalReviewSheet, RowsCountAndTotalFollowTheTrashChoice)
{
    ModelFixture f;
    f.model->setPending(threeItems());
    RemovalReviewSheet sheet(*f.model);
    EXPECT_EQ(sheet.titleText(), QStringLiteral("Review before removing"));
    ASSERT_EQ(sheet.rows()->rowCount(), 3);
    // Row i must be pending item i: the review keeps the order the items were given in and does
    // not sort by size or path.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sheet.rows()->data(sheet.rows()->index(i), ReviewItemsModel::PathRole).toString(), threeItems()[i].path());
    EXPECT_EQ(f.model->pendingBytes(), 1'200'000'000);

    struct Case {
        bool toTrash;
        const char *summary;
        const char *button;
    };
    // The Trash case comes twice so that the way back is tested too: a text that changed to
    // "Delete Permanently" and stuck there would pass the first two cases and fail the third.
    const Case cases[] = {
        {true, "Move 3 item(s), totaling 1.2 GB, to Trash?", "Move to Trash"},
        {false, "Permanently delete 3 item(s), totaling 1.2 GB?", "Delete Permanently"},
        {true, "Move 3 item(s), totaling 1.2 GB, to Trash?", "Move to Trash"},
    };
    for (const Case &c : cases) {
        // A click toggles, so it is made only when the box differs from the case; clicking every
        // time would turn the first case into its opposite. click() takes the user's way and emits
        // clicked as well as toggled, where setChecked() would emit toggled alone.
        if (sheet.trashChoice()->checkBox()->isChecked() != c.toTrash)
            sheet.trashChoice()->checkBox()->click();
        // The setting may still be unset before the first toggle, and unset counts as moving to
        // Trash, hence the fallback to true.
        EXPECT_EQ(f.settings->boolValue(QStringLiteral("removalMovesToTrash")).value_or(true), c.toTrash);
        EXPECT_EQ(sheet.summaryLine(), QString::fromUtf8(c.summary));
        EXPECT_EQ(sheet.removalButton()->text(), QString::fromUtf8(c.button));
        EXPECT_EQ(sheet.removalButton()->toTrash(), c.toTrash);
    }
    EXPECT_TRUE(sheet.removalButton()->isEnabled());
}

// A sheet is built for each page after the page is set, which tests the note's first state; the
// single sheet at the end tests that the note changes under a sheet already built.
TEST(RemovalReviewSheet, ApplicationNoteOnlyOnTheApplicationsPage)
{
    ModelFixture f;
    f.model->setPending(threeItems());
    for (Page page : Pages::all()) {
        f.model->setPage(page);
        RemovalReviewSheet sheet(*f.model);
        EXPECT_EQ(sheet.applicationNoteShown(), page == Page::applications) << Pages::title(page).toStdString();
    }
    // And it follows a page change while shown.
    f.model->setPage(Page::explorer);
    RemovalReviewSheet sheet(*f.model);
    f.model->setPage(Page::applications);
    // No event loop runs between the page change and the check, so the sheet is told to catch up
    // before the note is read.
    sheet.flush();
    EXPECT_TRUE(sheet.applicationNoteShown());
}

TEST(RemovalReviewSheet, CancelKeepsPendingAndEachReviewGetsAFreshSheet)
{
    ReviewWindow r;
    ModelFixture &f = r.f;
    MainView &window = *r.window;
    ASSERT_TRUE(window.reviewSheet());
    auto *sheet = r.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(window.reviewSheet()->isModal() || window.reviewSheet()->windowModality() == Qt::WindowModal);
    // Sized by its content.
    EXPECT_EQ(sheet->width(), RemovalReviewSheet::kWidth);

    // Cancelling ends the review but not the selection: the three items stay pending, which is
    // what lets the second review below open without setting them again.
    sheet->cancelButton()->click();
    EXPECT_FALSE(f.model->showReview());
    EXPECT_EQ(f.model->pending().size(), 3);
    EXPECT_FALSE(window.reviewSheet());

    // The window has already let go of the sheet, but the object lives until its deferred deletion
    // is handled. The guarded pointer is taken before that and turns null with it; the plain
    // pointer must not be used afterwards.
    QPointer<RemovalReviewSheet> first = sheet;
    // Deferred deletions are posted events, sent here by hand because the test has no running
    // event loop to return to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the closed sheet is deleted";
    f.model->setShowReview(true);
    ASSERT_TRUE(window.reviewSheet());
    EXPECT_TRUE(window.reviewSheet()->findChild<RemovalReviewSheet *>());

    // Escape cancels too.
    QTest::keyClick(window.reviewSheet(), Qt::Key_Escape);
    EXPECT_FALSE(f.model->showReview());
    EXPECT_EQ(f.model->pending().size(), 3);
}

// Between the review and the press one item vanished and one became a link to a file the
// user never chose: the vanished one is reported, the link goes as a link and what it leads
// to stays, nothing else is touched, and the sheet closes.
TEST(RemovalReviewSheet, SpaceAndReturnAfterTheCheckRemoveNothing)
{
    // Made before the window, so the stepped clock is in place when the sheet comes forward and
    // its first second starts. passHold() follows once the dialog is active; without it the keys
    // below would be swallowed by the hold and the test would prove nothing about focus.
    SteppedArmingClock clock;
    ReviewWindow r;
    ModelFixture &f = r.f;
    QDialog *dialog = r.window->reviewSheet();
    ASSERT_TRUE(dialog);
    dialog->activateWindow();
    // Without an active window QApplication::focusWidget() can be null, and the key events below
    // are sent to whatever it returns.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    clock.passHold();
    auto *sheet = r.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(QApplication::focusWidget(), sheet->list()) << "the sheet opens on its list";

    // "Safe to delete?" pressed from the keyboard disables itself while focused.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), sheet->cancelButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), sheet->safeToDeleteButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(sheet->safeToDeleteButton()->isEnabled());
    // By default Qt passes the focus of a widget being disabled to the next one in the tab order,
    // which here is the remove button, and a second Space would then press it. The sheet has to
    // send the focus back to the list instead.
    EXPECT_EQ(QApplication::focusWidget(), sheet->list());
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        QTest::keyClick(QApplication::focusWidget(), key);
    // Four more keys went to the focused list, and the same dialog is still up with its three
    // items: neither Space nor Return reaches a default button from there.
    EXPECT_TRUE(f.model->showReview());
    EXPECT_EQ(f.model->pending().size(), 3);
    EXPECT_EQ(r.window->reviewSheet(), dialog);

    // The user can still Tab to the button; a focused Cancel takes Return.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), sheet->removalButton()) << "Shift+Tab from the list wraps to it";
    // Going back from the remove button, focus skips "Safe to delete?", which is disabled by now,
    // and lands on Cancel. Going forward earlier, that button came right after Cancel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), sheet->cancelButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(f.model->showReview());
    EXPECT_EQ(f.model->pending().size(), 3);
}

// Four items cover the outcomes: a.bin is unchanged, b.bin vanishes, c.bin becomes a link and d is
// a folder with content. The files are real and moved by the real Trash, since the point is what
// happens on disk.
TEST(RemovalReviewSheet, ItemsThatChangedAfterTheReviewAreReportedNotRemoved)
{
    FixtureTree t;
    const QString home = t.mkdir("home");
    const QString trash = t.mkdir("home/.local/share/Trash");
    const QString kept = t.file("home/stays.txt", 10);
    const QString a = t.file("home/work/a.bin", 4096);
    const QString b = t.file("home/work/b.bin", 4096);
    const QString c = t.file("home/work/c.bin", 4096);
    const QString d = t.mkdir("home/work/d");
    t.file("home/work/d/inside", 4096);

    AppModel::Environment env = fakeEnvironment();
    env.home = home;
    env.trashFilesFolder = trash + "/files";
    const auto settings = SettingsStore::inMemory();
    // The permanent remover does nothing, so a run that took the wrong way would leave a.bin where
    // it is and fail the checks below.
    AppModel model([trash](const QString &p) { Trash(trash).moveToTrash(p); }, [](const QString &) {}, *settings, env);
    model.setPending({fileEntry(a, 4096), fileEntry(b, 4096), fileEntry(c, 4096), folderEntry(d, {fileEntry(d + "/inside", 4096)})});
    model.setShowReview(true);
    RemovalReviewSheet sheet(model);

    // These changes come after the sheet is built, so the model still holds the entries as
    // reviewed. c.bin is removed first because QFile::link() does not replace an existing file.
    ASSERT_TRUE(QFile::remove(b));
    ASSERT_TRUE(QFile::remove(c));
    ASSERT_TRUE(QFile::link(kept, c));

    sheet.removalButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !model.removing(); }, 30000));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFileInfo::exists(d));
    // isSymLink() looks at the link itself, while exists() follows it. The two checks together
    // show that the link was taken by its own path and its target left alone.
    EXPECT_FALSE(QFileInfo(c).isSymLink());
    EXPECT_TRUE(QFile::exists(kept)) << "the link's target went";
    EXPECT_FALSE(model.showReview());
    // The failed item leaves the pending list too; it is reported in the toast and not kept for
    // another try.
    EXPECT_TRUE(model.pending().isEmpty());
    ASSERT_TRUE(model.toast());
    EXPECT_EQ(model.toast()->kind, Toast::Kind::warning);
    EXPECT_EQ(model.toast()->detail, QStringLiteral("1 item couldn’t be moved."));
    ASSERT_TRUE(model.toast()->action);
    // The toast gives only the count; its action puts the details into the model's message, a line
    // per failed item. One line therefore also proves that the link and the folder were moved
    // without complaint.
    model.toast()->action->perform();
    ASSERT_TRUE(model.message());
    const QStringList lines = model.message()->split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 1);
    // The name is wrapped in the Unicode marks for an isolated run, so a right-to-left file name
    // cannot reorder the words around it.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\u2068b.bin\u2069: ")));
    // The sheet, were it still shown, would not show a stale count.
    sheet.flush();
    EXPECT_EQ(sheet.rows()->rowCount(), 0);
}

// While the items go the sheet stays, counts them, and lets nothing change the run but Cancel,
// which stops it after the item under way.
TEST(RemovalReviewSheet, ShowsTheRunAndCancelStopsIt)
{
    // Progress is items done, items in the run, then files deleted, which is left out when zero.
    // So {0, 5, 1} reads "0 of 5 · 1 file" with the singular, and {1, 5, 12345} adds "12,345
    // files". Stopping replaces the whole text whatever the counts.
    const struct {
        bool toTrash;
        AppModel::RemovalProgress progress;
        bool stopping;
        const char *expected;
    } texts[] = {
        {true, {1234, 20000}, false, "Moving to Trash… 1,234 of 20,000"},
        {false, {0, 3}, false, "Deleting… 0 of 3"},
        // Inside a large folder the files deleted move while the items' count stands still.
        {false, {0, 5, 1}, false, "Deleting… 0 of 5 · 1 file"},
        {false, {1, 5, 12345}, false, "Deleting… 1 of 5 · 12,345 files"},
        {false, {1, 5, 12345}, true, "Stopping…"},
        {true, {2, 5}, true, "Stopping…"},
    };
    for (const auto &t : texts)
        EXPECT_EQ(RemovalReviewSheet::progressText(t.toTrash, t.progress, t.stopping), QString::fromUtf8(t.expected));

    // The remover runs on a worker thread, so both flags are atomic, and it shares their ownership
    // so that they live as long as it does.
    auto entered = std::make_shared<std::atomic<int>>(0);
    auto open = std::make_shared<std::atomic<bool>>(false);
    const auto settings = SettingsStore::inMemory();
    AppModel model(
        [entered, open](const QString &) {
            // Counted on entry, before the wait: a value of 1 means that the first item is under
            // way and not yet done, which is why the sheet still says "0 of 3".
            ++*entered;
            while (!*open)
                QThread::msleep(1);
        },
        [](const QString &) {}, *settings, fakeEnvironment());
    model.setPending(threeItems());
    model.setShowReview(true);
    RemovalReviewSheet sheet(model);
    ASSERT_TRUE(sheet.removalButton()->isEnabled());

    sheet.removalButton()->click();
    ASSERT_TRUE(waitUntil([&] { return *entered == 1; }, 30000));
    EXPECT_EQ(sheet.summaryLine(), QStringLiteral("Moving to Trash… 0 of 3"));
    EXPECT_FALSE(sheet.removalButton()->isEnabled());
    // The Trash choice is locked during the run, since changing it midway would make the sheet's
    // words differ from what is happening to the items.
    EXPECT_FALSE(sheet.trashChoice()->isEnabled());
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());

    // During a run the same Cancel button asks for a stop and does not close the sheet. The item
    // in the worker's hands is let finish, then the run ends before the second one.
    sheet.cancelButton()->click();
    EXPECT_TRUE(model.showReview()) << "the sheet waits for the item under way";
    *open = true;
    ASSERT_TRUE(waitUntil([&] { return !model.removing(); }, 30000));
    // Still 1: the two other items never reached the remover. They leave the pending list all the
    // same, and the status counts the one that moved.
    EXPECT_EQ(*entered, 1);
    EXPECT_FALSE(model.showReview());
    EXPECT_TRUE(model.pending().isEmpty());
    EXPECT_EQ(model.status(), QStringLiteral("Moved 1 item(s) to Trash. Remaining scan results are ready to review."));
}

// A deletion counts the files it deleted inside the item under way, and the sheet shows them;
// Cancel shows "Stopping…" at once, until the run has ended.
TEST(RemovalReviewSheet, ADeletionShowsItsFilesAndItsStopAtOnce)
{
    auto open = std::make_shared<std::atomic<bool>>(false);
    const auto settings = SettingsStore::inMemory();
    // The deleting callback gets a request, through which it counts files while it works, sees the
    // stop and leaves an account of a half-deleted item.
    AppModel model(
        [](const QString &) {},
        [open](AppModel::RemovalRequest &request) {
            // The counter is optional, so it is checked before use. Adding 12,345 at once lets the
            // test see a file count while no item is finished.
            if (request.filesDone)
                request.filesDone->fetch_add(12345);
            while (!*open && !request.stop.stop_requested())
                QThread::msleep(1);
            // The account is set before the throw. With it the model reports the item as partly
            // deleted, with what went and what stayed; the text of the error does not appear in
            // the message.
            request.stopped = AppModel::StoppedPartWay{12346, 12345, 12345 * 4096};
            throw RemovalError(QStringLiteral("stopped"));
        },
        *settings, fakeEnvironment());
    // Set before the run so that the second callback, the deleting one, is used.
    model.setRemovalMovesToTrash(false);
    model.setPending(threeItems());
    model.setShowReview(true);
    RemovalReviewSheet sheet(model);
    QSignalSpy stopping(&model, &AppModel::stoppingRemovalChanged);

    sheet.removalButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model.removalProgress().files == 12345; }, 30000));
    EXPECT_EQ(sheet.summaryLine(), QStringLiteral("Deleting… 0 of 3 · 12,345 files"));

    sheet.cancelButton()->click();
    EXPECT_TRUE(model.stoppingRemoval());
    // Read straight after the click with no event loop turn between, so the sheet must change its
    // text within the click itself and not wait for the worker.
    EXPECT_EQ(sheet.summaryLine(), QStringLiteral("Stopping…"));
    ASSERT_TRUE(waitUntil([&] { return !model.removing(); }, 30000));
    EXPECT_FALSE(model.stoppingRemoval());
    // Two signals: one as Cancel asks for the stop, one as the run ends and the state is cleared.
    // A third would mean that the state flickered.
    EXPECT_EQ(stopping.count(), 2);
    // The item stopped part way is the run's one line, with what went and what stayed of it.
    EXPECT_EQ(model.message(), QStringLiteral("⁨trip.mov⁩: partly deleted when stopped (12,345 files deleted; %1 stayed)")
                                   .arg(ByteCountFormatter::file(500'000'000 - 12345 * 4096)));
    EXPECT_EQ(model.pending().size(), 0);
}

TEST(RemovalReviewSheet, StrangeNamesStayOneRowEach)
{
    ModelFixture f;
    // A name without spaces gives no natural place to break a line, so it tests that the row cuts
    // the path instead of growing.
    const QString longName = QString(255, QLatin1Char('n'));
    f.model->setPending({fileEntry(QStringLiteral("/home/test/two\nlines"), 1), fileEntry(QStringLiteral("/home/test/\u202Egpj.exe"), 2),
                         fileEntry(QStringLiteral("/home/test/\u200Fmark"), 3), fileEntry("/home/test/" + longName, 4)});
    RemovalReviewSheet sheet(*f.model);
    sheet.show();
    QApplication::processEvents();
    ASSERT_EQ(sheet.rows()->rowCount(), 4);
    const int lineHeight = QFontMetrics(Style::font(11)).lineSpacing();
    for (int i = 0; i < 4; ++i) {
        const QRect r = sheet.list()->visualRect(sheet.rows()->index(i));
        EXPECT_GT(r.height(), 0);
        // Two path lines and two pixels to spare is the limit. A raw line break in a name would
        // push its row beyond that or make one item look like two.
        EXPECT_LE(r.height(), 2 * lineHeight + 2) << "row " << i;
    }
}

// Whether the list, painted now, draws anything: a blank list is all transparent.
bool drawsRows(ReviewListView *list)
{
    // The viewport is grabbed and not the whole list, as a frame or scroll bar would count as
    // something drawn.
    const QImage image = list->viewport()->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

// A long review shows its rows as it opens, and its remove button is never live over a blank
// list: watched at every turn of the event loop from the moment the sheet exists.
TEST(RemovalReviewSheet, TheRemoveButtonIsNeverLiveWhileTheListShowsNoRows)
{
    QList<DiskEntry> many;
    for (int i = 0; i < 20'000; ++i)
        many.append(fileEntry(QStringLiteral("/home/test/Downloads/a folder with a longish name/item %1.dat").arg(i), 1000 + i));
    ModelFixture f;
    ShellServices services;
    ReviewSheets::install(services);
    MainView window(*f.model, services, *f.settings, QStringLiteral("1.0"));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    f.model->setPending(many);
    f.model->setShowReview(true);
    // Five turns with a live button are enough, within 400 at most. The count also keeps the test
    // honest: a button that never came alive would otherwise pass without a single look at the
    // list.
    int liveTurns = 0;
    for (int turn = 0; turn < 400 && liveTurns < 5; ++turn) {
        QApplication::processEvents();
        RemovalReviewSheet *sheet = window.reviewSheet() ? window.reviewSheet()->findChild<RemovalReviewSheet *>() : nullptr;
        if (!sheet || !sheet->isVisible())
            continue;
        if (sheet->removalButton()->isEnabled()) {
            // Only a live button is held to this; a blank list under a disabled button is allowed
            // while the sheet is getting ready.
            ASSERT_TRUE(drawsRows(sheet->list())) << "a live remove button over a blank list, turn " << turn;
            ++liveTurns;
        }
    }
    EXPECT_EQ(liveTurns, 5) << "the remove button never came alive";
}

// A long review is measured and matched with its verdicts off the GUI thread: until then its
// rows beyond the first screenful count two path lines; then every row has the height a short
// review gives the same item.
TEST(RemovalReviewSheet, ALongReviewIsMeasuredAsAShortOneIs)
{
    // Odd items get this long path and even ones a short path, so neighbouring rows differ in
    // height and a row given its neighbour's measure shows up.
    const QString longPath = QStringLiteral("/home/test/") + QString(180, QLatin1Char('w')) + QStringLiteral("/end");
    const auto item = [&](int i) {
        return fileEntry(i % 2 ? longPath + QString::number(i) : QStringLiteral("/home/test/short%1").arg(i), 10 + i);
    };
    const auto heightsOf = [](RemovalReviewSheet &sheet, const QList<int> &rows) {
        QList<int> heights;
        for (int row : rows)
            heights.append(sheet.list()->visualRect(sheet.rows()->index(row)).height());
        return heights;
    };
    // Just past the number of rows measured on the spot, so the rest go to the background.
    const int count = ReviewItemsModel::kRowsMeasuredHere + 300;
    QList<DiskEntry> many;
    for (int i = 0; i < count; ++i)
        many.append(item(i));
    ModelFixture f;
    f.model->setPending(many);
    RemovalReviewSheet sheet(*f.model);
    sheet.show();
    QApplication::processEvents();
    // The last even row, given that the count is even: far has a short path and far + 1 a long
    // one. The comparison of the two heights below rests on this, so an odd count would break it.
    const int far = count - 2;
    const int twoLines = 2 * QFontMetrics(ReviewItemDelegate::rowFont()).lineSpacing();
    // The background work may already be done by now, so the provisional height is checked only if
    // it is not.
    if (!sheet.rows()->measured()) {
        EXPECT_EQ(heightsOf(sheet, {far}), QList<int>{twoLines}) << "a row not measured yet counts two lines";
    }
    // Waits for the measuring, which makes the rest independent of the machine's speed; the events
    // processed next let the list lay out its rows again.
    sheet.rows()->finishMeasuring();
    QApplication::processEvents();
    ASSERT_TRUE(sheet.rows()->measured());

    // The same items, reviewed alone, are measured at once.
    ModelFixture few;
    // The order here has to match the rows asked of the long sheet below: far, far + 1, 1, 0. The
    // last two lie in the part measured at once, so both ways of measuring are compared.
    few.model->setPending({item(far), item(far + 1), item(1), item(0)});
    RemovalReviewSheet alone(*few.model);
    alone.show();
    QApplication::processEvents();
    const QList<int> expected = heightsOf(alone, {0, 1, 2, 3});
    EXPECT_EQ(heightsOf(sheet, {far, far + 1, 1, 0}), expected);
    EXPECT_LT(expected[0], expected[1]) << "a short path takes one line, a long one two";

    // Verdicts are matched to the rows off the GUI thread too, and make their rows taller.
    const SafeToDelete::Verdict verdict{SafeToDelete::Level::safe, QStringLiteral("Rebuilt."), {QStringLiteral("A cache.")}};
    // Verdicts are keyed by path, not by row. One is given for far alone, so its row must grow
    // while far + 1 keeps both its height and its lack of a verdict.
    sheet.rows()->setVerdicts(QHash<QString, SafeToDelete::Verdict>{{item(far).path(), verdict}});
    sheet.rows()->finishMeasuring();
    QApplication::processEvents();
    ASSERT_TRUE(sheet.rows()->verdict(far));
    EXPECT_EQ(sheet.rows()->verdict(far)->summary, QStringLiteral("Rebuilt."));
    EXPECT_FALSE(sheet.rows()->verdict(far + 1));
    EXPECT_GT(heightsOf(sheet, {far})[0], expected[0]);
    EXPECT_EQ(heightsOf(sheet, {far + 1})[0], expected[1]);
}

TEST(PathElision, KeepsStartAndEndOnAtMostTheLinesGiven)
{
    const QFont font = Style::font(11);
    const QString path = QStringLiteral("/home/test/") + QString(40, QLatin1Char('x')).repeated(8) + QStringLiteral("/the-end.txt");
    const QString two = PathElision::middleElided(path, font, 200, 2);
    EXPECT_TRUE(two.startsWith(QStringLiteral("/home/test/x")));
    EXPECT_TRUE(two.endsWith(QStringLiteral("the-end.txt")));
    EXPECT_TRUE(two.contains(QChar(0x2026)));
    // The count is capped at 3, one above what is expected, so a text that ran over would show as
    // 3 and not be hidden by the cap.
    EXPECT_EQ(PathElision::lineCount(two, font, 200, 3), 2);
    // Fits: unchanged.
    EXPECT_EQ(PathElision::middleElided(QStringLiteral("/tmp/a"), font, 200, 2), QStringLiteral("/tmp/a"));
    // One line.
    const QString one = PathElision::middleElided(path, font, 200, 1);
    EXPECT_EQ(PathElision::lineCount(one, font, 200, 3), 1);
    EXPECT_TRUE(one.endsWith(QStringLiteral(".txt")));
    // Graphemes are never cut: a family emoji stays whole or goes whole.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const QString emoji = PathElision::middleElided(family.repeated(60), font, 120, 1);
    // Whole families plus one ellipsis: a family is three emoji of two UTF-16 units and two
    // joiners, 8 units, so four of them would give 33, and 33 - 1 divides by 8. A cut inside one
    // would leave a remainder.
    EXPECT_EQ((emoji.size() - 1) % family.size(), 0);
    // With no width not even the ellipsis fits, and the result is empty.
    EXPECT_TRUE(PathElision::middleElided(path, font, 0, 2).isEmpty());
}

TEST(PathElision, ControlAndDirectionCharactersAreShownAsReplacements)
{
    // Each control or direction character becomes one U+FFFD, so the text keeps its length and the
    // reader sees that something is there. Hebrew letters stay, since they are right-to-left by
    // nature and not by a hidden mark, and so does an emoji made of a surrogate pair.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a\nb"), QStringLiteral("a\uFFFDb")},
        {QStringLiteral("a\rb\tc"), QStringLiteral("a\uFFFDb\uFFFDc")},
        {QStringLiteral("\u202Egpj.exe"), QStringLiteral("\uFFFDgpj.exe")},
        {QStringLiteral("x\u2067y\u2069"), QStringLiteral("x\uFFFDy\uFFFD")},
        {QStringLiteral("\u200F\u200E"), QStringLiteral("\uFFFD\uFFFD")},
        {QStringLiteral("שלום.txt"), QStringLiteral("שלום.txt")},
        {QStringLiteral("😀"), QStringLiteral("😀")},
    };
    // The width of 10,000 used below is far more than these texts need, so nothing is elided and
    // any difference comes from the replacement.
    const QFont font = Style::font(12);
    for (const auto &c : cases)
        EXPECT_EQ(PathElision::middleElided(c.in, font, 10'000, 2), c.out) << c.in.toStdString();
    ElidedPathLabel label(2);
    label.setText(QStringLiteral("<b>x</b>\n"));
    // Tool tips can be read as rich text, so the path is escaped and a name with tags shows them
    // as typed. The line break is replaced as in the label, and pre-wrap keeps runs of spaces that
    // HTML would fold into one.
    EXPECT_EQ(label.toolTip(), QStringLiteral("<p style='white-space:pre-wrap'>&lt;b&gt;x&lt;/b&gt;\uFFFD</p>"));
}
