#include "Remover.h"
#include "RemovalError.h"
#include "Trash.h"
#include "FolderIdentity.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Fixtures.h"
#include "TreeSnapshot.h"


TEST(Trash, RoundTripWritesAValidTrashInfo)
{
    FixtureTree t;
    const QString item = t.file("docs/My Report #1.pdf", QByteArray("pdf bytes"));
    Trash trash(t.path("data/Trash"));
    const QString moved = trash.moveToTrash(item);
    EXPECT_EQ(moved, t.path("data/Trash/files/My Report #1.pdf"));
    EXPECT_FALSE(exists(item));
    EXPECT_EQ(readAll(moved), "pdf bytes");
    const QString info = readAll(t.path("data/Trash/info/My Report #1.pdf.trashinfo"));
    const QRegularExpression shape(R"(^\[Trash Info\]\nPath=(.+)\nDeletionDate=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\n$)");
    const auto match = shape.match(info);
    ASSERT_TRUE(match.hasMatch()) << info.toStdString();
    // A file manager restores to the decoded Path.
    EXPECT_EQ(QUrl::fromPercentEncoding(match.captured(1).toLatin1()), item);
    EXPECT_FALSE(match.captured(1).contains(' '));
    EXPECT_FALSE(match.captured(1).contains('#'));
}

TEST(Trash, CollisionsTakeTheNextFreeName)
{
    FixtureTree t;
    Trash trash(t.path("Trash"));
    t.file("a/report.pdf", 1);
    t.file("b/report.pdf", 2);
    t.file("c/report.pdf", 3);
    t.file("Trash/files/report.3.pdf", 9); // a leftover without info: kept, skipped
    EXPECT_EQ(trash.moveToTrash(t.path("a/report.pdf")), t.path("Trash/files/report.pdf"));
    EXPECT_EQ(trash.moveToTrash(t.path("b/report.pdf")), t.path("Trash/files/report.2.pdf"));
    EXPECT_EQ(trash.moveToTrash(t.path("c/report.pdf")), t.path("Trash/files/report.4.pdf"));
    EXPECT_EQ(QFileInfo(t.path("Trash/files/report.3.pdf")).size(), 9);
    EXPECT_FALSE(exists(t.path("Trash/info/report.3.pdf.trashinfo")));
    t.mkdir("d/folder");
    t.mkdir("e/folder");
    trash.moveToTrash(t.path("d/folder"));
    EXPECT_EQ(trash.moveToTrash(t.path("e/folder")), t.path("Trash/files/folder.2"));
}

TEST(Trash, LinksMoveAsLinksAndOddNamesSurvive)
{
    FixtureTree t;
    const QString target = t.file("outside/keep.txt", QByteArray("keep"));
    const QString link = t.symlink("items/link", target);
    Trash trash(t.path("Trash"));
    const QString moved = trash.moveToTrash(link);
    EXPECT_TRUE(QFileInfo(moved).isSymLink());
    EXPECT_EQ(readAll(target), "keep");

    const QString odd = t.path("items/line\nbreak");
    t.file("items/line\nbreak", 1);
    const QString oddMoved = trash.moveToTrash(odd);
    const QString info = readAll(t.path("Trash/info/line\nbreak.trashinfo"));
    EXPECT_TRUE(info.contains("Path=" + QString::fromLatin1(QUrl::toPercentEncoding(odd, "/")) + "\n"));
    EXPECT_TRUE(exists(oddMoved));

    // A name that is not UTF-8 reaches us repaired: that path does not exist, so the move
    // fails cleanly and the real item stays where it is.
    const QByteArray rawName = QFile::encodeName(t.path("items")) + "/bad\xff\xfe";
    ASSERT_EQ(::close(::open(rawName.constData(), O_CREAT | O_WRONLY, 0600)), 0);
    EXPECT_THROW(trash.moveToTrash(QFile::decodeName(rawName)), RemovalError);
    EXPECT_EQ(::access(rawName.constData(), F_OK), 0);
    // Beyond the temporary folder's own clean-up.
    ::unlink(rawName.constData());
}

