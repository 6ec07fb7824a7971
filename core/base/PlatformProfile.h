#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The fixed path lists of the platform. The macOS profile holds the lists exactly as the
// product defines them (tests pin them, with a fixture home); the Linux profile, which the
// app runs with, holds the same entries plus Linux's own system places.
struct PlatformProfile {
    enum class Kind { MacOS, Linux };

    Kind kind = Kind::Linux;
    QString home;             // standardized home folder
    QString trashFolder;      // the Trash as a protected folder (~/.Trash, or $XDG_DATA_HOME/Trash)
    QString trashFilesFolder; // where trashed items are listed (the Trash's files/ on Linux)

    // Folders below a scan's root that the disk scanner does not enter.
    QSet<QString> scanSkippedRoots;
    // Folders that a name search walking from "/" neither enters nor reports.
    QSet<QString> nameSearchSkippedRoots;

    // Trash policy: home-relative suffixes protected exactly (list 1), absolute paths protected
    // exactly (list 2), and areas protected with everything inside (list 3). Absolute entries of
    // list 1 that are not home-relative (the XDG Trash and user folders) are in extraHomeProtected.
    QStringList homeProtectedSuffixes;
    QStringList extraHomeProtected;
    QStringList protectedRoots;
    QStringList protectedAreas;
    // Found on the file system when the lists are built (resolveProtected): where links take
    // the paths of lists 1 and 2, and every folder that holds one of those or an area (below
    // the home, or anywhere for a place outside it). Refused as the paths themselves are:
    // removing one would take what is protected with it.
    QStringList linkedOrHoldingProtected;

    // Executables whose processes may never be quit: a folder (ending in "/") covers everything
    // below it; any other entry is one program, where distributions put it, and stands for its
    // name in any folder.
    QStringList neverQuitPrefixes;

    // Where installed applications are looked for.
    QStringList applicationRoots;

    // The user's standard folders (Desktop, Documents...); on macOS the home-relative ones.
    QStringList userFolders;

    bool isMacOS() const { return kind == Kind::MacOS; }

    // Protects these paths themselves (not what is inside them), as written and where their
    // links lead, and the folders holding them; empty and relative entries are skipped.
    void protectExactly(const QStringList &paths);
    // Fills linkedOrHoldingProtected from the lists as they are now: call it again after
    // changing them. Reads the file system (resolves links), so it runs once per profile.
    void resolveProtected();
    // Every path refused itself (not what is inside it): lists 1 and 2, home-relative ones
    // joined to the home, and linkedOrHoldingProtected.
    QStringList protectedItself() const;

    static PlatformProfile macOS(const QString &home);
    // xdgDataHome defaults to home/.local/share; userFolders to the XDG user folders found.
    // Linux's private folders (~/.config, ~/.local and its share and state, ~/.ssh, ~/.gnupg)
    // are protected themselves, as ~/Library and its settings folders are. Links are resolved
    // (resolveProtected).
    static PlatformProfile linux(const QString &home, const QString &xdgDataHome = QString(),
                                 const QStringList &xdgUserFolders = QStringList());
    // The profile the app runs with: Linux, for the current HOME and XDG folders, with the XDG
    // config, data and state homes where the user put them, and the app's own settings folder
    // and instance lock, protected themselves.
    static PlatformProfile current();
};
