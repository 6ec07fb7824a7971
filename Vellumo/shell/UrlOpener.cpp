#include "UrlOpener.h"

#include "FileViewer.h"
#include "MimeApps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

namespace UrlOpener {

namespace {
std::function<bool(const QUrl &)> &replacement()
{
    static std::function<bool(const QUrl &)> f;
    return f;
}

// Schemes the opener handles itself, with or without a registered application.
bool openerHandles(const QString &scheme)
{
    return scheme == QLatin1String("file") || scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto");
}

// A folder, or a place not made yet (a Trash nothing was put in): the file manager's to show.
bool isFolder(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    return info.isDir() || !info.exists();
}

// Says so once, over the window the user was in, and lets them go on: the notice does not wait.
void sayThereIsNoFileManager()
{
    static QPointer<QMessageBox> shown;
    if (shown) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    // A popup (the tray panel) closes as soon as another window opens: the notice stands alone.
    QWidget *over = QApplication::activeWindow();
    if (over && over->windowType() == Qt::Popup)
        over = nullptr;
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Vellumo"),
                                QCoreApplication::translate("UrlOpener", "There’s no file manager on this computer to show it in."),
                                QMessageBox::Ok, over);
    box->setAttribute(Qt::WA_DeleteOnClose);
    shown = box;
    box->open();
}
} // namespace

bool hasHandler(const QString &scheme)
{
    return !scheme.isEmpty() && MimeApps::defaultApplication(QStringLiteral("x-scheme-handler/") + scheme.toLower());
}

namespace {

bool canOpenAs(const QUrl &url, bool folder)
{
    if (folder)
        return FileViewer::hasFileManager();
    return openerHandles(url.scheme()) || hasHandler(url.scheme());
}

} // namespace

bool canOpen(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    return canOpenAs(url, isFolder(url));
}

bool open(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (replacement())
        return replacement()(url);
    return open(url, isFolder(url));
}

bool open(const QUrl &url, bool folder)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (replacement())
        return replacement()(url);
    if (folder && !FileViewer::hasFileManager()) {
        sayThereIsNoFileManager();
        return false;
    }
    if (!canOpenAs(url, folder))
        return false;
    return QDesktopServices::openUrl(url);
}

bool reveal(const QString &path)
{
    if (FileViewer::reveal(path))
        return true;
    if (path.startsWith(QLatin1Char('/')))
        sayThereIsNoFileManager();
    return false;
}

void setForTesting(std::function<bool(const QUrl &)> opener) { replacement() = std::move(opener); }

} // namespace UrlOpener
