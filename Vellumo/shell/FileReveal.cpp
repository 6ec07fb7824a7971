/*
 * Asks the session bus for a file manager and sends it the path without waiting for the reply.
 * With no bus, no such service or an error reply, the containing folder is opened instead. A
 * revealer set for testing takes over before the bus is touched.
 */
#include "FileReveal.h"

#include "UrlOpener.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

namespace FileReveal {

namespace {

std::function<void(const QString &)> &testRevealer()
{
    static std::function<void(const QString &)> revealer;
    return revealer;
}

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

void openFolder(const QString &path)
{
    // The parent is opened, not the file: "/data/a.txt" opens "/data".
    UrlOpener::open(QUrl::fromLocalFile(QFileInfo(path).path()));
}

bool fileManagerOnBus(const QDBusConnection &bus)
{
    QDBusConnectionInterface *names = bus.interface();
    if (!names)
        return false;
    if (names->isServiceRegistered(kService))
        return true;
    // A file manager that is not running still counts if the bus can start it on demand.
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

} // namespace

void setForTesting(std::function<void(const QString &path)> revealer) { testRevealer() = std::move(revealer); }

void reveal(const QString &path)
{
    if (testRevealer()) {
        testRevealer()(path);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !fileManagerOnBus(bus)) {
        openFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"), kService,
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The reply arrives after reveal() has returned, so the lambda keeps its own copy of path.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher *w) {
        if (w->isError())
            openFolder(path);
        w->deleteLater();
    });
}

} // namespace FileReveal
