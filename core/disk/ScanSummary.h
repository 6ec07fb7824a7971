#pragma once

#include "ApplicationTypes.h"
#include "CleanupTypes.h"
#include "DiskEntry.h"
#include "FileKind.h"

#include <QList>
#include <QString>

#include <optional>

// The panel that tells at a glance what takes the space: a few rows and one plain-language
// hint. Every builder is a pure function of the values it is given. The hint and the details
// are shown as they are: the names in them are isolated (DisplayText::isolated); titles are
// real names.
struct ScanSummary {
    struct Item {
        QString id; // a path, a kind's title, or "rest"
        QString title;
        QString icon;
        qint64 bytes = 0;
        QString detail; // a percentage or a count
        double share = 0; // bytes over the whole, 0 to 1

        bool operator==(const Item &) const = default;
    };

    QList<Item> items;
    QString hint;

    // part of total as a whole percentage ("40%"), "<1%" below one percent; a total below 1 counts as 1.
    static QString percentText(qint64 part, qint64 total);
    // The largest top children of the folder, the rest in one row; none when nothing is shown.
    static std::optional<ScanSummary> folderSummary(const DiskEntry &folder, int top);
    // One row per file kind of the list.
    static std::optional<ScanSummary> largeFilesSummary(const QList<DiskEntry> &files);
    static Item kindItem(FileKind kind, const QList<DiskEntry> &entries, qint64 totalBytes);
    // One row per kind of data of the application, with a comparison to the other analysed reports.
    static std::optional<ScanSummary> applicationSummary(const ApplicationReport &report,
                                                         const QList<ApplicationReport> &analysed);
    // The hint shown above the clean-up groups.
    static std::optional<QString> cleanupHint(const QList<JunkGroup> &groups);
};
