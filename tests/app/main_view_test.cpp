/*
 * Drives a real MainView over an AppModel with a fake environment: a test changes the model, then
 * reads back what the header, status line, page area, alerts and sheets show. ViewFixture holds
 * the parts together, and hooks on its services are set before make() builds the view. Header and
 * status text are read after flush() or a turn of the event loop, while alerts and sheets are
 * expected as soon as the model's setter returns. The later tests measure the page's layout at
 * several window sizes and check that markup in outside text stays plain.
 */
#include "AppTestSupport.h"

#include "BrowserView.h"
#include "DrawnText.h"
#include "FocusRingButton.h"
#include "MainView.h"
#include "ScanPanels.h"
#include "ShellServices.h"
#include "SidebarView.h"
#include "Toast.h"
#include "WindowFit.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The view is the last member, so it is destroyed first, while the services, the call list and the
// base's model and settings still exist. Keep it last.
struct ViewFixture : ModelFixture {
    ShellServices services;
    QStringList calls;
    std::unique_ptr<MainView> view;

    explicit ViewFixture(AppModel::Environment env = fakeEnvironment()) : ModelFixture(std::move(env))
    {
        // Both hooks capture this, so a fixture must stay where it was built. A test that needs
        // other behaviour replaces a hook before calling make().
        services.setSmartCleanerModel = [this](AppModel *m) {
            calls << QStringLiteral("smartClean");
            EXPECT_EQ(m, model.get());
        };
        services.trackActivity = [this](const QString &surface) { calls << QStringLiteral("activity:") + surface; };
    }
    // Builds the view from the fixture's current state. A second call would destroy the first view
    // and leave earlier references to it dangling.
    MainView &make()
    {
        view = std::make_unique<MainView>(*model, services, *settings, QStringLiteral("1.2.3"));
        // The unique_ptr owns the view; if Qt also deleted it on close, it would be freed twice.
        view->setAttribute(Qt::WA_DeleteOnClose, false);
        return *view;
    }
};

TEST(MainView, HeaderByPageAndBusyState)
{
    // What the header shows for one page. The buttons flag covers Choose Folder, the scan button
    // and, while busy, Cancel; findApplications puts the applications button in the place of the
    // junk scan.
    struct Case {
        Page page;
        const char *subtitle;
        bool buttons;
        bool findApplications;
    };
    const Case cases[] = {
        {Page::overview, "A little breathing room for your Mac.", true, false},
        {Page::activity, "Live CPU and memory usage on your Mac.", false, false},
        {Page::applications, "See the apps, extensions, and data taking up disk space.", true, true},
        {Page::cleanup, "Find cleanup candidates. Keep what matters.", true, false},
        {Page::explorer, "Follow the space, one folder at a time.", true, false},
        {Page::large, "Files of 100 MB or more in your analyzed folder.", true, false},
        {Page::find, "Type any part of a name to find files and folders, wherever they are.", false, false},
    };
    ViewFixture f;
    MainView &view = f.make();
    for (const Case &c : cases) {
        // Each page is seen idle and then busy. The next page is set while the model is still busy
        // from the last one, so the header must also recover from that.
        for (bool busy : {false, true}) {
            const QString label = Pages::title(c.page) + (busy ? QStringLiteral(" busy") : QStringLiteral(" idle"));
            f.model->setPage(c.page);
            f.model->setBusy(busy);
            view.flush();
            EXPECT_EQ(view.titleText(), Pages::title(c.page)) << qPrintable(label);
            EXPECT_EQ(view.subtitleText(), QString::fromUtf8(c.subtitle)) << qPrintable(label);
            // isHidden() is the widget's own flag. The view is not shown in this test, so
            // isVisible() would be false for every button. On the activity page the buttons flag
            // is false, so Cancel stays hidden even when busy, though the spinner still shows.
            EXPECT_EQ(!view.cancelButton()->isHidden(), c.buttons && busy) << qPrintable(label);
            EXPECT_EQ(!view.chooseFolderButton()->isHidden(), c.buttons) << qPrintable(label);
            EXPECT_EQ(!view.findApplicationsButton()->isHidden(), c.findApplications) << qPrintable(label);
            EXPECT_EQ(!view.scanJunkButton()->isHidden(), c.buttons && !c.findApplications) << qPrintable(label);
            // The enabled state is checked only on pages with buttons; elsewhere they are hidden
            // and it does not matter.
            if (c.buttons) {
                EXPECT_EQ(view.chooseFolderButton()->isEnabled(), !busy) << qPrintable(label);
                EXPECT_EQ(view.scanJunkButton()->isEnabled(), !busy) << qPrintable(label);
                EXPECT_EQ(view.findApplicationsButton()->isEnabled(), !busy) << qPrintable(label);
            }
            EXPECT_EQ(view.spinnerShown(), busy) << qPrintable(label);
        }
    }
}

