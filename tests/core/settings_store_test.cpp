/*
 * Checks that settings survive on disk and that files and folders are touched only under strict
 * ownership rules. A SettingsStore loads its JSON when constructed and writes changes out as they
 * are made, so a second store on the same path plays the part of a restart. The OwnedFiles tests
 * cover reading, writing and folder creation in FileContents, whose owner checks also decide where
 * a store may write. Files live in temporary folders; tests that call chown need the right to give
 * files away, which normally means running as root.
 */
#include "FileContents.h"
#include "FileSystem.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

TEST(SettingsStore, TypedValuesRoundTripThroughTheFile)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet: the store has to make it to save anything.
    const QString path = dir.filePath("sub/settings.json");
    // Ends in 123 milliseconds, so a date saved in whole seconds would not compare equal.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    {
        // This store is gone before the next one opens, so the values read below come from the
        // file.
        SettingsStore store(path);
        store.setBool("flag", true);
        store.setInteger("count", 42);
        store.setDouble("ratio", 0.25);
        // JSON does not tell 3.0 from 3, so the type has to be saved in some way for this to come
        // back as Double.
        store.setDouble("whole", 3.0);
        store.setString("name", QString::fromUtf8("Caf\xC3\xA9 ’quoted”"));
        store.setDate("when", when);
        // The length is given because the first byte is NUL; without it the array would end up
        // empty.
        store.setData("blob", QByteArray("\x00\x01{}", 4));
    }
    SettingsStore store(path);
    EXPECT_EQ(store.boolValue("flag"), true);
    EXPECT_EQ(store.integerValue("count"), 42);
    EXPECT_EQ(store.doubleValue("ratio"), 0.25);
    EXPECT_EQ(store.type("whole"), SettingsStore::Type::Double);
    EXPECT_EQ(store.stringValue("name"), QString::fromUtf8("Caf\xC3\xA9 ’quoted”"));
    EXPECT_EQ(store.dateValue("when"), when);
    EXPECT_EQ(store.dataValue("blob"), QByteArray("\x00\x01{}", 4));
    // Missing and wrongly typed reads are told apart.
    EXPECT_EQ(store.type("absent"), SettingsStore::Type::Missing);
    // The key holds 42, an integer: reading it as a bool gives no value, not true, while contains
    // still says that the key is there.
    EXPECT_FALSE(store.boolValue("count").has_value());
    EXPECT_TRUE(store.contains("count"));
    EXPECT_FALSE(store.contains("absent"));
}

TEST(SettingsStore, ChangedFiresOnlyWhenTheValueChanges)
{
    auto store = SettingsStore::inMemory();
    QSignalSpy spy(store.get(), &SettingsStore::changed);
    // Three of the five calls signal: the first 100, the change to true, and the first remove.
    // Setting 100 again and removing an absent key are silent.
    store->setInteger("largeFileThresholdMB", 100);
    store->setInteger("largeFileThresholdMB", 100);
    store->setBool("largeFileThresholdMB", true); // same key, other type: a change
    store->remove("largeFileThresholdMB");
    store->remove("largeFileThresholdMB");
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "largeFileThresholdMB");
}