TEST(Trash, FailuresLeaveNothingBehind)
{
    FixtureTree t;
    Trash trash(t.path("Trash"));
    try {
        trash.moveToTrash(t.path("missing.txt"));
        FAIL() << "moving a missing item must fail";
    } catch (const RemovalError &e) {
        EXPECT_EQ(e.error(), ENOENT);
        EXPECT_EQ(e.description(), RemovalError::describe(ENOENT));
    }
    EXPECT_TRUE(QDir(t.path("Trash/info")).entryList(QDir::Files).isEmpty());
    // The Trash itself and what is in it are not moved into the Trash.
    t.file("x", 1);
    const QString moved = trash.moveToTrash(t.path("x"));
    EXPECT_THROW(trash.moveToTrash(moved), RemovalError);
    EXPECT_THROW(trash.moveToTrash(t.path("Trash")), RemovalError);
}

// A Trash that cannot be used is named as the cause, with its path and the reason; the item
// stays where it was.
TEST(Trash, ABrokenTrashIsNamedAsTheCause)
{
    const struct {
        const char *name;
        std::function<void(FixtureTree &)> make;
        const char *folder; // the Trash folder named
        const char *reason;
    } cases[] = {
        {"the Trash is a file", [](FixtureTree &t) { t.file("data/Trash", 1); }, "data/Trash", "Not a directory"},
        {"its data folder is a file", [](FixtureTree &t) { t.file("data", 1); }, "data/Trash", "Not a directory"},
        {"files/ is a file", [](FixtureTree &t) { t.file("data/Trash/files", 1); }, "data/Trash/files", "Not a directory"},
        {"info/ is a link", [](FixtureTree &t) { t.symlink("data/Trash/info", t.mkdir("elsewhere")); },
         "data/Trash/info", "It is a symbolic link"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree t;
        c.make(t);
        const QString item = t.file("docs/notes.txt", 1);
        try {
            Trash(t.path("data/Trash")).moveToTrash(item);
            FAIL() << "the move must fail";
        } catch (const RemovalError &e) {
            EXPECT_EQ(e.description(), QStringLiteral("The Trash folder %1 couldn’t be used: %2").arg(t.path(c.folder), c.reason));
        }
        EXPECT_TRUE(exists(item));
    }
}

TEST(Remover, RemovesTheItemAndNothingElse)
{
    FixtureTree t;
    t.file("keep/a.txt", QByteArray("a"));
    t.file("keep/sub/b.txt", QByteArray("b"));
    t.file("doomed/one.txt", QByteArray("1"));
    t.file("doomed/deep/two.txt", QByteArray("2"));
    t.file("doomed/line\nbreak", QByteArray("3"));
    t.symlink("doomed/link-to-keep", t.path("keep"));       // a link to a folder outside
    t.symlink("doomed/deep/file-link", t.path("keep/a.txt"));
    t.mkdir("doomed/empty");
    t.symlink("item-link", t.path("keep/sub"));
    const auto before = snapshot(t.root());

    const Remover::Report report = Remover::remove(t.path("doomed"));
    EXPECT_TRUE(report.ok()) << report.failures.join("\n").toStdString();
    EXPECT_EQ(report.removed, 8);
    EXPECT_NO_THROW(Remover::deletePermanently(t.path("item-link")));
    EXPECT_EQ(snapshot(t.root()), without(before, {t.path("doomed"), t.path("item-link")}));
}

TEST(Remover, DeepTreesAndMissingItems)
{
    FixtureTree t;
    QString rel = "deep";
    for (int i = 0; i < 300; ++i)
        rel += "/d";
    t.file(rel + "/leaf", 1);
    t.file("deep/side", 1);
    const Remover::Report report = Remover::remove(t.path("deep"));
    EXPECT_TRUE(report.ok()) << report.failures.join("\n").toStdString();
    EXPECT_FALSE(exists(t.path("deep")));

    try {
        Remover::deletePermanently(t.path("missing"));
        FAIL();
    } catch (const RemovalError &e) {
        EXPECT_EQ(e.error(), ENOENT);
        EXPECT_EQ(e.description(), RemovalError::describe(ENOENT));
    }
    EXPECT_FALSE(Remover::remove("/").ok());
    EXPECT_FALSE(Remover::remove("relative/path").ok());
}

// A deletion checks its stop between files: stopped in the middle of a large tree it returns
// at once, says it was stopped and what went, and everything not deleted yet stays. A stop
// that came first touches nothing.
TEST(Remover, AStopEndsADeletionBetweenFilesAndLeavesTheRest)
{
    FixtureTree t;
    constexpr int kFiles = 20'000;
    const QString big = t.manyFiles("big", kFiles);
    std::stop_source stop;
    std::atomic<qint64> done{0};
    Remover::Report report;
    std::thread worker([&] { report = Remover::remove(big, std::nullopt, {stop.get_token(), &done}); });
    while (done.load() < 100)
        std::this_thread::yield();
    stop.request_stop();
    worker.join();

    EXPECT_TRUE(report.stopped);
    EXPECT_FALSE(report.ok());
    EXPECT_GE(report.files, 100);
    EXPECT_EQ(report.files, done.load()) << "every file deleted is counted as it goes";
    EXPECT_EQ(report.allocated, report.files * FixtureTree::allocated(t.file("one", 1)));
    const qint64 left = FixtureTree::fileCount(big);
    EXPECT_EQ(left + report.files, kFiles);
    EXPECT_GT(left, 0);
    try {
        Remover::deletePermanently(big, std::nullopt, {stop.get_token()});
        FAIL() << "a stopped deletion must not pass for a whole one";
    } catch (const RemovalError &e) {
        EXPECT_EQ(e.description(), Remover::stoppedText());
    }
    EXPECT_EQ(FixtureTree::fileCount(big), left) << "a stop that came first touches nothing";

    // Without a stop the rest goes, and a lone file is counted as one.
    const Remover::Report rest = Remover::remove(big, std::nullopt, {std::stop_token(), &done});
    EXPECT_TRUE(rest.ok());
    EXPECT_FALSE(exists(big));
    EXPECT_EQ(done.load(), kFiles);
    const Remover::Report one = Remover::remove(t.path("one"));
    EXPECT_EQ(one.files, 1);
    EXPECT_EQ(one.bytes, one.allocated);
}

TEST(RemoverUnprivileged, ReadOnlyFolderIsReportedAndTheRestRemoved)
{
    FixtureTree t;
    t.file("doomed/free.txt", 1);
    t.file("doomed/locked/stuck.txt", QByteArray("stuck"));
    t.file("doomed/z-other/gone.txt", 1);
    t.chmod("doomed/locked", 0555);
    // The permission must really bite, or this test proves nothing.
    ASSERT_NE(::access(QFile::encodeName(t.path("doomed/locked")).constData(), W_OK), 0)
        << "fixture stays writable: run without the DAC capabilities";
    try {
        Remover::deletePermanently(t.path("doomed"));
        FAIL() << "a read-only folder must be reported";
    } catch (const RemovalError &e) {
        EXPECT_TRUE(e.description().contains(RemovalError::describe(EACCES))) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains("locked/stuck.txt")) << e.description().toStdString();
    }
    EXPECT_EQ(readAll(t.path("doomed/locked/stuck.txt")), "stuck");
    EXPECT_FALSE(exists(t.path("doomed/free.txt")));
    EXPECT_FALSE(exists(t.path("doomed/z-other")));
    t.chmod("doomed/locked", 0755);
}