TEST(MainView, CancelSitsLeftOfChooseFolder)
{
    ViewFixture f;
    MainView &view = f.make();
    view.show();
    f.model->setBusy(true);
    view.flush();
    // The buttons get their positions when the shown window is laid out, so the events must run
    // before x() is read. x() is relative to the parent, so comparing it relies on the buttons
    // sharing one.
    QApplication::processEvents();
    EXPECT_LT(view.cancelButton()->x(), view.chooseFolderButton()->x());
    EXPECT_LT(view.chooseFolderButton()->x(), view.scanJunkButton()->x());
}

TEST(MainView, StatusLineShowsTheModelExceptOnActivity)
{
    ViewFixture f;
    MainView &view = f.make();
    // The model starts on the overview, so this text belongs to that page and is the one expected
    // back at the end.
    f.model->setStatus(QStringLiteral("Scan complete · 1,234 items · /home/test"));
    view.flush();
    EXPECT_EQ(view.statusLineText(), QStringLiteral("Scan complete · 1,234 items · /home/test"));
    f.model->setPage(Page::activity);
    view.flush();
    EXPECT_EQ(view.statusLineText(), QStringLiteral("Resource readings stay on this Mac."));
    // Another page shows its own work's text, here none yet; the overview's comes back with it.
    f.model->setPage(Page::find);
    view.flush();
    EXPECT_EQ(view.statusLineText(), QStringLiteral("Choose a folder to see what’s taking up space."));
    f.model->setPage(Page::overview);
    view.flush();
    EXPECT_EQ(view.statusLineText(), QStringLiteral("Scan complete · 1,234 items · /home/test"));
}

// A row before the view in the focus chain, as the sidebar's are.
class ProbeRow : public FocusRingButton
{
public:
    using FocusRingButton::FocusRingButton;
    // Having the focus and showing the ring are separate: after a mouse click the row has the
    // first without the second.
    bool ring() const { return showsFocusRing(); }

protected:
    // Nothing is drawn, since the test reads the ring's state and not its pixels.
    void paintEvent(QPaintEvent *) override {}
};