TEST(SettingsStore, CorruptFileIsSetAsideAndDefaultsUsed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    // Three kinds of damage: broken JSON, valid JSON whose top level is not an object, and bytes
    // that are not text.
    for (const QByteArray &bad : {QByteArray("{not json"), QByteArray("[1,2,3]"), QByteArray("\xff\xfe\x00")}) {
        {
            // The block closes the file, and so flushes it, before the store reads it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bad);
        }
        SettingsStore store(path);
        EXPECT_FALSE(store.contains("x"));
        // Moved at construction, before any setter has run.
        EXPECT_FALSE(QFile::exists(path)) << "the damaged file is moved aside, not left to be overwritten";
        const QStringList aside = QDir(dir.path()).entryList({"settings.json.corrupt-*"});
        ASSERT_FALSE(aside.isEmpty());
        QFile kept(dir.filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The damaged contents are kept byte for byte, so nothing the user had is lost.
        EXPECT_EQ(kept.readAll(), bad);
        kept.close();
        // The store stays usable: the next change creates a fresh file at the old path.
        store.setBool("x", true);
        EXPECT_TRUE(QFile::exists(path));
        // Cleared for the next round, whose aside.first() must be its own file and not one left
        // from this round.
        for (const QString &name : aside)
            QFile::remove(dir.filePath(name));
        QFile::remove(path);
    }
}

TEST(SettingsStore, UnknownValuesInTheFileSurviveOtherWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Neither an array nor a plain object is a type the store has a getter for here; both are
        // reported as Other.
        f.write(R"({"storageAlertRule": [1, 2], "other": {"nested": true}})");
    }
    SettingsStore store(path);
    EXPECT_EQ(store.type("storageAlertRule"), SettingsStore::Type::Other);
    // Saving one key must carry over the values the store cannot interpret, or they would vanish
    // from the file.
    store.setBool("flag", true);
    // Opened while the first store still exists, so the change must be on disk by the time setBool
    // returns.
    SettingsStore again(path);
    EXPECT_EQ(again.type("storageAlertRule"), SettingsStore::Type::Other);
    EXPECT_EQ(again.type("other"), SettingsStore::Type::Other);
    EXPECT_EQ(again.boolValue("flag"), true);
}

TEST(SettingsStore, StandardStoreCanBeReplacedForTests)
{
    auto store = SettingsStore::inMemory();
    // The pointer is lent, and the test keeps ownership. It has to be reset to nullptr before
    // store goes out of scope, or standard() would refer to a destroyed object.
    SettingsStore::setStandardForTesting(store.get());
    EXPECT_EQ(&SettingsStore::standard(), store.get());
    SettingsStore::setStandardForTesting(nullptr);
    // The real store lives under the test-mode config folder, never the user's.
    EXPECT_TRUE(SettingsStore::defaultFilePath().contains("qttest") || SettingsStore::defaultFilePath().contains("vellumo-test"))
        << SettingsStore::defaultFilePath().toStdString();
}

TEST(SettingsStore, UnknownValuesOfEveryJsonTypeSurviveEveryWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    // Beside plain arrays, objects and null there are near misses of the store's own tagged form:
    // a $date that does not parse or is a number, a $double that is text, and a valid $date with
    // an extra member. Reading that last one as a date would lose "more" at the next save, so it
    // too must stay Other.
    const QByteArray unknown = R"({
        "anArray": [1, "two", {"three": null}],
        "anObject": {"nested": [true, false]},
        "emptyArray": [],
        "emptyObject": {},
        "aNull": null,
        "badDate": {"$date": "not a date"},
        "dateWithMore": {"$date": "2024-01-01T00:00:00Z", "more": 1},
        "badDouble": {"$double": "many"},
        "appDataAccessAllowed": ["yes"],
        "removalMovesToTrash": {"value": false},
        "telemetryDay": {"$date": 17}
    })";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(unknown);
    }
    const QJsonObject original = QJsonDocument::fromJson(unknown).object();
    // Guards the literal itself: if it failed to parse, original would be empty and the loop below
    // would check nothing.
    ASSERT_EQ(original.size(), 11);
    SettingsStore store(path);
    store.setBool("flag", true);
    // Adding and then removing a key makes for further changes, so the unknown values are tested
    // against more than one kind.
    store.setInteger("count", 3);
    store.remove("count");
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(written.readAll()).object();
    for (auto it = original.begin(); it != original.end(); ++it) {
        // A missing key reads as undefined, which differs from null, so a dropped aNull is noticed
        // as well.
        EXPECT_EQ(saved.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(store.type(it.key()), SettingsStore::Type::Other) << it.key().toStdString();
    }
    EXPECT_EQ(saved.value("flag"), QJsonValue(true));
}

