// The Smart Clean plan: which scanned entries are offered, held back or counted as running,
// and the held-files rule read from a fixture proc folder.
#include "Fixtures.h"
#include "HeldFiles.h"
#include "Paths.h"
#include "PlatformProfile.h"
#include "RunningApplications.h"
#include "SettingsStore.h"
#include "SmartClean.h"
#include "TrashPolicy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kHome = QStringLiteral("/home/ada");

DiskEntry entry(const QString &relative, qint64 bytes, bool folder = true)
{
    return DiskEntry(kHome + QLatin1Char('/') + relative, bytes, folder, false, std::nullopt, {}, false);
}

JunkGroup group(const QString &name, QList<DiskEntry> entries)
{
    return JunkGroup{name, QString(), QString(), std::move(entries)};
}

SafeToDelete::Apps apps(QSet<QString> running = {})
{
    SafeToDelete::Apps a;
    a.installed = {{QStringLiteral("Slack"), QStringLiteral("com.tinyspeck.slackmacgap")},
                   {QStringLiteral("Code"), QStringLiteral("com.microsoft.VSCode")}};
    a.runningBundleIDs = std::move(running);
    return a;
}

SmartClean::Plan plan(const QList<JunkGroup> &groups, const SafeToDelete::Apps &a = apps(),
                      const std::optional<QString> &excluded = std::nullopt, const HeldFiles &held = {})
{
    const PlatformProfile profile = PlatformProfile::linux(kHome);
    return SmartClean::buildPlan(groups, a, kHome, excluded, held, &profile);
}

QStringList names(const SmartClean::Plan &p)
{
    QStringList out;
    for (const DiskEntry &e : p.items)
        out << e.name();
    return out;
}

void expectConsistent(const SmartClean::Plan &p)
{
    qint64 sum = 0;
    for (const DiskEntry &e : p.items) {
        sum += e.bytes();
        EXPECT_TRUE(p.categories.contains(e.path())) << e.path().toStdString();
        EXPECT_TRUE(p.summaries.contains(e.path())) << e.path().toStdString();
    }
    EXPECT_EQ(p.foundBytes, sum);
    EXPECT_EQ(p.categories.size(), p.items.size());
    EXPECT_EQ(p.summaries.size(), p.items.size());
}

} // namespace

TEST(SmartCleanPlan, CategoriesAreTheFirstSixOfTheTableInOrder)
{
    QStringList got;
    for (const CleanupCategory &c : SmartClean::categories())
        got << c.name;
    EXPECT_EQ(got, SmartClean::categoryNames());
    QStringList firstSix;
    for (int i = 0; i < 6; ++i)
        firstSix << CleanupCategory::all().at(i).name;
    EXPECT_EQ(got, firstSix);
}

TEST(SmartCleanPlan, SettingIsFalseWhenAbsentOrMistyped)
{
    auto store = SettingsStore::inMemory();
    EXPECT_EQ(SmartClean::movesToTrashKey(), QStringLiteral("smartCleanMovesToTrash"));
    EXPECT_FALSE(SmartClean::movesToTrash(*store));
    store->setString(SmartClean::movesToTrashKey(), QStringLiteral("yes"));
    EXPECT_FALSE(SmartClean::movesToTrash(*store));
    store->setBool(SmartClean::movesToTrashKey(), true);
    EXPECT_TRUE(SmartClean::movesToTrash(*store));
}

TEST(SmartCleanPlan, EmptyInputsGiveAnEmptyPlan)
{
    for (const QList<JunkGroup> &groups :
         {QList<JunkGroup>{}, QList<JunkGroup>{group(QStringLiteral("Application caches"), {}),
                                               group(QStringLiteral("Application logs"), {})}}) {
        const SmartClean::Plan p = plan(groups);
        EXPECT_TRUE(p.items.isEmpty());
        EXPECT_EQ(p.foundBytes, 0);
        EXPECT_EQ(p.skippedRunning, 0);
        EXPECT_TRUE(p.categories.isEmpty());
        EXPECT_TRUE(p.summaries.isEmpty());
    }
}

