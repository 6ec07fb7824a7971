// The application catalogue over fixture entry folders and stub executables.
#include "ApplicationCatalogue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Gives each test its own folder tree with entries and programs. The test framework builds a new
// object per test, and the temporary folder is removed with it, so nothing is shared between
// tests.
class CatalogueTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    QString entries() const { return root() + "/share/applications"; }
    QString bin() const { return root() + "/bin"; }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(entries());
        QDir().mkpath(bin());
    }

    // Writes a small script that can be run, creating its folders. The path is returned with links
    // resolved, because the system's temporary folder may itself be reached through a link and the
    // expected matches are compared as real paths.
    QString executable(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return QFileInfo(path).canonicalFilePath();
    }

    // Writes a desktop entry, replacing one of the same name. "Type=Application" is added only if
    // the body has no "Type=" of its own, so a test can write another type. The file is closed on
    // return, so a catalogue may read it right away.
    void entry(const QString &name, const QString &body, const QString &folder = QString())
    {
        const QString path = (folder.isEmpty() ? entries() : folder) + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Desktop Entry]\n" + QString(body.contains("Type=") ? "" : "Type=Application\n") + body).toUtf8());
    }

    // Reads the entry folders in the given order, where an earlier one takes precedence. Bare
    // program names in Exec are looked up in the fixture's bin folder, so programs installed on
    // the machine do not matter.
    std::unique_ptr<ApplicationCatalogue> catalogue(QStringList folders = {})
    {
        if (folders.isEmpty())
            folders = {entries()};
        return std::make_unique<ApplicationCatalogue>(folders, QStringList{bin()}, QStringList{"/usr/bin"}, 0);
    }
};

TEST_F(CatalogueTest, ProgramsAndTheirHelpersMapToTheEntrysName)
{
    const QString editor = executable(root() + "/opt/editor/editor");
    const QString helper = executable(root() + "/opt/editor/libexec/editor-helper");
    const QString tool = executable(bin() + "/tool");
    const QString neighbour = executable(bin() + "/other");
    executable(bin() + "/launch-editor");
    QFile::link(editor, bin() + "/editor"); // PATH holds a link to the real program
    // The untranslated name must win over Name[de], and %F is a placeholder for files and not part
    // of the program. "editor" is found as a link in bin and has to be followed to the program in
    // opt.
    entry("editor.desktop", "Name=Editor\nName[de]=Bearbeiter\nExec=editor %F\n");
    entry("tool.desktop", "Name=Tool\nExec=\"" + tool + "\" --new-window\n");

    const auto c = catalogue();
    // The match is identified by the real program and not by the link through which it was found.
    const ApplicationMatch expected{editor, "Editor", editor};
    EXPECT_EQ(c->lookup(editor), expected);
    EXPECT_EQ(c->lookup(helper), expected) << "a helper below the program's own folder joins it";
    EXPECT_EQ(c->lookup(tool), (ApplicationMatch{tool, "Tool", tool}));
    EXPECT_EQ(c->lookup(neighbour), std::nullopt) << "the PATH folder is shared: no grouping by folder";
    // "/opt/editorial" begins with "/opt/editor" but is another folder, so the comparison must end
    // at a path separator.
    EXPECT_EQ(c->lookup(root() + "/opt/editorial/x"), std::nullopt);
    // A process without a readable path is listed under such a text; it is not a path and matches
    // nothing.
    EXPECT_EQ(c->lookup("Process 12"), std::nullopt);
}

TEST_F(CatalogueTest, SkippedEntries)
{
    struct Case {
        const char *file;
        QString body;
    };
    // The program exists and can be run, so in each case only the entry itself can be the reason
    // for finding nothing.
    const QString prog = executable(bin() + "/prog");
    // In the TryExec case Exec alone would be found, and in the shell case "prog" is only an
    // argument: the program started is sh, so the entry must not claim prog.
    const QList<Case> cases = {
        {"nodisplay.desktop", "Name=A\nNoDisplay=true\nExec=prog\n"},
        {"hidden.desktop", "Name=B\nHidden=true\nExec=prog\n"},
        {"terminal.desktop", "Name=C\nTerminal=true\nExec=prog\n"},
        {"missing.desktop", "Name=D\nTryExec=not-installed\nExec=prog\n"},
        {"link.desktop", "Type=Link\nName=E\nExec=prog\n"},
        {"noexec.desktop", "Name=F\nExec=does-not-exist\n"},
        {"shell.desktop", "Name=G\nExec=sh -c prog\n"},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so that exactly one entry is present and none left from the case
        // before can decide the result.
        QDir(entries()).removeRecursively();
        QDir().mkpath(entries());
        entry(c.file, c.body);
        EXPECT_EQ(catalogue()->lookup(prog), std::nullopt) << c.file;
    }
    // The env wrapper is looked through.
    QDir(entries()).removeRecursively();
    QDir().mkpath(entries());
    // Both assignments must be skipped, also the quoted one with a space in it, before "prog" is
    // recognised as the program.
    entry("env.desktop", "Name=H\nExec=env FOO=1 BAR=\"x y\" prog %u\n");
    EXPECT_EQ(catalogue()->lookup(prog)->name, "H");
}