TEST(MainView, HeaderButtonsLeaveNoFocusRingAfterAMouseAction)
{
    ViewFixture f;
    QWidget window;
    auto *row = new ProbeRow(&window);
    row->setFocusPolicy(Qt::StrongFocus);
    f.model->setPage(Page::cleanup);
    MainView &view = f.make();
    view.setParent(&window);
    auto *layout = new QHBoxLayout(&window);
    // The row comes before the view, so focus that wrapped round or fell back to the start of the
    // window would land on it and be noticed.
    layout->addWidget(row);
    layout->addWidget(&view);
    window.resize(1100, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    // hasFocus() is true only in the active window, so without this wait the focus checks below
    // would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view.flush();

    // The row was clicked (a page chosen); a click on a header button does not take the focus,
    // so nothing moves when the button then disables.
    row->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(view.scanJunkButton(), Qt::LeftButton);
    EXPECT_FALSE(view.scanJunkButton()->hasFocus());
    f.model->setBusy(true);
    view.flush();
    EXPECT_TRUE(row->hasFocus());
    EXPECT_FALSE(row->ring());

    // Reached from the keyboard, a button that goes away hands its focus within the header.
    f.model->setBusy(false);
    view.flush();
    view.scanJunkButton()->setFocus(Qt::TabFocusReason);
    // Being busy disables the scan button that holds the focus. Left alone, Qt would pass the
    // focus along the chain, so the header must give it to Cancel, which has just appeared.
    f.model->setBusy(true);
    view.flush();
    EXPECT_TRUE(view.cancelButton()->hasFocus());
    // Now Cancel is the one that goes away, and the focus must move to Choose Folder, not out to
    // the row.
    f.model->setBusy(false);
    view.flush();
    EXPECT_FALSE(row->hasFocus());
    EXPECT_FALSE(row->ring());
    EXPECT_TRUE(view.chooseFolderButton()->hasFocus());
    // The window was declared after the fixture and so is destroyed first. As its child the view
    // would be deleted with it, and then again by the fixture's unique_ptr.
    view.setParent(nullptr);
}

TEST(MainView, LargeFilesSubtitleFollowsTheSettingLive)
{
    ViewFixture f;
    MainView &view = f.make();
    f.model->setPage(Page::large);
    view.flush();
    EXPECT_EQ(view.subtitleText(), QStringLiteral("Files of 100 MB or more in your analyzed folder."));
    // The subtitle reads the setting as the list does: one threshold for both.
    const QString key = QStringLiteral("largeFileThresholdMB");
    // Each case stores a value over the one before. Sizes are decimal, so 1000 MB reads as 1 GB. A
    // fraction is cut, 250.7 to 250. Zero and a string, even "500", fall back to the default of
    // 100 MB, and 5,000,000 MB is held down to 1 TB.
    const struct {
        std::function<void(SettingsStore &)> store;
        const char *subtitle;
    } cases[] = {
        {[&](SettingsStore &s) { s.setInteger(key, 500); }, "Files of 500 MB or more in your analyzed folder."},
        {[&](SettingsStore &s) { s.setInteger(key, 1000); }, "Files of 1 GB or more in your analyzed folder."},
        {[&](SettingsStore &s) { s.setDouble(key, 500.0); }, "Files of 500 MB or more in your analyzed folder."},
        {[&](SettingsStore &s) { s.setDouble(key, 250.7); }, "Files of 250 MB or more in your analyzed folder."},
        {[&](SettingsStore &s) { s.setInteger(key, 0); }, "Files of 100 MB or more in your analyzed folder."},
        {[&](SettingsStore &s) { s.setString(key, QStringLiteral("500")); }, "Files of 100 MB or more in your analyzed folder."},
        {[&](SettingsStore &s) { s.setInteger(key, 5'000'000); }, "Files of 1 TB or more in your analyzed folder."},
    };
    for (const auto &c : cases) {
        c.store(*f.settings);
        // No flush() here: the view has to notice the changed setting by itself.
        QApplication::processEvents();
        EXPECT_EQ(view.subtitleText(), QString::fromUtf8(c.subtitle));
    }
}

TEST(MainView, PageChangeClearsSelectionSearchAndKindFilter)
{
    ViewFixture f;
    // Only the model is read below, but the view is attached as it would be in the app.
    f.make();
    AppModel &m = *f.model;
    m.setPage(Page::explorer);
    m.setSelected({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
    m.setSearch(QStringLiteral("photo"));
    // Which kind this is does not matter, only that a filter is set.
    m.setLargeKind(static_cast<FileKind>(0));
    m.setPage(Page::overview);
    EXPECT_TRUE(m.selected().isEmpty());
    EXPECT_TRUE(m.search().isEmpty());
    EXPECT_FALSE(m.largeKind().has_value());

    // Also when leaving the large-files page, and only on a real change.
    m.setPage(Page::large);
    m.setLargeKind(static_cast<FileKind>(0));
    m.setSelected({QStringLiteral("/x")});
    // Setting the page that is already open is no change, so the selected path must survive.
    m.setPage(Page::large);
    EXPECT_EQ(m.selected().size(), 1);
    m.setPage(Page::find);
    EXPECT_FALSE(m.largeKind().has_value());
    EXPECT_TRUE(m.selected().isEmpty());
}

TEST(MainView, DiscoveryStartsOnlyUnderItsConditions)
{
    // The check is static and needs only a model, so no view is built.
    ModelFixture f;
    AppModel &m = *f.model;
    // The one case where discovery starts: the applications page, not busy, nothing loaded yet.
    // Each check after it breaks a single condition.
    EXPECT_TRUE(MainView::shouldDiscoverOnPageChange(m, Page::applications));
    for (Page other : {Page::overview, Page::activity, Page::cleanup, Page::explorer, Page::large, Page::find})
        EXPECT_FALSE(MainView::shouldDiscoverOnPageChange(m, other)) << qPrintable(Pages::title(other));
    m.setBusy(true);
    EXPECT_FALSE(MainView::shouldDiscoverOnPageChange(m, Page::applications));
    // Busy is cleared again so that the loaded flag alone accounts for the last refusal.
    m.setBusy(false);
    m.setApplicationsLoaded(true);
    EXPECT_FALSE(MainView::shouldDiscoverOnPageChange(m, Page::applications));
}

TEST(MainView, PageAreaIsMadeAfreshForEachPage)
{
    ViewFixture f;
    QList<Page> made;
    f.services.makePage = [&made](Page page, AppModel &, QWidget *parent) {
        made << page;
        return new QWidget(parent);
    };
    MainView &view = f.make();
    QWidget *first = view.pageWidget();
    f.model->setPage(Page::activity);
    f.model->setPage(Page::overview);
    f.model->setPage(Page::activity);
    // The first overview comes from building the view. Going back to a page makes a new widget, so
    // both pages appear twice.
    EXPECT_EQ(made, (QList<Page>{Page::overview, Page::activity, Page::overview, Page::activity}));
    EXPECT_NE(view.pageWidget(), first);
}

TEST(MainView, StartupTaskRunsInOrderOnFirstShow)
{
    QStringList order;
    AppModel::Environment env = fakeEnvironment();
    // The startup steps write to one list, so their order can be compared as a whole. An extra
    // access probe would show up as well.
    env.hasFullDiskAccess = [&order](const QString &) {
        order << QStringLiteral("access");
        return false;
    };
    // The fake trash holds one file of 8 bytes, the total expected below.
    env.scanTrash = [](const QString &p, std::stop_token) { return folderEntry(p, {fileEntry(p + QStringLiteral("/x"), 8)}); };
    ViewFixture f(env);
    // Replaces the fixture's own hook so that this step lands in the same list as the others.
    f.services.setSmartCleanerModel = [&order](AppModel *) { order << QStringLiteral("smartClean"); };
    MainView &view = f.make();
    // Must be set before show(), because the first show starts the task.
    view.registerMainWindowOpener = [&order] { order << QStringLiteral("opener"); };
    view.show();
    // The trash size arrives after show() has returned, so the test waits for it before reading
    // the list.
    ASSERT_TRUE(waitUntil([&] { return f.model->trashBytes().has_value(); }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("smartClean"), QStringLiteral("access"), QStringLiteral("opener")}));
    EXPECT_FALSE(f.model->hasFullDiskAccess());
    EXPECT_EQ(f.model->trashBytes(), std::optional<qint64>(8));

    // Showing the same window again does not run it twice.
    view.hide();
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(order.count(QStringLiteral("opener")), 1);
}

TEST(MainView, BecomingActiveProbesAccessAndSendsTheWindowEvent)
{
    bool granted = false;
    AppModel::Environment env = fakeEnvironment();
    env.hasFullDiskAccess = [&granted](const QString &) { return granted; };
    ViewFixture f(env);
    MainView &view = f.make();
    // Gives a known starting point of no access. The hook reads granted by reference, so flipping
    // it below acts like a permission given while the app was in the background.
    f.model->refreshAccess();
    ASSERT_FALSE(f.model->hasFullDiskAccess());
    granted = true;
    // Called directly, so the test does not depend on the platform really activating a window.
    view.didBecomeActive();
    EXPECT_TRUE(f.model->hasFullDiskAccess());
    // The view was never shown, so the startup task has added no smartClean entry and this is the
    // whole list.
    EXPECT_EQ(f.calls, QStringList{QStringLiteral("activity:window")});
}

TEST(MainView, AlertShowsTheMessageAndOkClearsIt)
{
    ViewFixture f;
    MainView &view = f.make();
    view.show();
    f.model->setMessage(QStringLiteral("Could not scan <b>this</b> folder."));
    QMessageBox *alert = view.alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Vellumo"));
    // The markup stays in the text as it came; the plain format checked next is what keeps it from
    // being read as bold.
    EXPECT_EQ(alert->text(), QStringLiteral("Could not scan <b>this</b> folder."));
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    // After a click the events must run before the alert is gone. When the model clears the
    // message, further down, it goes at once.
    alert->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    EXPECT_FALSE(f.model->message().has_value());
    EXPECT_EQ(view.alert(), nullptr);

    // Cleared by the model: the alert goes too.
    f.model->setMessage(QStringLiteral("Again"));
    ASSERT_NE(view.alert(), nullptr);
    f.model->setMessage(std::nullopt);
    EXPECT_EQ(view.alert(), nullptr);
}

TEST(MainView, AlertAppearsOverAnOpenSheet)
{
    ViewFixture f;
    f.services.makeUninstallSheet = [](AppModel &, QWidget *parent) { return new QWidget(parent); };
    MainView &view = f.make();
    view.show();
    f.model->setShowUninstall(true);
    QDialog *sheet = view.uninstallSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());

    f.model->setMessage(QStringLiteral("Quit Notes before uninstalling it."));
    ASSERT_NE(view.alert(), nullptr);
    // With the sheet as its parent the alert stacks above it. Parented to the main window it could
    // lie under the sheet or be blocked by it.
    EXPECT_EQ(view.alert()->parentWidget(), sheet);
    EXPECT_TRUE(view.alert()->isVisible());
    view.alert()->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    EXPECT_FALSE(f.model->message().has_value());
    // The sheet stays until its own flag clears.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(f.model->showUninstall());
}

TEST(MainView, SheetsFollowTheirFlagsAndAreMadeAfresh)
{
    ViewFixture f;
    int made = 0;
    f.services.makeReviewSheet = [&made](AppModel &, QWidget *parent) {
        ++made;
        return new QWidget(parent);
    };
    MainView &view = f.make();
    view.show();
    f.model->setShowReview(true);
    ASSERT_NE(view.reviewSheet(), nullptr);
    EXPECT_EQ(made, 1);
    // Closing the sheet clears the flag.
    view.reviewSheet()->reject();
    QApplication::processEvents();
    EXPECT_FALSE(f.model->showReview());
    EXPECT_EQ(view.reviewSheet(), nullptr);
    // Clearing the flag closes it.
    f.model->setShowReview(true);
    // The second opening calls the hook again, so the sheet does not carry over content from the
    // first.
    EXPECT_EQ(made, 2);
    f.model->setShowReview(false);
    EXPECT_EQ(view.reviewSheet(), nullptr);
}

TEST(MainView, WindowFitsTheScreen)
{
    // The offscreen screen is 800 by 800 and frames its windows with 2 px: less than the
    // designed sizes, and the frame counts.
    ViewFixture f;
    MainView &view = f.make();
    view.show();
    // The frame margins are known only once the platform has shown the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QRect area = view.screen()->availableGeometry();
    const QMargins frame = view.windowHandle()->frameMargins();
    // With no frame the checks below would pass without showing that the frame is counted.
    ASSERT_FALSE(frame.isNull());
    const QSize room = WindowFit::room(area, frame);
    // frameGeometry() includes the frame and size() does not: a window 800 px wide outside, with 2
    // px on each side, has a size() of 796.
    EXPECT_TRUE(area.contains(view.frameGeometry()));
    // boundedTo() takes the smaller width and the smaller height separately, so one side can keep
    // its designed length while the other shrinks.
    EXPECT_EQ(view.size(), MainView::kDefaultSize.boundedTo(room));
    EXPECT_EQ(view.minimumSize(), MainView::kMinimumSize.boundedTo(room));
}

// Each piece of the page column (and each card and control inside them) at least as tall as it
// needs, and no two visible neighbours on top of each other.
void expectNothingSqueezed(QWidget *page, const QString &where)
{
    // Collects the widgets whose children are compared: the page, every grid and table in it, and
    // the direct children of those, so the controls inside a card are measured too.
    QList<QWidget *> parents{page};
    for (QWidget *w : page->findChildren<QWidget *>())
        if (qobject_cast<GroupGrid *>(w) || qobject_cast<ItemTable *>(w))
            parents << w << w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *parent : std::as_const(parents)) {
        QList<QWidget *> shown;
        // Hidden children take no part in the layout, and a child that is a window of its own has
        // screen coordinates, so neither can be compared with the rest.
        for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisible() && !child->isWindow())
                shown << child;
        for (int i = 0; i < shown.size(); ++i) {
            const QWidget *a = shown[i];
            const QString name = where + QLatin1Char(' ') + QString::fromLatin1(a->metaObject()->className());
            // A wrapping text needs the height of its lines at its width.
            const int needed = a->hasHeightForWidth() ? a->heightForWidth(a->width()) : a->minimumSizeHint().height();
            EXPECT_GE(a->height(), needed) << qPrintable(name) << " is clipped";
            // Starting at i + 1 compares each pair once. Siblings share their parent's
            // coordinates, and neighbours that merely touch do not intersect.
            for (int j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(a->geometry().intersects(shown[j]->geometry()))
                    << qPrintable(name) << " overlaps " << shown[j]->metaObject()->className();
        }
    }
}

} // namespace

