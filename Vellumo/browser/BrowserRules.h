#pragma once

#include "Model.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What the disk-browser page shows, as pure functions of the model's state: which pieces a
// page has, the row rules and menus of the item table, the empty state, and the enabled
// states of the toolbar and the application panel. The widgets only place what these say.
// Texts are translated in the "BrowserView" context.
namespace BrowserRules {

// The five pages that share the browser.
bool serves(Page page);

// ---- item table ----
// A folder row can be opened in the table except on the large-files and find pages.
bool canOpen(const DiskEntry &entry, Page page);
// "link", "folder.fill" or "doc".
QString iconName(const DiskEntry &entry);
// "…" for a found folder not measured yet, else the file-style size ("≥ " when incomplete).
QString sizeText(const DiskEntry &entry, Page page);
// The detail line: the partial-size notice, or the model's area title.
QString detailText(const AppModel &model, const DiskEntry &entry);
// The row's tooltip (outside text, not translated): its path, and on the applications page
// a line break and the caution note of its data kind.
QString rowToolTip(const AppModel &model, const DiskEntry &entry);
// "Select " + name: the checkbox's label.
QString checkboxLabel(const DiskEntry &entry);
// The find page's trash button help.
QString trashHelp(const DiskEntry &entry, bool removable);

struct RowControls {
    bool checkboxEnabled = false;
    bool trashShown = false;
    bool trashEnabled = false;
    bool chevronShown = false;
    bool operator==(const RowControls &) const = default;
};
RowControls rowControls(const DiskEntry &entry, Page page, bool removable, bool busy);

enum class MenuAction { openFolder, reveal, open, copyPath, remove, analyze };
struct MenuItem {
    MenuAction action;
    QString title;
    bool enabled = true;
    bool operator==(const MenuItem &) const = default;
};
QList<MenuItem> menuItems(const DiskEntry &entry, Page page, bool removable, bool busy);

// The marked ranges of a found name: every occurrence of query, ignoring case and accents.
QList<std::pair<qsizetype, qsizetype>> highlightMatches(const QString &name, const QString &query);

// "3 selected · 1.2 GB".
QString countLine(qsizetype count, qint64 bytes);
// "Review removal" is enabled.
bool reviewEnabled(qsizetype selectedCount, bool busy);

// ---- page frame ----
struct Pieces {
    bool applicationPanel = false;
    bool accessBanner = false;
    bool groupGrid = false;
    bool summary = false;
    bool trailBar = false;
    bool findPanel = false;
    bool toolbar = false;
    bool itemTable = false;
    bool emptyState = false;
    bool operator==(const Pieces &) const = default;
};
Pieces pieces(const AppModel &model, bool hasSummary, bool hasEntries);

bool showsStart(const AppModel &model);
// The empty state's symbol; empty while the start button shows in its place.
QString emptyIcon(const AppModel &model);
QString emptyTitle(const AppModel &model);
QString emptyDetail(const AppModel &model, const QString &largeFileLabel);

// ---- trail and toolbar ----
bool showsTrail(const AppModel &model);
bool refreshEnabled(const AppModel &model);

// ---- find panel ----
// The search identity: query, scope and deep flag.
QString findIdentity(const AppModel &model);
// "1,204 files · 3 folders" in the locale; empty without results.
QString findCounts(const QList<DiskEntry> &results);

// ---- application panel ----
struct ApplicationButtons {
    bool pickerEnabled = false;
    bool chooseEnabled = false;
    bool uninstallEnabled = false;
    QString uninstallHelp;
    bool analyzeEnabled = false;
    bool pathShown = false;
    bool partialNotice = false;
    bool operator==(const ApplicationButtons &) const = default;
};
ApplicationButtons applicationButtons(const AppModel &model);
// The picker's choices: (title, value) in order.
QList<std::pair<QString, QString>> applicationChoices(const AppModel &model);

// ---- clean-up grid ----
// Columns of at least 165 points with 8 between them that fit the width (at least one).
int gridColumns(int width);

} // namespace BrowserRules
