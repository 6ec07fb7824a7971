// Removal across mounts. Real mounts are made only inside a private mount namespace: the outer
// test runs this executable again under `unshare --mount`, and the inner tests mount small
// tmpfs volumes inside their own fixture folders. The mounts end with that process.
#include "RemovalError.h"
#include "Remover.h"
#include "Trash.h"
#include "FileSystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Fixtures.h"
#include "TreeSnapshot.h"

namespace {

const char *kInside = "VELLUMO_IN_MOUNT_NAMESPACE";

// A tmpfs mounted on a fixture folder for the life of the object.
class Volume
{
public:
    explicit Volume(const QString &path) : m_path(QFile::encodeName(path))
    {
        m_ok = ::mount("vellumo-test", m_path.constData(), "tmpfs", 0, "size=8m,mode=0755") == 0;
        EXPECT_TRUE(m_ok) << "mount " << m_path.constData() << ": " << strerror(errno);
    }
    ~Volume()
    {
        if (m_ok)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_path;
    bool m_ok = false;
};

#define REQUIRE_NAMESPACE()                                                                                            \
    if (!qEnvironmentVariableIsSet(kInside))                                                                           \
    GTEST_SKIP() << "runs inside a private mount namespace (Mounts.InAPrivateMountNamespace)"

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

TEST(Mounts, InAPrivateMountNamespace)
{
    if (qEnvironmentVariableIsSet(kInside))
        GTEST_SKIP() << "already inside";
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    const bool canMount = !unshare.isEmpty()
                          && QProcess::execute(unshare, {"--mount", "--propagation", "private", "true"}) == 0;
    if (!canMount) {
        // As root (CI) the namespace must work, or these cases would pass without running.
        ASSERT_NE(::geteuid(), 0u) << "unshare --mount failed as root";
        GTEST_SKIP() << "no private mount namespace for this user";
    }
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kInside), QStringLiteral("1"));
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(unshare, {"--mount", "--propagation", "private", "--", QCoreApplication::applicationFilePath(),
                          "--gtest_filter=InMountNamespace.*"});
    ASSERT_TRUE(inner.waitForFinished(300000));
    const QByteArray output = inner.readAll();
    EXPECT_EQ(inner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(inner.exitCode(), 0) << output.constData();
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.constData();
}

TEST(InMountNamespace, RemoverLeavesMountedVolumesAlone)
{
    REQUIRE_NAMESPACE();
    FixtureTree t;
    t.file("doomed/a.txt", QByteArray("a"));
    t.mkdir("doomed/inner/vol");
    Volume inner(t.path("doomed/inner/vol"));
    ASSERT_TRUE(inner.ok());
    t.file("doomed/inner/vol/on-volume.txt", QByteArray("volume data"));
    t.file("doomed/inner/z.txt", QByteArray("z"));
    t.mkdir("top");
    Volume top(t.path("top"));
    ASSERT_TRUE(top.ok());
    t.file("top/kept.txt", QByteArray("kept"));

    // A folder holding a mount: everything else goes, the volume's files stay.
    const Remover::Report report = Remover::remove(t.path("doomed"));
    EXPECT_EQ(report.failures, QStringList{"inner/vol: " + Remover::mountPointText()});
    EXPECT_EQ(readAll(t.path("doomed/inner/vol/on-volume.txt")), "volume data");
    EXPECT_FALSE(exists(t.path("doomed/a.txt")));
    EXPECT_FALSE(exists(t.path("doomed/inner/z.txt")));

    // The top of a volume itself is refused before anything in it is touched.
    try {
        Remover::deletePermanently(t.path("top"));
        FAIL() << "a mount point must be refused";
    } catch (const RemovalError &e) {
        EXPECT_EQ(e.description(), Remover::mountPointText());
    }
    EXPECT_EQ(readAll(t.path("top/kept.txt")), "kept");
}

TEST(InMountNamespace, TrashOfAnotherVolume)
{
    REQUIRE_NAMESPACE();
    FixtureTree t;
    Trash trash(t.path("home/.local/share/Trash"));
    t.mkdir("vol");
    Volume vol(t.path("vol"));
    ASSERT_TRUE(vol.ok());
    const QString item = t.file("vol/projects/big file.iso", QByteArray("iso"));
    t.file("vol/projects/keep.txt", QByteArray("keep"));
    const auto before = snapshot(t.root());

    // The user's own Trash on that volume: made 0700, Path= relative to the volume's top.
    const QString moved = trash.moveToTrash(item);
    const QString own = t.path("vol/.Trash-") + QString::number(::getuid());
    EXPECT_EQ(moved, own + "/files/big file.iso");
    EXPECT_EQ(modeOf(own) & 07777, 0700u);
    EXPECT_EQ(readAll(own + "/info/big file.iso.trashinfo").section('\n', 1, 1), "Path=projects/big%20file.iso");
    EXPECT_EQ(without(snapshot(t.root()), {own}), without(before, {item}));
    EXPECT_FALSE(exists(t.path("home/.local/share/Trash/files")));

    // The administrator's shared, sticky .Trash takes the user's folder inside it.
    t.mkdir("vol/.Trash");
    t.chmod("vol/.Trash", 01777);
    const QString second = t.file("vol/second.txt", QByteArray("2"));
    EXPECT_EQ(trash.moveToTrash(second), t.path("vol/.Trash/") + QString::number(::getuid()) + "/files/second.txt");

    // A shared .Trash without the sticky bit is not used.
    t.chmod("vol/.Trash", 0777);
    const QString third = t.file("vol/third.txt", QByteArray("3"));
    EXPECT_EQ(trash.moveToTrash(third), own + "/files/third.txt");

    // Someone else's folder in the user's place is refused; the item stays.
    Trash stranger(t.path("home/.local/share/Trash"), 4242);
    t.mkdir("vol/.Trash-4242");
    const QString fourth = t.file("vol/fourth.txt", QByteArray("4"));
    EXPECT_THROW(stranger.moveToTrash(fourth), RemovalError);
    EXPECT_TRUE(exists(fourth));
    // So is a link in the user's place, wherever it points.
    Trash linked(t.path("home/.local/share/Trash"), 4343);
    t.mkdir("vol/elsewhere");
    t.symlink("vol/.Trash-4343", t.path("vol/elsewhere"));
    EXPECT_THROW(linked.moveToTrash(fourth), RemovalError);
    EXPECT_TRUE(exists(fourth));
    EXPECT_FALSE(exists(t.path("vol/elsewhere/files")));

    // The top of the volume itself is refused; nothing is made inside it.
    t.chmod("vol/.Trash", 01777);
    const auto beforeTop = snapshot(t.root());
    try {
        trash.moveToTrash(t.path("vol"));
        FAIL() << "a mount point must be refused";
    } catch (const RemovalError &e) {
        EXPECT_EQ(e.description(), Remover::mountPointText());
    }
    EXPECT_EQ(snapshot(t.root()), beforeTop);
}

TEST(InMountNamespace, BindMountsOfTheSameDeviceAreLeftAloneWithOrWithoutMountIds)
{
    REQUIRE_NAMESPACE();
    for (const bool mountIds : {true, false}) {
        SCOPED_TRACE(mountIds ? "with mount ids" : "without mount ids");
        std::optional<FileSystem::NoMountIdsScope> noIds;
        if (!mountIds)
            noIds.emplace();
        FixtureTree t;
        t.file("source/photos/precious.jpg", QByteArray("precious"));
        t.file("doomed/a.txt", QByteArray("a"));
        t.mkdir("doomed/inner/bound");
        t.mkdir("alone");
        const QByteArray source = QFile::encodeName(t.path("source"));
        const QByteArray bound = QFile::encodeName(t.path("doomed/inner/bound"));
        const QByteArray alone = QFile::encodeName(t.path("alone"));
        ASSERT_EQ(::mount(source.constData(), bound.constData(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
        ASSERT_EQ(::mount(source.constData(), alone.constData(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);

        // Inside a chosen folder: everything else goes, the mounted folder is not entered.
        const Remover::Report report = Remover::remove(t.path("doomed"));
        EXPECT_EQ(report.failures, QStringList{"inner/bound: " + Remover::mountPointText()});
        EXPECT_FALSE(exists(t.path("doomed/a.txt")));
        // The chosen item itself.
        const Remover::Report itself = Remover::remove(t.path("alone"));
        EXPECT_EQ(itself.failures, QStringList{".: " + Remover::mountPointText()});
        EXPECT_EQ(readAll(t.path("source/photos/precious.jpg")), "precious");

        ::umount2(bound.constData(), MNT_DETACH);
        ::umount2(alone.constData(), MNT_DETACH);
    }
}

TEST(InMountNamespace, AFileThatIsABindMountIsRefusedAsAMountPoint)
{
    REQUIRE_NAMESPACE();
    FixtureTree t;
    Trash trash(t.path("home/.local/share/Trash"));
    t.mkdir("home/.local/share");
    const QString source = t.file("source.txt", QByteArray("source"));
    const QString target = t.file("folder/mounted.txt", QByteArray("target"));
    const QByteArray targetBytes = QFile::encodeName(target);
    ASSERT_EQ(::mount(QFile::encodeName(source).constData(), targetBytes.constData(), nullptr, MS_BIND, nullptr), 0)
        << strerror(errno);
    try {
        trash.moveToTrash(target);
        ADD_FAILURE() << "a mount point must be refused";
    } catch (const RemovalError &e) {
        EXPECT_EQ(e.description(), Remover::mountPointText());
    }
    EXPECT_EQ(readAll(target), "source");
    ::umount2(targetBytes.constData(), MNT_DETACH);
}