TEST(MainView, SmallWindowsScrollThePageInsteadOfSqueezingIt)
{
    ViewFixture f;
    f.services.makePage = [](Page, AppModel &model, QWidget *parent) -> QWidget * {
        return new BrowserView(model, BrowserView::Look{}, parent);
    };
    QList<JunkGroup> groups;
    QList<DiskEntry> items;
    // Six files of 1,000,000 to 6,000,000 bytes. They all go into the first of nine groups; the
    // others stay empty, so there are many cards but one filled table.
    for (int i = 0; i < 6; ++i)
        items << fileEntry(QStringLiteral("/home/test/.cache/item%1").arg(i), 1'000'000 * (i + 1));
    for (int i = 0; i < 9; ++i)
        groups << JunkGroup{QStringLiteral("Group %1").arg(i), QStringLiteral("cpu"), QStringLiteral("A note."), i == 0 ? items : QList<DiskEntry>{}};
    f.model->setGroups(groups);
    f.model->setJunkScanned(true);
    f.model->setGroupID(QStringLiteral("Group 0"));
    f.model->setPage(Page::cleanup);
    // Must come after setPage(), which clears the selection. With two items selected the page is
    // measured in that state too.
    f.model->setSelected({items[0].path(), items[1].path()});
    MainView &view = f.make();
    // A small screen lowers the window's minimum; the sizes below are all a window may have.
    view.setMinimumSize(640, 480);
    view.show();
    // Wide and low, narrow, and large again at the end, so the layout has to grow back as well as
    // shrink.
    for (const QSize size : {QSize(1120, 780), QSize(1280, 730), QSize(900, 600), QSize(1280, 860)}) {
        view.resize(size);
        for (int pass = 0; pass < 10; ++pass) // a grid that changes its columns lays out again
            QApplication::processEvents();
        // Asked for again after every resize, so no pointer is kept from an earlier round.
        QWidget *page = view.pageWidget();
        ASSERT_TRUE(page);
        const QString where = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        expectNothingSqueezed(page, where);
        // What does not fit scrolls: the page keeps its own minimum height.
        EXPECT_GE(page->height(), page->minimumSizeHint().height()) << qPrintable(where);
    }
}

