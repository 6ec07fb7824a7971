#include "Toast.h"

#include "PlatformProfile.h"
#include "UrlOpener.h"

#include <QCoreApplication>

void Toast::openTrash()
{
    // The opener reports success as soon as it starts, handler or not: ask for one first.
    if (UrlOpener::hasHandler(QStringLiteral("trash")) && UrlOpener::open(QUrl(QStringLiteral("trash:///"))))
        return;
    UrlOpener::open(QUrl::fromLocalFile(PlatformProfile::current().trashFilesFolder));
}

Toast::Action Toast::openTrashAction() { return Action{QCoreApplication::translate("Toast", "Open Trash"), &Toast::openTrash}; }

QString Toast::openTrashDetail() { return QCoreApplication::translate("Toast", "Empty the Trash to free the space."); }
