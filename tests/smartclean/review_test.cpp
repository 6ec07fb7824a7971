// The review window's content and window, the settings section, and Smart Clean on a fixture
// home from the button through the review window.
#include "ArmingClock.h"
#include "DisplayText.h"
#include "DomeButton.h"
#include "DrawnText.h"
#include "Fixtures.h"
#include "RemovalButton.h"
#include "SettingsStore.h"
#include "SmartCleanButton.h"
#include "SmartCleanReview.h"
#include "SmartCleanReviewWindow.h"
#include "SmartCleanSettingsSection.h"
#include "SmartCleanTestSupport.h"
#include "CleanupScanner.h"
#include "Remover.h"
#include "SettingsForm.h"
#include "ToggleSwitch.h"
#include "Trash.h"
#include "TrashChoice.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Kind = SmartCleaner::State::Kind;

DiskEntry item(const QString &path, qint64 bytes)
{
    // Tests in this file vary only the path and the size. The remaining arguments stay fixed, so
    // two entries of one plan differ in nothing else.
    return DiskEntry(path, bytes, true, false, std::nullopt, {}, false);
}

// A plan of caches (3 items), logs (1) and one item without a category.
SmartCleaner::Review review(int skipped = 0)
{
    // The sizes fall from 500 to 100 and alternate between categories, so plan order (a, l, b,
    // odd, c) differs from section order (a, b, c, then l, then odd). A test can tell from the
    // result which of the two orders a method follows.
    SmartClean::Plan plan;
    plan.items = {item("/h/Library/Caches/a", 500), item("/h/Library/Logs/l", 400), item("/h/Library/Caches/b", 300),
                  item("/h/x/odd", 250), item("/h/Library/Caches/c", 100)};
    for (const DiskEntry &e : plan.items) {
        // The total comes to 1550 bytes: 900 in caches, 400 in logs and 250 for the item without a
        // category. Several expectations below rest on these sums.
        plan.foundBytes += e.bytes();
        if (e.path().contains("Caches"))
            plan.categories.insert(e.path(), QStringLiteral("Application caches"));
        else if (e.path().contains("Logs"))
            plan.categories.insert(e.path(), QStringLiteral("Application logs"));
        // Each item gets the same summary, so a row reads "A cache · a" and only the part after
        // the dot tells rows apart. This is why the tests look rows up by " · a" and not by the
        // whole title.
        plan.summaries.insert(e.path(), QStringLiteral("A cache"));
    }
    plan.skippedRunning = skipped;
    // Each call makes a new identifier, so two reviews from this helper are distinct even when
    // their plans are equal.
    return SmartCleaner::Review{QUuid::createUuid(), plan};
}

struct ReviewHarness {
    // Services takes the store as a plain pointer, so the store is declared before the cleaner.
    // Members are destroyed in reverse order, which keeps the store alive until the cleaner is
    // gone.
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    std::unique_ptr<SmartCleaner> cleaner;
    ReviewHarness()
    {
        SmartCleaner::Services s;
        s.presenter = presenter;
        s.settings = settings.get();
        cleaner = std::make_unique<SmartCleaner>(std::move(s));
    }
};

QModelIndex rowOf(QListView *list, const QString &title)
{
    // Returns the first row whose title ends with the given text, so a short text must be made
    // specific by the caller: " · b" matches one item, while a bare "b" would match whatever row
    // happens to end in that letter first.
    QAbstractItemModel *model = list->model();
    for (int r = 0; r < model->rowCount(); ++r)
        // Names in a row's title are isolated.
        if (model->index(r, 0).data().toString().remove(QChar(0x2068)).remove(QChar(0x2069)).endsWith(title))
            return model->index(r, 0);
    // An invalid index reads as unticked in ticked(), because its data is empty and converts to 0.
    // Check isValid() before trusting a negative answer about a row.
    return {};
}

// A partly checked state is a value of its own in Qt and counts as not ticked here.
bool ticked(const QModelIndex &index) { return index.data(Qt::CheckStateRole).toInt() == Qt::Checked; }

void clickRow(QListView *list, const QModelIndex &index)
{
    // An item view receives its mouse events through the viewport, and visualRect() is in viewport
    // coordinates. The click therefore goes there, and the row has to be laid out and scrolled
    // into view for it to land.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

} // namespace

