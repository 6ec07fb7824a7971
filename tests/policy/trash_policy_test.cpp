/*
 * Pins down which paths may be moved to the Trash under a macOS and a Linux profile. The fixture
 * builds a small home with a bundle beside it, and most tests run tables of path and expected
 * answer through check(). A path's parent folder is resolved through links and steps, but its last
 * component is judged where it lies, so a link can go while the things behind it may be protected.
 * Later tests build profiles from environment variables, compare the batch judge with the
 * single-path function, and make folders unresolvable. Profiles depend on the home and the
 * environment, so these must be set up first.
 */
#include "FileSystem.h"
#include "Paths.h"
#include "PlatformProfile.h"
#include "SettingsStore.h"
#include "TrashPolicy.h"

#include <gtest/gtest.h>

#include "Fixtures.h"

#include <QDir>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>

namespace {

// One table row: a path in shorthand, turned into a real one by expand(), and the answer expected
// from the policy.
struct Case {
    const char *path; // "~" stands for the fixture home
    bool allowed;
};

// A fixture home inside a temporary folder, with a bundle outside it and the profiles built for it.
class TrashPolicyTest : public ::testing::Test
{
protected:
    // The home has to exist before the profiles, which are built from its path. Because the check
    // at the end is fatal, the test body does not run when the fixture lies in a protected place,
    // where every "allowed" row would fail for the wrong reason.
    void SetUp() override
    {
        home = tree.mkdir("home");
        tree.file("Apps/Example.app/Contents/Info.plist", 10);
        tree.file("home/Library/Caches/com.example/cache.db", 10);
        tree.file("home/.Trash/old.txt", 10);
        mac = PlatformProfile::macOS(home);
        // The empty string stands for no separate data home. The list holds further folders of the
        // user to protect, here one with a localised name; the macOS profile receives neither.
        linux = PlatformProfile::linux(home, QString(), {home + "/Schreibtisch", home + "/Videos"});
        // Everything below assumes the fixture itself lies where items may be removed.
        ASSERT_TRUE(TrashPolicy::allowsTrash(tree.path("probe"), mac))
            << "the temporary folder lies in a protected area; set TMPDIR elsewhere";
    }

    // Replaces only a leading "~" or "@". Doubled slashes, trailing slashes and ".." steps in the
    // rest reach the policy exactly as the table writes them.
    QString expand(const char *path) const
    {
        QString p = QString::fromUtf8(path);
        if (p.startsWith("~"))
            p.replace(0, 1, home);
        else if (p.startsWith("@"))
            p.replace(0, 1, tree.root());
        return p;
    }

    // Runs the half-open range [begin, end) against one profile. The expectation is not fatal, so
    // every wrong row is reported, with the profile's name and the unexpanded path.
    void check(const Case *begin, const Case *end, const PlatformProfile &profile, const char *name)
    {
        for (const Case *c = begin; c != end; ++c) {
            EXPECT_EQ(TrashPolicy::allowsTrash(expand(c->path), profile), c->allowed)
                << name << ": " << c->path;
        }
    }