// Each way something else than the user's own regular file can stand where the settings file
// belongs: none is followed, waited on or written through; each is set aside.
TEST(SettingsStore, OnlyTheUsersOwnRegularFileIsRead)
{
    // Each maker puts its obstacle at path. The target is a bystander file, used by the link to
    // another file, that must come through unchanged.
    const struct {
        const char *name;
        std::function<void(const QString &path, const QString &target)> make;
    } cases[] = {
        {"a FIFO", [](const QString &p, const QString &) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
        {"a link to /dev/zero", [](const QString &p, const QString &) { ASSERT_TRUE(QFile::link("/dev/zero", p)); }},
        {"a link to another file", [](const QString &p, const QString &t) { ASSERT_TRUE(QFile::link(t, p)); }},
        {"a folder", [](const QString &p, const QString &) { ASSERT_TRUE(QDir().mkdir(p)); }},
        {"someone else's file",
         [](const QString &p, const QString &) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(R"({"flag": false})");
             f.close();
             // Given away last, after the contents are in place. The JSON is valid, so the owner
             // is the sole reason to reject it.
             ASSERT_EQ(::chown(QFile::encodeName(p).constData(), 4242, 4242), 0);
         }},
        {"a file too large to be settings",
         [](const QString &p, const QString &) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // Valid JSON again, with a little over 2 MiB of padding: size alone rules it out.
             f.write("{\"flag\": false, \"pad\": \"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the count of files set aside starts from none.
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        const QString target = dir.filePath("precious.txt");
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        c.make(path, target);
        SettingsStore store(path);
        // Two of the obstacles hold "flag": false; finding the key would mean that their contents
        // had been read in.
        EXPECT_FALSE(store.contains("flag"));
        EXPECT_TRUE(store.isWritable());
        // QDir lists a FIFO only when System entries are asked for, and the obstacle set aside may
        // be one.
        EXPECT_EQ(QDir(dir.path()).entryList({"settings.json.corrupt-*"}, QDir::AllEntries | QDir::System).size(), 1);
        store.setBool("flag", true);
        EXPECT_TRUE(store.lastError().isEmpty()) << store.lastError().toStdString();
        // Read back by a separate store: the change went into a new file at path, not into the
        // obstacle.
        EXPECT_EQ(SettingsStore(path).boolValue("flag"), true);
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // It was the link that was moved; had the write gone through it, this text would be gone.
        EXPECT_EQ(kept.readAll(), "precious");
    }
}

TEST(OwnedFiles, ReadAndFolderRule)
{
    QTemporaryDir dir;
    const auto at = [&](const char *name) { return dir.filePath(name); };
    QFile own(at("own"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("12345");
    own.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);
    using State = FileContents::Owned::State;
    // The limit is inclusive: five bytes pass with a limit of 5, and with 4 the file counts as
    // corrupt, not as cut short.
    EXPECT_EQ(FileContents::readOwned(at("own"), 5).contents, "12345");
    EXPECT_EQ(FileContents::readOwned(at("own"), 4).state, State::corrupt);
    // A plain open of a FIFO for reading waits until a writer comes, so this call must recognise
    // it without waiting.
    EXPECT_EQ(FileContents::readOwned(at("fifo"), 100).state, State::corrupt);
    EXPECT_EQ(FileContents::readOwned(at("missing"), 100).state, State::missing);
    {
        FileSystem::FaultScope faults;
        // A file that is there but cannot be opened is neither missing nor corrupt. The fault ends
        // with the block, so the later check on "own" meets the real file.
        faults.fail(at("own"), EACCES, FileSystem::Open);
        EXPECT_EQ(FileContents::readOwned(at("own"), 100).state, State::unreadable);
    }
    // Folders: made private, or refused when they are someone else's or no folder.
    EXPECT_TRUE(FileContents::ensureOwnedFolder(at("made/inner")));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(at("made/inner")).constData(), &st), 0);
    // The mask removes the file type and keeps the permission and special bits, so 0700 is
    // compared exactly.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_TRUE(QDir().mkdir(at("shared")));
    // Same kind of folder as any other; the foreign owner is what makes the next call refuse it.
    ASSERT_EQ(::chown(QFile::encodeName(at("shared")).constData(), 4242, 4242), 0);
    EXPECT_FALSE(FileContents::ensureOwnedFolder(at("shared")));
    EXPECT_FALSE(FileContents::ensureOwnedFolder(at("own")));
}

namespace {

// Uses lstat, so a link is reported as a link and not as what it points to. The result includes
// the type bits, which callers mask off with 07777 when they compare permissions. On failure it is
// 0, which matches no file type.
mode_t lmode(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A new file gets its
// mode from the umask, an existing one keeps its own, so tests that care about modes set them
// afterwards.
void writeFile(const QString &path, const QByteArray &contents)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contents);
}

} // namespace