TEST(Trash, LongNamesAndTheTrashInsideTheItem)
{
    FixtureTree t;
    Trash trash(t.path("outer/share/Trash"));
    // A name as long as a folder entry may be: the Trash's names are shortened to leave room for
    // ".trashinfo"; the info file keeps the whole original path.
    const QString longName = QString(251, QChar('a')) + ".txt";
    const QString item = t.file("docs/" + longName, QByteArray("long"));
    const QString moved = trash.moveToTrash(item);
    const QString trashedName = moved.section('/', -1);
    EXPECT_TRUE(trashedName.endsWith(".txt"));
    EXPECT_LE(QFile::encodeName(trashedName + ".trashinfo").size(), 255);
    EXPECT_EQ(readAll(moved), "long");
    const QString info = readAll(t.path("outer/share/Trash/info/") + trashedName + ".trashinfo");
    EXPECT_TRUE(info.contains("Path=" + QString::fromLatin1(QUrl::toPercentEncoding(item, "/")) + "\n")) << info.toStdString();

    // An item reached through a linked folder moves as itself; Path= is the path the user chose.
    t.file("real/x.txt", QByteArray("x"));
    const QString viaLink = t.symlink("linked", t.path("real")) + "/x.txt";
    const QString movedX = trash.moveToTrash(viaLink);
    EXPECT_EQ(readAll(movedX), "x");
    EXPECT_TRUE(readAll(t.path("outer/share/Trash/info/x.txt.trashinfo"))
                    .contains("Path=" + QString::fromLatin1(QUrl::toPercentEncoding(viaLink, "/")) + "\n"));

    // The folder that holds the Trash can't go into it; nothing is made inside it on the way.
    Trash inside(t.path("holder/data/Trash"));
    t.file("holder/keep.txt", QByteArray("keep"));
    const auto before = snapshot(t.root());
    EXPECT_THROW(inside.moveToTrash(t.path("holder")), RemovalError);
    EXPECT_EQ(snapshot(t.root()), before);
}

