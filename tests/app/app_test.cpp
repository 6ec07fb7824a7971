#include "AppTestSupport.h"

#include "../menubar/MenubarFixture.h"
#include "App.h"
#include "AppInfo.h"
#include "ArmingClock.h"
#include "Brand.h"
#include "Fixtures.h"
#include "MainView.h"
#include "MenuBarPanel.h"
#include "SmartCleanReviewWindow.h"
#include "SmartCleaner.h"
#include "Trash.h"
#include "WindowFit.h"

#include <QApplication>
#include <QWindow>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Recorder {
    QStringList calls;
    std::function<void()> click;
    bool notifications = false;

    ShellServices services()
    {
        ShellServices s;
        s.telemetryLaunch = [this] { calls << QStringLiteral("telemetry"); };
        s.restoreFloatingMonitor = [this] { calls << QStringLiteral("floating"); };
        s.startUpdater = [this] { calls << QStringLiteral("updater"); };
        s.notificationsAvailable = [this] {
            calls << QStringLiteral("notifications?");
            return notifications;
        };
        s.setNotificationClickHandler = [this](std::function<void()> handler) {
            calls << QStringLiteral("clickHandler");
            click = std::move(handler);
        };
        return s;
    }
};

// Runs the event loop until the app ends it (0), or a guard does (1) long after a quit would have.
int execUntilQuit()
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(20000);
    return QCoreApplication::exec();
}

App::Options options(QJsonObject info = {})
{
    App::Options o;
    o.moveToTrash = [](const QString &) {};
    o.deletePermanently = [](const QString &) {};
    o.environment = fakeEnvironment();
    o.appInfo = std::move(info);
    o.useTray = false;
    return o;
}

TEST(App, StartupSequenceRunsInOrder)
{
    struct Case {
        const char *name;
        QJsonObject info;
        bool notifications;
        QStringList expected;
    };
    const QJsonObject feed{{QStringLiteral("SUFeedURL"), QStringLiteral("https://updates.example/appcast.xml")}};
    const QJsonObject emptyFeed{{QStringLiteral("SUFeedURL"), QString()}};
    const Case cases[] = {
        {"feed and notifications", feed, true,
         {QStringLiteral("telemetry"), QStringLiteral("floating"), QStringLiteral("updater"), QStringLiteral("notifications?"),
          QStringLiteral("clickHandler")}},
        {"no feed", QJsonObject(), true,
         {QStringLiteral("telemetry"), QStringLiteral("floating"), QStringLiteral("notifications?"), QStringLiteral("clickHandler")}},
        {"empty feed, no notifications", emptyFeed, false,
         {QStringLiteral("telemetry"), QStringLiteral("floating"), QStringLiteral("notifications?")}},
    };
    for (const Case &c : cases) {
        Recorder r;
        r.notifications = c.notifications;
        auto settings = SettingsStore::inMemory();
        App app(r.services(), *settings, options(c.info));
        app.finishLaunching();
        EXPECT_EQ(r.calls, c.expected) << c.name;
    }
}

TEST(App, NotificationClickOpensOrRecreatesTheWindow)
{
    Recorder r;
    r.notifications = true;
    auto settings = SettingsStore::inMemory();
    App app(r.services(), *settings, options());
    app.finishLaunching();
    ASSERT_TRUE(r.click);

    // Before the window was ever shown: nothing registered, nothing opens.
    r.click();
    EXPECT_EQ(app.mainWindow(), nullptr);

    app.showMainWindow();
    ASSERT_NE(app.mainWindow(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return app.hasMainWindowOpener(); }));
    AppModel *model = &app.model();

    // Closed: the window goes, the model stays; a click brings a new window over the same model.
    app.mainWindow()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.mainWindow(), nullptr);
    r.click();
    ASSERT_NE(app.mainWindow(), nullptr);
    EXPECT_TRUE(app.mainWindow()->isVisible());
    EXPECT_EQ(&app.model(), model);
}

TEST(App, WithoutATrayClosingTheLastWindowQuits)
{
    Recorder r;
    auto settings = SettingsStore::inMemory();
    App app(r.services(), *settings, options());
    EXPECT_EQ(app.trayIcon(), nullptr);
    EXPECT_FALSE(app.keepsRunningWithoutWindows());
}