// Entries left out without being counted.
TEST(SmartCleanPlan, FiltersLeaveEntriesOutSilently)
{
    const QList<JunkGroup> groups = {
        group(QStringLiteral("Old installers"), {entry(QStringLiteral("Library/Caches/installer-cache"), 900)}),
        group(QStringLiteral("Application caches"),
              {entry(QStringLiteral("Library/Caches/empty"), 0),
               entry(QStringLiteral("Library/Caches"), 500),                         // the policy refuses the folder itself
               entry(QStringLiteral("Library/Caches/App.app/Contents/x"), 300),      // inside a bundle
               entry(QStringLiteral("Library/Caches/APP.Vellumo.Vellumo"), 400),     // our own, any case
               entry(QStringLiteral("Library/Application Support/Slack"), 700),     // not "safe"
               entry(QStringLiteral("Library/Caches/kept"), 100)}),
        group(QStringLiteral("Developer package caches"), {entry(QStringLiteral(".cache/app.vellumo.vellumo"), 200)}),
    };
    const SmartClean::Plan p = plan(groups, apps(), QStringLiteral("app.vellumo.Vellumo"));
    EXPECT_EQ(names(p), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(p.skippedRunning, 0);
    expectConsistent(p);

    // Without an own identifier nothing is excluded on that ground.
    const SmartClean::Plan all = plan(groups, apps(), std::nullopt);
    EXPECT_TRUE(names(all).contains(QStringLiteral("APP.Vellumo.Vellumo")));
    EXPECT_TRUE(names(all).contains(QStringLiteral("app.vellumo.vellumo")));
}

TEST(SmartCleanPlan, HeldBackVerdictsAreNotCounted)
{
    // Probably safe (simulator devices), check first (archives) and don't delete (keychains).
    const QList<JunkGroup> groups = {group(
        QStringLiteral("Simulator caches"),
        {entry(QStringLiteral("Library/Developer/CoreSimulator/Devices/ABC"), 100),
         entry(QStringLiteral("Library/Developer/Xcode/Archives/2024"), 100), entry(QStringLiteral("Library/Keychains/k"), 100),
         entry(QStringLiteral("Library/Developer/CoreSimulator/Caches/dyld"), 100)})};
    const SmartClean::Plan p = plan(groups, apps({QStringLiteral("com.microsoft.VSCode")}));
    EXPECT_EQ(names(p), QStringList{QStringLiteral("dyld")});
    EXPECT_EQ(p.skippedRunning, 0);
}

TEST(SmartCleanPlan, RunningApplicationsByNameAreSkippedAndCounted)
{
    struct Case {
        const char *name;
        bool running; // Slack runs
        bool offered;
    };
    const Case cases[] = {
        {"com.tinyspeck.slackmacgap", true, false},
        {"COM.TinySpeck.SlackMacGap", true, false},
        {"com.tinyspeck.slackmacgap.ShipIt", true, false},
        {"slack", true, false},
        {"com.tinyspeck.slackmacgapX", true, true}, // no dot after the identifier
        {"com.tinyspeck.slackmacgap", false, true},
        {"slack", false, true},
        {"com.microsoft.VSCode", true, true}, // installed, not running
    };
    for (const Case &c : cases) {
        const QList<JunkGroup> groups = {
            group(QStringLiteral("Application caches"), {entry(QStringLiteral("Library/Caches/") + c.name, 100)})};
        const SmartClean::Plan p = plan(groups, apps(c.running ? QSet<QString>{QStringLiteral("com.tinyspeck.slackmacgap")}
                                                               : QSet<QString>{}));
        EXPECT_EQ(p.items.size(), c.offered ? 1 : 0) << c.name << " running " << c.running;
        EXPECT_EQ(p.skippedRunning, c.offered ? 0 : 1) << c.name;
    }
    // A running process that is not an installed application never causes a skip.
    const QList<JunkGroup> groups = {group(QStringLiteral("Application caches"), {entry(QStringLiteral("Library/Caches/org.other"), 1)})};
    EXPECT_EQ(plan(groups, apps({QStringLiteral("org.other")})).items.size(), 1);
}

TEST(SmartCleanPlan, ItemsInterleaveByDescendingSizeThenFinderName)
{
    const QList<JunkGroup> groups = {
        group(QStringLiteral("Application caches"),
              {entry(QStringLiteral("Library/Caches/b"), 300), entry(QStringLiteral("Library/Caches/item10"), 50)}),
        group(QStringLiteral("Application logs"),
              {entry(QStringLiteral("Library/Logs/a"), 500), entry(QStringLiteral("Library/Logs/item9"), 50)}),
        group(QStringLiteral("Xcode build data"), {entry(QStringLiteral("Library/Developer/Xcode/DerivedData/P"), 400)}),
    };
    const SmartClean::Plan p = plan(groups);
    EXPECT_EQ(names(p), (QStringList{"a", "P", "b", "item9", "item10"}));
    EXPECT_EQ(p.foundBytes, 1300);
    EXPECT_EQ(p.categories.value(kHome + "/Library/Logs/a"), QStringLiteral("Application logs"));
    EXPECT_EQ(p.summaries.value(kHome + "/Library/Logs/a"), QStringLiteral("Log files"));
    EXPECT_EQ(p.categories.value(kHome + "/Library/Developer/Xcode/DerivedData/P"), QStringLiteral("Xcode build data"));
    expectConsistent(p);
}

TEST(SmartCleanPlan, EntriesHeldOpenByAProcessCountAsRunning)
{
    const HeldFiles held(QStringList{kHome + "/.cache/mozilla/firefox/cache2/entries/AB", kHome + "/.cache/fontconfig",
                                     kHome + "/.cache/pip-tools.log"});
    const QList<JunkGroup> groups = {group(QStringLiteral("Developer package caches"),
                                           {entry(QStringLiteral(".cache/mozilla"), 100), entry(QStringLiteral(".cache/fontconfig"), 100),
                                            entry(QStringLiteral(".cache/pip"), 100), entry(QStringLiteral(".cache/thumbnails"), 100)})};
    const SmartClean::Plan p = plan(groups, apps(), std::nullopt, held);
    EXPECT_EQ(names(p), (QStringList{"pip", "thumbnails"}));
    EXPECT_EQ(p.skippedRunning, 2);
}

TEST(SmartCleanHeldFiles, AtOrUnderOnly)
{
    const HeldFiles held(QStringList{"/a/b/c", "/a/b-x/file", "/q"});
    EXPECT_TRUE(held.holdsAnyUnder("/a/b"));
    EXPECT_TRUE(held.holdsAnyUnder("/a/b/c"));
    EXPECT_TRUE(held.holdsAnyUnder("/a/b-x"));
    EXPECT_TRUE(held.holdsAnyUnder("/q"));
    EXPECT_FALSE(held.holdsAnyUnder("/a/b/c/d"));
    EXPECT_FALSE(held.holdsAnyUnder("/a/bb"));
    EXPECT_FALSE(held.holdsAnyUnder("/q2"));
    EXPECT_FALSE(HeldFiles().holdsAnyUnder("/"));
}

// A proc folder with the user's process (open files and mappings), someone else's, and our own.
TEST(SmartCleanHeldFiles, ReadsDescriptorsAndMapsOfTheUsersProcesses)
{
    FixtureTree tree;
    auto process = [&tree](int pid, int uid, const QStringList &fds, const QByteArray &maps, const QString &exe = {}) {
        const QString dir = "proc/" + QString::number(pid);
        tree.file(dir + "/stat", QByteArray::number(pid) + " (p) S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 100 1 1 1 1 1 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n");
        tree.file(dir + "/status", "Name:\tp\nUid:\t" + QByteArray::number(uid) + "\t" + QByteArray::number(uid) + "\t0\t0\n");
        tree.mkdir(dir + "/fd");
        for (int i = 0; i < fds.size(); ++i)
            tree.symlink(dir + "/fd/" + QString::number(i), fds.at(i));
        tree.file(dir + "/maps", maps);
        if (!exe.isEmpty())
            tree.symlink(dir + "/exe", exe);
    };
    tree.file("proc/stat", QByteArray("cpu  1 1 1 1\nbtime 1700000000\n"));
    process(10, 1000, {"/home/ada/.cache/a/open.db", "socket:[1234]", "pipe:[5]", "/home/ada/.cache/gone (deleted)"},
            "7f00-7f01 r--p 00000000 08:01 1 /home/ada/.cache/b/mapped file.so\n"
            "7f01-7f02 r-xp 00001000 08:01 1 /home/ada/.cache/b/mapped file.so\n"
            "7f02-7f03 rw-p 00000000 00:00 0 [heap]\n"
            "7f03-7f04 rw-p 00000000 00:00 0\n");
    process(11, 0, {"/home/ada/.cache/root-held"}, "");
    process(12, 1000, {"/home/ada/.cache/ours"}, "");

    const HeldFiles held = HeldFiles::read(tree.path("proc"), 1000, 12);
    EXPECT_TRUE(held.holdsAnyUnder("/home/ada/.cache/a"));
    EXPECT_TRUE(held.holdsAnyUnder("/home/ada/.cache/b"));
    EXPECT_TRUE(held.holdsAnyUnder("/home/ada/.cache/gone"));
    EXPECT_FALSE(held.holdsAnyUnder("/home/ada/.cache/root-held"));
    EXPECT_FALSE(held.holdsAnyUnder("/home/ada/.cache/ours"));
    EXPECT_EQ(held.size(), 3);
    EXPECT_TRUE(HeldFiles::read(tree.path("missing"), 1000, 0).isEmpty());
}

// Processes name real paths as bytes: a name that is not UTF-8, and a home folder reached
// through a link, still match the entries the scan built.
TEST(SmartCleanHeldFiles, MatchByRealBytesOnRealPaths)
{
    FixtureTree tree;
    tree.mkdir("real/.cache/free");
    tree.symlink("home", tree.path("real"));
    const QByteArray cache = Paths::encoded(tree.path("real/.cache"));
    ASSERT_EQ(::mkdir((cache + "/bad\xff").constData(), 0700), 0);
    ASSERT_EQ(::close(::open((cache + "/bad\xff/held.db").constData(), O_CREAT | O_WRONLY, 0600)), 0);
    ASSERT_EQ(::close(::open((cache + "/lib\xfe.so").constData(), O_CREAT | O_WRONLY, 0600)), 0);
    // Twins whose names differ only in bytes that are not UTF-8: one held, one not.
    ASSERT_EQ(::mkdir((cache + "/twin\xfe").constData(), 0700), 0);
    ASSERT_EQ(::mkdir((cache + "/twin\xfd").constData(), 0700), 0);

    tree.file("proc/stat", QByteArray("cpu  1 1 1 1\nbtime 1700000000\n"));
    tree.file("proc/10/stat", "10 (p) S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 100 1 1 1 1 1 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n");
    tree.file("proc/10/status", "Name:\tp\nUid:\t1000\t1000\t0\t0\n");
    tree.mkdir("proc/10/fd");
    const QByteArray fd = Paths::encoded(tree.path("proc/10/fd"));
    ASSERT_EQ(::symlink((cache + "/bad\xff/held.db").constData(), (fd + "/0").constData()), 0);
    ASSERT_EQ(::symlink((cache + "/twin\xfe/x").constData(), (fd + "/1").constData()), 0);
    tree.file("proc/10/maps", "7f00-7f01 r-xp 00000000 08:01 1 " + cache + "/lib\xfe.so\n");
    const HeldFiles held = HeldFiles::read(tree.path("proc"), 1000, 0);

    const QString home = tree.path("home");
    const QString homeCache = home + "/.cache/";
    const auto at = [&](const QByteArray &name, bool folder) {
        return DiskEntry(homeCache + Paths::decoded(name), 100, folder, false, std::nullopt, {}, false);
    };
    const QList<JunkGroup> groups = {group(QStringLiteral("Developer package caches"),
                                           {at("bad\xff", true), at("lib\xfe.so", false), at("twin\xfe", true),
                                            at("twin\xfd", true), at("free", true)})};
    const PlatformProfile profile = PlatformProfile::linux(home);
    const SmartClean::Plan p = SmartClean::buildPlan(groups, apps(), home, std::nullopt, held, &profile);
    QList<QByteArray> offered;
    for (const DiskEntry &e : p.items)
        offered << Paths::encoded(e.name());
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (QList<QByteArray>{"free", "twin\xfd"}));
    EXPECT_EQ(p.skippedRunning, 3);
}

