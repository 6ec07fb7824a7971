/*
 * Turns errno values into readable text and builds three ready-made refusals, which share ESTALE
 * and differ only in their translated description.
 */
#include "RemovalError.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

QString RemovalError::describe(int error)
{
    // The QString copies the text at once, because a later strerror call may overwrite its buffer.
    return QString::fromLocal8Bit(std::strerror(error));
}

RemovalError RemovalError::changedSinceReview()
{
    return RemovalError(QCoreApplication::translate("RemovalError", "Its folder has changed since the review"), ESTALE);
}

RemovalError RemovalError::replacedByLink()
{
    return RemovalError(QCoreApplication::translate("RemovalError", "It was replaced by a link since the review"), ESTALE);
}

RemovalError RemovalError::folderNotRead()
{
    return RemovalError(QCoreApplication::translate("RemovalError", "Its folder couldn’t be read when it was listed"), ESTALE);
}