// The tray is settled after the window is shown: without a tray here (offscreen), the window
// already open gets the status line's button that opens the panel.
TEST(App, TheWindowShowsFirstAndGetsThePanelButtonWhenNoTrayComes)
{
    Recorder r;
    ShellServices services = r.services();
    services.makeTrayPanel = [](AppModel &, QWidget *parent) { return new QWidget(parent); };
    auto settings = SettingsStore::inMemory();
    App::Options o = options();
    o.useTray = true;
    App app(std::move(services), *settings, std::move(o));
    QSignalSpy settled(&app, &App::traySettled);
    app.start();
    ASSERT_NE(app.mainWindow(), nullptr);
    EXPECT_TRUE(app.mainWindow()->isVisible());
    const auto liveStatus = [&app] {
        const QList<QToolButton *> buttons = app.mainWindow()->findChildren<QToolButton *>();
        return std::count_if(buttons.begin(), buttons.end(), [](QToolButton *b) { return b->accessibleName() == "Live status"; });
    };
    if (app.tray() == App::Tray::pending) {
        EXPECT_EQ(liveStatus(), 0) << "the tray may still come";
        ASSERT_TRUE(settled.wait(10000));
    }
    EXPECT_EQ(app.tray(), App::Tray::none);
    EXPECT_EQ(app.trayIcon(), nullptr);
    EXPECT_EQ(liveStatus(), 1);
    app.mainWindow()->close();
    QGuiApplication::setQuitOnLastWindowClosed(true); // as start() found it
}

TEST(App, FirstStartUsesTheDefaults)
{
    Recorder r;
    auto settings = SettingsStore::inMemory();
    App app(r.services(), *settings, options());
    app.showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    const QRect area = app.mainWindow()->screen()->availableGeometry();
    const QMargins frame = app.mainWindow()->windowHandle()->frameMargins();
    EXPECT_EQ(app.mainWindow()->size(), MainView::kDefaultSize.boundedTo(WindowFit::room(area, frame)));
    EXPECT_TRUE(app.model().removalMovesToTrash());
    app.mainWindow()->close();
}