// Dotfile managers link the app's config folder or file into a repository of the user's: the
// link is followed and stays a link. Links to what is not the user's own regular file or folder
// are refused without being opened.
TEST(OwnedFiles, LinksAreFollowedOnlyToTheUsersOwnFileOrFolder)
{
    using State = FileContents::Owned::State;
    QTemporaryDir dir;
    const auto at = [&](const char *name) { return dir.filePath(name); };
    ASSERT_TRUE(QDir().mkpath(at("dotfiles/vellumo")));
    ::chmod(QFile::encodeName(at("dotfiles/vellumo")).constData(), 0755);
    writeFile(at("dotfiles/settings.json"), "old");

    // A linked file: read through, replaced in its own folder, the link kept.
    ASSERT_TRUE(QFile::link(at("dotfiles/settings.json"), at("file-link")));
    // The link is opened by its own path, and the contents come from the file in dotfiles.
    EXPECT_EQ(FileContents::readOwned(at("file-link"), 100).contents, "old");
    EXPECT_TRUE(FileContents::writeOwned(at("file-link"), "new"));
    EXPECT_TRUE(S_ISLNK(lmode(at("file-link"))));
    EXPECT_EQ(contentsOf(at("dotfiles/settings.json")), "new");
    // Hidden files are included so that a temporary file with a leading dot would be counted; the
    // vellumo folder is not, as only files are listed.
    EXPECT_EQ(QDir(at("dotfiles")).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
    // A link to a link to the file: what it finally reaches counts.
    ASSERT_TRUE(QFile::link(at("file-link"), at("link-to-link")));
    EXPECT_EQ(FileContents::readOwned(at("link-to-link"), 100).contents, "new");

    // A linked folder: accepted as it is, the link kept; its files are written inside it.
    ASSERT_TRUE(QFile::link(at("dotfiles/vellumo"), at("folder-link")));
    EXPECT_TRUE(FileContents::ensureOwnedFolder(at("folder-link")));
    EXPECT_TRUE(S_ISLNK(lmode(at("folder-link"))));
    // Still 0755: an existing folder is accepted without being tightened to the 0700 a new one
    // gets.
    EXPECT_EQ(lmode(at("dotfiles/vellumo")) & 07777, 0755u);
    EXPECT_TRUE(FileContents::writeOwned(at("folder-link/id"), "1"));
    EXPECT_EQ(contentsOf(at("dotfiles/vellumo/id")), "1");

    // Refused: nothing opened, nothing written through, the thing reached left as it was.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);
    // Written by the test's own user; it becomes someone else's only inside the OwnerScope further
    // down.
    writeFile(at("theirs"), "theirs");
    const struct {
        const char *name;
        const char *target;
    } refused[] = {
        {"a link to a FIFO", "fifo"},
        {"a link to /dev/zero", "/dev/zero"},
        {"a link loop", "loop"},
        {"a link to nothing", "missing"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // Removes the link of the previous round, not what it points to, so the name is free
        // again.
        QFile::remove(at("bad"));
        // A target with a leading slash is used as it stands; the others are names inside the
        // temporary folder.
        const QString target = QString::fromUtf8(c.target).startsWith('/') ? QString::fromUtf8(c.target) : at(c.target);
        ASSERT_TRUE(QFile::link(target, at("bad")));
        if (QByteArray(c.target) == "loop") {
            // Closes the circle: bad points to loop, and loop back to bad, so following them never
            // reaches a file.
            ASSERT_TRUE(QFile::link(at("bad"), at("loop")));
        }
        // Holds for the dangling link too: a link that leads nowhere is corrupt, whereas a path
        // with nothing at it is missing.
        EXPECT_EQ(FileContents::readOwned(at("bad"), 100).state, State::corrupt);
        QString error;
        EXPECT_FALSE(FileContents::writeOwned(at("bad"), "x", &error));
        EXPECT_FALSE(error.isEmpty());
        // Checked after the write and again after the folder call, since either could have
        // replaced the link with something of its own.
        EXPECT_TRUE(S_ISLNK(lmode(at("bad"))));
        EXPECT_FALSE(FileContents::ensureOwnedFolder(at("bad")));
        EXPECT_TRUE(S_ISLNK(lmode(at("bad"))));
    }
    EXPECT_TRUE(S_ISFIFO(lmode(at("fifo"))));

    // What another user owns, through a link: refused, left as it was.
    {
        // Makes the checks expect user 4242 as owner until the block ends. The test's own files
        // then count as another user's without a chown.
        const FileContents::OwnerScope someoneElse(4242);
        QFile::remove(at("bad"));
        ASSERT_TRUE(QFile::link(at("theirs"), at("bad")));
        EXPECT_EQ(FileContents::readOwned(at("bad"), 100).state, State::corrupt);
        QString error;
        EXPECT_FALSE(FileContents::writeOwned(at("bad"), "x", &error));
        EXPECT_EQ(error, "it is a link to another user’s file");
        // The same link was accepted above; the expected owner is all that has changed.
        EXPECT_FALSE(FileContents::ensureOwnedFolder(at("folder-link")));
    }
    EXPECT_EQ(contentsOf(at("theirs")), "theirs");
}

// The app's own folders are private, their missing parents too (a fresh ~/.local/state).
TEST(OwnedFiles, MissingParentsAreMadePrivate)
{
    QTemporaryDir dir;
    const QString state = dir.filePath("home/.local/state");
    // Everything below the temporary folder is missing, so the mode has to be right on the parents
    // as well as on the last folder. Under a common umask of 022 a plain mkdir would leave them at
    // 0755.
    ASSERT_TRUE(FileContents::ensureOwnedFolder(state + "/Vellumo/crash-reports"));
    for (const QString &folder : {dir.filePath("home/.local"), state, state + "/Vellumo", state + "/Vellumo/crash-reports"})
        EXPECT_EQ(lmode(folder) & 07777, 0700u) << folder.toStdString();
}

// Modes are set only on what the app makes: a new folder is private (0700) and a new file 0600;
// a folder that was there, linked or not, keeps its mode, and a file written over keeps the mode
// it had, the user's linked dotfiles among them.
TEST(OwnedFiles, ModesAreSetOnlyOnWhatTheAppMakes)
{
    QTemporaryDir dir;
    const auto at = [&](const char *name) { return dir.filePath(name); };
    // chmod sets the exact mode whatever the umask is, which mkpath and writeFile do not.
    const auto setMode = [](const QString &path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); };
    ASSERT_TRUE(QDir().mkpath(at("dotfiles/vellumo")));
    // The starting modes 0755, 0644 and 0640 all differ from the 0700 and 0600 given to new
    // things, so a stray change shows up in the table below.
    setMode(at("dotfiles"), 0755);
    setMode(at("dotfiles/vellumo"), 0755);
    writeFile(at("dotfiles/vellumo/settings.json"), R"({"flag": false})");
    setMode(at("dotfiles/vellumo/settings.json"), 0644);
    writeFile(at("dotfiles/kept.json"), "{}");
    setMode(at("dotfiles/kept.json"), 0640);
    ASSERT_TRUE(QDir().mkpath(at("config")));
    // Two ways in: the whole folder is linked here, and a single file on the next line.
    ASSERT_TRUE(QFile::link(at("dotfiles/vellumo"), at("config/Vellumo")));
    ASSERT_TRUE(QFile::link(at("dotfiles/kept.json"), at("config/kept.json")));
    ASSERT_TRUE(QDir().mkdir(at("plain")));
    setMode(at("plain"), 0755);

    // The settings in a linked config folder, written through the store.
    SettingsStore store(at("config/Vellumo/settings.json"));
    // The file already holds false, so this is a real change and forces a write over a file of
    // mode 0644.
    store.setBool("flag", true);
    ASSERT_TRUE(store.lastError().isEmpty()) << store.lastError().toStdString();
    EXPECT_TRUE(FileContents::writeOwned(at("config/kept.json"), "{\"a\": 1}"));
    EXPECT_TRUE(FileContents::ensureOwnedFolder(at("plain")));
    // The folder was there before and the file was not: plain keeps 0755 while new gets 0600.
    EXPECT_TRUE(FileContents::writeOwned(at("plain/new"), "new"));
    EXPECT_TRUE(FileContents::ensureOwnedFolder(at("plain/made")));

    // Compared after all the writes. The first four rows existed before and keep their modes; the
    // last two were made by the calls above.
    const struct {
        const char *path;
        mode_t mode;
    } expected[] = {
        {"dotfiles/vellumo", 0755},
        {"dotfiles/vellumo/settings.json", 0644},
        {"dotfiles/kept.json", 0640},
        {"plain", 0755},
        {"plain/new", 0600},
        {"plain/made", 0700},
    };
    for (const auto &e : expected)
        EXPECT_EQ(lmode(at(e.path)) & 07777, e.mode) << e.path;
    // Unchanged modes would prove little if nothing had been written, so the contents are checked
    // too.
    EXPECT_TRUE(contentsOf(at("dotfiles/vellumo/settings.json")).contains("true"));
    EXPECT_EQ(contentsOf(at("dotfiles/kept.json")), "{\"a\": 1}");
}

// Settings in a linked config folder, or a linked settings file, survive a restart; the links
// stay links.
TEST(SettingsStore, LinkedConfigFolderOrFileKeepsEveryChange)
{
    for (const bool linkFolder : {true, false}) {
        SCOPED_TRACE(linkFolder ? "linked folder" : "linked file");
        QTemporaryDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.filePath("dotfiles/vellumo")));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("config")));
        const QString folder = dir.filePath("config/Vellumo");
        const QString repositoryFile = dir.filePath("dotfiles/vellumo/settings.json");
        // With the linked folder there is no settings file yet and the store creates it; with the
        // linked file one exists holding false, so the true read later must come from the write.
        if (linkFolder) {
            ASSERT_TRUE(QFile::link(dir.filePath("dotfiles/vellumo"), folder));
        } else {
            ASSERT_TRUE(QDir().mkdir(folder));
            writeFile(repositoryFile, R"({"flag": false})");
            ASSERT_TRUE(QFile::link(repositoryFile, folder + "/settings.json"));
        }
        {
            SettingsStore store(folder + "/settings.json");
            QSignalSpy failures(&store, &SettingsStore::writeFailed);
            store.setBool("flag", true);
            // A second write matters: had the first replaced the link with a plain file, this one
            // would land there and the 500 would be missing from the repository file below.
            store.setInteger("size", 500);
            EXPECT_EQ(failures.count(), 0);
            EXPECT_TRUE(store.lastError().isEmpty()) << store.lastError().toStdString();
        }
        // Goes in through the link again, as a restarted app would.
        SettingsStore again(folder + "/settings.json");
        EXPECT_EQ(again.boolValue("flag"), true);
        EXPECT_EQ(again.integerValue("size"), 500);
        // Checks whichever of the two is the link in this round.
        EXPECT_TRUE(S_ISLNK(lmode(linkFolder ? folder : folder + "/settings.json")));
        EXPECT_TRUE(contentsOf(repositoryFile).contains("500"));
    }
}

// A change that cannot be written is signalled with its reason, every time.
TEST(SettingsStore, AFailedWriteIsSignalled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkdir(dir.filePath("theirs")));
    // The folder was made by this user, but from here on 4242 is the expected owner, so it counts
    // as foreign. The scope must last through the writes below.
    const FileContents::OwnerScope someoneElse(4242);
    SettingsStore store(dir.filePath("theirs/settings.json"));
    QSignalSpy failures(&store, &SettingsStore::writeFailed);
    store.setBool("flag", true);
    // Another value, so that it is a change in its own right: the first failure must not silence
    // the second.
    store.setBool("flag", false);
    ASSERT_EQ(failures.count(), 2);
    EXPECT_EQ(failures.first().first().toString(), "its folder is not a folder of yours");
    // The new value holds in memory although it could not be saved; a failed write does not roll
    // the setting back.
    EXPECT_EQ(store.boolValue("flag"), false);
}
