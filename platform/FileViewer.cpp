#include "FileViewer.h"

#include "Paths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QUrl>

namespace {

std::function<bool(const QString &)> &replacement()
{
    static std::function<bool(const QString &)> f;
    return f;
}

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

} // namespace

namespace FileViewer {

bool reveal(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    if (replacement())
        return replacement()(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()
        && (bus.interface()->isServiceRegistered(kService).value()
            || bus.interface()->activatableServiceNames().value().contains(kService))) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           kService, QStringLiteral("ShowItems"));
        call << QStringList{Paths::url(path).toString()} << QString();
        return bus.send(call);
    }
    return QDesktopServices::openUrl(Paths::url(Paths::parent(path)));
}

void setForTesting(std::function<bool(const QString &)> reveal)
{
    replacement() = std::move(reveal);
}

} // namespace FileViewer
