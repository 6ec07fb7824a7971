// The names the model's prompts give the computer and its system, read from os-release files.
#include "RunningSystem.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

TEST(RunningSystem, NamesTheSystemAsItsOsReleaseDoes)
{
    // `NAME` decides and `PRETTY_NAME` is ignored, so the Debian row comes out without its
    // version. An empty `NAME` counts like a missing one and gives `Linux`. Of a terminal colour
    // sequence just the escape character goes; its printable rest, `[31m`, stays in the name.
    const struct {
        const char *label;
        QByteArray contents;
        const char *system;
    } cases[] = {
        {"double quotes", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nID=debian\n", "Debian GNU/Linux"},
        {"no quotes", "ID=arch\nNAME=Arch\n", "Arch"},
        {"single quotes", "NAME='Fedora Linux'\n", "Fedora Linux"},
        {"escapes inside double quotes", "NAME=\"A \\\"quoted\\\" \\$ystem\"\n", "A \"quoted\" $ystem"},
        {"a comment and spaces around", "# NAME=Commented\n  NAME=\"openSUSE Tumbleweed\"  \n", "openSUSE Tumbleweed"},
        {"the first NAME", "NAME=First\nNAME=Second\n", "First"},
        {"no NAME", "PRETTY_NAME=\"Something 1\"\nID=something\n", "Linux"},
        {"an empty NAME", "NAME=\"\"\n", "Linux"},
        {"control characters dropped", "NAME=\"Bad\x1b[31m Name\"\n", "Bad[31m Name"},
        {"a bidirectional override dropped", "NAME=\"Evil\xe2\x80\xae" "Name\"\n", "EvilName"},
        {"a line break kept out", "NAME=\"Two\r\"\n", "Two"},
        {"a long name cut", "NAME=" + QByteArray(200, 'x') + "\n", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    for (const auto &c : cases) {
        // A new tree for each row, as the rows all use the same file name.
        FixtureTree tree;
        const QString file = tree.file(QStringLiteral("os-release"), c.contents);
        const RunningSystem running = RunningSystem::fromOsRelease({file});
        // Converted to `std::string` so that the comparison with the `const char *` goes by
        // content, not by address.
        EXPECT_EQ(running.system.toStdString(), c.system) << c.label;
        // The computer's name stays the same whatever the file holds.
        EXPECT_EQ(running.computer, QStringLiteral("computer")) << c.label;
    }
}

TEST(RunningSystem, ReadsTheFirstFileThatExists)
{
    FixtureTree tree;
    // Just the path for now: the file is written further down, so the first call has to go past it
    // to the second entry.
    const QString etc = tree.path(QStringLiteral("etc-os-release"));
    const QString lib = tree.file(QStringLiteral("lib-os-release"), "NAME=Fallback\n");
    EXPECT_EQ(RunningSystem::fromOsRelease({etc, lib}).system, QStringLiteral("Fallback"));
    // Once this file exists it wins by its place in the list, though the other is still there.
    tree.file(QStringLiteral("etc-os-release"), "NAME=Preferred\n");
    EXPECT_EQ(RunningSystem::fromOsRelease({etc, lib}).system, QStringLiteral("Preferred"));
    // One that is there but cannot be read is still the one that counts.
    tree.mkdir(QStringLiteral("folder"));
    // A folder exists but has no contents to read. The result is `Linux` and not `Fallback`, which
    // shows that the search stopped there instead of moving on to `lib`.
    EXPECT_EQ(RunningSystem::fromOsRelease({tree.path(QStringLiteral("folder")), lib}).system, QStringLiteral("Linux"));
    // With no file at all the same default applies.
    EXPECT_EQ(RunningSystem::fromOsRelease({tree.path(QStringLiteral("none"))}).system, QStringLiteral("Linux"));
    // Too large to be one.
    const QString huge = tree.file(QStringLiteral("huge"), QByteArray("NAME=Huge\n") + QByteArray(70 * 1024, '#'));
    // The file has 71,690 bytes and a valid `NAME` on its first line. Getting `Linux` therefore
    // means the whole file was turned down, not merely cut at a limit.
    EXPECT_EQ(RunningSystem::fromOsRelease({huge}).system, QStringLiteral("Linux"));
}
