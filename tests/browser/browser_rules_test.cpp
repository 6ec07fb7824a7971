// The disk browser's pure rules: rows, menus, highlights, empty states and enabled states.
#include "../app/AppTestSupport.h"

#include "BrowserRules.h"
#include "NameSearch.h"

#include <gtest/gtest.h>

using namespace BrowserRules;

namespace {

// Builds a folder entry: the third argument marks a folder, the fourth a link. The default of 1000
// bytes keeps the entry out of the zero-size case, which the find page reads as not measured yet,
// so a test that wants that state passes 0.
DiskEntry dir(const QString &path, qint64 bytes = 1000, bool incomplete = false)
{
    return DiskEntry(path, bytes, true, false, std::nullopt, {}, incomplete);
}

DiskEntry link(const QString &path)
{
    // A link to a folder still shows as a link.
    return DiskEntry(path, 10, true, true, std::nullopt, {}, false);
}

// Folds the enabled state into the title, so that one list comparison checks wording, order and
// state together: a disabled "Remove…" item reads "Remove… (off)".
QStringList titles(const QList<MenuItem> &items)
{
    QStringList out;
    for (const MenuItem &i : items)
        out.append(i.title + (i.enabled ? QString() : QStringLiteral(" (off)")));
    return out;
}

// Cuts the marked ranges out of the original name, so a wrong start or length shows up as wrong
// text. The ranges have to be counted in QString units of the name, not of its folded form, for
// mid to hit them.
QStringList marked(const QString &name, const QString &query)
{
    QStringList out;
    for (const auto &[start, length] : highlightMatches(name, query))
        out.append(name.mid(start, length));
    return out;
}

} // namespace

