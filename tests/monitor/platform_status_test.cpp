// The login item as an autostart entry, and the volume figures.
#include "FileContents.h"
#include "Fixtures.h"
#include "LoginItem.h"
#include "VolumeInfo.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace {

// A file that cannot be opened gives a null string, which then fails the text checks made on it. A
// missing entry therefore shows up as a failed expectation in the calling test.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Two layers of escaping meet in an Exec value. Inside the quotes a backslash goes before $,
// backquote, double quote and backslash; then the desktop file's own string escaping doubles each
// backslash. So $ becomes \\$ and a single backslash becomes four. A percent sign is doubled
// because a lone one would start a field code such as %f.
TEST(LoginItem, ExecValueQuotesTheExecutable)
{
    const struct {
        const char *path;
        std::optional<QString> exec;
    } cases[] = {
        {"/usr/bin/Vellumo", R"("/usr/bin/Vellumo")"},
        {"/opt/My Apps/Vellumo", R"("/opt/My Apps/Vellumo")"},
        {"/opt/100%/Vellumo", R"("/opt/100%%/Vellumo")"},
        {"/opt/$HOME/`x`/\"q\"/Vellumo", R"("/opt/\\$HOME/\\`x\\`/\\"q\\"/Vellumo")"},
        {"/opt/back\\slash/Vellumo", R"("/opt/back\\\\slash/Vellumo")"},
        {"/opt/line\nbreak/Vellumo", std::nullopt},
        {"relative/Vellumo", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XdgAutostartLoginItem::execValue(QString::fromUtf8(c.path)), c.exec) << c.path;
}

// Takes one item through the whole cycle of off, on, on again and off. The steps build on each
// other, so the two changes that later checks depend on use ASSERT.
TEST(LoginItem, RegisterWritesTheEntryAndUnregisterRemovesIt)
{
    FixtureTree tree;
    // Neither this folder nor its parent exists yet, so switching the item on has to create both
    // levels.
    const QString folder = tree.path("config/autostart");
    XdgAutostartLoginItem item(folder, "/opt/Vellumo App/Vellumo");
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.setEnabled(false)); // nothing to remove is no failure

    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.isEnabled());
    const QString text = readAll(folder + "/vellumo.desktop");
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    // The newlines on both sides pin a whole line. The space in the path is why the quotes matter:
    // unquoted, the value would split into a program and an argument.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/Vellumo App/Vellumo\"\n"));
    EXPECT_TRUE(item.setEnabled(true)); // again: still one entry
    // The listing covers the folder's files other than dot files, so a second entry or a visible
    // temporary file left by the rewrite would fail here too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"vellumo.desktop"});

    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(QFile::exists(folder + "/vellumo.desktop"));
}

// The state comes from the keys of the [Desktop Entry] group. In the last case Hidden=true stands
// in a later action group and must not switch the entry off.
TEST(LoginItem, EntriesSwitchedOffByTheDesktopAreNotEnabled)
{
    // Exec plays no part in the answer: the fourth case has none and still counts as enabled, and
    // the first names x while the item is built with /x.
    const struct {
        const char *entry;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"[Desktop Entry]\nHidden=true\nExec=x\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=x\n[Desktop Action new]\nHidden=true\n", true},
    };
    for (const auto &c : cases) {
        // A fresh tree for each case keeps the entry of one case from being read by the next.
        FixtureTree tree;
        tree.file("autostart/vellumo.desktop", QByteArray(c.entry));
        EXPECT_EQ(XdgAutostartLoginItem(tree.path("autostart"), "/x").isEnabled(), c.enabled) << c.entry;
    }
}

TEST(LoginItem, RegisterFailsWhereTheFolderCannotBeMade)
{
    FixtureTree tree;
    // A regular file takes the name of the parent folder, so no folder can be created below it.
    tree.file("config", QByteArray("a file where the folder should be"));
    XdgAutostartLoginItem item(tree.path("config/autostart"), "/usr/bin/Vellumo");
    EXPECT_FALSE(item.setEnabled(true));
    EXPECT_FALSE(item.isEnabled());
    // Here nothing blocks the folder. The failure comes from the relative executable, for which
    // execValue has no value to write.
    EXPECT_FALSE(XdgAutostartLoginItem(tree.path("autostart"), "relative").setEnabled(true));
}

