/*
 * Turns the model's page, scan results, chosen application and search state into the texts, flags
 * and menus of the browser page. BrowserView::refresh() hands pieces() two facts the model does
 * not give it, whether there is a summary and whether the table has rows, and shows or hides its
 * widgets by the answer. chosenReport(), canOpen() and showsStart() each feed more than one
 * decision, so a change to one of them moves several controls together. Nothing is stored between
 * calls: an answer holds for the model as it was when asked and has to be fetched again after a
 * change.
 */
#include "BrowserRules.h"

#include "ByteCountFormatter.h"
#include "DisplayText.h"
#include "NameSearch.h"
#include "Paths.h"
#include "TextOrder.h"

#include <QCoreApplication>
#include <QLocale>

namespace BrowserRules {

namespace {

// The namespace is the context, as lupdate reads it for the wording catalogue.
QString tr(const char *text, const char *disambiguation = nullptr, int n = -1)
{
    // The default n of -1 means the text has no count; a count picks the plural form and fills in
    // %Ln, as findCounts() needs.
    return QCoreApplication::translate("BrowserRules", text, disambiguation, n);
}

// Null means that the chosen application has not been analyzed, and the callers branch on that.
// The pointer leads into the model's reports, so use it within the call and do not keep it across
// a change to them.
const ApplicationReport *chosenReport(const AppModel &model)
{
    const auto found = model.applicationReports().constFind(model.applicationID());
    return found == model.applicationReports().constEnd() ? nullptr : &*found;
}

} // namespace

bool serves(Page page)
{
    return page == Page::applications || page == Page::cleanup || page == Page::explorer || page == Page::large
        || page == Page::find;
}

bool canOpen(const DiskEntry &entry, Page page)
{
    return entry.isDirectory() && page != Page::large && page != Page::find;
}

QString iconName(const DiskEntry &entry)
{
    // The link test comes first, so a link gets the link symbol whatever isDirectory() says about
    // it.
    if (entry.isSymbolicLink())
        return QStringLiteral("link");
    return entry.isDirectory() ? QStringLiteral("folder.fill") : QStringLiteral("doc");
}

QString sizeText(const DiskEntry &entry, Page page)
{
    // Found folders are listed first and measured afterwards; one whose measuring failed says so.
    if (page == Page::find && NameSearch::measuringFailed(entry))
        return tr("Unknown");
    // Zero bytes on a folder not marked incomplete is read as "not measured yet". An empty file
    // fails the directory test and gets its ordinary size text, and an incomplete folder goes on
    // to the "≥ " form below.
    if (page == Page::find && entry.isDirectory() && entry.bytes() == 0 && !entry.incomplete())
        return QStringLiteral("…");
    const QString size = ByteCountFormatter::file(entry.bytes());
    return entry.incomplete() ? QStringLiteral("≥ ") + size : size;
}

QString detailText(const AppModel &model, const DiskEntry &entry)
{
    // A failed measurement is tested before the partial one, so the find page says that the size
    // is unknown rather than that it is a lower bound. sizeText() tests in the same order, which
    // keeps the two texts of a row in agreement.
    if (model.page() == Page::find && NameSearch::measuringFailed(entry))
        return tr("Size unknown · the folder could not be read");
    if (entry.incomplete())
        return tr("Partial size · some items could not be read");
    return model.areaTitle(entry.path());
}

QString rowToolTip(const AppModel &model, const DiskEntry &entry)
{
    const QString path = DisplayText::oneLine(entry.path());
    if (model.page() != Page::applications)
        return path;
    // Stays empty when there is no report or the report knows no kind for this path.
    QString note;
    if (const ApplicationReport *report = chosenReport(model))
        if (const std::optional<ApplicationDataKind> kind = report->dataKind(entry.path()))
            note = ApplicationDataKinds::note(*kind);
    return path + QLatin1Char('\n') + note;
}

QString checkboxLabel(const DiskEntry &entry) { return tr("Select ") + DisplayText::isolated(entry.name()); }

QString trashHelp(const DiskEntry &entry, bool removable)
{
    return removable ? tr("Remove ") + DisplayText::isolated(entry.name()) + QStringLiteral("…")
                     : tr("Protected by macOS; can’t be removed here");
}

RowControls rowControls(const DiskEntry &entry, Page page, bool removable, bool busy)
{
    // Being busy locks what would change the selection or remove files, but not the chevron, so
    // folders can still be opened during a scan. On the find page a removable row keeps its trash
    // button while busy: trashShown is true and trashEnabled false.
    RowControls c;
    c.checkboxEnabled = removable && !busy;
    c.trashShown = page == Page::find;
    c.trashEnabled = c.trashShown && removable && !busy;
    c.chevronShown = canOpen(entry, page);
    return c;
}

QList<MenuItem> menuItems(const DiskEntry &entry, Page page, bool removable, bool busy)
{
    // The order of appending is the order of the list. Being busy disables removal and analysis
    // but leaves them in it, while the entries that just open, show or copy stay enabled.
    QList<MenuItem> items;
    if (canOpen(entry, page))
        items.append({MenuAction::openFolder, tr("Open folder contents"), true});
    items.append({MenuAction::reveal, tr("Reveal in Finder"), true});
    if (page == Page::find) {
        items.append({MenuAction::open, tr("Open"), true});
        items.append({MenuAction::copyPath, tr("Copy path"), true});
        items.append({MenuAction::remove, tr("Remove…"), removable && !busy});
    }
    if (entry.isDirectory())
        items.append({MenuAction::analyze, tr("Analyze this folder"), !busy});
    return items;
}

QList<std::pair<qsizetype, qsizetype>> highlightMatches(const QString &name, const QString &query)
{
    // The same folding the name search matches with.
    return TextOrder::foldedOccurrences(name, query);
}

QString countLine(qsizetype count, qint64 bytes)
{
    return QString::number(count) + tr(" selected · ") + ByteCountFormatter::file(bytes);
}

bool reviewEnabled(qsizetype selectedCount, bool busy) { return selectedCount > 0 && !busy; }

// Two pairs exclude each other: the item table and the empty state by hasEntries, the find panel
// and the toolbar by the page. The layout counts on the first pair, since both of its widgets are
// given the spare height.
Pieces pieces(const AppModel &model, bool hasSummary, bool hasEntries)
{
    const Page page = model.page();
    Pieces p;
    p.applicationPanel = page == Page::applications;
    p.accessBanner = page == Page::cleanup;
    p.groupGrid = page == Page::cleanup && !model.groups().isEmpty();
    p.summary = hasSummary;
    p.trailBar = showsTrail(model);
    p.findPanel = page == Page::find;
    p.toolbar = page != Page::find;
    p.itemTable = hasEntries;
    p.emptyState = !hasEntries;
    return p;
}

// On the clean-up page the button goes away after the first junk scan, even if that found nothing;
// the empty state then reports the result instead. BrowserView also uses this answer to arm the
// Return key, so button and key stay together.
bool showsStart(const AppModel &model)
{
    const Page page = model.page();
    return !model.busy() && page != Page::applications && page != Page::find
        && !(page == Page::cleanup && model.junkScanned());
}

QString emptyIcon(const AppModel &model)
{
    if (showsStart(model))
        return QString();
    if (model.busy())
        return QStringLiteral("hourglass");
    if (model.page() == Page::find)
        return QStringLiteral("text.magnifyingglass");
    return QStringLiteral("folder.badge.magnifyingglass");
}

QString emptyTitle(const AppModel &model)
{
    const Page page = model.page();
    if (page == Page::find) {
        if (model.findQuery().isEmpty())
            return tr("Find anything by name");
        if (model.finding())
            return tr("Looking…");
        return tr("No matches");
    }
    if (model.busy())
        return tr("Taking a closer look…");
    if (page == Page::cleanup && model.junkScanned())
        return tr("No matching candidates");
    return tr("A clear view starts here");
}

QString emptyDetail(const AppModel &model, const QString &largeFileLabel)
{
    const Page page = model.page();
    if (page == Page::find) {
        // The query is compared without its outer spaces, so adding a space to a finished search
        // does not bring back "Searching…".
        const QString trimmed = TextOrder::trimmedWhitespace(model.findQuery());
        if (trimmed.isEmpty())
            return tr("Type any part of a name. “ame” and “ric” both find “America”.") + QLatin1Char('\n')
                + tr("You can review and remove what you find.");
        // Results for another query count as still searching. With "ame" found and "amer" just
        // typed, finding() can still be false during the panel's delay, and without the second
        // test the text would report on "ame".
        if (model.finding() || model.foundQuery() != trimmed)
            return tr("Searching…");
        // This has to come before the "Nothing named" texts: a search that could not look
        // everywhere cannot claim that there is no match.
        if (model.findIncomplete())
            return AppModel::incompleteFindText(model.foundQuery());
        // A deep search can name the scope it covered. The other one speaks just for the Spotlight
        // index and points to the box that widens it.
        if (model.findDeep())
            return tr("Nothing named “") + DisplayText::isolated(model.foundQuery()) + tr("” in ")
                + NameSearch::shownTitle(model.findScope()).toLower() + QStringLiteral(".");
        return tr("Nothing named “") + DisplayText::isolated(model.foundQuery())
            + tr("” in the Spotlight index. Tick “Include hidden and Library folders” to search everywhere.");
    }
    if (model.busy())
        return tr("Scanning files and calculating folder sizes. Progress appears below.");
    // The filter is tested before the page texts, because it may be what hides the rows; otherwise
    // a filtered-out listing would be described as empty.
    if (!model.search().isEmpty())
        return tr("No items match your search.");
    if (page == Page::applications) {
        if (chosenReport(model))
            return tr("No visible files in this folder. Check hidden files or return to the parent folder.");
        return tr("Choose an application above, then click Analyze app.") + QLatin1Char('\n')
            + tr("You can also choose an app outside the Applications folder.");
    }
    if (page == Page::cleanup) {
        if (model.junkScanned())
            return tr("No visible candidates in this category. You can review another category or use Refresh to "
                      "check for new files.");
        return tr("Scan your user caches, logs, developer data, backups, and old installers.") + QLatin1Char('\n')
            + tr("You’ll review every selection before removal.");
    }
    // Reached with no filter set, so the size limit is the likely reason for an empty list.
    // Without a root the next test asks for a folder instead.
    if (page == Page::large && model.root())
        return tr("No files of ") + largeFileLabel + tr(" or more in ")
            + DisplayText::isolated(Paths::lastComponent(model.root()->path()))
            + tr(". Change the large-file size in Settings.");
    if (!model.root())
        return tr("Choose a folder to analyze its files and subfolders.");
    return tr("No matching files in this view.");
}

// The trail needs a listing to lead through: a scanned root, a finished junk scan or a report. The
// large-files and find pages fall to the default and have none.
bool showsTrail(const AppModel &model)
{
    switch (model.page()) {
    case Page::explorer:
        return model.root().has_value();
    case Page::cleanup:
        return model.junkScanned();
    case Page::applications:
        return chosenReport(model) != nullptr;
    default:
        return false;
    }
}

bool refreshEnabled(const AppModel &model)
{
    if (model.busy())
        return false;
    const Page page = model.page();
    if (page == Page::applications)
        return model.selectedApplication().has_value();
    // A junk scan needs no earlier choice, unlike the explorer and large-files pages, which need a
    // root to scan again.
    if (page == Page::cleanup)
        return true;
    return model.root().has_value();
}

// Gives for example "ame|home|false". The last two parts come from fixed words, so a "|" typed in
// the query cannot make two different searches look the same.
QString findIdentity(const AppModel &model)
{
    return model.findQuery() + QLatin1Char('|')
        + (model.findScope() == NameSearch::Scope::home ? QStringLiteral("home") : QStringLiteral("mac"))
        + QLatin1Char('|') + (model.findDeep() ? QStringLiteral("true") : QStringLiteral("false"));
}

QString findCounts(const QList<DiskEntry> &results)
{
    if (results.isEmpty())
        return QString();
    // Whatever is not a directory counts as a file: five results with two folders give 3 files and
    // 2 folders.
    qsizetype folders = 0;
    for (const DiskEntry &e : results)
        if (e.isDirectory())
            ++folders;
    return tr("%Ln files", nullptr, int(results.size() - folders)) + QStringLiteral(" · ") + tr("%Ln folders", nullptr, int(folders));
}

// Uninstalling depends on a report, since that is what lists the related files, while analyzing
// needs just a chosen application. The help text ignores busy, so it does not change during a
// scan.
ApplicationButtons applicationButtons(const AppModel &model)
{
    const bool busy = model.busy();
    const ApplicationReport *report = chosenReport(model);
    const bool chosen = model.selectedApplication().has_value();
    ApplicationButtons b;
    b.pickerEnabled = !busy;
    b.chooseEnabled = !busy;
    b.uninstallEnabled = !busy && report;
    b.uninstallHelp = report ? tr("Move the app and its related data to Trash")
                             : tr("Analyze the app first to find its related files");
    b.analyzeEnabled = !busy && chosen;
    b.pathShown = chosen;
    b.partialNotice = report && report->isPartial();
    return b;
}

QList<std::pair<QString, QString>> applicationChoices(const AppModel &model)
{
    QList<std::pair<QString, QString>> choices;
    // The placeholder keeps the picker from being blank; its empty value is no application's path.
    if (model.applications().isEmpty())
        choices.append({tr("No applications loaded"), QString()});
    for (const InstalledApplication &app : model.applications()) {
        // The name is isolated so that a right-to-left one keeps the size after it.
        QString title = DisplayText::oneLine(app.name);
        const auto report = model.applicationReports().constFind(app.path);
        // An analyzed application also shows its total size, so its title changes once a report
        // arrives while its value, the path, stays the same.
        if (report != model.applicationReports().constEnd())
            title = DisplayText::isolated(app.name) + QStringLiteral(" · ")
                + ByteCountFormatter::file(report->totalBytes());
        choices.append({title, app.path});
    }
    return choices;
}

// n columns need 165n + 8(n - 1) points, which gives n = (width + 8) / 173 rounded down. A width
// of 337 gives 345 / 173 = 1 and 338 gives 346 / 173 = 2; below 165 the quotient is 0 and is
// raised to 1, so a caller can divide by the result.
int gridColumns(int width)
{
    constexpr int minimum = 165;
    constexpr int spacing = 8;
    return qMax(1, (width + spacing) / (minimum + spacing));
}

} // namespace BrowserRules