// The same four inputs go to rowControls and menuItems, so the buttons drawn on a row and the
// entries of its menu are held to the same rules.
TEST(BrowserRules, RowControlsAndMenusPerPage)
{
    const DiskEntry folder = dir(QStringLiteral("/home/test/Music"));
    const DiskEntry file = fileEntry(QStringLiteral("/home/test/a.txt"), 5);
    struct Case {
        DiskEntry entry;
        Page page;
        bool removable;
        bool busy;
        RowControls controls;
        QStringList menu;
    };
    // The first flag needs a removable entry and no running work. The second is set on the find
    // page even for protected or busy rows, and the third adds to it the conditions of the first.
    // The last belongs to folders on the explorer and clean-up pages, busy or not.
    const QList<Case> cases{
        {folder, Page::explorer, true, false, {true, false, false, true},
         {"Open folder contents", "Reveal in Finder", "Analyze this folder"}},
        {file, Page::explorer, true, false, {true, false, false, false}, {"Reveal in Finder"}},
        {folder, Page::cleanup, false, false, {false, false, false, true},
         {"Open folder contents", "Reveal in Finder", "Analyze this folder"}},
        // No drilling into folders on the large-files and find pages.
        {folder, Page::large, true, false, {true, false, false, false}, {"Reveal in Finder", "Analyze this folder"}},
        {folder, Page::find, true, false, {true, true, true, false},
         {"Reveal in Finder", "Open", "Copy path", "Remove…", "Analyze this folder"}},
        {file, Page::find, false, false, {false, true, false, false},
         {"Reveal in Finder", "Open", "Copy path", "Remove… (off)"}},
        // Busy: what changes things is off; reveal, open, copy and drilling stay.
        {folder, Page::find, true, true, {false, true, false, false},
         {"Reveal in Finder", "Open", "Copy path", "Remove… (off)", "Analyze this folder (off)"}},
        {folder, Page::explorer, true, true, {false, false, false, true},
         {"Open folder contents", "Reveal in Finder", "Analyze this folder (off)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Pages::title(c.page).toStdString() + " " + c.entry.path().toStdString());
        EXPECT_EQ(rowControls(c.entry, c.page, c.removable, c.busy), c.controls);
        EXPECT_EQ(titles(menuItems(c.entry, c.page, c.removable, c.busy)), c.menu);
    }
}

TEST(BrowserRules, IconsSizesAndHelps)
{
    // This entry carries both the folder and the link flag, so the link test has to come first;
    // with the order swapped the icon would be "folder.fill".
    EXPECT_EQ(iconName(link(QStringLiteral("/l"))), QStringLiteral("link"));
    EXPECT_EQ(iconName(dir(QStringLiteral("/d"))), QStringLiteral("folder.fill"));
    EXPECT_EQ(iconName(fileEntry(QStringLiteral("/f"), 1)), QStringLiteral("doc"));

    // A found folder not measured yet, then measured; incomplete folders never show "…".
    EXPECT_EQ(sizeText(dir(QStringLiteral("/d"), 0), Page::find), QStringLiteral("…"));
    // Zero bytes mean different things by page: on the find page the folder still waits for its
    // size, on the explorer zero is the result of the scan.
    EXPECT_EQ(sizeText(dir(QStringLiteral("/d"), 0), Page::explorer), QStringLiteral("Zero KB"));
    // The incomplete flag turns the size into a lower bound, because what could not be read may
    // add to it.
    EXPECT_EQ(sizeText(dir(QStringLiteral("/d"), 0, true), Page::explorer), QStringLiteral("≥ Zero KB"));
    // One whose measuring failed says so, for good.
    EXPECT_EQ(sizeText(NameSearch::sized(dir(QStringLiteral("/nonexistent/d"), 0)), Page::find), QStringLiteral("Unknown"));
    // The same failed state built by hand: zero bytes plus the incomplete flag. With some bytes
    // counted the flag gives a lower bound instead, as the next line has it.
    EXPECT_EQ(sizeText(dir(QStringLiteral("/d"), 0, true), Page::find), QStringLiteral("Unknown"));
    // Units are decimal: 2,500,000 bytes are 2.5 MB, with 1 MB taken as 1,000,000 bytes.
    EXPECT_EQ(sizeText(dir(QStringLiteral("/d"), 2'500'000, true), Page::find), QStringLiteral("≥ 2.5 MB"));
    EXPECT_EQ(sizeText(dir(QStringLiteral("/d"), 2'500'000, true), Page::explorer), QStringLiteral("≥ 2.5 MB"));
    // A file needs no later measuring, so its zero is a real size even on the find page.
    EXPECT_EQ(sizeText(fileEntry(QStringLiteral("/f"), 0), Page::find), QStringLiteral("Zero KB"));

    // U+2068 and U+2069 isolate the name, so that a right-to-left name cannot reorder the words
    // around it.
    EXPECT_EQ(trashHelp(fileEntry(QStringLiteral("/x/a b"), 1), true), QStringLiteral("Remove \u2068a b\u2069…"));
    EXPECT_EQ(trashHelp(fileEntry(QStringLiteral("/x/a b"), 1), false), QStringLiteral("Protected by macOS; can’t be removed here"));
    EXPECT_EQ(checkboxLabel(fileEntry(QStringLiteral("/x/a b"), 1)), QStringLiteral("Select \u2068a b\u2069"));
    EXPECT_EQ(countLine(2, 1'500'000), QStringLiteral("2 selected · 1.5 MB"));
    // Both conditions must hold: an empty selection fails even when the second argument is false,
    // and a selection of two fails while it is true.
    EXPECT_FALSE(reviewEnabled(0, false));
    EXPECT_FALSE(reviewEnabled(2, true));
    EXPECT_TRUE(reviewEnabled(1, false));
}

// Folding can change the length of the text, so these cases compare the pieces cut from the
// unfolded name rather than bare counts.
TEST(BrowserRules, HighlightsEveryOccurrenceIgnoringCaseAndAccents)
{
    EXPECT_EQ(marked(QStringLiteral("America – Ame ame"), QStringLiteral("ame")),
              (QStringList{"Ame", "Ame", "ame"}));
    // Matches may touch: the search goes on right behind the last match, here at index 3.
    EXPECT_EQ(marked(QStringLiteral("AMEame"), QStringLiteral("ame")), (QStringList{"AME", "ame"}));
    // Without overlaps: "aaa" holds one "aa".
    EXPECT_EQ(marked(QStringLiteral("aaa"), QStringLiteral("aa")), (QStringList{"aa"}));
    // A plain letter marks the accented one; an accented query marks the plain one.
    EXPECT_EQ(marked(QStringLiteral("Café cafe"), QStringLiteral("e")), (QStringList{"é", "e"}));
    EXPECT_EQ(marked(QStringLiteral("cafe"), QStringLiteral("É")), (QStringList{"e"}));
    // A decomposed accent belongs to its letter.
    EXPECT_EQ(marked(QStringLiteral("Cafe\u0301!"), QStringLiteral("e")), (QStringList{QStringLiteral("e\u0301")}));
    // Positions stay those of the name when a character folds to two (the "ﬁ" ligature).
    EXPECT_EQ(marked(QStringLiteral("ﬁle ﬁ fi"), QStringLiteral("i")), (QStringList{"ﬁ", "ﬁ", "i"}));
    // The ligature is one character that folds to "fi", so the three-letter query covers just two
    // characters of the name.
    EXPECT_EQ(marked(QStringLiteral("ﬁle"), QStringLiteral("fil")), (QStringList{"ﬁl"}));
    // The emoji takes two UTF-16 units, which puts the two matches at 3 and 6; counting it as one
    // would cut out the wrong characters.
    EXPECT_EQ(marked(QStringLiteral("a😀b ab"), QStringLiteral("b")), (QStringList{"b", "b"}));
    // An empty query would match at each position, so it has to be answered with no ranges at all.
    EXPECT_TRUE(highlightMatches(QStringLiteral("anything"), QString()).isEmpty());
    EXPECT_TRUE(highlightMatches(QStringLiteral("anything"), QStringLiteral("zz")).isEmpty());
    // Same answer as the name search's matching.
    for (const QString &name : {QStringLiteral("Ärger"), QStringLiteral("naïve"), QStringLiteral("ÉCOLE")})
        EXPECT_EQ(!highlightMatches(name, QStringLiteral("e")).isEmpty(), NameSearch::matches(name, QStringLiteral("e")))
            << name.toStdString();
}

// The widths on both sides of a step pin the rounding. The values fit (width + 8) / 173 rounded
// down, with a floor of one: 337 gives 345 / 173 = 1, 338 gives exactly 2, and 900 gives 5.
TEST(BrowserRules, GridColumns)
{
    const QList<std::pair<int, int>> cases{{0, 1}, {120, 1}, {165, 1}, {337, 1}, {338, 2}, {510, 2}, {511, 3}, {900, 5}};
    for (const auto &[width, columns] : cases)
        EXPECT_EQ(gridColumns(width), columns) << width;
}

// The cases are steps of one run on one model, not independent rows. Each setter builds on the
// state left by those before it, so moving or removing a step changes what the later ones see.
TEST(BrowserRules, EmptyStateByPageAndState)
{
    ModelFixture f;
    AppModel &m = *f.model;
    struct Case {
        std::function<void()> set;
        QString icon;
        QString title;
        QString detail;
    };
    // The last component, "test", is the name that the large-files text puts between its isolates.
    const QString home = QStringLiteral("/home/test");
    const QList<Case> cases{
        {[&] { m.setPage(Page::explorer); }, {}, "A clear view starts here", "Choose a folder to analyze its files and subfolders."},
        {[&] { m.setRoot(folderEntry(home, {})); }, {}, "A clear view starts here", "No matching files in this view."},
        {[&] { m.setSearch("zz"); }, {}, "A clear view starts here", "No items match your search."},
        {[&] { m.setBusy(true); }, "hourglass", "Taking a closer look…",
         "Scanning files and calculating folder sizes. Progress appears below."},
        {[&] {
             // Busy and the search text are left over from the steps before. They are undone
             // first, since a busy model would show the hourglass in place of the start view.
             m.setBusy(false);
             m.setSearch({});
             m.setPage(Page::cleanup);
         },
         {}, "A clear view starts here",
         "Scan your user caches, logs, developer data, backups, and old installers.\nYou’ll review every selection before removal."},
        {[&] { m.setJunkScanned(true); }, "folder.badge.magnifyingglass", "No matching candidates",
         "No visible candidates in this category. You can review another category or use Refresh to check for new files."},
        {[&] { m.setPage(Page::large); }, {}, "A clear view starts here",
         "No files of 100 MB or more in \u2068test\u2069. Change the large-file size in Settings."},
        {[&] { m.setPage(Page::applications); }, "folder.badge.magnifyingglass", "A clear view starts here",
         "Choose an application above, then click Analyze app.\nYou can also choose an app outside the Applications folder."},
        {[&] { m.setPage(Page::find); }, "text.magnifyingglass", "Find anything by name",
         "Type any part of a name. “ame” and “ric” both find “America”.\nYou can review and remove what you find."},
        // Spaces only: typed, so not "Find anything", but trimmed empty, so the how-to.
        {[&] { m.setFindQuery("   "); }, "text.magnifyingglass", "No matches",
         "Type any part of a name. “ame” and “ric” both find “America”.\nYou can review and remove what you find."},
        {[&] { m.setFindQuery("ame"); }, "text.magnifyingglass", "No matches", "Searching…"},
        {[&] { m.setFinding(true); }, "text.magnifyingglass", "Looking…", "Searching…"},
        {[&] {
             // Once the finding has ended and the answered query equals the typed one, the text
             // may say that nothing was found; before that it stays at "Searching…".
             m.setFinding(false);
             m.setFoundQuery("ame");
         },
         "text.magnifyingglass", "No matches",
         "Nothing named “\u2068ame\u2069” in the Spotlight index. Tick “Include hidden and Library folders” to search everywhere."},
        {[&] {
             // With the deep search on, the hint to tick the box is dropped and the text names the
             // scope instead.
             m.setFindDeep(true);
             m.setFindScope(NameSearch::Scope::mac);
             m.setFoundQuery("ame"); // the answer to the new inputs
         },
         "text.magnifyingglass", "No matches", "Nothing named “\u2068ame\u2069” in whole mac."},
        // Another page's scan: the hourglass, but the find page's own texts.
        {[&] { m.setBusy(true); }, "hourglass", "No matches", "Nothing named “\u2068ame\u2069” in whole mac."},
        // A walk that could not open some folder does not claim there is nothing.
        {[&] { m.setFindIncomplete(true); }, "hourglass", "No matches",
         "Search incomplete: some folders could not be opened, so “\u2068ame\u2069” may be in one of them."},
    };
    // The trace prints this index, counted from zero, which is the quickest way to the failing
    // step in the list above.
    int step = 0;
    for (const Case &c : cases) {
        c.set();
        SCOPED_TRACE(step++);
        EXPECT_EQ(emptyIcon(m), c.icon);
        // An empty icon stands for the start view, so the two rules have to agree at each step.
        EXPECT_EQ(showsStart(m), c.icon.isEmpty());
        EXPECT_EQ(emptyTitle(m), c.title);
        // The size limit comes in as finished text, which the large-files case repeats word for
        // word.
        EXPECT_EQ(emptyDetail(m, QStringLiteral("100 MB")), c.detail);
    }
}

// One model is led through the pages in order. The root set for the explorer and the report set
// for the application stay in place, and later checks depend on them.
TEST(BrowserRules, RefreshTrailAndApplicationButtons)
{
    ModelFixture f;
    AppModel &m = *f.model;
    m.setPage(Page::explorer);
    // Without a root there is nothing to scan again, and no folder for a trail to start from.
    EXPECT_FALSE(refreshEnabled(m));
    EXPECT_FALSE(showsTrail(m));
    m.setRoot(folderEntry(QStringLiteral("/home/test"), {}));
    EXPECT_TRUE(refreshEnabled(m));
    EXPECT_TRUE(showsTrail(m));
    m.setBusy(true);
    EXPECT_FALSE(refreshEnabled(m));
    m.setBusy(false);
    m.setPage(Page::cleanup);
    EXPECT_TRUE(refreshEnabled(m)); // the first clean-up scan
    EXPECT_FALSE(showsTrail(m));
    m.setPage(Page::large);
    EXPECT_FALSE(showsTrail(m));

    m.setPage(Page::applications);
    const InstalledApplication app{QStringLiteral("Sketch"), QStringLiteral("com.example.Sketch"), QStringLiteral("/Applications/Sketch.app")};
    ApplicationButtons b = applicationButtons(m);
    EXPECT_EQ(b, (ApplicationButtons{true, true, false, "Analyze the app first to find its related files", false, false, false}));
    // An empty list still gives the picker one line, with an empty path so that it cannot pass for
    // an application.
    EXPECT_EQ(applicationChoices(m), (QList<std::pair<QString, QString>>{{"No applications loaded", ""}}));
    EXPECT_FALSE(refreshEnabled(m));

    m.setApplications({app});
    m.setApplicationID(app.path);
    EXPECT_EQ(applicationButtons(m), (ApplicationButtons{true, true, false, "Analyze the app first to find its related files", true, true, false}));
    EXPECT_TRUE(refreshEnabled(m));
    EXPECT_FALSE(showsTrail(m));

    ApplicationReport report;
    report.application = app;
    // The single 2,000,000-byte file in this tree is where the "2 MB" behind the application's
    // name comes from.
    report.areas = {{{app.path, QStringLiteral("Application"), ApplicationDataKind::bundle, false},
                     folderEntry(app.path, {fileEntry(app.path + QStringLiteral("/x"), 2'000'000)})}};
    report.warnings = {QStringLiteral("/x: Permission denied")};
    m.setApplicationReports({{app.path, report}});
    EXPECT_EQ(applicationButtons(m), (ApplicationButtons{true, true, true, "Move the app and its related data to Trash", true, true, true}));
    EXPECT_EQ(applicationChoices(m), (QList<std::pair<QString, QString>>{{"\u2068Sketch\u2069 · 2 MB", app.path}}));
    EXPECT_TRUE(showsTrail(m));

    m.setBusy(true);
    // Busy clears the first three flags and the one behind the help text. The last two stay, and
    // the help text keeps following the report rather than the busy state.
    EXPECT_EQ(applicationButtons(m), (ApplicationButtons{false, false, false, "Move the app and its related data to Trash", false, true, true}));

    // A chosen path that left the list: no path line, no analysis; uninstall follows the report.
    m.setBusy(false);
    m.setApplications({});
    b = applicationButtons(m);
    EXPECT_FALSE(b.pathShown);
    EXPECT_FALSE(b.analyzeEnabled);
    EXPECT_TRUE(b.uninstallEnabled);
    EXPECT_FALSE(refreshEnabled(m));
}

// 1,204 files are enough to need a thousands separator, and the three folders have zero bytes to
// show that unmeasured ones count too.
TEST(BrowserRules, FindCountsAndIdentity)
{
    QList<DiskEntry> results;
    for (int i = 0; i < 1204; ++i)
        results.append(fileEntry(QStringLiteral("/f%1").arg(i), 1));
    for (int i = 0; i < 3; ++i)
        results.append(DiskEntry(QStringLiteral("/d%1").arg(i), 0, true, false, std::nullopt, {}, false));
    EXPECT_EQ(findCounts(results), QStringLiteral("1,204 files · 3 folders"));
    // No results give an empty string rather than "0 files · 0 folders".
    EXPECT_EQ(findCounts({}), QString());

    ModelFixture f;
    f.model->setFindQuery(QStringLiteral("ame"));
    // Query, scope and depth all go into the string, so changing the scope or the depth alone
    // gives a new identity for the same query.
    EXPECT_EQ(findIdentity(*f.model), QStringLiteral("ame|home|false"));
    f.model->setFindScope(NameSearch::Scope::mac);
    f.model->setFindDeep(true);
    EXPECT_EQ(findIdentity(*f.model), QStringLiteral("ame|mac|true"));
}

// The flags line up with the fields the widget test names: application panel, access banner, group
// grid, summary, trail, find panel and toolbar, then item table and empty state.
TEST(BrowserRules, PiecesPerPage)
{
    ModelFixture f;
    AppModel &m = *f.model;
    // Root, groups and the scanned flag are set once for all pages, so the differences between the
    // cases come from the page alone.
    m.setRoot(folderEntry(QStringLiteral("/home/test"), {fileEntry(QStringLiteral("/home/test/a"), 1)}));
    m.setGroups({JunkGroup{QStringLiteral("Application caches"), QStringLiteral("cpu"), QStringLiteral("n"), {}}});
    m.setJunkScanned(true);
    struct Case {
        Page page;
        Pieces pieces;
    };
    const QList<Case> cases{
        {Page::applications, {true, false, false, false, false, false, true, true, false}},
        {Page::cleanup, {false, true, true, false, true, false, true, true, false}},
        {Page::explorer, {false, false, false, true, true, false, true, true, false}},
        {Page::large, {false, false, false, true, false, false, true, true, false}},
        {Page::find, {false, false, false, false, false, true, false, true, false}},
    };
    for (const Case &c : cases) {
        m.setPage(c.page);
        // The second argument says whether there is a summary to show, the third whether the table
        // has rows. With rows present each page shows the table and not the empty state.
        EXPECT_EQ(pieces(m, c.page == Page::explorer || c.page == Page::large, true), c.pieces) << Pages::title(c.page).toStdString();
    }
    m.setPage(Page::find);
    // With no rows the empty state comes up instead, on the find page as well.
    EXPECT_TRUE(pieces(m, false, false).emptyState);
}
