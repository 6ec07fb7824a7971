#include "AppTestSupport.h"

#include "FileSystem.h"
#include "Fixtures.h"
#include "FolderPanel.h"
#include "Paths.h"
#include "ScanPanels.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The names of the files in one folder that were opened or read while it lasts (the folder
// itself, opened to be listed, is not counted).
class OpenedFiles
{
public:
    explicit OpenedFiles(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(inotify_add_watch(m_fd, Paths::encoded(folder).constData(), IN_OPEN | IN_ACCESS))
    {
    }
    ~OpenedFiles() { ::close(m_fd); }
    OpenedFiles(const OpenedFiles &) = delete;
    OpenedFiles &operator=(const OpenedFiles &) = delete;
    bool watching() const { return m_fd >= 0 && m_watch >= 0; }
    QStringList names()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        QStringList seen;
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char *at = buffer; at < buffer + got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if (event->len > 0 && !(event->mask & IN_ISDIR))
                    seen << Paths::decoded(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        seen.removeDuplicates();
        return seen;
    }

private:
    int m_fd;
    int m_watch;
};

void typeInto(QWidget *field, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QCoreApplication::processEvents();
    }
}

} // namespace

// Telling a file's type from its first bytes, on the window's thread, froze the window for
// seconds in a folder of many files. The panel lists folders on a worker and opens no file.
TEST(FolderPanel, ListsFoldersOffTheWindowsThreadWithoutOpeningAFile)
{
    FixtureTree tree;
    // Content that would name a type no file name does.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    for (int i = 0; i < 200; ++i)
        tree.file(QStringLiteral("Many/picture-%1").arg(i), png);
    tree.file(QStringLiteral("Many/notes.txt"), QByteArray("plain words"));
    tree.mkdir(QStringLiteral("Many/Albums"));
    tree.mkdir(QStringLiteral("Many/archive 10"));
    tree.mkdir(QStringLiteral("Many/archive 9"));
    tree.mkdir(QStringLiteral("Many/.cache"));
    tree.symlink(QStringLiteral("Many/Latest"), tree.path(QStringLiteral("Many/Albums")));
    tree.symlink(QStringLiteral("Many/Newest picture"), tree.path(QStringLiteral("Many/picture-1")));
    const QString many = tree.path(QStringLiteral("Many"));
    OpenedFiles opened(many);
    ASSERT_TRUE(opened.watching());

    const std::unique_ptr<FolderPanel> panel = ScanPanels::folderPanel(QStringLiteral("Analyze folder"));
    EXPECT_EQ(panel->acceptButton()->text(), QStringLiteral("Analyze folder"));
    panel->resize(900, 600);
    panel->show();
    ASSERT_TRUE(waitUntil([&] { return !panel->listing(); }));
    QLineEdit *field = panel->pathField();
    field->setFocus();
    {
        FileSystem::ThreadWatch watch;
        // The folder's path typed, one key at a time; then the name of one of its folders begun.
        field->selectAll();
        typeInto(field, many + QStringLiteral("/"));
        ASSERT_TRUE(waitUntil([&] { return !panel->listing(); }));
        (void)panel->grab();
        // Folders and links to folders, in the file manager's order; hidden ones only when asked for.
        EXPECT_EQ(panel->shownNames(), (QStringList{QStringLiteral("Albums"), QStringLiteral("archive 9"),
                                                    QStringLiteral("archive 10"), QStringLiteral("Latest")}));
        EXPECT_EQ(panel->chosenFolder(), many);
        typeInto(field, QStringLiteral("ar"));
        EXPECT_EQ(panel->shownNames(), (QStringList{QStringLiteral("archive 9"), QStringLiteral("archive 10")}));
        EXPECT_FALSE(panel->acceptButton()->isEnabled()) << "no folder is named in full";
        typeInto(field, QStringLiteral("chive 9"));
        EXPECT_EQ(panel->chosenFolder(), many + QStringLiteral("/archive 9"));
        EXPECT_TRUE(panel->acceptButton()->isEnabled());
        const QByteArrayList calls = watch.calls();
        EXPECT_TRUE(calls.isEmpty()) << "the window's thread read " << calls.value(0).constData();
    }
    const QStringList read = opened.names();
    EXPECT_TRUE(read.isEmpty()) << read.size() << " files opened, the first " << qPrintable(read.value(0));
}

// Typing, Up, entering a folder and choosing from the list, as a user goes about it.
TEST(FolderPanel, GoesWhereThePathLeads)
{
    FixtureTree tree;
    tree.mkdir(QStringLiteral("Home/Projects/app"));
    tree.mkdir(QStringLiteral("Home/Music"));
    tree.mkdir(QStringLiteral("Home/.config"));
    const QString home = tree.path(QStringLiteral("Home"));
    FolderPanel panel(QStringLiteral("Analyze folder"), home);
    const auto settled = [&] { return waitUntil([&] { return !panel.listing(); }); };
    ASSERT_TRUE(settled());
    EXPECT_EQ(panel.pathField()->text(), home + QStringLiteral("/"));
    EXPECT_EQ(panel.shownNames(), (QStringList{QStringLiteral("Music"), QStringLiteral("Projects")}));
    EXPECT_EQ(panel.chosenFolder(), home);

    struct Case {
        const char *typed;
        QStringList shown;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {".", {QStringLiteral(".config")}, std::nullopt},
        {".config", {QStringLiteral(".config")}, home + QStringLiteral("/.config")},
        {"Projects/", {QStringLiteral("app")}, home + QStringLiteral("/Projects")},
        {"Projects/../Music/", {}, home + QStringLiteral("/Music")},
        {"missing/", {}, std::nullopt},
        {"Music/x", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        panel.pathField()->clear();
        typeInto(panel.pathField(), QString::fromUtf8(c.typed)); // relative to the folder shown
        ASSERT_TRUE(settled()) << c.typed;
        EXPECT_EQ(panel.shownNames(), c.shown) << c.typed;
        EXPECT_EQ(panel.chosenFolder(), c.chosen) << c.typed;
        EXPECT_EQ(panel.acceptButton()->isEnabled(), c.chosen.has_value()) << c.typed;
    }

    // A folder selected in the list is the one chosen; a double click enters it.
    panel.showFolder(home);
    ASSERT_TRUE(settled());
    QListView *list = panel.folderList();
    list->setCurrentIndex(list->model()->index(1, 0));
    EXPECT_EQ(panel.chosenFolder(), home + QStringLiteral("/Projects"));
    emit list->doubleClicked(list->model()->index(1, 0));
    ASSERT_TRUE(settled());
    EXPECT_EQ(panel.pathField()->text(), home + QStringLiteral("/Projects/"));
    EXPECT_EQ(panel.shownNames(), QStringList{QStringLiteral("app")});
    // The confirm button chooses the folder shown.
    QSignalSpy accepted(&panel, &QDialog::accepted);
    panel.acceptButton()->click();
    EXPECT_EQ(accepted.size(), 1);
}