TEST(Remover, ThousandsOfLevelsOfLongNamesInBoundedMemory)
{
    // 2,000 levels of 255-byte names: a path of half a megabyte. Keeping each level's whole
    // path would need about a gigabyte; one name per level needs a few.
    FixtureTree t;
    const QByteArray name(255, 'n');
    int fd = ::open(QFile::encodeName(t.mkdir("deep")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.constData(), 0755), 0);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(fd = next, 0);
    }
    ::close(::openat(fd, "leaf", O_CREAT | O_WRONLY, 0644));
    ::close(fd);

    // Removed in a child whose address space may grow by 256 MB at most.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QFile status(QStringLiteral("/proc/self/status"));
        qint64 size = 0;
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmSize:"))
                    size = line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
        const struct rlimit limit{rlim_t(size + (256 << 20)), rlim_t(size + (256 << 20))};
        ::setrlimit(RLIMIT_AS, &limit);
        try {
            ::_exit(Remover::remove(t.path("deep")).ok() ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(exists(t.path("deep")));
}

// ---- the folder an item is taken from ----

namespace {

// Moves the item to the Trash, or deletes it, from the folder recorded as listed; the failure's
// text, or none when it went. bytes gets what the operation says went.
std::optional<QString> removeFromListed(bool toTrash, const QString &trashFolder, const QString &item,
                                        const std::optional<FolderIdentity> &listed, std::optional<qint64> &bytes)
{
    if (!toTrash) {
        const Remover::Report report = Remover::remove(item, listed);
        bytes = report.bytes;
        return report.ok() ? std::nullopt : std::optional<QString>(Remover::failureOf(report).description());
    }
    try {
        Trash(trashFolder).moveToTrash(item, listed, &bytes);
        return std::nullopt;
    } catch (const RemovalError &e) {
        return e.description();
    }
}

} // namespace

// A folder at or above the item's own, swapped for a link (or moved away) after the item was
// listed, would lead the removal outside: the item is refused and nothing anywhere is touched.
TEST(RemovalFromTheListedFolder, AFolderSwappedSinceTheListingIsRefused)
{
    struct Case {
        const char *name;
        const char *swapped; // the folder replaced, relative to the fixture
        bool byLink;         // replaced by a link to "elsewhere", or only moved away
    };
    for (const bool toTrash : {true, false}) {
        for (const Case &c : {Case{"its own folder", "home/Race/dir3/sub", true},
                              Case{"a folder above", "home/Race/dir3", true},
                              Case{"a folder moved away", "home/Race/dir3", false}}) {
            SCOPED_TRACE(std::string(c.name) + (toTrash ? ", to the Trash" : ", for good"));
            FixtureTree t;
            t.file("home/Race/dir3/sub/file.txt", QByteArray("reviewed"));
            t.file("elsewhere/sub/file.txt", QByteArray("outside"));
            t.file("elsewhere/file.txt", QByteArray("outside too"));
            const QString item = t.path("home/Race/dir3/sub/file.txt");
            const std::optional<FolderIdentity> listed = FolderIdentity::at(t.path("home/Race/dir3/sub"));
            ASSERT_TRUE(listed);

            ASSERT_EQ(::rename(Paths::encoded(t.path(c.swapped)).constData(),
                               Paths::encoded(t.path(c.swapped) + ".moved").constData()),
                      0);
            if (c.byLink)
                t.symlink(c.swapped, QString::fromLatin1(c.swapped).endsWith("sub") ? t.path("elsewhere/sub") : t.path("elsewhere"));
            const Snapshot before = snapshot(t.root());

            std::optional<qint64> bytes;
            const std::optional<QString> failure = removeFromListed(toTrash, t.path("Trash"), item, listed, bytes);
            ASSERT_TRUE(failure);
            EXPECT_EQ(*failure, RemovalError::changedSinceReview().description());
            EXPECT_FALSE(bytes);
            EXPECT_EQ(snapshot(t.root()), before);
        }
    }
}

// Links that were on the way when the item was listed keep working, and what went is measured
// as it was found: a link that stood in for the reviewed file counts as the link.
TEST(RemovalFromTheListedFolder, LinksThatWereThereServeAndWhatWentIsMeasured)
{
    for (const bool toTrash : {true, false}) {
        SCOPED_TRACE(toTrash ? "to the Trash" : "for good");
        FixtureTree t;
        t.file("home/dotfiles/config/app/big.bin", 40000);
        t.symlink("home/.config", t.path("home/dotfiles/config"));
        const QString big = t.path("home/.config/app/big.bin");
        const std::optional<FolderIdentity> listed = FolderIdentity::at(t.path("home/.config/app"));
        ASSERT_TRUE(listed);
        const qint64 allocated = FixtureTree::allocated(big);

        std::optional<qint64> bytes;
        EXPECT_EQ(removeFromListed(toTrash, t.path("Trash"), big, listed, bytes), std::nullopt);
        EXPECT_FALSE(exists(t.path("home/dotfiles/config/app/big.bin")));
        EXPECT_EQ(bytes, allocated);

        const QString target = t.file("outside/huge.bin", 80000);
        const QString link = t.symlink("home/.config/app/huge.bin", target);
        const qint64 linkSize = FixtureTree::allocated(link);
        ASSERT_LT(linkSize, FixtureTree::allocated(target));
        EXPECT_EQ(removeFromListed(toTrash, t.path("Trash"), link, listed, bytes), std::nullopt);
        EXPECT_FALSE(exists(link));
        EXPECT_EQ(QFileInfo(target).size(), 80000);
        EXPECT_EQ(bytes, linkSize);

        // A folder is not measured here: its tree is what was reviewed.
        t.file("home/.config/app/folder/inside", 100);
        EXPECT_EQ(removeFromListed(toTrash, t.path("Trash"), t.path("home/.config/app/folder"), listed, bytes),
                  std::nullopt);
        EXPECT_FALSE(bytes);
    }
}