TEST_F(CatalogueTest, EarlierFoldersHideTheSameEntryAndWinOnTheSameProgram)
{
    const QString prog = executable(bin() + "/prog");
    const QString user = root() + "/user/applications";
    // Hides by its file name alone: it has no Exec and so never names the program.
    entry("prog.desktop", "Name=User copy\nHidden=true\n", user);
    entry("prog.desktop", "Name=System copy\nExec=prog\n");
    EXPECT_EQ(catalogue({user, entries()})->lookup(prog), std::nullopt) << "a hidden user entry hides the system one";

    // Overwrites the hidden entry, so the user's copy counts again.
    entry("prog.desktop", "Name=User copy\nExec=prog\n", user);
    // Another file name, so it is not hidden, but it claims the same program. The user's entry
    // wins because its folder comes first, although "another" comes before "prog" in the alphabet.
    entry("another.desktop", "Name=Another\nExec=prog\n");
    EXPECT_EQ(catalogue({user, entries()})->lookup(prog)->name, "User copy");
}

TEST_F(CatalogueTest, SnapAndFlatpakEntriesClaimTheirInstalledFolders)
{
    // None of these files exist here. The match comes from the snap or Flatpak name in the entry,
    // because the command in Exec is a launcher and not the program that ends up running.
    entry("snap.desktop", "Name=Snappy\nX-SnapInstanceName=snappy\nExec=/snap/bin/snappy %U\n");
    entry("flat.desktop", "Name=Flat\nX-Flatpak=org.example.Flat\nExec=/usr/bin/flatpak run org.example.Flat\n");
    const auto c = catalogue();
    // The match is the folder above the revision "42", so it stays the same when the revision
    // changes.
    EXPECT_EQ(c->lookup("/snap/snappy/42/usr/bin/snappy"), (ApplicationMatch{"/snap/snappy", "Snappy", "/snap/snappy"}));
    EXPECT_EQ(c->lookup("/var/lib/flatpak/app/org.example.Flat/x86_64/stable/active/files/bin/flat")->name, "Flat");
    EXPECT_EQ(c->lookup("/snap/other/1/bin/x"), std::nullopt);
}

TEST_F(CatalogueTest, ReadsAgainWhenAnEntryFolderChanges)
{
    const QString prog = executable(bin() + "/prog");
    // The folder's time set long back: adding the entry changes it, however soon that comes.
    const timespec longAgo[2] = {{0, UTIME_OMIT}, {1'000'000, 0}};
    // Sets only the modification time, to 1,000,000 seconds after the epoch, and leaves the access
    // time alone. It must happen before the catalogue is built, which would otherwise remember the
    // folder's recent time.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(entries()).constData(), longAgo, 0), 0);
    const auto c = catalogue();
    EXPECT_EQ(c->lookup(prog), std::nullopt);
    // Added after the first lookup found nothing; the same catalogue has to notice it without
    // being built again.
    entry("prog.desktop", "Name=Prog\nExec=prog\n");
    EXPECT_EQ(c->lookup(prog)->name, "Prog");
    ASSERT_EQ(c->applications().size(), 1);
    EXPECT_EQ(c->applications().first().entry, entries() + "/prog.desktop");
}

TEST(DesktopEntry, ExecArguments)
{
    // Placeholders such as %U are kept at this stage; splitting the line and interpreting it are
    // separate steps.
    EXPECT_EQ(DesktopEntry::arguments("foo --bar %U"), (QStringList{"foo", "--bar", "%U"}));
    // Quotes keep the space in "My App" inside one argument, and an escaped quote within them
    // becomes a plain one.
    EXPECT_EQ(DesktopEntry::arguments("\"/opt/My App/run\" \"a \\\"q\\\"\""), (QStringList{"/opt/My App/run", "a \"q\""}));
    // Blank input gives an empty list, not a list with one empty argument.
    EXPECT_EQ(DesktopEntry::arguments("  "), QStringList{});
}

} // namespace
