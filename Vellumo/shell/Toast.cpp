#include "Toast.h"

#include "PlatformProfile.h"
#include "UrlOpener.h"

void Toast::openTrash()
{
    if (UrlOpener::open(QUrl(QStringLiteral("trash:///"))))
        return;
    UrlOpener::open(QUrl::fromLocalFile(PlatformProfile::current().trashFilesFolder));
}

Toast::Action Toast::openTrashAction() { return Action{QStringLiteral("Open Trash"), &Toast::openTrash}; }

QString Toast::openTrashDetail() { return QStringLiteral("Empty the Trash to free the space."); }
