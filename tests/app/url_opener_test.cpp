// Folders go to the desktop's application for folders, and where there is none the user is
// told so; the lookup reads only a fixture's XDG folders.
#include "AppTestSupport.h"

#include "FileViewer.h"
#include "Fixtures.h"
#include "SchemeHandlers.h"
#include "SidebarView.h"
#include "Toast.h"
#include "UrlOpener.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

const QString kNoFileManager = QStringLiteral("There’s no file manager on this computer to show it in.");

// The notices saying so that are up now.
QList<QMessageBox *> notices()
{
    QList<QMessageBox *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && box->text() == kNoFileManager)
            found << box;
    return found;
}

void closeNotices()
{
    for (QMessageBox *box : notices())
        box->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(UrlOpener, FoldersOpenOnlyWhereAnApplicationTakesFolders)
{
    const struct {
        const char *what;
        FixtureDesktop::Entries entries;
        QByteArray mimeapps;
        bool fileManager;
    } cases[] = {
        {"no application at all", {}, "", false},
        {"an editor for text only", {{"editor.desktop", "MimeType=text/plain;\n"}}, "", false},
        {"a file manager", {{"files.desktop", "MimeType=inode/directory;\n"}}, "", true},
        {"the default for folders, installed", {{"files.desktop", ""}}, "[Default Applications]\ninode/directory=files.desktop;\n", true},
        {"the default for folders, not installed", {}, "[Default Applications]\ninode/directory=gone.desktop;\n", false},
        {"the only file manager is hidden", {{"files.desktop", "MimeType=inode/directory;\nHidden=true\n"}}, "", false},
        {"the user removed the association", {{"files.desktop", "MimeType=inode/directory;\n"}},
         "[Removed Associations]\ninode/directory=files.desktop;\n", false},
    };
    for (const auto &c : cases) {
        FixtureDesktop desktop(c.entries, c.mimeapps);
        EXPECT_EQ(FileViewer::hasFileManager(), c.fileManager) << c.what;
        EXPECT_EQ(UrlOpener::canOpen(QUrl::fromLocalFile(desktop.tree().mkdir(QStringLiteral("folder")))), c.fileManager) << c.what;
        // A Trash nothing was put in yet is the file manager's to show too.
        EXPECT_EQ(UrlOpener::canOpen(QUrl::fromLocalFile(desktop.tree().path(QStringLiteral("not-yet")))), c.fileManager) << c.what;
        // A file goes to the application for its own type; web links to the browser.
        EXPECT_TRUE(UrlOpener::canOpen(QUrl::fromLocalFile(desktop.tree().file(QStringLiteral("notes.txt"), 10)))) << c.what;
        EXPECT_TRUE(UrlOpener::canOpen(QUrl(QStringLiteral("https://example.com/")))) << c.what;
    }
}

TEST(UrlOpener, WithoutAFileManagerTheUserIsToldOnce)
{
    FixtureDesktop desktop({{QStringLiteral("editor.desktop"), "MimeType=text/plain;\n"}});
    const QString folder = desktop.tree().mkdir(QStringLiteral("Movies"));
    const QString file = desktop.tree().file(QStringLiteral("Movies/holiday.mov"), 10);
    closeNotices();

    // Showing an item, opening a folder, and the Trash tile and toast button, which open the Trash.
    ModelFixture f;
    ShellServices services;
    SidebarView sidebar(*f.model, services, QStringLiteral("dev"));
    const struct {
        const char *what;
        std::function<bool()> act;
    } cases[] = {
        {"show in the file manager", [&] { return UrlOpener::reveal(file); }},
        {"open a folder", [&] { return UrlOpener::open(QUrl::fromLocalFile(folder)); }},
        {"the Trash tile", [&] { sidebar.trashTile()->click(); return false; }},
        {"the toast's Open Trash", [&] { Toast::openTrashAction().perform(); return false; }},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(c.act()) << c.what;
        ASSERT_EQ(notices().size(), 1) << c.what;
        // The notice does not wait for an answer; asked again while it is up, it is still the one.
        c.act();
        EXPECT_EQ(notices().size(), 1) << c.what;
        closeNotices();
    }
    // Nothing is said for what is not a place on this computer.
    EXPECT_FALSE(UrlOpener::reveal(QStringLiteral("relative/path")));
    EXPECT_TRUE(notices().isEmpty());
}