namespace {

// Every label inside the dialog, with what it would show outside text as.
void expectEveryLabelPlain(QWidget *dialog, const char *which)
{
    // ASSERT leaves only this helper; the calling test goes on with its next step.
    ASSERT_NE(dialog, nullptr) << which;
    const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
    // A dialog without labels would pass the loop below without checking anything.
    EXPECT_FALSE(labels.isEmpty()) << which;
    for (const QLabel *label : labels) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << which << ": " << label->text().toStdString();
        // The link settings are checked beside the format, so a label that changed its format
        // later would still not open a link by mouse.
        EXPECT_FALSE(label->openExternalLinks()) << which;
        EXPECT_FALSE(label->textInteractionFlags() & Qt::LinksAccessibleByMouse) << which;
    }
}

// A link, bold text and an image, each enough for a label left on automatic format to treat the
// whole string as rich text.
const QString kHostile = QStringLiteral("<a href=\"https://example.com\">Evil</a> <b>App</b><img src=\"x\">");

} // namespace

TEST(Dialogs, EveryLabelOfEveryDialogIsPlainText)
{
    // The protected-data question: the application's name comes from its property list.
    InstalledApplication application;
    application.name = kHostile;
    application.path = QStringLiteral("/nonexistent/Evil.app");
    const std::unique_ptr<QMessageBox> prompt = ScanPanels::protectedDataPrompt(application);
    // Shows that the name really reached the prompt, without which the label check would prove
    // little.
    EXPECT_TRUE(prompt->informativeText().contains(kHostile));
    expectEveryLabelPlain(prompt.get(), "protected-data prompt");

    // The alert, and the review and uninstall sheets, with and without their own content.
    ViewFixture f;
    // The content's label sets no format and so keeps Qt's automatic one. The sheet itself has to
    // make it plain, whatever its content was built with.
    f.services.makeReviewSheet = [](AppModel &, QWidget *parent) {
        auto *content = new QWidget(parent);
        (new QLabel(content))->setText(kHostile);
        return content;
    };
    MainView &view = f.make();
    view.show();
    f.model->setMessage(kHostile);
    expectEveryLabelPlain(view.alert(), "alert");
    // The alert is dismissed first, so the review sheet opens over the window alone.
    view.alert()->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    f.model->setShowReview(true);
    expectEveryLabelPlain(view.reviewSheet(), "review sheet");
    // The uninstall hook is not set here, so this sheet is checked without supplied content, while
    // the review sheet is still open.
    f.model->setShowUninstall(true);
    expectEveryLabelPlain(view.uninstallSheet(), "uninstall sheet");
}