TEST(SmartCleanRunningApplications, BundleIdentifiersOfTheUsersBundles)
{
    FixtureTree tree;
    tree.file("proc/stat", QByteArray("cpu  1 1 1 1\nbtime 1700000000\n"));
    const QString app = tree.mkdir("Applications/Slack.app/Contents/MacOS");
    tree.file("Applications/Slack.app/Contents/Info.plist",
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                         "<key>CFBundleIdentifier</key><string>com.tinyspeck.slackmacgap</string>"
                         "<key>CFBundleName</key><string>Slack</string></dict></plist>\n"));
    auto process = [&tree](int pid, int uid, const QString &exe) {
        const QString dir = "proc/" + QString::number(pid);
        tree.file(dir + "/stat", QByteArray::number(pid) + " (p) S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 100 1 1 1 1 1 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n");
        tree.file(dir + "/status", "Name:\tp\nUid:\t" + QByteArray::number(uid) + "\t" + QByteArray::number(uid) + "\t0\t0\n");
        tree.symlink(dir + "/exe", exe);
    };
    process(20, 1000, app + "/Slack");
    process(21, 1000, "/usr/bin/bash");
    const QSet<QString> ids = RunningApplications::bundleIDs(tree.path("proc"), 1000);
    EXPECT_EQ(ids, QSet<QString>{QStringLiteral("com.tinyspeck.slackmacgap")});
    EXPECT_TRUE(RunningApplications::bundleIDs(tree.path("proc"), 999).isEmpty());
}

