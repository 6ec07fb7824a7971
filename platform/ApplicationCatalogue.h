#pragma once

#include "ResourceMonitor.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

// The installed desktop applications, as the process table sees them. No process on this
// desktop runs from inside a ".app" folder, so a process also counts as an application when its
// executable belongs to one: the program named by a desktop entry (TryExec/Exec, found through
// PATH and links to its real path) or, unless that program sits in a shared folder such as
// /usr/bin, any executable in or below the program's own folder (its helpers). Snap and
// Flatpak entries also claim the executables below their installed folders.
//
// Entries marked NoDisplay or Hidden, terminal-only ones and those whose TryExec is missing are
// left out; an entry id found in an earlier folder hides the same id in later ones. Entries
// that start their program through an interpreter or launcher (sh, python, env, flatpak...) do
// not claim that program.
//
// The catalogue is read on first use and read again when an entry folder changed (checked at
// most once per refresh interval). Lookups are safe from any thread.
class ApplicationCatalogue
{
public:
    struct Application {
        QString name;       // the entry's Name
        QString entry;      // the desktop entry file
        QString program;    // the program's real path; empty when the entry claims none
        QStringList claims; // folders (with a trailing "/") whose executables belong to it
    };

    // entryFolders: the "applications" folders, most important first. pathFolders: where a
    // program named without a folder is looked for. sharedFolders: folders whose executables
    // are never grouped by folder (PATH folders are always shared).
    ApplicationCatalogue(QStringList entryFolders, QStringList pathFolders, QStringList sharedFolders,
                         qint64 refreshIntervalMs = 1000);
    ~ApplicationCatalogue();
    ApplicationCatalogue(const ApplicationCatalogue &) = delete;
    ApplicationCatalogue &operator=(const ApplicationCatalogue &) = delete;

    // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications.
    static QStringList defaultEntryFolders();
    static QStringList defaultSharedFolders();
    // The catalogue of this session's folders and PATH, created on first use.
    static ApplicationCatalogue &shared();

    // The application an executable belongs to, or nothing.
    std::optional<ApplicationMatch> lookup(const QString &executable) const;
    // lookup() as a function for the process rows; the catalogue must outlive it.
    ApplicationLookup lookupFunction() const;
    // Every application found, in entry order.
    QList<Application> applications() const;

private:
    struct Snapshot;
    std::shared_ptr<const Snapshot> current() const;
    std::shared_ptr<const Snapshot> read() const;
    QList<qint64> stamp() const;

    QStringList m_entryFolders;
    QStringList m_pathFolders;
    QStringList m_sharedFolders;
    qint64 m_refreshIntervalMs;
    mutable std::mutex m_mutex;
    mutable std::shared_ptr<const Snapshot> m_snapshot;
    mutable QList<qint64> m_stamp;
    mutable QElapsedTimer m_lastCheck;
};

// The parts of one desktop entry the catalogue reads ([Desktop Entry] group, unlocalised keys).
namespace DesktopEntry {
// Key → value, with \s \n \t \r \\ unescaped. Empty when the file has no [Desktop Entry] group.
QHash<QString, QString> read(const QString &file);
// The Exec value split into arguments (quoted arguments unquoted).
QStringList arguments(const QString &exec);
} // namespace DesktopEntry