TEST(SmartCleanReview, SectionsHeightsAndPhrases)
{
    const QList<SmartCleanReview::Section> sections = SmartCleanReview::makeSections(review().plan);
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].name, QStringLiteral("Application caches"));
    // 500 + 300 + 100 from the three cache items, which are not neighbours in the plan: grouping
    // has to collect them across the log entry and the uncategorised one.
    EXPECT_EQ(sections[0].bytes, 900);
    EXPECT_EQ(sections[0].items.size(), 3);
    EXPECT_EQ(sections[0].items[0].name(), QStringLiteral("a"));
    EXPECT_EQ(sections[1].name, QStringLiteral("Application logs"));
    EXPECT_EQ(sections[2].name, QStringLiteral("Other"));
    EXPECT_EQ(sections[2].bytes, 250);

    // The height does not grow in step with the rows. Going from 3 items in 1 section to 5 in 2
    // adds 70, while going on to 20 items in 4 sections adds only 110.
    EXPECT_EQ(SmartCleanReview::listHeight(3, 1), 160);
    EXPECT_EQ(SmartCleanReview::listHeight(20, 4), 340);
    EXPECT_EQ(SmartCleanReview::listHeight(5, 2), 230);

    ReviewHarness h;
    // Only the item list is cut, so the plan still carries categories, summaries and a byte total
    // for items that are gone. The intro line has to count the items themselves to get "1 item"
    // right.
    for (const auto &[count, phrase] : {std::pair{1, "1 item"}, std::pair{2, "2 items"}}) {
        SmartCleaner::Review r = review();
        r.plan.items = r.plan.items.mid(0, count);
        SmartCleanReview view(r, *h.cleaner, *h.settings);
        EXPECT_EQ(view.introLine()->text(), QStringLiteral("Smart Clean found %1 apps and tools rebuild on their own. Untick "
                                                           "anything you want to keep.")
                                                .arg(QLatin1String(phrase)));
    }
    for (const auto &[skipped, line] : {std::pair{0, ""}, std::pair{1, "Skipped 1 item used by apps that are running."},
                                        std::pair{3, "Skipped 3 items used by apps that are running."}}) {
        SmartCleanReview view(review(skipped), *h.cleaner, *h.settings);
        // skippedLine() may be null when nothing was skipped, so it is tested before its text is
        // read.
        EXPECT_EQ(view.skippedLine() ? view.skippedLine()->text() : QString(), QLatin1String(line));
    }
}

TEST(SmartCleanReview, HostileNamesNeverActInRowsOrTips)
{
    ReviewHarness h;
    SmartCleaner::Review r = review();
    r.plan.items.clear();
    for (const QString &name : DrawnText::hostileNames()) {
        // The name is used for both the folder and the entry in it, so text built from the whole
        // path is put to the same test as text built from the last part.
        const DiskEntry e = item("/h/Library/Caches/" + name + "/" + name, 100);
        r.plan.items.append(e);
        r.plan.categories.insert(e.path(), QStringLiteral("Application caches"));
        // The size is read after the append, so the first, third and fifth entries get a summary
        // and the second and fourth do not. Both ways of titling a row are covered, with and
        // without a summary.
        if (r.plan.items.size() % 2)
            r.plan.summaries.insert(e.path(), name + QStringLiteral("’s cache"));
    }
    SmartCleanReview view(r, *h.cleaner, *h.settings);
    view.resize(700, 900);
    view.show();
    QCoreApplication::processEvents();
    const DrawnText::Painted painted = DrawnText::painted(&view);
    EXPECT_EQ(DrawnText::acting(painted), QStringList());
    EXPECT_TRUE(painted.hasLine({QStringLiteral("\uFFFD"), QStringLiteral("gnp.exe")})) << painted.lines.join(QLatin1Char('|')).toStdString();
    // Painted text covers only what was drawn. Titles and tool tips are read from the model as
    // well, so rows outside the viewport and tips that never open are checked too.
    QStringList texts;
    QAbstractItemModel *model = view.list()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, 0).data().toString() << model->index(row, 0).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(DrawnText::acting(texts), QStringList());
}

