#include "FileViewer.h"

#include "Paths.h"
#include "SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

namespace {

std::function<bool(const QString &)> &replacement()
{
    static std::function<bool(const QString &)> f;
    return f;
}

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
// Long enough for the bus to start a file manager that is not running yet.
constexpr int kCallTimeoutMs = 5000;

void openWithDesktop(const QUrl &folder) { QDesktopServices::openUrl(folder); }

} // namespace

namespace FileViewer {

bool reveal(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    if (replacement())
        return replacement()(path);
    if (!hasFileManager())
        return false;
    // Without a session bus, asking for one could start a bus daemon.
    if (!SessionBus::namedAddress()) {
        openWithDesktop(Paths::url(Paths::parent(path)));
        return true;
    }
    return revealThrough(QDBusConnection::sessionBus(), path, kCallTimeoutMs, &openWithDesktop);
}

bool hasFileManager(const MimeApps::Folders &folders)
{
    return MimeApps::defaultApplication(QStringLiteral("inode/directory"), folders).has_value();
}

bool revealThrough(const QDBusConnection &bus, const QString &path, int timeoutMs,
                   std::function<void(const QUrl &)> openFolder)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QUrl folder = Paths::url(Paths::parent(path));
    if (!bus.isConnected()) {
        openFolder(folder);
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       kService, QStringLiteral("ShowItems"));
    call << QStringList{Paths::url(path).toString(QUrl::FullyEncoded)} << QString();
    // The bus answers at once when no file manager is there (nor can be started); the timeout
    // covers one that hangs.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, folder, openFolder = std::move(openFolder)] {
                         watcher->deleteLater();
                         if (watcher->isError())
                             openFolder(folder);
                     });
    return true;
}

void setForTesting(std::function<bool(const QString &)> reveal)
{
    replacement() = std::move(reveal);
}

} // namespace FileViewer