// Ctrl+Q quits from any window of the app, a sheet or a panel included, as "Quit Vellumo"
// does: the running event loop ends. Without it the loop runs on until the guard ends it.
TEST(App, CtrlQQuitsFromAnyWindow)
{
    struct Case {
        const char *where;
        std::function<QWidget *(App &app)> open; // the window that then takes the key
    };
    std::unique_ptr<QWidget> other;
    const QList<Case> cases = {
        {"main window", [](App &app) -> QWidget * { return app.mainWindow(); }},
        {"a window of its own, a field focused",
         [&](App &) -> QWidget * {
             other = std::make_unique<QWidget>(nullptr, Qt::Window);
             auto *field = new QLineEdit(other.get());
             other->show();
             field->setFocus();
             return field;
         }},
        {"tray panel",
         [](App &app) -> QWidget * {
             app.showTrayPanelAt(QRect(), App::PanelOpening::byKeyboard);
             return app.trayPanel();
         }},
        {"sheet over the main window",
         [](App &app) -> QWidget * {
             auto *sheet = new QMessageBox(QMessageBox::Warning, QStringLiteral("Remove?"), QString(),
                                           QMessageBox::Cancel, app.mainWindow());
             sheet->setWindowModality(Qt::WindowModal);
             sheet->setAttribute(Qt::WA_DeleteOnClose);
             sheet->show();
             return sheet->button(QMessageBox::Cancel);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        Recorder r;
        ShellServices services = r.services();
        services.makeTrayPanel = [](AppModel &, QWidget *parent) { return new QWidget(parent); };
        auto settings = SettingsStore::inMemory();
        App app(std::move(services), *settings, options());
        app.start();
        bool pressed = false;
        QTimer::singleShot(0, &app, [&] {
            QWidget *window = c.open(app);
            ASSERT_NE(window, nullptr);
            QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            pressed = true;
        });
        EXPECT_EQ(execUntilQuit(), 0);
        EXPECT_TRUE(pressed);
        other.reset();
    }
    QGuiApplication::setQuitOnLastWindowClosed(true); // as start() found it
}

// Quit ends the app with Smart Clean's review window open, a window that keeps itself when
// closed (it hides for the next review): Ctrl+Q in it, in the main window or in a modal message
// box that refuses its close too, and "Quit Vellumo" in the tray panel, each end the running
// loop at once, and the review window was closed on the way. Without it the loop runs on until
// the guard ends it.
TEST(App, QuitEndsTheAppWithSmartCleansReviewOpen)
{
    struct Case {
        const char *how;
        std::function<void(App &app, QWidget *review)> quit;
        bool pastItsFirstSecond = true;
    };
    const QList<Case> cases = {
        {"Ctrl+Q in the review", [](App &, QWidget *review) { QTest::keyClick(review, Qt::Key_Q, Qt::ControlModifier); }},
        // Quitting changes nothing in the window: it is no key the window's first second holds back.
        {"Ctrl+Q in the review's first second",
         [](App &, QWidget *review) { QTest::keyClick(review, Qt::Key_Q, Qt::ControlModifier); }, false},
        {"Ctrl+Q in the main window",
         [](App &app, QWidget *) { QTest::keyClick(app.mainWindow(), Qt::Key_Q, Qt::ControlModifier); }},
        {"the tray panel's Quit Vellumo",
         [](App &app, QWidget *) {
             app.showTrayPanelAt(QRect(), App::PanelOpening::byKeyboard);
             auto *panel = qobject_cast<MenuBarPanel *>(app.trayPanel());
             ASSERT_NE(panel, nullptr);
             QAction *quit = panel->moreMenu()->menu()->actions().last();
             ASSERT_EQ(quit->text(), QStringLiteral("Quit Vellumo"));
             quit->trigger();
         }},
        {"Ctrl+Q in a message box of its own loop, which refuses its close (it has no escape button)",
         [](App &app, QWidget *) {
             QMessageBox box(QMessageBox::Warning, QStringLiteral("Remove?"), QString(),
                             QMessageBox::Yes | QMessageBox::Apply, app.mainWindow());
             QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Q, Qt::ControlModifier); });
             box.exec();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        SteppedArmingClock clock;
        StatusFixture status;
        Recorder r;
        ShellServices services = r.services();
        services.makeTrayPanel = [&status](AppModel &model, QWidget *parent) -> QWidget * {
            MenuBarPanel::Environment env;
            env.accent = [] { return QColor(Qt::green); };
            env.alertRule = [] { return StorageAlertRule::defaultRule(); };
            env.largeFileMegabytes = [] { return qint64(100); };
            env.largeFileLabel = [](qint64 mb) { return QString::number(mb) + " MB"; };
            env.trackActivity = [](const QString &) {};
            env.setSmartCleanerModel = [](AppModel *) {};
            env.floating = [] { return false; };
            env.toggleFloating = [] {};
            env.reveal = [](const QString &) { return true; };
            return new MenuBarPanel(*status.status, model, env, parent);
        };
        auto settings = SettingsStore::inMemory();
        App app(std::move(services), *settings, options());
        app.start();

        const std::shared_ptr<SmartCleaner::Presenter> presenter = SmartCleanReviewWindow::presenter(settings.get());
        SmartCleaner::Services cleaning;
        cleaning.settings = settings.get();
        cleaning.presenter = presenter;
        SmartCleaner cleaner(std::move(cleaning));
        SmartClean::Plan plan;
        plan.items.append(DiskEntry(QStringLiteral("/home/test/Library/Caches/org.example.Cache"), 4096, true, false,
                                    std::nullopt, {}, false));
        plan.foundBytes = 4096;
        cleaner.setModel(&app.model());

        bool quitAsked = false;
        QPointer<QWidget> review;
        QTimer::singleShot(0, &app, [&] {
            presenter->show(SmartCleaner::Review{QUuid::createUuid(), plan}, cleaner);
            review = SmartCleanReviewWindow::windowOf(*presenter);
            ASSERT_TRUE(review);
            review->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(review));
            if (c.pastItsFirstSecond)
                clock.passHold();
            c.quit(app, review);
            quitAsked = true;
        });
        EXPECT_EQ(execUntilQuit(), 0);
        EXPECT_TRUE(quitAsked);
        EXPECT_TRUE(review && !review->isVisible()) << "the review was not closed";
    }
    QGuiApplication::setQuitOnLastWindowClosed(true); // as start() found it
}