// A verdict's summary names its application through the display rule already: the name is
// painted exactly as it is.
TEST(SmartCleanReview, SummariesNamingAnAppArePaintedAsTheyAre)
{
    ReviewHarness h;
    SmartCleaner::Review r = review();
    // Replaces the summary that review() gave this path. The application name arrives already
    // isolated, as a verdict would deliver it, so a second pass of the display rule over the
    // summary would show up as extra characters in the painted line.
    r.plan.summaries.insert(QStringLiteral("/h/Library/Caches/a"), DisplayText::isolated(QStringLiteral("Editor")) + QStringLiteral("’s cache"));
    SmartCleanReview view(r, *h.cleaner, *h.settings);
    view.resize(700, 900);
    view.show();
    QCoreApplication::processEvents();
    // The isolating marks are stripped from the painted lines before comparing, since they are
    // invisible and the expectation is about the letters a user reads.
    QStringList lines = DrawnText::painted(&view).lines;
    for (QString &line : lines)
        line.remove(QChar(0x2068)).remove(QChar(0x2069));
    // The size follows on the same line.
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) { return line.startsWith(QStringLiteral("Editor’s cache · a")); }))
        << lines.join(QLatin1Char('|')).toStdString();
}

TEST(SmartCleanReview, TicksSectionsAndSelectionLine)
{
    // The clock is declared first so that it is in place before the view is built and outlives it.
    // It moves only when the test moves it, so no real second has to pass.
    SteppedArmingClock clock;
    ReviewHarness h;
    SmartCleanReview view(review(), *h.cleaner, *h.settings);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Past the second in which its window takes no click.
    clock.passHold();
    QListView *list = view.list();
    // This index is kept and read again after every click below. A plain QModelIndex is good only
    // while rows are neither added nor removed, so ticking must change data in place.
    const QModelIndex header = rowOf(list, QStringLiteral("Application caches"));
    ASSERT_TRUE(header.isValid());
    EXPECT_TRUE(ticked(header));
    // The 1550 bytes of the plan are rounded to 2 KB, while the 650 left after unticking the
    // caches (400 + 250) are shown exactly.
    EXPECT_EQ(view.selectionLine()->text(), QStringLiteral("5 of 5 selected · 2 KB"));
    EXPECT_EQ(view.selectButton()->text(), QStringLiteral("Select none"));
    EXPECT_EQ(view.removeButton()->text(), QStringLiteral("Delete Permanently · 2 KB"));

    // Unticking every item of a section turns its header off and dims it.
    for (const char *name : {"a", "b", "c"})
        clickRow(list, rowOf(list, QStringLiteral(" · ") + QLatin1String(name)));
    // A header is ticked only when all of its items are, and dimmed only when none is. With three
    // items: 0 ticked is off and dimmed, 1 is off and not dimmed, 3 is on.
    EXPECT_FALSE(ticked(header));
    EXPECT_TRUE(header.data(Qt::UserRole + 5).toBool());
    EXPECT_EQ(view.selectionLine()->text(), QStringLiteral("2 of 5 selected · 650 bytes"));
    EXPECT_EQ(view.removeButton()->text(), QStringLiteral("Delete Permanently · 650 bytes"));
    // Ticking one again: still off, no longer dimmed.
    clickRow(list, rowOf(list, QStringLiteral(" · b")));
    EXPECT_FALSE(ticked(header));
    EXPECT_FALSE(header.data(Qt::UserRole + 5).toBool());
    // Turning the partly ticked header on ticks all of its items.
    clickRow(list, header);
    EXPECT_TRUE(ticked(header));
    // keep() holds the unticked paths, so an empty set means that everything will be removed. Here
    // it shows that the click on the header brought back a and c, which were still off.
    EXPECT_TRUE(view.keep().isEmpty());

    // Select none: nothing selected, remove disabled, then "Select all".
    view.selectButton()->click();
    EXPECT_EQ(view.selectionLine()->text(), QStringLiteral("0 of 5 selected · Zero KB"));
    EXPECT_FALSE(view.removeButton()->isEnabled());
    // The button's label follows the selection: it offers to clear when all five are ticked and to
    // fill when none is, so the same button undoes its own click.
    EXPECT_EQ(view.selectButton()->text(), QStringLiteral("Select all"));
    view.selectButton()->click();
    EXPECT_EQ(view.selectedCount(), 5);

    // Space on the current row flips it as well.
    list->setCurrentIndex(rowOf(list, QStringLiteral("odd")));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(view.keep().contains(QStringLiteral("/h/x/odd")));
    // Confirmation hands the ticked items in plan order.
    QStringList names;
    for (const DiskEntry &e : view.selectedItems())
        names << e.name();
    // Section order would give a, b, c, l. The log entry stands second because the selection
    // follows the plan, from which only the unticked "odd" is left out.
    EXPECT_EQ(names, (QStringList{"a", "l", "b", "c"}));
}

