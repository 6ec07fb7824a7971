#pragma once

#include "DiskEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

// The cleanup category table and what a clean-up scan returns. The table itself and the
// scanner live in CleanupScanner.

struct CleanupCategory {
    struct Source {
        enum class Kind { contents, folder, installers };
        Kind kind = Kind::contents;
        QString path;          // relative to the home folder, no leading slash
        int olderThanDays = 0; // installers only

        static Source contents(const QString &p) { return {Kind::contents, p, 0}; }
        static Source folder(const QString &p) { return {Kind::folder, p, 0}; }
        static Source installers(const QString &p, int days) { return {Kind::installers, p, days}; }
    };

    QString name;
    QString icon;
    QString note; // shown through the translators, in the context "CleanupCategory"
    QList<Source> sources;

    // The nine categories, built once.
    static const QList<CleanupCategory> &all();
};

struct JunkGroup {
    QString id; // the category's name
    QString icon;
    QString note;
    QList<DiskEntry> entries;

    qint64 bytes() const
    {
        qint64 total = 0;
        for (const DiskEntry &e : entries)
            total += e.bytes();
        return total;
    }
};

struct CleanupResult {
    QList<JunkGroup> groups;
    QStringList warnings;
};
