// The uninstall sheet: protected and name-matched rows, the count line and the button, and
// the running banner over a fixture application whose program really runs.
#include "DisplayText.h"
#include "DrawnText.h"
#include "RemovalButton.h"
#include "SettingsStore.h"
#include "TrashChoice.h"
#include "UninstallSheet.h"

#include "../app/AppTestSupport.h"
#include "ArmingClock.h"
#include "Fixtures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable. The last argument of posix_spawn below
// passes it on, so the child gets the test's own environment.
extern char **environ;

namespace {

// Builds one area as a folder with a single file "f" of the given size, so the folder's total is
// exactly that number. Set inferred for an area that was matched by name only.
ApplicationArea area(const QString &path, const QString &title, ApplicationDataKind kind, qint64 bytes, bool inferred = false)
{
    return ApplicationArea{ApplicationLocation{path, title, kind, inferred}, folderEntry(path, {fileEntry(path + "/f", bytes)})};
}

// An analysed application at bundle with four areas: the bundle, a cache, a name-matched
// support folder and a protected system folder.
void analysed(AppModel &model, const QString &bundle, const QString &library)
{
    const InstalledApplication app{QStringLiteral("Fixture"), QStringLiteral("org.example.Fixture"), bundle};
    ApplicationReport report;
    report.application = app;
    // The sizes are chosen so that each selection has its own total: bundle and cache give 7 MB,
    // and the support folder makes it 8 MB. The protected folder's 0.5 MB would show in the count
    // if it were ever included.
    report.areas = {area(bundle, QStringLiteral("Application"), ApplicationDataKind::bundle, 5'000'000),
                    area(library + "/Caches/org.example.Fixture", QStringLiteral("Caches"), ApplicationDataKind::cache, 2'000'000),
                    area(library + "/Application Support/Fixture", QStringLiteral("Support files"), ApplicationDataKind::support,
                         1'000'000, true),
                    area(QStringLiteral("/usr/share/fixture"), QStringLiteral("Shared data"), ApplicationDataKind::settings, 500'000)};
    model.setApplications({app});
    model.setApplicationID(bundle);
    // Reports are keyed by the bundle path, the same string that serves as the application's ID.
    model.setApplicationReports({{bundle, report}});
}

// The row of the area with this title, or -1.
int rowNamed(const UninstallSheet &sheet, const QString &title)
{
    for (int row = 0; row < sheet.areaCount(); ++row)
        if (sheet.areaTitle(row) == title)
            return row;
    // Callers check for -1 before they use the row where a missing title is possible in the setup
    // under test.
    return -1;
}

// Clicks the area's row as the user does.
void clickRow(UninstallSheet &sheet, int row)
{
    QAbstractItemView *list = sheet.areaList();
    // A row scrolled out of view has a rectangle outside the viewport, and a click at its centre
    // would miss it.
    list->scrollTo(list->model()->index(row, 0));
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    // The click goes to the viewport and not to the list, because an item view takes its mouse
    // events there and visualRect uses the viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

TEST(UninstallSheet, RowsSelectionCountAndButton)
{
    ModelFixture f;
    f.model->environment(); // the fixture's own home
    analysed(*f.model, QStringLiteral("/home/test/Applications/Fixture.app"), QStringLiteral("/home/test/Library"));
    // Opens the review and makes the starting selection, which the sheet then shows. It runs
    // before the sheet is built.
    f.model->reviewUninstall();
    ASSERT_TRUE(f.model->showUninstall());
    // Time for the click hold is stepped by hand, so the test passes the first second without
    // waiting for it.
    SteppedArmingClock clock;
    UninstallSheet sheet(*f.model);
    sheet.setRunning(false);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    clock.passHold(); // the sheet's first second, in which no click acts
    // The two escapes are Unicode's first strong isolate and its closing mark. They keep the
    // direction of a name's text from reordering the words around it.
    EXPECT_EQ(sheet.titleText(), QStringLiteral("Uninstall \u2068Fixture\u2069"));
    ASSERT_EQ(sheet.areaCount(), 4);
    EXPECT_EQ(sheet.areaTitle(0), QStringLiteral("Application")) << "the bundle first";

    // Protected: cannot be ticked, with its help.
    const int shared = rowNamed(sheet, QStringLiteral("Shared data"));
    ASSERT_GE(shared, 0);
    EXPECT_FALSE(sheet.areaEnabled(shared));
    EXPECT_FALSE(sheet.areaTicked(shared));
    EXPECT_TRUE(sheet.areaToolTip(shared).contains(QStringLiteral("Protected location")));
    // A click on the disabled row must leave the model alone too, not only the tick that is drawn.
    clickRow(sheet, shared);
    EXPECT_FALSE(f.model->uninstallSelection().contains(QStringLiteral("/usr/share/fixture")));

    // Name match: unticked, and ticking it counts at once.
    const int support = rowNamed(sheet, QStringLiteral("Support files"));
    ASSERT_GE(support, 0);
    EXPECT_FALSE(sheet.areaTicked(support));
    // The starting selection is the bundle and the cache: 5 MB + 2 MB. The name match and the
    // protected folder are left out.
    EXPECT_EQ(sheet.countText(), QStringLiteral("2 item(s) · 7 MB"));
    EXPECT_TRUE(sheet.removalButton()->isEnabled());
    clickRow(sheet, support);
    // The model is checked before flush and the sheet after it: the click reaches the selection at
    // once, while flush brings the rows and the count line up to date.
    EXPECT_TRUE(f.model->uninstallSelection().contains(QStringLiteral("/home/test/Library/Application Support/Fixture")));
    sheet.flush();
    EXPECT_TRUE(sheet.areaTicked(support));
    EXPECT_EQ(sheet.countText(), QStringLiteral("3 item(s) · 8 MB"));

    // Unticking everything disables the button; one tick enables it unless the app runs. Space
    // flips the current row.
    for (int row = 0; row < sheet.areaCount(); ++row)
        if (sheet.areaTicked(row))
            clickRow(sheet, row);
    sheet.flush();
    // The protected row was never ticked, so the loop skips it and still ends with nothing
    // selected.
    EXPECT_EQ(sheet.countText(), QStringLiteral("0 item(s) · Zero KB"));
    EXPECT_FALSE(sheet.removalButton()->isEnabled());
    const int caches = rowNamed(sheet, QStringLiteral("Caches"));
    sheet.areaList()->setFocus();
    // Space acts on the current row, so the row is made current first, without a click that would
    // tick it by itself.
    sheet.areaList()->setCurrentIndex(sheet.areaList()->model()->index(caches, 0));
    QTest::keyClick(sheet.areaList(), Qt::Key_Space);
    EXPECT_TRUE(f.model->uninstallSelection().contains(QStringLiteral("/home/test/Library/Caches/org.example.Fixture")));
    sheet.flush();
    EXPECT_TRUE(sheet.removalButton()->isEnabled());
    // One item is still ticked here, so it is the running state alone that disables the button.
    sheet.setRunning(true);
    EXPECT_TRUE(sheet.bannerShown());
    EXPECT_FALSE(sheet.removalButton()->isEnabled());

    // The shared choice, and Cancel keeps the selection.
    sheet.trashChoice()->checkBox()->click();
    EXPECT_EQ(sheet.removalButton()->text(), QStringLiteral("Delete Permanently"));
    // A copy taken before Cancel, to compare with the selection after the sheet has closed.
    const QSet<QString> before = f.model->uninstallSelection();
    sheet.cancelButton()->click();
    EXPECT_FALSE(f.model->showUninstall());
    EXPECT_EQ(f.model->uninstallSelection(), before);
}

TEST(UninstallSheet, HelpByKind)
{
    // The second argument decides first: with false the help names the protected location and not
    // the kind. With true, as below, the text depends on the kind.
    EXPECT_EQ(UninstallSheet::areaHelp(ApplicationDataKind::cache, false), QStringLiteral("Protected location"));
    EXPECT_EQ(UninstallSheet::areaHelp(ApplicationDataKind::logs, true),
              QStringLiteral("Diagnostic history. Keep logs you need for troubleshooting."));
    EXPECT_EQ(UninstallSheet::areaHelp(ApplicationDataKind::settings, true),
              QStringLiteral("Contains settings or saved state. Removing items may reset preferences or lose work."));
}

TEST(UninstallSheet, NoApplicationNoContentAndUnanalysedShowsNothingToRemove)
{
    ModelFixture f;
    // No application in the list has this ID, so the sheet has no title and its removal button is
    // null.
    f.model->setApplicationID(QStringLiteral("/nowhere.app"));
    UninstallSheet empty(*f.model);
    EXPECT_TRUE(empty.titleText().isEmpty());
    EXPECT_FALSE(empty.removalButton());

    const InstalledApplication app{QStringLiteral("Plain"), QStringLiteral("org.example.Plain"), QStringLiteral("/home/test/Plain.app")};
    f.model->setApplications({app});
    f.model->setApplicationID(app.path);
    // This application is listed but has no report. The sheet is built in full, with a title and a
    // button, but has no areas, so the button exists and is disabled.
    UninstallSheet unanalysed(*f.model);
    EXPECT_EQ(unanalysed.areaCount(), 0);
    EXPECT_EQ(unanalysed.countText(), QStringLiteral("0 item(s) · Zero KB"));
    EXPECT_FALSE(unanalysed.removalButton()->isEnabled());
}

// The application found running in the sheet's first second: "Move to Trash" is disabled then
// and stays disabled (and drawn so) after the second in which it was drawn held; no click takes.
TEST(UninstallSheet, FoundRunningInItsFirstSecondTheButtonStaysDisabled)
{
    using namespace std::chrono_literals;
    ModelFixture f;
    analysed(*f.model, QStringLiteral("/home/test/Applications/Fixture.app"), QStringLiteral("/home/test/Library"));
    f.model->reviewUninstall();
    SteppedArmingClock clock;
    UninstallSheet sheet(*f.model);
    // Stops the sheet's own look for the running application, so that only the setRunning calls
    // here decide the state.
    sheet.stopWatching();
    sheet.setRunning(false);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    QAbstractButton *button = sheet.removalButton();
    ASSERT_TRUE(button->isEnabled());
    // Well inside the first second, so the button is enabled but still held.
    clock.pass(300ms);
    button->grab(); // drawn held
    // The state changes while the hold is still on, so the end of the hold must not enable the
    // button again.
    sheet.setRunning(true);
    ASSERT_FALSE(button->isEnabled());
    const QImage disabled = button->grab().toImage();
    // 300 ms + 2200 ms = 2.5 s, well past the end of the hold. The events are then processed so
    // that a late repaint or state change would take effect before the checks.
    clock.pass(2200ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->isEnabled()) << "at 2.5 s";
    // Compares the whole picture, because a button could be disabled and still be drawn as if it
    // were ready.
    EXPECT_EQ(button->grab().toImage(), disabled);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(f.model->showUninstall());
}

// While the areas go, on a worker, the sheet stays open, counts them and lets nothing change the
// run but Cancel, which stops it after the area under way.
TEST(UninstallSheet, ShowsTheRunAndCancelStopsIt)
{
    QThread *const gui = QThread::currentThread();
    // The counters and the gate are shared pointers captured by value, so they live as long as the
    // function that the model keeps and the worker calls.
    auto entered = std::make_shared<std::atomic<int>>(0);
    auto onGui = std::make_shared<std::atomic<int>>(0);
    auto open = std::make_shared<std::atomic<bool>>(false);
    const auto settings = SettingsStore::inMemory();
    // The first function is the one called for moves to the Trash, and it waits until the test
    // opens the gate. The second does nothing, as this run does not use it.
    AppModel model(
        [gui, entered, onGui, open](const QString &) {
            // Counted before the wait, so the test can tell that an area is under way while it is
            // being held.
            ++*entered;
            // Never held on the GUI thread: nothing would open it there.
            if (QThread::currentThread() == gui) {
                ++*onGui;
                return;
            }
            while (!*open)
                QThread::msleep(1);
        },
        [](const QString &) {}, *settings, fakeEnvironment());
    analysed(model, QStringLiteral("/home/test/Applications/Fixture.app"), QStringLiteral("/home/test/Library"));
    model.reviewUninstall();
    UninstallSheet sheet(model);
    sheet.stopWatching();
    ASSERT_TRUE(sheet.removalButton()->isEnabled());

    sheet.removalButton()->click();
    // From here the first area is held in the worker, so the checks below see a run that cannot
    // move on.
    ASSERT_TRUE(waitUntil([&] { return *entered == 1; }, 30000));
    // A count above 0 would mean that the removal ran on the GUI thread, where it would freeze the
    // sheet.
    EXPECT_EQ(*onGui, 0);
    // Two areas are selected, the bundle and the cache. The first has begun but is not finished,
    // so the count is still 0.
    EXPECT_EQ(sheet.countText(), QStringLiteral("Moving to Trash… 0 of 2"));
    EXPECT_FALSE(sheet.removalButton()->isEnabled());
    EXPECT_FALSE(sheet.trashChoice()->isEnabled());
    for (int row = 0; row < sheet.areaCount(); ++row)
        EXPECT_FALSE(sheet.areaEnabled(row)) << sheet.areaTitle(row).toStdString();
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());

    // During the run Cancel asks for a stop and leaves the sheet open. With no run it closes the
    // sheet, as the first test shows.
    sheet.cancelButton()->click();
    EXPECT_EQ(sheet.countText(), QStringLiteral("Stopping…")) << "the stop shows at once";
    EXPECT_TRUE(model.showUninstall()) << "the sheet waits for the area under way";
    *open = true;
    ASSERT_TRUE(waitUntil([&] { return !model.removing(); }, 30000));
    // The area under way was finished and the second one never began, so the count stays at 1 of
    // 2.
    EXPECT_EQ(*entered, 1);
    EXPECT_FALSE(model.showUninstall());
    // Only the start of the message is fixed here; the rest of it may change without breaking this
    // test.
    EXPECT_TRUE(model.status().startsWith(QStringLiteral("Stopped uninstalling \u2068Fixture\u2069."))) << model.status().toStdString();
    // The rows come back as they were: the protected one stays disabled.
    EXPECT_TRUE(sheet.areaEnabled(rowNamed(sheet, QStringLiteral("Caches"))));
    EXPECT_FALSE(sheet.areaEnabled(rowNamed(sheet, QStringLiteral("Shared data"))));
}

// A run belongs to its application: a sheet of another one shows nothing of it, starts
// nothing while it goes, and its Cancel only closes it.
TEST(UninstallSheet, AnotherApplicationsSheetLeavesTheRunAlone)
{
    auto entered = std::make_shared<std::atomic<int>>(0);
    auto open = std::make_shared<std::atomic<bool>>(false);
    const auto settings = SettingsStore::inMemory();
    // Every call waits at the gate, so the run is still going while the other application's sheet
    // is opened, used and closed.
    AppModel model(
        [entered, open](const QString &) {
            ++*entered;
            while (!*open)
                QThread::msleep(1);
        },
        [](const QString &) {}, *settings, fakeEnvironment());
    analysed(model, QStringLiteral("/home/test/Applications/Fixture.app"), QStringLiteral("/home/test/Library"));
    const InstalledApplication other{QStringLiteral("Other"), QStringLiteral("org.example.Other"),
                                     QStringLiteral("/home/test/Applications/Other.app")};
    ApplicationReport report;
    report.application = other;
    report.areas = {area(other.path, QStringLiteral("Application"), ApplicationDataKind::bundle, 3'000'000)};
    // The new report is added to a copy of the map that holds the first one, and the whole map is
    // then set, so both applications have a report.
    QHash<QString, ApplicationReport> reports = model.applicationReports();
    reports.insert(other.path, report);
    model.setApplicationReports(reports);
    model.setApplications({model.applications().first(), other});
    // The first application is still the chosen one, so the review and the run below belong to it.
    model.reviewUninstall();
    {
        // This sheet lives only long enough to start the run. The run must go on in the model
        // after the sheet is destroyed.
        UninstallSheet sheet(model);
        sheet.stopWatching();
        sheet.removalButton()->click();
    }
    ASSERT_TRUE(waitUntil([&] { return *entered == 1; }, 30000));
    model.setShowUninstall(false); // the running sheet closed

    model.setApplicationID(other.path);
    UninstallSheet otherSheet(model);
    otherSheet.stopWatching();
    EXPECT_EQ(otherSheet.titleText(), QStringLiteral("Uninstall \u2068Other\u2069"));
    // The other application has nothing ticked yet, and the line must not show the progress of the
    // run that is under way.
    EXPECT_EQ(otherSheet.countText(), QStringLiteral("0 item(s) · Zero KB"));
    // The selection is set in the model directly, so flush is needed before the sheet shows it.
    model.setUninstallSelection({other.path});
    otherSheet.flush();
    EXPECT_EQ(otherSheet.countText(), QStringLiteral("1 item(s) · 3 MB"));
    // An item is ticked and this application is not running, so only the other run can be what
    // disables the button.
    EXPECT_FALSE(otherSheet.removalButton()->isEnabled()) << "one uninstall at a time";
    // The rows stay usable, unlike those of the sheet whose own application is being removed.
    EXPECT_TRUE(otherSheet.areaEnabled(0));
    otherSheet.cancelButton()->click();
    *open = true;
    ASSERT_TRUE(waitUntil([&] { return !model.removing(); }, 30000));
    // Both selected areas were handled. If this Cancel had stopped the run, the count would have
    // stayed at 1, as in the test before.
    EXPECT_EQ(*entered, 2) << "the run went on to its end";
    EXPECT_EQ(model.applicationID(), other.path) << "the application chosen meanwhile stays chosen";
}

// A fixture bundle whose program is a copy of sleep: the banner shows within about a second,
// "Quit" ends the program, and the banner goes again.
TEST(UninstallSheet, RunningApplicationBannerAndQuit)
{
    FixtureTree t;
    const QString bundle = t.mkdir("Applications/Fixture.app");
    const QString program = t.mkdir("Applications/Fixture.app/Contents/MacOS") + "/Fixture";
    // Copying the program into the bundle makes the process that runs later a program of the
    // fixture application itself.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    // The owner needs the execute right, or the spawn below fails.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    AppModel::Environment env = fakeEnvironment();
    env.home = t.mkdir("home");
    // The standard services take the place of the fake ones, because this test deals with a real
    // process.
    env.removal = RemovalServices::standard();
    const auto settings = SettingsStore::inMemory();
    // Both removal functions do nothing, so no file is removed whatever the sheet does.
    AppModel model([](const QString &) {}, [](const QString &) {}, *settings, env);
    analysed(model, bundle, env.home + "/Library");
    model.reviewUninstall();

    // The encoded path is kept in a variable of its own because argv points into it and it must
    // outlive the spawn.
    const QByteArray path = QFile::encodeName(program);
    // The list must end with a null pointer. The argument 30 makes the program end by itself after
    // 30 seconds, far longer than the waits below need.
    char *argv[] = {const_cast<char *>(path.constData()), const_cast<char *>("30"), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself and does not set errno, so 0 is the only
    // success.
    ASSERT_EQ(posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ), 0);

    SteppedArmingClock clock;
    UninstallSheet sheet(model);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    clock.passHold();
    EXPECT_EQ(QApplication::focusWidget(), sheet.cancelButton()) << "the sheet opens on Cancel";
    // This wait is in real time and apart from the stepped clock, which only moves the click hold.
    EXPECT_TRUE(waitUntil([&] { return sheet.bannerShown(); }, 1500)) << "no banner for a running program";
    EXPECT_FALSE(sheet.removalButton()->isEnabled());
    // The pointer is checked before its text is read and before it is clicked.
    ASSERT_TRUE(sheet.quitButton());
    EXPECT_EQ(sheet.quitButton()->text(), QStringLiteral("Quit \u2068Fixture\u2069"));
    // Shown after the sheet came forward, it waits a second of its own.
    clock.passHold();
    QTest::mouseClick(sheet.quitButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), sheet.quitButton()) << "a click focuses it";
    int status = 0;
    bool reaped = false;
    // The program is the test's own child, so it stays in the process table until it is reaped
    // here. With WNOHANG the call returns 0 while the child runs and its pid once it has ended.
    // The single = is meant: it stores the result for the cleanup below.
    EXPECT_TRUE(waitUntil([&] { return reaped = waitpid(pid, &status, WNOHANG) == pid; }, 3000));
    // Ended by SIGTERM, so it was asked to quit. A sleep that simply ran out would have exited
    // normally.
    EXPECT_TRUE(reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !sheet.bannerShown(); }, 2500)) << "the banner stayed after the program ended";
    // The selection was kept all along, so the button comes back as soon as the program is gone.
    EXPECT_TRUE(sheet.removalButton()->isEnabled());
    // The focused Quit went with the banner: focus is on Cancel, which takes Return.
    EXPECT_EQ(QApplication::focusWidget(), sheet.cancelButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(model.showUninstall());
    // Only our own child, and only while it is still ours to reap.
    if (!reaped) {
        kill(pid, SIGKILL);
        // This waits without WNOHANG, so the killed child is reaped before the test ends.
        waitpid(pid, &status, 0);
    }
}

TEST(UninstallSheet, HostileNamesNeverAct)
{
    // Each name gets a fresh model and sheet, so nothing left by one name can affect the next.
    for (const QString &name : DrawnText::hostileNames()) {
        ModelFixture f;
        const QString bundle = "/home/test/Applications/" + name + ".app";
        const InstalledApplication app{name, QStringLiteral("org.example.Hostile"), bundle};
        ApplicationReport report;
        report.application = app;
        // The name goes into the application, the bundle path, and the title and path of a second
        // area, so it reaches the title, the rows and their help in one pass.
        report.areas = {area(bundle, QStringLiteral("Application"), ApplicationDataKind::bundle, 5'000'000),
                        area("/home/test/Library/Caches/" + name, name, ApplicationDataKind::cache, 2'000'000, true)};
        f.model->setApplications({app});
        f.model->setApplicationID(bundle);
        f.model->setApplicationReports({{bundle, report}});
        f.model->reviewUninstall();
        UninstallSheet sheet(*f.model);
        // The banner and its Quit button show the name too, so they are brought up for the check.
        sheet.setRunning(true);
        sheet.resize(700, 700);
        sheet.show();
        // Lets the layout and the first paint happen before the texts are collected.
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet.titleText(), "Uninstall " + DisplayText::isolated(name));
        // Both checks must give an empty list. The name is added to the message because the loop
        // would otherwise not say which one failed.
        EXPECT_EQ(DrawnText::acting(DrawnText::held(&sheet)), QStringList()) << name.toStdString();
        EXPECT_EQ(DrawnText::acting(DrawnText::painted(&sheet)), QStringList()) << name.toStdString();
    }
}