TEST(SmartCleanReview, TrashChoiceAndSettingsSectionShareOneSetting)
{
    ReviewHarness h;
    // The section is built before the review and both stay alive throughout, so each change below
    // has to reach a widget that already exists, by way of the store.
    SmartCleanSettingsSection section(*h.settings);
    // A fresh installation: off, and the deletion footer.
    EXPECT_FALSE(section.toggle()->isChecked());
    EXPECT_EQ(section.section()->footerLabel()->text(), SmartCleanSettingsSection::deleteFooter());
    EXPECT_EQ(section.section()->headerLabel()->text(), QStringLiteral("Smart Clean"));

    SmartCleanReview view(review(), *h.cleaner, *h.settings);
    view.trashChoice()->checkBox()->click();
    // The key is spelled out here, so a change of the stored name fails this test. Such a change
    // would make an installation lose the choice its user had saved.
    EXPECT_EQ(h.settings->boolValue(QStringLiteral("smartCleanMovesToTrash")), true);
    EXPECT_EQ(view.removeButton()->text(), QStringLiteral("Move to Trash · 2 KB"));
    EXPECT_TRUE(view.removeButton()->toTrash());
    EXPECT_TRUE(section.toggle()->isChecked());
    EXPECT_EQ(section.section()->footerLabel()->text(), SmartCleanSettingsSection::trashFooter());

    // The same path in the other direction: the settings toggle writes the store, and the open
    // review must follow with its check box and its button text.
    section.toggle()->click();
    EXPECT_EQ(h.settings->boolValue(QStringLiteral("smartCleanMovesToTrash")), false);
    EXPECT_FALSE(view.trashChoice()->checkBox()->isChecked());
    EXPECT_EQ(view.removeButton()->text(), QStringLiteral("Delete Permanently · 2 KB"));
}

TEST(SmartCleanReviewWindow, KeysCloseAndFreshTicks)
{
    SteppedArmingClock clock;
    auto settings = SettingsStore::inMemory();
    SmartCleaner::Services s;
    s.settings = settings.get();
    s.presenter = SmartCleanReviewWindow::presenter(settings.get());
    s.home = QStringLiteral("/h");
    // The scan finds nothing and the removal does nothing, so the window can be driven through its
    // keys without touching a disk.
    s.scan = [](const QString &, const QList<CleanupCategory> &, const QDateTime &) { return CleanupResult(); };
    s.remove = [](const QString &, bool) {};
    // The pointer is copied before the services are moved into the cleaner. Afterwards s no longer
    // holds a presenter to ask for the window.
    auto presenter = s.presenter;
    SmartCleaner cleaner(std::move(s));

    // Drive the state as a scan would, through a review the test makes.
    auto openReview = [&] {
        cleaner.start();
        // A failed ASSERT inside a lambda returns from the lambda only, so the test itself goes
        // on. The check of the state after the call is what catches a scan that never ended.
        ASSERT_TRUE(pumpUntil([&] { return cleaner.state().kind != Kind::scanning; }));
    };
    openReview();
    // An empty scan has nothing to review.
    EXPECT_EQ(cleaner.state().kind, Kind::nothing);
    EXPECT_EQ(SmartCleanReviewWindow::windowOf(*presenter), nullptr);

    // The presenter is called directly with a made-up review. The cleaner is still in the state
    // "nothing", so this part is about the window and not about the flow.
    presenter->show(review(), cleaner);
    SmartCleanReviewWindow *window = SmartCleanReviewWindow::windowOf(*presenter);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Review Smart Clean"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->width(), 600);
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Within the frame the window manager adds at the first show, which is not known before.
    const auto centred = [&] { return (window->frameGeometry().center() - centre).manhattanLength() <= 6; };
    // The tolerance is the sum of both offsets: a frame 4 pixels off sideways and 2 down passes, 4
    // and 3 does not.
    EXPECT_TRUE(centred()) << window->frameGeometry().x() << "," << window->frameGeometry().y();

    // One item is unticked first, so the empty keep() after the second show proves that the ticks
    // were reset and not merely left alone. content() is asked for anew after each show, since a
    // review may bring a new one.
    window->content()->setItemSelected(QStringLiteral("/h/x/odd"), false);
    presenter->show(review(), cleaner); // shown again: every item ticked
    EXPECT_TRUE(window->content()->keep().isEmpty());
    QApplication::processEvents();
    EXPECT_TRUE(centred()) << "shown again while open: " << window->frameGeometry().x() << "," << window->frameGeometry().y();
    EXPECT_EQ(window->width(), 600);

    // It opens with focus away from the remove button: Space never confirms, Return does.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    clock.passHold();
    // The hold is over by now, so Space fails to confirm because of where the focus is, not
    // because it came too early.
    EXPECT_EQ(QApplication::focusWidget(), window->content()->list());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(window->isVisible());
    // A focused Cancel takes Return as a cancel, not as the window's confirmation.
    window->content()->cancelButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    presenter->show(review(), cleaner);

    // Sent to the window itself, so the key has to work whichever child has the focus.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // Shown again: a Return typed at once is not the user's answer to it (the flow test below
    // has Return confirm a second later).
    presenter->show(review(), cleaner);
    // The stepped clock has not moved since this show, so the Return falls at the very start of
    // the hold. The window must ignore it and stay open.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    window->show();
    window->close();
    EXPECT_FALSE(window->isVisible());
}