    // Declared before the other members, so it is destroyed after them.
    FixtureTree tree;
    QString home;
    PlatformProfile mac;
    PlatformProfile linux;
};

// "@" stands for the fixture root, outside the home.
const Case kBothProfiles[] = {
    {"~", false},
    {"~/", false},
    {"~/Desktop", false},
    {"~/Library", false},
    {"~/Library/Caches", false},
    {"~/Library/Caches/", false},
    {"~/Library/Caches/.", false},
    {"~/Library/Caches/com.example/..", false},
    {"~/Library/Caches//", false},
    {"~/.Trash", false},
    {"~/.Trash/old.txt", false},
    {"~/.Trash/folder/deeper/file", false},
    {"~/Library/Caches/com.example", true},
    {"~/Library/Caches/com.example/cache.db", true},
    {"~/Desktop/file.txt", true},
    {"~/Documents/../Library/Caches/com.example", true},
    {"~/Documents/../Library", false},
    {"~/Missing/deeper/file", true},
    {"@/Apps/Example.app", true},
    {"@/Apps/Example.app/", true},
    {"@/Apps/Example.app/Contents", false},
    {"@/Apps/Example.app/Contents/Info.plist", false},
    {"@/Apps/Example.APP/Contents/Info.plist", false},
    {"@/Apps/Notes.App/Contents/MacOS/Notes", false},
    {"@/Apps/Example.app/Contents/..", false},
    {"@/Apps/Example.app/../other.txt", false},
    {"@/Apps/Example.application/file", true},
    {"/Applications/Example.app", true},
    {"/Applications/Example.app/Contents/MacOS/Example", false},
    {"/Applications", false},
    {"/Users", false},
    {"/Users/Shared/file", true},
    {"/Volumes", false},
    {"/Volumes/Disk/file", true},
    {"/", false},
    {"/System/Library/Fonts/x.ttf", false},
    {"/Library", false},
    {"/Library/Preferences/com.example.plist", false},
    {"/usr/local/bin/tool", false},
    {"/bin/sh", false},
    {"/sbin/x", false},
    {"/private/etc/hosts", false},
    {"/private/tmp", false},
    {"/dev/null", false},
    {"/etc/hosts", false},
    {"/var/log/system.log", false},
    {"/var/../usr/x", false},
    {"/tmp", false},
    {"relative/file", false},
    {"", false},
};

// Both profiles share these answers, even for places that belong to only one system, such as
// /Users. A listed folder like ~/Library/Caches is refused however it is spelled, while its
// contents may go. A bundle may go as a whole but not in parts, with its extension matched in any
// letter case. Even "Example.app/../other.txt" is refused, because the written path runs through a
// bundle. A missing file is allowed, a relative or empty path is not.
TEST_F(TrashPolicyTest, CommonCasesOnBothProfiles)
{
    check(std::begin(kBothProfiles), std::end(kBothProfiles), mac, "macOS");
    check(std::begin(kBothProfiles), std::end(kBothProfiles), linux, "Linux");
}

// Separates three degrees of protection: folders refused only themselves, areas refused with
// everything in them, and neighbours with similar names that stay removable.
TEST_F(TrashPolicyTest, MacListsProtectExactlyTheirPaths)
{
    const char *homeSuffixes[] = {
        "", "/Library", "/Library/Caches", "/Library/Logs", "/Library/Developer", "/Library/Developer/Xcode",
        "/Library/Developer/Xcode/DerivedData", "/Library/Developer/Xcode/Archives",
        "/Library/Developer/Xcode/iOS DeviceSupport", "/Library/Developer/CoreSimulator",
        "/Library/Developer/CoreSimulator/Caches", "/Library/Application Support",
        "/Library/Application Support/MobileSync", "/Library/Application Support/MobileSync/Backup",
        "/Library/Containers", "/Library/Group Containers", "/Library/Preferences", "/Library/Mobile Documents",
        "/Applications", "/.Trash", "/.cache", "/.npm", "/.gradle", "/.cargo", "/.pub-cache", "/Desktop",
        "/Documents", "/Downloads", "/Pictures", "/Music", "/Movies",
    };
    // The empty suffix is the home itself.
    for (const char *suffix : homeSuffixes) {
        const QString path = home + suffix;
        EXPECT_FALSE(TrashPolicy::allowsTrash(path, mac)) << suffix;
        // A direct child of each folder may go, which shows that the list protects the folders and
        // not their contents. The Trash is the exception: items already in it are refused as well.
        EXPECT_EQ(TrashPolicy::allowsTrash(path + "/item", mac), QString(suffix) != "/.Trash") << suffix;
    }
    // Near misses are not protected: the comparison is exact and case-sensitive.
    for (const char *near : {"/library", "/Library/Cache", "/Desktop2", "/.Trash2", "/Library/caches"})
        EXPECT_TRUE(TrashPolicy::allowsTrash(home + near, mac)) << near;

    // These places are refused themselves. What holds for their contents differs, and is tested
    // with the shorter list below.
    const char *roots[] = {"/", "/System", "/Library", "/Applications", "/Users", "/Volumes", "/private",
                           "/usr", "/bin", "/sbin", "/dev", "/etc", "/var", "/tmp"};
    for (const char *root : roots)
        EXPECT_FALSE(TrashPolicy::allowsTrash(root, mac)) << root;

    // Here everything at any depth is refused. /Applications, /Users and /Volumes are missing from
    // this list because users keep their own things in them, as the allowed paths below show.
    const char *areas[] = {"/System", "/Library", "/usr", "/bin", "/sbin", "/private", "/dev", "/etc", "/var"};
    for (const char *area : areas)
        EXPECT_FALSE(TrashPolicy::allowsTrash(QString(area) + "/a/b", mac)) << area;
    // The last two begin with the letters of /System and /usr but are different folders, so areas
    // must be compared by whole components and not as text prefixes.
    for (const char *open : {"/Applications/Tool", "/Users/me", "/Volumes/Backup", "/Systems/x", "/usrlocal/x"})
        EXPECT_TRUE(TrashPolicy::allowsTrash(open, mac)) << open;

    // The Linux places are not the Mac's.
    for (const char *place : {"/proc", "/home", "/opt", "/media"})
        EXPECT_TRUE(TrashPolicy::allowsTrash(place, mac)) << place;
}

// Covers the places only Linux has, the Trash under ~/.local/share and the two extra folders
// handed to the profile in SetUp().
TEST_F(TrashPolicyTest, LinuxProtectsItsOwnPlaces)
{
    // Places such as /opt, /media and /mnt are refused only themselves, so /media/usb/film.mkv may
    // go. The Trash is refused with all it holds, its info files included, while the similarly
    // named Trashcan is an ordinary folder.
    const Case cases[] = {
        {"/proc", false}, {"/sys", false}, {"/boot", false}, {"/run", false}, {"/home", false},
        {"/root", false}, {"/opt", false}, {"/srv", false}, {"/snap", false}, {"/media", false},
        {"/mnt", false}, {"/lib", false}, {"/lib32", false}, {"/lib64", false}, {"/libx32", false},
        {"/opt/tool/cache", true}, {"/media/usb/film.mkv", true}, {"/mnt/data/file", true},
        {"~/.local/share/Trash", false},
        {"~/.local/share/Trash/files", false},
        {"~/.local/share/Trash/files/report.pdf", false},
        {"~/.local/share/Trash/info/report.pdf.trashinfo", false},
        {"~/.local/share/Trashcan", true},
        {"~/Schreibtisch", false},
        {"~/Schreibtisch/notes.txt", true},
        {"~/Videos", false},
        {"~/Videos/clip.mp4", true},
    };
    check(std::begin(cases), std::end(cases), linux, "Linux");
    // The system's places with everything inside them; the user's own places stay removable.
    const Case inside[] = {
        {"/run/user/1000/bus", false}, {"/run/dbus/system_bus_socket", false}, {"/run/lock/x", false},
        {"/proc/1/environ", false}, {"/sys/kernel/notes", false}, {"/boot/vmlinuz", false},
        {"/boot/grub/grub.cfg", false}, {"/srv/www/index.html", false}, {"/snap/core/current", false},
        {"/lib/modules", false}, {"/lib32/libc.so.6", false}, {"/lib64/ld-linux-x86-64.so.2", false},
        {"/libx32/x", false}, {"/runaway/file", true}, {"/srvfiles/x", true}, {"/root/notes.txt", true},
        {"/home/someone/notes.txt", true}, {"~/Documents/report.pdf", true}, {"~/.cache/thumbnails", true},
    };
    check(std::begin(inside), std::end(inside), linux, "Linux");
    // A home inside a protected area wins over that area: /srv/www/index.html is refused above,
    // but files under /srv/users/me may go. The home folder itself and other areas such as /run
    // stay refused.
    const PlatformProfile srvHome = PlatformProfile::linux("/srv/users/me");
    EXPECT_TRUE(TrashPolicy::allowsTrash("/srv/users/me/notes.txt", srvHome));
    EXPECT_FALSE(TrashPolicy::allowsTrash("/srv/users/me", srvHome));
    EXPECT_FALSE(TrashPolicy::allowsTrash("/run/user/1000/bus", srvHome));
    // An XDG data home elsewhere moves the protected Trash with it.
    const PlatformProfile moved = PlatformProfile::linux(home, tree.path("data"));
    EXPECT_FALSE(TrashPolicy::allowsTrash(tree.path("data/Trash/files/x"), moved));
    // Only the Trash inside the moved data home is closed; its other contents remain removable.
    EXPECT_TRUE(TrashPolicy::allowsTrash(tree.path("data/other"), moved));
}

// Linux's private folders are protected as ~/Library and its settings folders are: the folders
// themselves, not what is inside them. The Mac's lists stay as they are.
TEST_F(TrashPolicyTest, LinuxPrivateFoldersAreProtectedThemselves)
{
    // Every row is tried on both profiles, so an entry added to the Linux list that also reached
    // the macOS one would fail here. "~/Documents/../.ssh" is refused because steps are resolved
    // before the comparison, and "~/work/.ssh" is allowed because only the folder directly in the
    // home counts.
    const struct {
        const char *path;
        bool linux;
        bool mac;
    } cases[] = {
        {"~/.config", false, true},
        {"~/.config/", false, true},
        {"~/.local", false, true},
        {"~/.local/share", false, true},
        {"~/.local/state", false, true},
        {"~/.ssh", false, true},
        {"~/.gnupg", false, true},
        {"~/Documents/../.ssh", false, true},
        {"~/.local/share/.", false, true},
        {"~/.config/editor", true, true},
        {"~/.config/editor/settings.ini", true, true},
        {"~/.local/bin", true, true},
        {"~/.local/share/fonts", true, true},
        {"~/.local/state/wireplumber", true, true},
        {"~/.ssh/known_hosts.old", true, true},
        {"~/.gnupg/S.gpg-agent", true, true},
        // Near misses: the comparison is exact.
        {"~/.configs", true, true},
        {"~/.Config", true, true},
        {"~/.local/shared", true, true},
        {"~/.ssh2", true, true},
        {"~/work/.ssh", true, true},
        {"~/work/.config", true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TrashPolicy::allowsTrash(expand(c.path), linux), c.linux) << "Linux: " << c.path;
        EXPECT_EQ(TrashPolicy::allowsTrash(expand(c.path), mac), c.mac) << "macOS: " << c.path;
    }
    // An XDG data home elsewhere is protected itself, as ~/.local/share is.
    const PlatformProfile moved = PlatformProfile::linux(home, tree.path("data"));
    EXPECT_FALSE(TrashPolicy::allowsTrash(tree.path("data"), moved));
    EXPECT_TRUE(TrashPolicy::allowsTrash(tree.path("data/fonts"), moved));
    // Naming another data home does not release the default one, which may still hold the data of
    // other programs.
    EXPECT_FALSE(TrashPolicy::allowsTrash(home + "/.local/share", moved));
}

// The profile the app runs with also protects the XDG homes where the environment puts them
// and the app's own settings folder and lock, also where a dotfile manager's link leads.
TEST_F(TrashPolicyTest, RunningProfileProtectsTheXdgHomesAndTheAppsOwnSettings)
{
    // The targets are made before any variable points to them. The last one will be the real place
    // of the settings folder.
    tree.mkdir("elsewhere/config");
    tree.mkdir("elsewhere/state");
    tree.mkdir("dotfiles/vellumo");
    // The variables must be set before the settings path and the profile are asked for below,
    // since both are worked out from them.
    const EnvironmentScope homeScope("HOME", home.toUtf8());
    const EnvironmentScope config("XDG_CONFIG_HOME", tree.path("elsewhere/config").toUtf8());
    const EnvironmentScope state("XDG_STATE_HOME", tree.path("elsewhere/state").toUtf8());
    const EnvironmentScope data("XDG_DATA_HOME", QByteArray("relative/data")); // ignored, as XDG says
    const QString settingsFolder = Paths::parent(SettingsStore::defaultFilePath());
    // Fatal, because the next steps create folders and a link at this path. If it lay outside the
    // fixture's home, they would write into the real settings of whoever runs the test.
    ASSERT_TRUE(Paths::isStrictlyUnder(settingsFolder, home)) << qPrintable(settingsFolder);
    // Makes only the parent, so that the settings folder's own name is still free for the link.
    ASSERT_TRUE(QDir().mkpath(Paths::parent(settingsFolder)));
    // The helper takes a name relative to the fixture root, so the root and one slash are cut off:
    // with a root of "/tmp/x", 6 characters long, the rest starts at index 7.
    tree.symlink(settingsFolder.mid(tree.root().size() + 1), tree.path("dotfiles/vellumo"));

    const PlatformProfile running = PlatformProfile::current();
    EXPECT_EQ(running.home, home);
    // The relative data home set above has no effect, so the Trash is found at its default place
    // below the home.
    EXPECT_EQ(running.trashFolder, home + "/.local/share/Trash");
    // The settings folder and its lock are refused both by the path the app uses and by the place
    // the link leads to. Their neighbours on either side stay removable.
    const struct {
        QString path;
        bool allowed;
    } cases[] = {
        {tree.path("elsewhere/config"), false},
        {tree.path("elsewhere/config/editor"), true},
        {tree.path("elsewhere/state"), false},
        {tree.path("elsewhere/state/editor"), true},
        {home + "/.config", false},
        {settingsFolder, false},
        {SettingsStore::instanceLockPath(), false},
        {tree.path("dotfiles/vellumo"), false},
        {tree.path("dotfiles/vellumo/instance.lock"), false},
        // It holds the settings folder's real place.
        {tree.path("dotfiles"), false},
        {tree.path("dotfiles/other"), true},
        // The settings file itself is written again from memory at the next change.
        {SettingsStore::defaultFilePath(), true},
        {Paths::parent(settingsFolder) + "/Other", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrashPolicy::allowsTrash(c.path, running), c.allowed) << qPrintable(c.path);
    // One judge answers all rows, each split into folder and name, and has to reach the same
    // result as the whole path did.
    TrashPolicy::Judge judge(running);
    for (const auto &c : cases)
        EXPECT_EQ(judge.allowsTrash(Paths::parent(c.path), Paths::lastComponent(c.path)), c.allowed) << qPrintable(c.path);
}

// A dotfile manager's ~/.config, linked to ~/dotfiles/config, named by XDG_CONFIG_HOME or not:
// the settings folder, the lock and every folder holding them are refused wherever they are
// reached from, and nothing else is.
TEST_F(TrashPolicyTest, SettingsBehindALinkedConfigFolderAndWhatHoldsThemAreRefused)
{
    // The files are made at their real place first. The home's .config must not exist yet, because
    // a link takes that name below.
    tree.file("home/dotfiles/config/Vellumo/settings.json", 10);
    tree.file("home/dotfiles/config/Vellumo/instance.lock", 0);
    tree.file("home/dotfiles/config/editor/settings.ini", 10);
    tree.file("home/dotfiles/vimrc", 10);
    tree.symlink("home/.config", home + "/dotfiles/config");
    // A second way to the same files, so that paths through an unrelated link are covered too.
    tree.symlink("home/dots", home + "/dotfiles");
    // "~/.config" and "~/dots" are both links, but the first is itself a protected place and is
    // refused, while the second may go and leaves its target behind. "~/dots/config/Vellumo"
    // resolves to ~/dotfiles/config/Vellumo and is refused. "~/dotfiles" is refused because moving
    // it would take the settings along.
    const Case cases[] = {
        {"~/.config", false},
        {"~/.config/Vellumo", false},
        {"~/.config/Vellumo/instance.lock", false},
        {"~/dotfiles", false},
        {"~/dotfiles/config", false},
        {"~/dotfiles/config/Vellumo", false},
        {"~/dotfiles/config/Vellumo/instance.lock", false},
        {"~/dots/config", false},
        {"~/dots/config/Vellumo", false},
        {"~/dotfiles/config/Vellumo/settings.json", true},
        {"~/dotfiles/config/editor", true},
        {"~/dotfiles/config/editor/settings.ini", true},
        {"~/.config/editor", true},
        {"~/dotfiles/vimrc", true},
        {"~/dots", true}, // only the link goes
        {"@/home-sibling", true},
    };
    // The settings where the app keeps them (computed only: nothing is written).
    const bool testMode = QStandardPaths::isTestModeEnabled();
    // Qt's test mode sends standard locations to separate test folders, and the paths in the table
    // hold only for the normal ones.
    QStandardPaths::setTestModeEnabled(false);
    // The previous mode comes back however the test ends, also when the fatal check in the loop
    // returns early; otherwise later tests would inherit the change.
    const auto restore = qScopeGuard([testMode] { QStandardPaths::setTestModeEnabled(testMode); });
    const EnvironmentScope homeScope("HOME", home.toUtf8());
    // Both layouts lead to the same files: once the default ~/.config is used, and once the
    // variable names that link explicitly.
    for (const QByteArray &configHome : {QByteArray(), (home + "/.config").toUtf8()}) {
        const EnvironmentScope config("XDG_CONFIG_HOME", configHome);
        // The table spells out the folder and lock names, so a different settings path would make
        // its rows meaningless. Hence the check is fatal and comes before the profile is built.
        ASSERT_EQ(SettingsStore::instanceLockPath(), home + "/.config/Vellumo/instance.lock") << qPrintable(SettingsStore::instanceLockPath());
        const PlatformProfile running = PlatformProfile::current();
        const std::string layout = configHome.isEmpty() ? "XDG_CONFIG_HOME unset" : "XDG_CONFIG_HOME the link";
        check(std::begin(cases), std::end(cases), running, layout.c_str());
        // A new judge for each layout, because it is bound to one profile.
        TrashPolicy::Judge judge(running);
        for (const Case &c : cases) {
            const QString path = expand(c.path);
            EXPECT_EQ(judge.allowsTrash(Paths::parent(path), Paths::lastComponent(path)), c.allowed) << layout << ": " << c.path;
        }
    }
}

// A folder's items judged by name, and by path through a batch judge, answer exactly as each
// item's path does alone, for awkward folders (links into a bundle, the Trash or elsewhere,
// repeated slashes, steps, the root) and awkward names (protected places, bundles, steps,
// slashes, bytes that are not UTF-8).
TEST_F(TrashPolicyTest, ItemsJudgedByFolderAndNameAgreeWithTheirPaths)
{
    // Sets up folders that can be reached by several names. The links lead into the Trash, a
    // bundle, the home, a system area and, for "loop", back to themselves.
    tree.mkdir("home/.local/share/Trash/files");
    tree.mkdir("home/Documents/sub");
    tree.symlink("home/to-trash", tree.path("home/.local/share/Trash"));
    tree.symlink("home/to-bundle", tree.path("Apps/Example.app/Contents"));
    tree.symlink("home/to-apps", tree.path("Apps"));
    tree.symlink("home/to-home", home);
    tree.symlink("home/to-usr", "/usr");
    tree.symlink("home/loop", tree.path("home/loop"));
    // The byte E9 is not followed by the bytes UTF-8 would need after it, so this name can only
    // come from a raw file name and has to survive decoding.
    const QString notUtf8 = Paths::decoded(QByteArray("caf\xe9"));
    const QStringList folders = {
        home, home + "/", home + "//", home + "/./Documents/..", home + "/Library", home + "/.local/share",
        home + "/.local/share/Trash", home + "/to-trash", home + "/to-trash/files", home + "/to-bundle",
        home + "/to-apps", home + "/to-apps/Example.app", home + "/to-home", home + "/to-home/Library",
        home + "/to-home/.local/share", home + "/to-usr", home + "/loop", home + "/Documents/sub/..", home + "/Missing/deeper",
        tree.path("Apps/Example.APP"), tree.root(), "/", "//", "/usr", "/run/user", "/home", "/Users",
        "/Library", "/usrlocal", "/Systems", home + "/.local/share/Trashcan", "relative", "",
    };
    // Several of these are not single components: "..", ".", the empty name, "a/b" and "trailing/"
    // change which folder the item lies in. The names with an added space must not be mistaken for
    // Library.
    const QStringList names = {
        "file.txt", "Library", "Caches", "Desktop", "Downloads", "Documents", ".Trash", "Trash", "files",
        "share", "Example.app", "Contents", "X.APP", ".app", "usr", "bin", "run", "user", "home", "Users",
        "me", ".config", ".local", "state", ".ssh", ".gnupg", "..", ".", "", "a/b", "trailing/", notUtf8, QString::fromUtf8("\u202Eevil"), " Library", "Library ",
    };
    for (const PlatformProfile *profile : {&mac, &linux}) {
        // Created outside the rounds, so that both use the same judge and whatever it has kept.
        TrashPolicy::Judge judge(*profile);
        // Agreement alone would also hold if both sides refused everything, so the answers are
        // counted and checked at the end.
        int allowed = 0;
        int refused = 0;
        // The second round answers from what the first resolved.
        for (int round = 0; round < 2; ++round) {
            for (const QString &folder : folders) {
                for (const QString &name : names) {
                    const QString path = Paths::appending(folder, name);
                    // The single-path function is the reference. This test does not say which
                    // answer is right, only that the three ways of asking agree.
                    const bool expected = TrashPolicy::allowsTrash(path, *profile);
                    EXPECT_EQ(judge.allowsTrash(folder, name), expected)
                        << (profile == &mac ? "macOS: " : "Linux: ") << qPrintable(folder) << " + " << qPrintable(name);
                    EXPECT_EQ(judge.allowsTrash(path), expected) << qPrintable(path);
                    // The conditional yields one of the two counters itself, not a copy, so the
                    // increment reaches the chosen one.
                    ++(expected ? allowed : refused);
                }
            }
        }
        // The table holds both answers in good number.
        EXPECT_GT(allowed, 100);
        EXPECT_GT(refused, 100);
    }
}

// The same link gets two answers: as the last component it is only a link in the home and may go,
// but anything reached through it is judged at its real place.
TEST_F(TrashPolicyTest, SymbolicLinksAreJudgedByWhereTheyLie)
{
    tree.symlink("home/bundle-link", tree.path("Apps/Example.app"));
    tree.symlink("home/usr-link", "/usr/share");
    tree.symlink("home/system-link", "/System/Library"); // dangling here, still judged by its target
    tree.symlink("home/tmp-link", "/var/tmp");
    tree.symlink("home/trash-link", home + "/.Trash");
    // Forty steps up are more than the fixture's depth, and ".." at the root stays at the root, so
    // this arrives at /usr/share wherever the temporary folder lies.
    tree.symlink("home/Work/relative-link", QString("../").repeated(40) + "usr/share");
    // A relative target counts from the folder that holds the link: from home/Work it leads to the
    // home's Library/Caches.
    tree.symlink("home/Work/sibling", "../Library/Caches");
    tree.symlink("home/loop", "loop");
    tree.symlink("home/chain-a", "chain-b");
    // Both hops have to be followed: chain-a leads to chain-b, which leads to /usr, so
    // "~/chain-a/bin/x" is judged as /usr/bin/x.
    tree.symlink("home/chain-b", "/usr");

    // Removing ".." as text would give wrong answers. "~/Work/relative-link/.." would shorten to
    // ~/Work, but the system follows the link to /usr/share first and then steps up to /usr.
    const Case cases[] = {
        {"~/bundle-link", true},
        {"~/bundle-link/Contents/Info.plist", false},
        {"~/usr-link", true},
        {"~/usr-link/doc/file", false},
        {"~/system-link", true},
        {"~/system-link/Fonts/x.ttf", false},
        {"~/tmp-link/file", false},
        {"~/trash-link", true},
        {"~/trash-link/old.txt", false},
        {"~/Work/relative-link/file", false},
        {"~/Work/relative-link/..", false}, // that is /usr, though the text reads ~/Work
        {"~/Work/sibling/com.example", true},
        {"~/Work/sibling/..", false}, // that is ~/Library
        {"~/chain-a/bin/x", false},
        // A loop cannot be resolved: what lies behind it is refused, the link itself is not.
        {"~/loop", true},
        {"~/loop/file", false},
    };
    check(std::begin(cases), std::end(cases), mac, "macOS");
    check(std::begin(cases), std::end(cases), linux, "Linux");
}

// The Trash has two names once a folder above it is a link, and it must be refused by both: the
// path through the link and the real one.
TEST_F(TrashPolicyTest, TrashBehindALinkedFolderStaysProtected)
{
    // Dotfile managers often keep ~/.local/share elsewhere; its Trash must stay protected both ways.
    tree.mkdir("elsewhere/share/Trash/files/old");
    // The parent must be a real folder here, so that only "share" inside it is the link.
    tree.mkdir("home/.local");
    tree.symlink("home/.local/share", tree.path("elsewhere/share"));
    // Built after the link exists; the fixture's own Linux profile dates from SetUp(), before this
    // layout was made.
    const PlatformProfile profile = PlatformProfile::linux(home);
    EXPECT_FALSE(TrashPolicy::allowsTrash(home + "/.local/share/Trash/files/old", profile));
    EXPECT_FALSE(TrashPolicy::allowsTrash(tree.path("elsewhere/share/Trash/files/old"), profile));
    // Protection covers the Trash and not everything beside it in the linked folder.
    EXPECT_TRUE(TrashPolicy::allowsTrash(tree.path("elsewhere/share/other"), profile));

    // The same with an XDG data home outside the home, named through a link.
    tree.mkdir("real-data/Trash/files");
    tree.symlink("data-link", tree.path("real-data"));
    // The profile is given the link's name, while the paths below use the real folder, so they can
    // match only if the link is resolved.
    const PlatformProfile outside = PlatformProfile::linux(home, tree.path("data-link"));
    EXPECT_FALSE(TrashPolicy::allowsTrash(tree.path("real-data/Trash/files/x"), outside));
    EXPECT_FALSE(TrashPolicy::allowsTrash(tree.path("real-data/Trash"), outside));
    EXPECT_TRUE(TrashPolicy::allowsTrash(tree.path("real-data/other"), outside));
}

// A folder that is missing is no obstacle, as the common table shows, but one that exists and
// cannot be examined might lead anywhere, so everything below it is refused.
TEST_F(TrashPolicyTest, ParentThatCannotBeResolvedIsRefused)
{
    tree.file("home/Shared/inner/file.txt", 10);
    const QString item = home + "/Shared/inner/file.txt";
    // Shows that the item may go in normal conditions, so the refusals in the loop come from the
    // injected error alone.
    ASSERT_TRUE(TrashPolicy::allowsTrash(item, linux));
    // Permission denied, an input/output error and a name that is too long must all be treated
    // alike.
    for (int error : {EACCES, EIO, ENAMETOOLONG}) {
        FileSystem::FaultScope faults;
        // The error is placed two levels above the file. Resolving the file's parent,
        // Shared/inner, has to pass through Shared and fails there.
        faults.fail(home + "/Shared", error, FileSystem::Stat);
        EXPECT_FALSE(TrashPolicy::allowsTrash(item, linux)) << error;
        EXPECT_FALSE(TrashPolicy::allowsTrash(item, mac)) << error;
        // The item's own folder is not resolved, only its parent's components.
        EXPECT_TRUE(TrashPolicy::allowsTrash(home + "/Shared", linux)) << error;
    }
}

// Repeats the case with real permissions instead of injected errors, which needs an ordinary user
// because root is not held back by mode bits.
TEST_F(TrashPolicyTest, UnprivilegedUnsearchableParentIsRefused)
{
    tree.file("home/Locked/inner/file.txt", 10);
    // The file is made first, since nothing could be created in the folder once its permissions
    // are gone.
    tree.chmod("home/Locked", 0);
    requireUnreadable(home + "/Locked");
    // Looking up "inner" needs search permission on Locked, so the file's parent cannot be
    // resolved.
    EXPECT_FALSE(TrashPolicy::allowsTrash(home + "/Locked/inner/file.txt", linux));
    // The item itself is never resolved, so only what lies below an unsearchable folder is refused.
    EXPECT_TRUE(TrashPolicy::allowsTrash(home + "/Locked/inner", linux));
    // For the locked folder only the home has to be resolved, and that is still readable.
    EXPECT_TRUE(TrashPolicy::allowsTrash(home + "/Locked", linux));
}

} // namespace