// Quit during a permanent deletion of a large folder stops it between two files: the loop ends
// at once, and once the app is gone its work has ended too (nothing holds the process), with
// the rest of the folder where it was.
TEST(App, QuitStopsADeletionUnderWay)
{
    FixtureTree t;
    const QString home = t.mkdir("home");
    constexpr int kFiles = 20'000;
    const QString big = t.manyFiles("home/work/big", kFiles);
    auto seen = std::make_shared<std::atomic<qint64>>(0);
    App::Options o = options();
    o.environment.home = home;
    o.environment.trashFilesFolder = home + "/.local/share/Trash/files";
    // The app's deletion, counting its files where the test sees them as they go.
    o.deletePermanently = [seen](AppModel::RemovalRequest &request) {
        request.filesDone = seen.get();
        AppModel::defaultDeletePermanently(request);
    };
    Recorder r;
    auto settings = SettingsStore::inMemory();
    {
        App app(r.services(), *settings, std::move(o));
        app.start();
        AppModel &model = app.model();
        const DiskEntry found = listedNow(DiskEntry(big, 0, true, false, std::nullopt, {}, false));
        model.setRemovalMovesToTrash(false);
        model.setPage(Page::find);
        model.setFindResults({found});
        model.setPending({found});
        bool quitAsked = false;
        QTimer::singleShot(0, &app, [&] {
            model.removePending();
            ASSERT_TRUE(model.removing());
            ASSERT_TRUE(waitUntil([&] { return *seen >= 50; }, 30000));
            app.quit();
            quitAsked = true;
        });
        EXPECT_EQ(execUntilQuit(), 0);
        EXPECT_TRUE(quitAsked);
    }
    EXPECT_TRUE(Tasks::workPool().waitForDone(30000));
    const qint64 left = FixtureTree::fileCount(big);
    EXPECT_GT(left, 0) << "the deletion went on to the end";
    EXPECT_EQ(left + *seen, kFiles);
    QGuiApplication::setQuitOnLastWindowClosed(true); // as start() found it
}

namespace {

// A socket file nobody listens on, as a crashed instance leaves it.
void leaveStaleSocket(const QString &name)
{
    {
        SingleInstance crashed(name, name + QStringLiteral(".lock"));
        ASSERT_TRUE(crashed.listen());
    }
    QFile placeholder(name);
    if (!placeholder.exists()) {
        ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
        placeholder.close();
    }
}

} // namespace

// Find's removal of a found file inside a found folder, with the model as the app makes it (its
// window open, its work's helpers among its children when the removal ends): the file goes to
// the Trash, the folder is measured again, and the app lives on.
TEST(App, RemovingAFoundFileInsideAFoundFolder)
{
    FixtureTree t;
    const QString home = t.mkdir("home");
    const QString trash = home + "/.local/share/Trash";
    const QString folder = t.mkdir("home/Documents/proj");
    const QString file = t.file("home/Documents/proj/proj-notes.txt", 30000);
    const QString other = t.file("home/Documents/proj/other.txt", 20000);
    App::Options o = options();
    o.environment.home = home;
    o.environment.trashFilesFolder = trash + "/files";
    o.moveToTrash = [trash](const QString &path) { Trash(trash).moveToTrash(path); };
    Recorder r;
    ShellServices services = r.services();
    AppModel *connected = nullptr;
    services.connectModel = [&connected](AppModel &model) { connected = &model; };
    auto settings = SettingsStore::inMemory();
    App app(std::move(services), *settings, std::move(o));
    app.start();
    AppModel &model = app.model();
    EXPECT_EQ(connected, &model); // the rest of the app follows its removals
    model.setPage(Page::find);
    const qint64 folderBytes = FixtureTree::allocated(file) + FixtureTree::allocated(other);
    model.setFindResults({DiskEntry(folder, folderBytes, true, false, std::nullopt, {}, false),
                          fileEntry(file, FixtureTree::allocated(file))});
    model.setSelected({file});
    ASSERT_TRUE(reviewAndWait(model));
    ASSERT_EQ(model.pending().size(), 1);

    ASSERT_TRUE(removeAndWait(model));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo(trash + "/files/proj-notes.txt").isFile());
    const auto folderSize = [&]() -> qint64 {
        const QList<DiskEntry> found = model.findResults();
        return found.size() == 1 && found[0].path() == folder ? found[0].bytes() : -1;
    };
    EXPECT_TRUE(waitUntil([&] { return folderSize() == FixtureTree::allocated(other); })) << folderSize();
    EXPECT_TRUE(app.mainWindow());
    settle();
}

