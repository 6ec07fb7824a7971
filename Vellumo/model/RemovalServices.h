#pragma once

#include "ApplicationTypes.h"
#include "ResourceMonitor.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One process of the user's session as the running check sees it.
struct RunningProcess {
    ProcessIdentity identity;
    quint32 uid = 0;    // effective user id
    QString executable; // resolved path of the program
    qint32 parentPid = 0;
};

// What the review, removal and uninstall flows use from other parts of the app. standard()
// fills every member with the app's own; tests replace them.
struct RemovalServices {
    // Why the application may not be uninstalled, or none.
    std::function<std::optional<QString>(const InstalledApplication &application)> uninstallRefusal;
    // The process table now.
    std::function<QList<RunningProcess>()> processes;
    // Whose processes count as running.
    quint32 uid = 0;
    // Asks the processes to quit (SIGTERM), in the order given; a process whose pid was reused
    // is left alone.
    std::function<void(const QList<ProcessIdentity> &processes)> terminate;
    // Worker, after terminate of an application's top processes: once those have exited
    // (bounded wait), the same polite signal to its other processes still running.
    std::function<void(const QList<ProcessIdentity> &top, const QList<ProcessIdentity> &others)> endLeftovers;
    // Usage events.
    std::function<void(qint64 bytes, qint64 items, const QString &source)> trackCleanedUp;
    std::function<void(qint64 bytes)> trackAppUninstalled;

    static RemovalServices standard();
};