// The batch judge answers exactly as the one-off policy, links in parents and areas included.
// The Trash policy's judge answers by folder: each folder once, then each name. Places where
// that could go wrong: an item that is a protected area itself, in "/" or under a link; an
// item under a folder that is a link into an area or a bundle; the areas a link takes
// elsewhere (/bin on a merged /usr); steps and doubled or trailing slashes. The single
// judgement and a judge asked twice over (the second time from what it kept) give the answers
// pinned here.
TEST(SmartCleanPlan, BatchJudgeAgreesWithThePolicy)
{
    FixtureTree tree;
    const QString home = tree.mkdir(QStringLiteral("home"));
    tree.mkdir(QStringLiteral("home/Library/Caches/x"));
    tree.mkdir(QStringLiteral("home/.local/share/Trash/files"));
    tree.mkdir(QStringLiteral("elsewhere/data"));
    tree.symlink(QStringLiteral("home/Library/Caches/toTrash"), tree.path(QStringLiteral("home/.local/share/Trash")));
    tree.symlink(QStringLiteral("home/Library/Caches/out"), tree.path(QStringLiteral("elsewhere")));
    tree.symlink(QStringLiteral("home/Library/Caches/bundle"), tree.path(QStringLiteral("home/Applications/A.app/Contents")));
    tree.symlink(QStringLiteral("home/Library/Caches/toRoot"), QStringLiteral("/"));
    tree.symlink(QStringLiteral("home/Library/Caches/toShare"), tree.path(QStringLiteral("home/.local/share")));
    tree.symlink(QStringLiteral("home/Library/Caches/toUsr"), QStringLiteral("/usr"));
    const PlatformProfile profile = PlatformProfile::linux(home);
    const struct {
        QString path;
        bool allowed;
    } cases[] = {
        {"/bin", false},
        {"/bin/ls", false},
        {"/binx", true},
        {"/usr", false},
        {"/usr/bin/ls", false},
        {"/usrx/y", true},
        {"/proc", false},
        {"/", false},
        {"relative/path", false},
        {home + "/.local/share/Trash", false},
        {home + "/.local/share/Trash/files/b", false},
        {home + "/.local/share/Trashx", true},
        {home + "/.local/share//Trash", false},
        {home + "/.local/share/Trash/", false},
        {home + "/Library/Caches/x", true},
        {home + "/Library/Caches/x/", true},
        {home + "/Library/Caches//x", true},
        {home + "/Library/Caches/x/..", false},
        {home + "/Library/Caches/x/.", true},
        {home + "/Library/Caches/missing/deeper", true},
        {home + "/Library/Caches/out/data", true},
        {home + "/Library/Caches/bundle/x", false},
        {home + "/Library/Caches/toTrash", true},
        {home + "/Library/Caches/toTrash/files", false},
        {home + "/Library/Caches/toTrash/files/a", false},
        {home + "/Library/Caches/toShare/Trash", false},
        {home + "/Library/Caches/toShare/Trashx", true},
        {home + "/Library/Caches/toRoot/proc", false},
        {home + "/Library/Caches/toRoot/bin", false},
        {home + "/Library/Caches/toRoot/home", false}, // that is /home: protected wherever a link leads to it
        {home + "/Library/Caches/toRoot/procx", true},
        {home + "/Library/Caches/toUsr/bin", false},
        {home + "/Library/Caches", false},
        {home + "/Library", false},
        {home, false},
    };
    TrashPolicy::Judge judge(profile);
    for (int round = 0; round < 2; ++round) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.path.toStdString());
            EXPECT_EQ(TrashPolicy::allowsTrash(c.path, profile), c.allowed);
            EXPECT_EQ(judge.allowsTrash(c.path), c.allowed);
        }
    }
}