TEST(SingleInstance, SecondLaunchAsksTheFirstToComeForward)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("vellumo-test.socket"));
    EXPECT_FALSE(SingleInstance::notifyRunning(name, 200));

    SingleInstance first(name, name + QStringLiteral(".lock"));
    ASSERT_TRUE(first.listen());
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    // The second launch runs in this process here; it only needs the first's event loop.
    bool answered = false;
    QTimer::singleShot(0, [&] { answered = SingleInstance::notifyRunning(name, 2000); });
    ASSERT_TRUE(waitUntil([&] { return activated.count() == 1; }));
    EXPECT_TRUE(answered);
}

TEST(SingleInstance, StaleSocketIsReplaced)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("stale.socket"));
    ASSERT_NO_FATAL_FAILURE(leaveStaleSocket(name));
    SingleInstance next(name, name + QStringLiteral(".lock"));
    EXPECT_TRUE(next.listen());
}

TEST(SingleInstance, ClaimHandsOverToALiveInstanceAndTakesOverOnlyAStaleSocket)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("claimed.socket"));
    {
        SingleInstance first(name, name + QStringLiteral(".lock"));
        ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        // The lock is held by the first (another open of it conflicts, even in one process).
        SingleInstance second(name, name + QStringLiteral(".lock"));
        EXPECT_EQ(second.claim(1000), SingleInstance::Claim::handedOver);
        ASSERT_TRUE(waitUntil([&] { return activated.count() == 1; }));
        EXPECT_TRUE(QFile::exists(name));
    }
    // A socket file left behind, nobody answering, no lock held: taken over.
    ASSERT_NO_FATAL_FAILURE(leaveStaleSocket(name));
    SingleInstance next(name, name + QStringLiteral(".lock"));
    EXPECT_EQ(next.claim(1000), SingleInstance::Claim::first);
}

// The lock beside the settings follows the rules of the app's own files: whatever stands in
// its place that is not a file of the user's is set aside, never waited on, and the claim goes on.
TEST(SingleInstance, ALockThatIsNotAFileIsSetAside)
{
    const struct {
        const char *name;
        std::function<bool(const QByteArray &)> make;
    } cases[] = {
        {"a FIFO", [](const QByteArray &path) { return ::mkfifo(path.constData(), 0600) == 0; }},
        {"a link to nothing", [](const QByteArray &path) { return ::symlink("/nonexistent/lock", path.constData()) == 0; }},
        {"a folder", [](const QByteArray &path) { return ::mkdir(path.constData(), 0700) == 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString lock = dir.filePath(QStringLiteral("settings/instance.lock"));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("settings"))));
        ASSERT_TRUE(c.make(QFile::encodeName(lock)));
        SingleInstance first(dir.filePath(QStringLiteral("vellumo.socket")), lock);
        EXPECT_EQ(first.claim(1000), SingleInstance::Claim::first);
        EXPECT_TRUE(QFileInfo(lock).isFile() && !QFileInfo(lock).isSymLink());
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("settings"))).entryList({QStringLiteral("instance.lock.corrupt-*")},
                                                                           QDir::AllEntries | QDir::System).size(), 1);
    }
}

