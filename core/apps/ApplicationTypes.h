#pragma once

#include "DiskEntry.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Installed applications and the places where they keep data. Finding and measuring them
// is ApplicationScanner's work; the uninstall guard is Uninstaller's.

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
    bool inferred = false; // matched by the application's name only

    QString id() const { return path; }
    QUrl url() const { return QUrl::fromLocalFile(path); }
    // The location lies directly in a folder named "Containers" (a sandbox container).
    bool isContainer() const;
};

struct ApplicationArea {
    ApplicationLocation location;
    DiskEntry tree; // its root's path is the location's path
};

struct ApplicationReport {
    InstalledApplication application;
    QList<ApplicationArea> areas; // largest first
    QStringList warnings;
    QHash<QString, QString> extensionNames; // path -> display text

    // The bundle first, then more bytes first; otherwise stored order.
    QList<ApplicationArea> sortedAreas() const;
    qint64 totalBytes() const;
    // Something could not be read: a warning, or an area whose tree is incomplete.
    bool isPartial() const;
    // The first area (stored order) whose root is the path or holds it; compared as text.
    std::optional<ApplicationArea> areaContaining(const QString &path) const;
    // What kind of data the path is, or none outside every area.
    std::optional<ApplicationDataKind> dataKind(const QString &path) const;
    // The report without the removed paths: areas whose root was removed are dropped, the
    // others pruned. Warnings and extension names are kept.
    ApplicationReport removing(const QSet<QString> &removedPaths) const;
    // The root paths of every area matched by bundle or identifier (not by name only).
    QSet<QString> defaultSelection() const;
};