namespace {

// Every file and folder under root: relative path -> type and content digest.
QMap<QString, QByteArray> snapshotTree(const QString &root)
{
    QMap<QString, QByteArray> all;
    // Hidden entries are needed for .cache and .local, and System lists links whose target is
    // missing. Links are not followed, so a linked folder appears as one entry and its contents
    // are not counted twice.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray digest;
        // Links are tested first because isDir() looks through them: a link to a folder would
        // otherwise be recorded as "dir", and swapping a folder for a link would go unnoticed.
        if (info.isSymLink())
            digest = "link:" + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            digest = "dir";
        else {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
        // The root is cut off but the slash after it stays, so keys look like
        // "/Library/Caches/big". Lookups in the tests have to start with that slash.
        all.insert(path.mid(root.size()), digest);
    }
    return all;
}

struct FixtureHome {
    // Declared first and so destroyed last: the cleaner goes before the store it points to and
    // before the tree it works on.
    FixtureTree tree;
    QString home;
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    std::shared_ptr<SmartCleaner::Presenter> presenter;
    std::unique_ptr<SmartCleaner> cleaner;

    FixtureHome()
    {
        home = tree.mkdir("home");
        tree.file("home/Library/Caches/big/blob", QByteArray(300'000, 'b'));
        tree.file("home/Library/Caches/small/s", QByteArray(9'000, 's'));
        tree.file("home/Library/Caches/other/o", QByteArray(50'000, 'o'));
        tree.file("home/Library/Logs/app.log", QByteArray(20'000, 'l'));
        tree.file("home/.cache/thumbnails/t.png", QByteArray(70'000, 't'));
        // This file and the one in Application Support must never be offered. They are what the
        // comparison of snapshots watches over.
        tree.file("home/Documents/important.txt", QByteArray("keep me"));
        tree.file("home/Library/Application Support/X/data", QByteArray("data"));
        // The Trash folder exists from the start, so it is part of the first snapshot. If a
        // removal had to create it, the folder itself would count as an unexpected new path.
        tree.mkdir("home/.local/share/Trash");
        presenter = SmartCleanReviewWindow::presenter(settings.get());
        SmartCleaner::Services s;
        s.home = home;
        s.profile = PlatformProfile::linux(home, home + "/.local/share");
        // The profile is copied into the closure, because s is a local that is moved away before
        // the scan runs. The pointer handed to the scanner refers to that copy and lives as long
        // as the function does.
        s.scan = [profile = s.profile](const QString &h, const QList<CleanupCategory> &categories, const QDateTime &now) {
            return CleanupScanner::scan(h, categories, now, nullptr, {}, &profile);
        };
        const QString trash = home + "/.local/share/Trash";
        s.remove = [trash](const QString &path, bool toTrash) {
            if (toTrash)
                Trash(trash).moveToTrash(path);
            else
                Remover::deletePermanently(path);
        };
        // The continuation is dropped, so nothing the cleaner schedules for later ever runs. A
        // finished state stays put until the test has read it.
        s.sleep = [](std::chrono::milliseconds, QObject *, std::function<void()>) {};
        s.settings = settings.get();
        s.presenter = presenter;
        cleaner = std::make_unique<SmartCleaner>(std::move(s));
    }

    SmartCleanReview *tapAndReview(SmartCleanButton &button)
    {
        QTest::mouseClick(button.dome(), Qt::LeftButton, {}, button.dome()->rect().center());
        // A click that started nothing also ends the wait at once, since the state is then not
        // scanning either. The second condition turns that case, a timeout and an empty scan alike
        // into a null result, which callers assert on.
        if (!pumpUntil([&] { return cleaner->state().kind != Kind::scanning; }) || cleaner->state().kind != Kind::reviewing)
            return nullptr;
        SmartCleanReviewWindow *window = SmartCleanReviewWindow::windowOf(*presenter);
        return window ? window->content() : nullptr;
    }
};

} // namespace

TEST(SmartCleanFlow, RemovesExactlyTheKeptItemsOnAFixtureHome)
{
    // Removal uses up the fixture, so each mode gets a home of its own.
    for (bool toTrash : {false, true}) {
        FixtureHome f;
        f.settings->setBool(SmartClean::movesToTrashKey(), toTrash);
        SmartCleanButton button(104, *f.cleaner);
        button.show();
        // Taken before the button is pressed, so the comparison also covers anything that scanning
        // and planning might change.
        const QMap<QString, QByteArray> before = snapshotTree(f.home);
        SmartCleanReview *content = f.tapAndReview(button);
        ASSERT_NE(content, nullptr);
        QStringList offered;
        for (const SmartCleanReview::Section &section : content->sections())
            for (const DiskEntry &e : section.items)
                offered << e.path().mid(f.home.size());
        offered.sort();
        // Sorted, because the sections come in an order of their own. A cache is offered as a
        // whole folder, while in Logs the single file is offered and its folder is not.
        EXPECT_EQ(offered, (QStringList{"/.cache/thumbnails", "/Library/Caches/big", "/Library/Caches/other",
                                        "/Library/Caches/small", "/Library/Logs/app.log"}));
        content->setItemSelected(f.home + "/Library/Caches/small", false);
        content->removeButton()->click();
        ASSERT_TRUE(pumpUntil([&] { return f.cleaner->state().kind != Kind::cleaning; }));
        EXPECT_EQ(f.cleaner->state().kind, Kind::done);
        EXPECT_EQ(f.cleaner->state().items, 4);
        EXPECT_EQ(f.cleaner->state().trashed, toTrash);

        // Nothing but the four items changed; with the Trash, they are there and nothing else is.
        const QMap<QString, QByteArray> after = snapshotTree(f.home);
        const QStringList gone = {"/.cache/thumbnails", "/Library/Caches/big", "/Library/Caches/other", "/Library/Logs/app.log"};
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // The slash in the prefix takes in everything below a removed folder without also
            // matching a sibling whose name merely begins the same way, such as "bigger" beside
            // "big".
            const bool removed = std::any_of(gone.cbegin(), gone.cend(),
                                             [&](const QString &g) { return it.key() == g || it.key().startsWith(g + "/"); });
            if (removed)
                EXPECT_FALSE(after.contains(it.key())) << it.key().toStdString();
            else
                EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        }
        QStringList added;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!before.contains(it.key()))
                added << it.key();
        // Without the Trash any new path fails here, because toTrash is false. With it, new paths
        // may appear only below the Trash folder.
        for (const QString &path : added)
            EXPECT_TRUE(toTrash && path.startsWith("/.local/share/Trash/")) << path.toStdString();
        EXPECT_EQ(QFileInfo::exists(f.home + "/.local/share/Trash/files/big"), toTrash);
    }
}

TEST(SmartCleanFlow, ItemsTurnedIntoLinksBeforeRemovalAreRefused)
{
    FixtureHome f;
    f.tree.mkdir("home/.config/keep");
    f.tree.file("home/.config/keep/settings", QByteArray("precious"));
    SmartCleanButton button(104, *f.cleaner);
    SmartCleanReview *content = f.tapAndReview(button);
    ASSERT_NE(content, nullptr);
    // Between planning and removal: one item becomes a link to the user's Documents, and the
    // logs folder becomes a link into the Trash (a protected area).
    Remover::deletePermanently(f.home + "/Library/Caches/big");
    f.tree.symlink("home/Library/Caches/big", f.home + "/Documents");
    Remover::deletePermanently(f.home + "/Library/Logs");
    f.tree.mkdir("home/.local/share/Trash/files/app.log");
    f.tree.symlink("home/Library/Logs", f.home + "/.local/share/Trash/files");
    // Taken after the swap, so it records the links themselves. The plan was made earlier and
    // still lists the old paths.
    const QMap<QString, QByteArray> before = snapshotTree(f.home);

    content->removeButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return f.cleaner->state().kind != Kind::cleaning; }));
    // Three of five went; the two refused count as failures.
    EXPECT_EQ(f.cleaner->state().kind, Kind::done);
    // Of the five planned, small, other and thumbnails go. The planned path of app.log still leads
    // to something, through the new link, so it is refused for where it leads and not because it
    // is missing.
    EXPECT_EQ(f.cleaner->state().items, 3);
    const QMap<QString, QByteArray> after = snapshotTree(f.home);
    EXPECT_EQ(after.value("/Library/Caches/big"), before.value("/Library/Caches/big"));
    EXPECT_EQ(after.value("/Documents/important.txt"), before.value("/Documents/important.txt"));
    EXPECT_TRUE(after.contains("/.local/share/Trash/files/app.log"));
    EXPECT_FALSE(after.contains("/Library/Caches/small"));
}

// Return typed on as the review appears (meant for the window the user was in) never
// confirms: only a press that starts a second after the window came forward does.
TEST(SmartCleanFlow, AReturnTypedAsTheReviewAppearsRemovesNothing)
{
    using namespace std::chrono_literals;
    SteppedArmingClock clock;
    FixtureHome f;
    SmartCleanButton button(104, *f.cleaner);
    button.show();
    const QMap<QString, QByteArray> before = snapshotTree(f.home);
    ASSERT_NE(f.tapAndReview(button), nullptr);
    SmartCleanReviewWindow *window = SmartCleanReviewWindow::windowOf(*f.presenter);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    SmartCleanReview *content = window->content();
    // The times below are counted from here, once the window is active.
    const qint64 shown = clock.now;
    // Pending events run first, so a confirmation that was only queued would show. The content
    // pointer is compared too, because a review closed and opened again would otherwise look
    // untouched.
    const auto nothingHappened = [&](const char *when) {
        QApplication::processEvents();
        EXPECT_EQ(f.cleaner->state().kind, Kind::reviewing) << when;
        EXPECT_TRUE(window->isVisible()) << when;
        EXPECT_EQ(window->content(), content) << when;
    };

    // Held from before: the first press, then its repeats and its release after the second.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(QApplication::focusWidget(), &held);
    // All three times lie within the first second. Return and the keypad's Enter go to the focused
    // widget, and another Return goes to the window, so neither route may confirm.
    for (const std::chrono::milliseconds at : {0ms, 100ms, 500ms}) {
        clock.now = shown + at.count();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(QApplication::focusWidget(), key);
        QTest::keyClick(window, Qt::Key_Return);
        nothingHappened(QByteArray::number(qint64(at.count())).constData());
    }
    // A click on the remove button in that second.
    QTest::mouseClick(content->removeButton(), Qt::LeftButton);
    nothingHappened("a click");
    clock.now = shown + 1200;
    // The hold has passed at 1200 ms, so time alone no longer blocks these. They must be ignored
    // because they are marked as repeats of a key that went down too early.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(QApplication::focusWidget(), &repeat);
    }
    // Its repeats as X sends them on a busy machine, past two seconds: a release and a press of
    // one time each, the press not saying it repeats.
    for (quint64 time = 90'000; time < 90'000 + 40 * 33 && window->isVisible(); time += 33) {
        clock.now += 33;
        for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
            QKeyEvent repeat(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            repeat.setTimestamp(time);
            QApplication::sendEvent(QApplication::focusWidget(), &repeat);
        }
    }
    ASSERT_TRUE(window->isVisible()) << "confirmed by a key held from before";
    // This release has no press paired with it, so the held key really is up and the next Return
    // counts as a press of its own.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(QApplication::focusWidget(), &release);
    nothingHappened("a key held from before");
    settle();
    EXPECT_EQ(snapshotTree(f.home), before);

    // A press of its own at 1.2 s confirms.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return f.cleaner->state().kind != Kind::cleaning; }));
    EXPECT_EQ(f.cleaner->state().kind, Kind::done);
    // Nothing was unticked, so all five go, including those that the earlier keys and the click
    // left alone.
    EXPECT_EQ(f.cleaner->state().items, 5);
}
