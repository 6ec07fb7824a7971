// The tests' fixture folder goes with everything in it: names that are not UTF-8, folders
// without permissions; a link is removed, never followed.
#include "Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(FixtureTree, LeavesNothingWhateverItsNamesAndModes)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString outside = tmp.filePath("outside");
    QDir().mkpath(outside);
    const QString kept = outside + "/kept.txt";
    QFile(kept).open(QIODevice::WriteOnly);
    // System and Hidden widen the listing to entries QDir leaves out by default, such as broken
    // links and dot names, so leftovers of those kinds are counted too.
    const QDir::Filters everything = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    {
        // Declared before the tree, so it is destroyed after it: TMPDIR still points into tmp
        // while the tree is removed.
        const EnvironmentScope tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
        FixtureTree t;
        const QByteArray root = QFile::encodeName(t.root());
        // Made with raw system calls, because a lone 0xE9 or 0xFF byte is not valid UTF-8.
        ASSERT_EQ(::mkdir(root + "/caf\xe9", 0755), 0);
        const int fd = ::open(root + "/caf\xe9/odd\xff.txt", O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        t.file("closed/inner/a.txt", 10);
        t.chmod("closed/inner", 0);
        t.chmod("closed", 0500);
        t.symlink("link", outside);
        t.symlink("closed/link", kept);
        // "outside" and the tree's root; without this count, the check after the block could pass
        // for a tree created elsewhere.
        ASSERT_EQ(QDir(tmp.path()).entryList(everything).size(), 2);
    }
    EXPECT_EQ(QDir(tmp.path()).entryList(everything).join(", ").toStdString(), "outside");
    EXPECT_TRUE(QFile::exists(kept)) << "a link's target is left alone";
}