TEST(Brand, ImagesFallBack)
{
    QTemporaryDir dir;
    const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\" fill=\"red\"/></svg>");
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };

    // Nothing there: a blank 64 × 64 icon, and the logo is the icon.
    Brand::Images none = Brand::resolve(dir.path());
    EXPECT_EQ(none.appIcon.size(), QSize(64, 64));
    EXPECT_EQ(none.appIcon.pixelColor(10, 10).alpha(), 0);
    EXPECT_EQ(none.logo, none.appIcon);

    // A broken logo falls back to a good icon.
    write(QStringLiteral("VellumoIcon.svg"), svg.toUtf8());
    write(QStringLiteral("VellumoLogo.png"), QByteArray("not a picture"));
    Brand::Images brokenLogo = Brand::resolve(dir.path());
    EXPECT_FALSE(brokenLogo.appIcon.isNull());
    EXPECT_EQ(brokenLogo.appIcon.pixelColor(100, 100), QColor(Qt::red));
    EXPECT_EQ(brokenLogo.logo, brokenLogo.appIcon);

    // The shipped images load.
    EXPECT_GT(Brand::appIcon().width(), 64);
    EXPECT_GT(Brand::logo().width(), 64);
    EXPECT_NE(Brand::logo(), Brand::appIcon());
}

// Each new window sends every size of the app's icon to the display server: a 512-pixel one
// made opening Settings, a sheet or a panel's popup stall.
TEST(Brand, WindowsGetTheSizesWindowManagersAskFor)
{
    QList<int> sizes;
    for (const QSize &size : Brand::windowIcon().availableSizes()) {
        EXPECT_EQ(size.width(), size.height());
        sizes << size.width();
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, Brand::windowIconSizes());
    EXPECT_EQ(sizes.value(0), 16);
    EXPECT_EQ(sizes.value(sizes.size() - 1), 256);
    // Drawn once: every window shares the same icon.
    EXPECT_EQ(Brand::windowIcon().cacheKey(), Brand::windowIcon().cacheKey());

    Recorder r;
    auto settings = SettingsStore::inMemory();
    App app(r.services(), *settings, options());
    app.start();
    ASSERT_NE(app.mainWindow(), nullptr);
    const QList<QSize> given = app.mainWindow()->windowIcon().availableSizes();
    ASSERT_FALSE(given.isEmpty());
    for (const QSize &size : given)
        EXPECT_LE(size.width(), 256);
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), Brand::windowIcon().cacheKey());
    app.mainWindow()->close();
    QGuiApplication::setQuitOnLastWindowClosed(true); // as start() found it
}

TEST(AppInfo, VersionAndUpdateFeed)
{
    EXPECT_EQ(AppInfo::versionText({}), QStringLiteral("dev"));
    EXPECT_EQ(AppInfo::versionText({{QStringLiteral("CFBundleShortVersionString"), 3}}), QStringLiteral("dev"));
    EXPECT_EQ(AppInfo::versionText({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")}}), QStringLiteral("2.1"));
    EXPECT_FALSE(AppInfo::hasUpdateFeed({}));
    EXPECT_FALSE(AppInfo::hasUpdateFeed({{QStringLiteral("SUFeedURL"), QStringLiteral("  ")}}));
    EXPECT_FALSE(AppInfo::hasUpdateFeed({{QStringLiteral("SUFeedURL"), 1}}));
    EXPECT_TRUE(AppInfo::hasUpdateFeed({{QStringLiteral("SUFeedURL"), QStringLiteral("https://x.example/feed")}}));

    // The built list: this build's version, no feed.
    const QJsonObject built = AppInfo::load();
    EXPECT_FALSE(built.isEmpty());
    EXPECT_NE(AppInfo::versionText(built), QStringLiteral("dev"));
    EXPECT_FALSE(AppInfo::hasUpdateFeed(built));

    FixtureTree tree;
    tree.file(QStringLiteral("broken.json"), QByteArray("{ nope"));
    EXPECT_TRUE(AppInfo::load(tree.path(QStringLiteral("broken.json"))).isEmpty());
    EXPECT_TRUE(AppInfo::load(tree.path(QStringLiteral("missing.json"))).isEmpty());
}

} // namespace