TEST(MainView, AlertsToastsAndTheStatusLineNeverLetANameAct)
{
    // Messages may quote outside text as it came (an error with a path): the views apply the rule.
    ViewFixture f;
    MainView &view = f.make();
    view.show();
    for (const QString &name : DrawnText::hostileNames()) {
        // The name sits in the middle of a longer message, as in a real error, so a rule that
        // looked only at the start of the text would miss it.
        const QString raw = QStringLiteral("Could not read /home/test/") + name + QStringLiteral(": Permission denied");
        f.model->setMessage(raw);
        ASSERT_NE(view.alert(), nullptr);
        EXPECT_EQ(DrawnText::acting(DrawnText::held(view.alert())), QStringList()) << name.toStdString();
        // Closes this name's alert so that the next round gets one of its own.
        view.alert()->button(QMessageBox::Ok)->click();
        QApplication::processEvents();
        f.model->setStatus(raw);
        // The same name goes into the toast's title and its detail, and the raw text into the
        // status line, so one pass covers all three.
        f.model->setToast(Toast::make(Toast::Kind::warning, QStringLiteral("Couldn’t move ") + name, raw));
        QApplication::processEvents();
        view.flush();
        EXPECT_EQ(DrawnText::acting({view.statusLineText()}), QStringList()) << name.toStdString();
        // Checked both as text held and as text painted, since what a widget stores and what it
        // draws need not be the same string.
        EXPECT_EQ(DrawnText::acting(DrawnText::held(&view)), QStringList()) << name.toStdString();
        EXPECT_EQ(DrawnText::acting(DrawnText::painted(&view)), QStringList()) << name.toStdString();
    }
}
