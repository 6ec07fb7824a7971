#pragma once

#include <QString>

#include <stdexcept>

// A removal that failed, with the text the user reads after the item's name
// ("<name>: <description>").
class RemovalError final : public std::runtime_error
{
public:
    RemovalError(const QString &description, int error = 0)
        : std::runtime_error(description.toStdString()), m_description(description), m_error(error)
    {
    }
    QString description() const { return m_description; }
    int error() const { return m_error; }

    // The system's text of a POSIX error ("Permission denied").
    static QString describe(int error);
    // An item refused because the folder it is in is no longer the one it was listed in (a
    // folder above it replaced, by a link or otherwise).
    static RemovalError changedSinceReview();
    // An item that was not a symbolic link when it was listed and is one now.
    static RemovalError replacedByLink();
    // An item whose folder was not read when it was listed: nothing can tell that folder is
    // still the one.
    static RemovalError folderNotRead();

private:
    QString m_description;
    int m_error;
};
