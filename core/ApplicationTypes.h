#pragma once

#include "DiskEntry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Installed applications and the places where they keep data. The operations over these
// values live in ApplicationScanner and Uninstaller.

struct InstalledApplication {
    QString name;
    QString bundleID;
    QString path; // the bundle folder itself

    QString id() const { return path; }
    QUrl url() const { return QUrl::fromLocalFile(path); }
};

enum class ApplicationDataKind { bundle, extensions, cache, logs, support, settings };

namespace ApplicationDataKinds {
// The kind's title (its raw value) and its caution note.
QString title(ApplicationDataKind kind);
QString note(ApplicationDataKind kind);
// Exactly one of the six titles, or none.
std::optional<ApplicationDataKind> fromTitle(const QString &title);
// The symbol shown beside the kind.
QString symbol(ApplicationDataKind kind);
} // namespace ApplicationDataKinds

struct ApplicationLocation {
    QString path;
    QString title;
    ApplicationDataKind kind = ApplicationDataKind::support;
    bool inferred = false;

    QString id() const { return path; }
    QUrl url() const { return QUrl::fromLocalFile(path); }
    // The location lies directly in a folder named "Containers" (a sandbox container).
    bool isContainer() const;
};

struct ApplicationArea {
    ApplicationLocation location;
    DiskEntry tree;
};

struct ApplicationReport {
    InstalledApplication application;
    QList<ApplicationArea> areas;
    QStringList warnings;
    QHash<QString, QString> extensionNames; // path -> display text
};
