/*
 * Drives an AppModel through its setters and refresh calls and pins the values it then returns,
 * the signals it emits and what reaches its settings store. Outside values such as volume figures,
 * disk access and the Trash scan come in through an Environment, whose functions several tests
 * replace before the model is built, because the constructor already reads some of them. Signal
 * spies are attached after the starting state is set, so their counts cover just the calls under
 * test. The Trash refresh delivers its result later, so those tests wait for it before they check
 * anything.
 */
#include "AppTestSupport.h"
#include "Fixtures.h"

#include "FileContents.h"
#include "PlatformProfile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <system_error>

namespace {

TEST(ModelState, FreshModelHasTheInitialValuesAndWritesNothing)
{
    ModelFixture f;
    const AppModel &m = *f.model;
    EXPECT_EQ(m.page(), Page::overview);
    EXPECT_FALSE(m.root().has_value());
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma in {0, 0} would otherwise split the macro's arguments.
    EXPECT_EQ(m.rootCounts(), (AppModel::RootCounts{0, 0}));
    EXPECT_EQ(m.groupID(), QStringLiteral("Application caches"));
    EXPECT_EQ(m.status(), QStringLiteral("Choose a folder to see what’s taking up space."));
    EXPECT_FALSE(m.busy());
    EXPECT_FALSE(m.message().has_value());
    EXPECT_FALSE(m.toast().has_value());
    // No value means not measured yet, which differs from 0, the size of an empty Trash.
    // Readability starts out true before any measurement.
    EXPECT_FALSE(m.trashBytes().has_value());
    EXPECT_TRUE(m.trashReadable());
    EXPECT_TRUE(m.hasFullDiskAccess());
    EXPECT_FALSE(m.accessBannerDismissed());
    EXPECT_FALSE(m.worker().has_value());
    EXPECT_FALSE(m.progressTicker().has_value());
    EXPECT_TRUE(m.removalMovesToTrash());
    // The volume figures are read by the initialiser.
    EXPECT_EQ(m.capacity(), 1000);
    EXPECT_EQ(m.available(), 400);
    EXPECT_EQ(m.largeFiles().size(), 0);
    EXPECT_EQ(m.junkTotal(), 0);
    // The true read above is a default held in the model; building the model must not have stored
    // it under this key.
    EXPECT_FALSE(f.settings->contains(QStringLiteral("removalMovesToTrash")));
}

// Just a stored boolean counts. The text "no" and the integer 0 are not converted to false: they
// give the default, true, as an absent key does.
TEST(ModelState, RemovalChoiceIsReadFromTheStoreWithItsDefault)
{
    struct Case {
        const char *name;
        std::function<void(SettingsStore &)> store;
        bool expected;
    };
    const Case cases[] = {
        {"absent", [](SettingsStore &) {}, true},
        {"false", [](SettingsStore &s) { s.setBool(QStringLiteral("removalMovesToTrash"), false); }, false},
        {"true", [](SettingsStore &s) { s.setBool(QStringLiteral("removalMovesToTrash"), true); }, true},
        {"text", [](SettingsStore &s) { s.setString(QStringLiteral("removalMovesToTrash"), QStringLiteral("no")); }, true},
        {"integer 0", [](SettingsStore &s) { s.setInteger(QStringLiteral("removalMovesToTrash"), 0); }, true},
    };
    for (const Case &c : cases) {
        auto settings = SettingsStore::inMemory();
        c.store(*settings);
        // Taken after the case has filled the store and before the model exists, so the comparison
        // below shows whether construction touched the key. In the absent case, storing the
        // default would make the two reads differ.
        const QVariant before = settings->value(QStringLiteral("removalMovesToTrash"));
        AppModel model([](const QString &) {}, [](const QString &) {}, *settings, fakeEnvironment());
        EXPECT_EQ(model.removalMovesToTrash(), c.expected) << c.name;
        EXPECT_EQ(settings->value(QStringLiteral("removalMovesToTrash")), before) << c.name << ": the initialiser wrote";
    }
}

TEST(ModelState, SettingTheRemovalChoiceAlwaysWritesButNotifiesOnlyOnChange)
{
    ModelFixture f;
    QSignalSpy changed(f.model.get(), &AppModel::removalMovesToTrashChanged);
    QSignalSpy written(f.settings.get(), &SettingsStore::changed);

    // The choice is already true by default, so no change signal is due, yet the key that was
    // absent until now must appear in the store.
    f.model->setRemovalMovesToTrash(true);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(f.settings->boolValue(QStringLiteral("removalMovesToTrash")), std::optional<bool>(true));

    f.model->setRemovalMovesToTrash(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.settings->boolValue(QStringLiteral("removalMovesToTrash")), std::optional<bool>(false));
}

TEST(ModelState, ScalarsTextsSetsAndHandlesNotifyOnlyOnChangeListsAlways)
{
    ModelFixture f;
    AppModel &m = *f.model;
    QSignalSpy selected(&m, &AppModel::selectedChanged);
    QSignalSpy page(&m, &AppModel::pageChanged);
    QSignalSpy status(&m, &AppModel::statusChanged);
    QSignalSpy groups(&m, &AppModel::groupsChanged);
    QSignalSpy trail(&m, &AppModel::trailChanged);
    QSignalSpy worker(&m, &AppModel::workerChanged);
    QSignalSpy message(&m, &AppModel::messageChanged);
    QSignalSpy toast(&m, &AppModel::toastChanged);

    // Sets are compared by content: the second, separately built set equals the first and adds no
    // signal.
    m.setSelected({QStringLiteral("/a")});
    m.setSelected({QStringLiteral("/a")});
    EXPECT_EQ(selected.count(), 1);

    m.setPage(Page::overview);
    EXPECT_EQ(page.count(), 0);
    m.setStatus(m.status());
    EXPECT_EQ(status.count(), 0);

    // Lists are not compared. The groups are empty from the start, yet both calls signal, and so
    // does the single empty trail below.
    m.setGroups({});
    m.setGroups({});
    EXPECT_EQ(groups.count(), 2);
    m.setTrail({});
    EXPECT_EQ(trail.count(), 1);

    // Handles compare by identity. The same handle twice gives one signal, a second default-built
    // TaskHandle counts as different and gives the second, and clearing gives the third, while
    // clearing again adds none.
    const TaskHandle handle;
    m.setWorker(handle);
    m.setWorker(handle);
    EXPECT_EQ(worker.count(), 1);
    m.setWorker(TaskHandle());
    EXPECT_EQ(worker.count(), 2);
    m.setWorker(std::nullopt);
    m.setWorker(std::nullopt);
    EXPECT_EQ(worker.count(), 3);

    m.setMessage(std::nullopt);
    EXPECT_EQ(message.count(), 0);
    m.setMessage(QStringLiteral("x"));
    m.setMessage(QStringLiteral("x"));
    EXPECT_EQ(message.count(), 1);

    // Unlike the message, the toast signals on each write, even when an empty one replaces an
    // empty one.
    m.setToast(std::nullopt);
    m.setToast(std::nullopt);
    EXPECT_EQ(toast.count(), 2);
}

TEST(ModelState, ActiveTrailFollowsThePage)
{
    ModelFixture f;
    AppModel &m = *f.model;
    const DiskEntry a = folderEntry(QStringLiteral("/r/a"), {});
    const DiskEntry b = folderEntry(QStringLiteral("/r/b"), {});
    const DiskEntry c = folderEntry(QStringLiteral("/r/c"), {});
    m.setTrail({a});
    m.setCleanupTrail({b});
    m.setApplicationTrail({c});

    // Cleanup and applications have trails of their own; the five other pages share the general
    // one. Each trail holds a different entry, so reading the wrong one shows up.
    const struct {
        Page page;
        DiskEntry expected;
    } reads[] = {{Page::find, a}, {Page::overview, a}, {Page::explorer, a}, {Page::large, a}, {Page::activity, a},
                 {Page::cleanup, b}, {Page::applications, c}};
    for (const auto &r : reads) {
        m.setPage(r.page);
        // Stops the test here if the trail is empty, since first() must not be called on an empty
        // list.
        ASSERT_EQ(m.activeTrail().size(), 1) << qPrintable(Pages::title(r.page));
        EXPECT_EQ(m.activeTrail().first(), r.expected) << qPrintable(Pages::title(r.page));
    }

    m.setPage(Page::cleanup);
    QSignalSpy trail(&m, &AppModel::trailChanged);
    QSignalSpy cleanup(&m, &AppModel::cleanupTrailChanged);
    // The write goes to the trail of the current page, here cleanup. The general trail keeps its
    // one entry and sends no signal.
    m.setActiveTrail({});
    EXPECT_TRUE(m.cleanupTrail().isEmpty());
    EXPECT_EQ(m.trail().size(), 1);
    EXPECT_EQ(trail.count(), 0);
    m.setActiveTrail({});
    EXPECT_EQ(cleanup.count(), 2); // a trail write always notifies
}

TEST(ModelState, RootCountsFollowTheRoot)
{
    ModelFixture f;
    AppModel &m = *f.model;
    QSignalSpy counts(&m, &AppModel::rootCountsChanged);
    m.setRoot(folderEntry(QStringLiteral("/r"), {folderEntry(QStringLiteral("/r/sub"), {fileEntry(QStringLiteral("/r/sub/1"), 5),
                                                                                           fileEntry(QStringLiteral("/r/sub/2"), 5)})}));
    // The files come first, then the folders: two files and one folder, sub. The root itself is
    // not counted.
    EXPECT_EQ(m.rootCounts(), (AppModel::RootCounts{2, 1}));
    m.setRoot(std::nullopt);
    EXPECT_EQ(m.rootCounts(), (AppModel::RootCounts{0, 0}));
    EXPECT_EQ(counts.count(), 2);
}

TEST(ModelState, JunkTotalAndLargeFilesReadTheState)
{
    ModelFixture f;
    AppModel &m = *f.model;
    m.setGroups({JunkGroup{QStringLiteral("A"), {}, {}, {fileEntry(QStringLiteral("/a"), 7), fileEntry(QStringLiteral("/b"), 3)}},
                 JunkGroup{QStringLiteral("B"), {}, {}, {fileEntry(QStringLiteral("/c"), 5)}}});
    // The sum runs over the items of both groups: 7 + 3 + 5 = 15.
    EXPECT_EQ(m.junkTotal(), 15);

    // The limit for a large file is 100,000,000 bytes, inclusive: edge sits exactly on it and is
    // listed, while small is one byte short and is left out.
    m.setRoot(folderEntry(QStringLiteral("/r"), {fileEntry(QStringLiteral("/r/big"), 200'000'000),
                                                 fileEntry(QStringLiteral("/r/edge"), 100'000'000),
                                                 fileEntry(QStringLiteral("/r/small"), 99'999'999)}));
    const QList<DiskEntry> large = m.largeFiles();
    ASSERT_EQ(large.size(), 2);
    EXPECT_EQ(large.at(0).name(), QStringLiteral("big"));
    EXPECT_EQ(large.at(1).name(), QStringLiteral("edge"));
}

TEST(ModelState, RefreshVolumeWritesOnlyChangedFigures)
{
    std::pair<qint64, qint64> figures{1000, 400};
    AppModel::Environment env = fakeEnvironment();
    // Captured by reference, so the assignment further down changes what the next refresh reads.
    // The pair is declared before the fixture and so outlives the model that calls this.
    env.readHomeVolumeCapacity = [&figures] { return figures; };
    ModelFixture f(env);
    QSignalSpy capacity(f.model.get(), &AppModel::capacityChanged);
    QSignalSpy available(f.model.get(), &AppModel::availableChanged);
    // Capacity stays at 1000 and available drops from 400 to 300, so just the second figure may
    // signal.
    figures = {1000, 300};
    f.model->refreshVolume();
    EXPECT_EQ(capacity.count(), 0);
    EXPECT_EQ(available.count(), 1);
    EXPECT_EQ(f.model->available(), 300);
}

TEST(ModelState, RefreshAccessStoresTheProbe)
{
    bool granted = false;
    AppModel::Environment env = fakeEnvironment();
    QString probedHome;
    env.hasFullDiskAccess = [&](const QString &home) {
        probedHome = home;
        return granted;
    };
    ModelFixture f(env);
    f.model->refreshAccess();
    EXPECT_FALSE(f.model->hasFullDiskAccess());
    // The probe receives the environment's home folder, so it can be pointed at a home other than
    // the one of the user running the tests.
    EXPECT_EQ(probedHome, QStringLiteral("/home/test"));
    granted = true;
    f.model->refreshAccess();
    EXPECT_TRUE(f.model->hasFullDiskAccess());
}

// The Trash measurement: what the scan gives, and what the tile then reads.
TEST(ModelState, RefreshTrashDerivesReadability)
{
    struct Case {
        const char *name;
        std::function<DiskEntry(const QString &)> scan;
        bool readable;
        std::optional<qint64> bytes;
    };
    // An entry flagged true but without children is unreadable and has no size, while a flagged
    // one with children stays readable and reports what was seen, here 10. ENOENT means there is
    // no Trash yet, so 0 bytes; EACCES means unreadable with no size.
    const Case cases[] = {
        {"empty and readable", [](const QString &p) { return folderEntry(p, {}); }, true, 0},
        {"with items", [](const QString &p) { return folderEntry(p, {fileEntry(p + QStringLiteral("/x"), 4096)}); }, true, 4096},
        {"unlistable", [](const QString &p) { return folderEntry(p, {}, true); }, false, std::nullopt},
        {"partly listed", [](const QString &p) { return folderEntry(p, {fileEntry(p + QStringLiteral("/x"), 10)}, true); }, true, 10},
        {"missing folder", [](const QString &) -> DiskEntry { throw std::system_error(ENOENT, std::generic_category()); }, true, 0},
        {"refused", [](const QString &) -> DiskEntry { throw std::system_error(EACCES, std::generic_category()); }, false,
         std::nullopt},
    };
    for (const Case &c : cases) {
        AppModel::Environment env = fakeEnvironment();
        const auto scan = c.scan;
        env.scanTrash = [scan](const QString &path, std::stop_token) { return scan(path); };
        ModelFixture f(env);
        // Start from the opposite state so both writes are seen.
        f.model->setTrashReadable(!c.readable);
        // None of the cases yields -1, so the refresh has to change the value whether it ends at
        // 0, at a size or at no value.
        f.model->setTrashBytes(-1);
        QSignalSpy bytesChanged(f.model.get(), &AppModel::trashBytesChanged);
        f.model->refreshTrash();
        // Waits on the size signal alone, so the model must have updated readability as well by
        // the time this returns.
        ASSERT_TRUE(waitUntil([&] { return bytesChanged.count() > 0; })) << c.name;
        EXPECT_EQ(f.model->trashReadable(), c.readable) << c.name;
        EXPECT_EQ(f.model->trashBytes(), c.bytes) << c.name;
    }
}

TEST(ModelState, RefreshTrashMeasuresTheRealTrashFolder)
{
    FixtureTree tree;
    const PlatformProfile profile = PlatformProfile::linux(tree.root(), tree.path(QStringLiteral(".local/share")));
    // Uses the real scan, with home and the Trash folder redirected into the temporary tree, so
    // the Trash of the user running the tests is not measured.
    AppModel::Environment env = AppModel::Environment::standard();
    env.home = profile.home;
    env.trashFilesFolder = profile.trashFilesFolder;

    {
        // No Trash folder yet: an empty Trash.
        ModelFixture f(env);
        f.model->setTrashBytes(-1);
        f.model->refreshTrash();
        // The -1 marks a result that has not arrived. Waiting for it to go, rather than for a
        // value, also ends the wait if the scan reports no size, and the checks below then fail at
        // once.
        ASSERT_TRUE(waitUntil([&] { return f.model->trashBytes() != std::optional<qint64>(-1); }));
        EXPECT_TRUE(f.model->trashReadable());
        EXPECT_EQ(f.model->trashBytes(), std::optional<qint64>(0));
    }
    // Created after the first block has run, because that block needs the Trash folder to be
    // missing.
    tree.file(QStringLiteral(".local/share/Trash/files/old.txt"), 10000);
    {
        ModelFixture f(env);
        f.model->refreshTrash();
        ASSERT_TRUE(waitUntil([&] { return f.model->trashBytes().has_value(); }));
        EXPECT_TRUE(f.model->trashReadable());
        // Compared with the space allocated on disk, which depends on the file system's block
        // size, not with the 10000 given above.
        EXPECT_EQ(*f.model->trashBytes(), FixtureTree::allocated(tree.path(QStringLiteral(".local/share/Trash/files/old.txt"))));
    }
}

TEST(ModelState, PagesHaveTheirTitlesAndParseExactly)
{
    const QStringList titles{QStringLiteral("Overview"), QStringLiteral("Activity Monitor"), QStringLiteral("Applications"),
                             QStringLiteral("Clean up"), QStringLiteral("File explorer"), QStringLiteral("Large files"),
                             QStringLiteral("Find files")};
    // The titles are listed in the order of Pages::all(). Equal lengths are required before the
    // loop indexes both lists with the same i.
    ASSERT_EQ(Pages::all().size(), titles.size());
    for (qsizetype i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(Pages::title(Pages::all().at(i)), titles.at(i));
        EXPECT_EQ(Pages::fromTitle(titles.at(i)), std::optional<Page>(Pages::all().at(i)));
    }
    // Parsing is case-sensitive: "overview" and "Clean Up" differ from real titles in one letter's
    // case and give no page, and neither does a null string.
    EXPECT_FALSE(Pages::fromTitle(QStringLiteral("overview")).has_value());
    EXPECT_FALSE(Pages::fromTitle(QStringLiteral("Clean Up")).has_value());
    EXPECT_FALSE(Pages::fromTitle(QString()).has_value());
}

} // namespace

// Settings that cannot be written are named to the user once per session, with the file and
// the reason; the change still holds for this session.
TEST(ModelState, ASettingsWriteFailureIsShownOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkdir(dir.filePath("theirs")));
    // While this object lives, the folder counts as belonging to somebody else, so saving fails
    // without a second account. It has to stay in scope for both setter calls below.
    const FileContents::OwnerScope someoneElse(4242);
    SettingsStore settings(dir.filePath("theirs/settings.json"));
    AppModel model([](const QString &) {}, [](const QString &) {}, settings, fakeEnvironment());
    model.setRemovalMovesToTrash(false);
    ASSERT_TRUE(model.message().has_value());
    EXPECT_EQ(*model.message(), "Vellumo couldn’t save your settings in " + dir.filePath("theirs/settings.json")
                                    + " (its folder is not a folder of yours). Changes made now last only until Vellumo quits.");
    EXPECT_FALSE(model.removalMovesToTrash());
    // Clears the first notice so that a second would be visible. The next call changes the choice
    // back to true, which needs another save, and that failure must stay silent.
    model.setMessage(std::nullopt);
    model.setRemovalMovesToTrash(true);
    EXPECT_FALSE(model.message().has_value());
}