TEST(LoginItem, DefaultFolderFollowsXdgConfigHome)
{
    // The variable belongs to the whole process, so it is put back at the end for later tests. The
    // checks in between use EXPECT, which does not leave the test early and skip that step.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/some-config");
    EXPECT_EQ(XdgAutostartLoginItem::defaultFolder(), "/tmp/some-config/autostart");
    qputenv("XDG_CONFIG_HOME", "relative/config"); // not absolute: ignored
    EXPECT_EQ(XdgAutostartLoginItem::defaultFolder(), QDir::homePath() + "/.config/autostart");
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST(VolumeInfo, ReadsTheVolumeOfAFolder)
{
    FixtureTree tree;
    // statvfs takes the path as bytes in the file system's encoding, not as a QString.
    const QByteArray root = QFile::encodeName(tree.root());
    // Other work on the machine changes the free space at any moment, even away and back
    // between two reads: the figures are compared from a read that agrees with the reads around
    // it. A wrong rule never agrees, however often it is tried.
    const auto capacityOf = [](const struct statvfs &s) { return qint64(s.f_blocks - (s.f_bfree - s.f_bavail)) * qint64(s.f_frsize); };
    // f_bavail counts the blocks open to ordinary users and f_bfree all free blocks. The
    // difference is the reserve, which capacityOf takes off the total. These counts are in units
    // of f_frsize, not f_bsize.
    const auto availableOf = [](const struct statvfs &s) { return qint64(s.f_bavail) * qint64(s.f_frsize); };
    VolumeCapacity v;
    struct statvfs st{};
    for (int tries = 0; tries < 1000; ++tries) {
        ASSERT_EQ(statvfs(root.constData(), &st), 0);
        v = VolumeInfo::read(tree.root());
        struct statvfs after{};
        ASSERT_EQ(statvfs(root.constData(), &after), 0);
        // Two conditions have to meet: the reads before and after are equal, so the volume held
        // still as far as can be seen, and the figures between them match. Either one alone would
        // not do.
        if (after.f_blocks == st.f_blocks && after.f_bfree == st.f_bfree && after.f_bavail == st.f_bavail
            && v.capacity == capacityOf(st) && v.available == availableOf(st))
            break;
    }
    // After a break these two hold already. If the tries ran out, they compare the last reads and
    // print the figures.
    EXPECT_EQ(v.capacity, capacityOf(st));
    EXPECT_EQ(v.available, availableOf(st));
    EXPECT_GT(v.capacity, 0);
    EXPECT_GE(v.available, 0);
    EXPECT_LE(v.available, v.capacity);

    // A folder that does not exist and an empty path both give the default value instead of an
    // error.
    EXPECT_EQ(VolumeInfo::read(tree.path("missing")), VolumeCapacity{});
    EXPECT_EQ(VolumeInfo::read(QString()), VolumeCapacity{});
    EXPECT_GT(VolumeInfo::readHomeVolumeCapacity().capacity, 0);
}

// Feeds made-up figures to the conversion, which the real volume cannot offer. In the first case
// 800 free less 750 available is a reserve of 50, so the capacity is 950 blocks. Used is 950 - 750
// = 200, and 200 / 950 rounds to 21 percent.
TEST(VolumeInfo, ReservedBlocksAreNotCountedAsUsed)
{
    // statvfs figures in blocks; df's Used is blocks - free, its Use% used / (used + available).
    const struct Case {
        const char *what;
        // These counts are unsigned, so a plain subtraction could wrap. With 300 free and 400
        // available the reserve counts as none and the capacity stays 1000; with a reserve of 20
        // on 10 blocks the capacity is 0.
        fsblkcnt_t blocks, free, available;
        // When frsize is 0 the block size takes its place, as in the case with 10 blocks of 1024
        // bytes.
        unsigned long frsize, bsize;
        qint64 capacity, avail;
        int dfUsePercent; // rounded half away from zero, as the header rounds
    } cases[] = {
        {"usual ext4, 5% reserved", 1000, 800, 750, 4096, 4096, 950 * 4096LL, 750 * 4096LL, 21},
        {"a large reserve", 1000, 800, 200, 4096, 4096, 400 * 4096LL, 200 * 4096LL, 50},
        {"no reserve", 1000, 250, 250, 512, 4096, 1000 * 512LL, 250 * 512LL, 75},
        {"more available than free", 1000, 300, 400, 4096, 4096, 1000 * 4096LL, 400 * 4096LL, 60},
        {"no fragment size", 10, 5, 5, 0, 1024, 10 * 1024LL, 5 * 1024LL, 50},
        {"a reserve larger than the volume", 10, 20, 0, 4096, 4096, 0, 0, 0},
        {"empty", 0, 0, 0, 4096, 4096, 0, 0, 0},
    };
    for (const Case &c : cases) {
        struct statvfs st{};
        st.f_blocks = c.blocks;
        st.f_bfree = c.free;
        st.f_bavail = c.available;
        st.f_frsize = c.frsize;
        st.f_bsize = c.bsize;
        const VolumeCapacity v = VolumeInfo::fromStatvfs(st);
        EXPECT_EQ(v, (VolumeCapacity{c.capacity, c.avail})) << c.what;
        const double used = double(v.capacity - v.available);
        // An empty volume has no percentage, so the division is skipped and 0 is expected.
        EXPECT_EQ(v.capacity > 0 ? int(std::round(used * 100 / double(v.capacity))) : 0, c.dfUsePercent) << c.what;
        // Capacity less available equals blocks less free only when the counts are in order. The
        // cases with more available than free, or more free than blocks, are left out, as the
        // unsigned difference means nothing there.
        if (c.blocks >= c.free && c.free >= c.available) {
            EXPECT_EQ(v.capacity - v.available, qint64(c.blocks - c.free) * qint64(c.frsize ? c.frsize : c.bsize)) << c.what;
        }
    }
}

// The entry follows the rule for the app's own files: a FIFO is never waited on; a link is
// followed only to the user's own file (a dotfile manager's), and then stays a link.
TEST(LoginItem, AnEntryThatIsAFifoOrALinkIsNeitherWaitedOnNorWrittenThrough)
{
    FixtureTree tree;
    const QString folder = tree.mkdir("autostart");
    const QString entry = folder + "/vellumo.desktop";
    // Opening a FIFO for reading blocks until a writer comes. None ever does here, so a plain open
    // in isEnabled would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
    XdgAutostartLoginItem item(folder, "/usr/bin/Vellumo");
    EXPECT_FALSE(item.isEnabled());
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.isEnabled());

    // The target starts hidden, so the entry reading as disabled and then as enabled shows that
    // the link is followed both ways.
    const QString target = tree.file("dotfiles/vellumo.desktop", QByteArray("[Desktop Entry]\nHidden=true\n"));
    // The old entry has to go first, since QFile::link does not replace an existing file.
    ASSERT_TRUE(QFile::remove(entry));
    ASSERT_TRUE(QFile::link(target, entry));
    EXPECT_FALSE(item.isEnabled());
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.isEnabled());
    // Replacing the entry by renaming a new file over it would turn the link into a regular file
    // and leave the target unchanged. This check and the next rule that out.
    EXPECT_TRUE(QFileInfo(entry).isSymLink());
    EXPECT_TRUE(readAll(target).contains("Exec="));

    // Another user's file behind the link: no entry of ours, never written through.
    const FileContents::OwnerScope someoneElse(4242);
    // Nothing on disk has changed since the entry last read as enabled. The scope object, alive
    // until the test ends, makes the difference.
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(item.setEnabled(true));
    EXPECT_TRUE(QFileInfo(entry).isSymLink());
}
