/*
 * Checks the numbers, symbols and sentences that describe a disk scan: file kinds, percentages,
 * and the rows and hint for a folder, a list of large files, an analysed app and a cleanup. Small
 * builder functions make entries and reports in memory under made-up paths, with folder sizes
 * added up from their children. The summary functions turn these into optional results, which the
 * tests compare with literal rows and whole sentences, so a change in wording, rounding or tie
 * order shows up as a failure. An empty result stands for input with nothing to show, such as no
 * children or a total of zero bytes.
 */
#include "ApplicationTypes.h"
#include "CleanupTypes.h"
#include "DiskEntry.h"
#include "FileKind.h"
#include "ScanSummary.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A leaf entry. The arguments are positional, and the third is the one in which a file differs
// from a folder, false here and true in folder().
DiskEntry file(const QString &path, qint64 bytes)
{
    return DiskEntry(path, bytes, false, false, std::nullopt, {}, false);
}

// A folder whose size is the sum of its direct children, so sizes in nested calls add up from the
// inside out. An empty list gives a folder of 0 bytes.
DiskEntry folder(const QString &path, QList<DiskEntry> children)
{
    qint64 total = 0;
    for (const DiskEntry &c : children)
        total += c.bytes();
    // The list was passed by value, so sorting it leaves the caller's own list in its order. Tests
    // that need unsorted children must construct DiskEntry directly.
    DiskEntry::sortBySizeThenName(children);
    return DiskEntry(path, total, true, false, std::nullopt, children, false);
}

// A folder at /F whose children have the given sizes; names are "a", "b"... folders unless listed as files.
DiskEntry folderOf(std::initializer_list<std::pair<const char *, qint64>> children, bool filesOnly = false)
{
    QList<DiskEntry> list;
    for (const auto &[name, bytes] : children) {
        const QString path = QStringLiteral("/F/") + name;
        // A child folder gets a single file "x" of the full size, because folder() takes its size
        // from its children and would otherwise report 0 bytes.
        list.append(filesOnly ? file(path, bytes) : folder(path, {file(path + "/x", bytes)}));
    }
    return folder("/F", list);
}

// Converts to UTF-8 so that results compare by content with the plain literals in the tables and
// print readably when an expectation fails.
std::string text(const QString &s)
{
    return s.toStdString();
}

// Only the part after the last dot decides, in any letter case: "backup.tar.gz" is judged by "gz",
// and "archive.zip.part" by "part", which belongs to no kind. A name without a dot, or with
// nothing after it, falls to other.
TEST(FileKind, KindByLastExtension)
{
    const struct {
        const char *path;
        FileKind kind;
    } cases[] = {
        {"/m/Movie.MOV", FileKind::videos},
        {"/m/clip.r3d", FileKind::videos},
        {"/a/backup.tar.gz", FileKind::archives},
        {"/a/backup.gz.tar", FileKind::archives},
        {"/v/disk.img", FileKind::virtualMachines},
        {"/v/Ubuntu.UTM/", FileKind::virtualMachines}, // a package, judged by its name
        {"/i/disk.dmg", FileKind::installers},
        {"/i/setup.EXE", FileKind::installers},
        {"/p/IMG_0001.HEIC", FileKind::images},
        {"/p/logo.ai", FileKind::images},
        {"/s/Song.Logicx", FileKind::audio},
        {"/d/Talk.key", FileKind::documents},
        {"/d/README", FileKind::other},
        {"/d/notes.txt", FileKind::other},
        {"/d/archive.zip.part", FileKind::other},
        {"/d/trailing.", FileKind::other},
        {"", FileKind::other},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FileKinds::of(QString::fromUtf8(c.path)), c.kind) << c.path;
        // The URL overload has to agree with the string overload on every row, the empty path and
        // the trailing slash included.
        EXPECT_EQ(FileKinds::of(QUrl::fromLocalFile(QString::fromUtf8(c.path))), c.kind) << c.path;
    }
    // A space is percent-encoded in a URL's encoded form, and must not get in the way of finding
    // the extension.
    EXPECT_EQ(FileKinds::of(QUrl::fromLocalFile("/x/My Film.mkv")), FileKind::videos);
}

// The title is more than a label: it has to lead back to its kind, and the kind's hash is tied to
// it. Changing a title therefore also changes what fromTitle() accepts.
TEST(FileKind, TitlesSymbolsAndOrder)
{
    const struct {
        FileKind kind;
        const char *title;
        const char *symbol;
    } table[] = {
        {FileKind::videos, "Videos", "film"},
        {FileKind::installers, "Installers & disk images", "shippingbox"},
        {FileKind::archives, "Archives", "archivebox"},
        {FileKind::images, "Photos & design", "photo"},
        {FileKind::audio, "Audio", "waveform"},
        {FileKind::virtualMachines, "Virtual machines", "desktopcomputer"},
        {FileKind::documents, "Documents", "doc.richtext"},
        {FileKind::other, "Other files", "doc"},
    };
    // Fatal on a mismatch, since the loop below indexes allCases() by the table's length and would
    // run past a shorter list.
    ASSERT_EQ(FileKinds::allCases().size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        const auto &row = table[i];
        EXPECT_EQ(FileKinds::allCases().at(qsizetype(i)), row.kind);
        EXPECT_EQ(text(FileKinds::title(row.kind)), row.title);
        EXPECT_EQ(text(FileKinds::symbol(row.kind)), row.symbol);
        EXPECT_EQ(FileKinds::fromTitle(QString::fromUtf8(row.title)), row.kind);
        // The hash must equal the one of the title string under the same seed, so a kind cannot
        // simply be hashed by its numeric value.
        EXPECT_EQ(qHash(row.kind, 7), qHash(QString::fromUtf8(row.title), 7));
    }
    // Titles match whole and exactly: another case, a shortened title, an HTML entity, an empty
    // string and a trailing space are all turned down.
    for (const char *wrong : {"videos", "Other", "Photos &amp; design", "", "Videos "})
        EXPECT_FALSE(FileKinds::fromTitle(QString::fromUtf8(wrong))) << wrong;
}

// Symbols are looked up for each kind on its own, so the order of this table carries no meaning.
TEST(ApplicationDataKind, Symbols)
{
    const struct {
        ApplicationDataKind kind;
        const char *symbol;
    } table[] = {
        {ApplicationDataKind::bundle, "app"},
        {ApplicationDataKind::extensions, "puzzlepiece.extension"},
        {ApplicationDataKind::cache, "internaldrive"},
        {ApplicationDataKind::logs, "list.bullet.rectangle"},
        {ApplicationDataKind::support, "folder"},
        {ApplicationDataKind::settings, "gearshape"},
    };
    for (const auto &row : table)
        EXPECT_EQ(text(ApplicationDataKinds::symbol(row.kind)), row.symbol);
}

// Halves round up, as 25 of 1,000 is 2.5% and reads "3%". Nothing, a negative part and 5 of 1,000
// read "<1%" instead of "0%". A positive part of a zero or negative total reads "100%", so no
// division by zero may happen, and a part above its total is not capped: 3,000 of 1,000 gives
// "300%".
TEST(ScanSummary, PercentText)
{
    const struct {
        qint64 part;
        qint64 total;
        const char *text;
    } cases[] = {
        {5, 1000, "<1%"},    {10, 1000, "1%"},    {15, 1000, "2%"},    {25, 1000, "3%"},
        {994, 1000, "99%"},  {995, 1000, "100%"}, {1, 0, "100%"},      {1, -7, "100%"},
        {0, 1000, "<1%"},    {0, 0, "<1%"},       {-5, 1000, "<1%"},   {400, 1000, "40%"},
        {1000, 1000, "100%"}, {3000, 1000, "300%"}, {1, 3, "33%"},     {2, 3, "67%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(ScanSummary::percentText(c.part, c.total)), c.text) << c.part << " of " << c.total;

    // Extreme sizes are written in full, without wrapping around.
    const QString huge = ScanSummary::percentText(std::numeric_limits<qint64>::max(), 1);
    EXPECT_TRUE(huge.endsWith("%"));
    EXPECT_FALSE(huge.startsWith("-"));
    // The largest qint64 has 19 digits; times 100 that makes 21, and the percent sign is the 22nd
    // character. A product computed in 64 bits would overflow.
    EXPECT_EQ(huge.size(), 22);
}

TEST(ScanSummary, FolderRowsAndTheRest)
{
    // Five children, top 4: four rows and one row for the fifth.
    const auto summary = ScanSummary::folderSummary(folderOf({{"a", 500}, {"b", 200}, {"c", 120}, {"d", 100}, {"e", 80}}), 4);
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->items.size(), 5);
    // Compares the whole row at once: id, title, icon, bytes, detail and share. The id is the
    // child's full path, while the title is only its last component.
    EXPECT_EQ(summary->items.at(0), (ScanSummary::Item{"/F/a", "a", "folder.fill", 500, "50% of this folder", 0.5}));
    EXPECT_EQ(summary->items.at(2).detail, "12% of this folder");
    // The four rows above hold 500 + 200 + 120 + 100 = 920 of 1,000 bytes, which leaves 80 and a
    // share of 0.08. This row stands for no single path, so its id is a fixed word.
    EXPECT_EQ(summary->items.at(4),
              (ScanSummary::Item{"rest", "Everything else", "square.stack.3d.up", 80, "1 more item", 0.08}));
    EXPECT_EQ(QString("1 more item").size(), 11);

    // Seven children: the rest names three.
    const auto seven = ScanSummary::folderSummary(
        folderOf({{"a", 500}, {"b", 200}, {"c", 100}, {"d", 100}, {"e", 50}, {"f", 30}, {"g", 20}}, true), 4);
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->items.last().detail, "3 more items");
    // The three smallest children together: 50 + 30 + 20 = 100 bytes.
    EXPECT_EQ(seven->items.last().bytes, 100);
    EXPECT_EQ(seven->items.at(0).icon, "doc.fill");
    EXPECT_EQ(QString(" more items").size(), 11);

    // Four rows that hold everything: no rest row, and a zero-byte child is never a row.
    const auto full = ScanSummary::folderSummary(folderOf({{"a", 400}, {"b", 300}, {"c", 200}, {"d", 100}, {"e", 0}}), 4);
    ASSERT_TRUE(full);
    // The fifth child exists but weighs nothing, so the remainder is 0 bytes and gets no row.
    EXPECT_EQ(full->items.size(), 4);
    const auto zeroInTop = ScanSummary::folderSummary(folderOf({{"a", 600}, {"b", 400}, {"c", 0}}), 4);
    ASSERT_TRUE(zeroInTop);
    // The limit of 4 would leave room for the empty child, yet only the two children with bytes
    // are listed.
    ASSERT_EQ(zeroInTop->items.size(), 2);
    EXPECT_EQ(zeroInTop->items.at(1).id, "/F/b");

    // The children are ordered here, whatever order the entry holds them in.
    const DiskEntry unordered("/F", 300, true, false, std::nullopt, {file("/F/small", 100), file("/F/big", 200)}, false);
    // With a limit of 1 the larger child must win although it is second in the list. folder()
    // would have sorted the children, hence the direct construction above.
    EXPECT_EQ(ScanSummary::folderSummary(unordered, 1)->items.at(0).id, "/F/big");
}

TEST(ScanSummary, FolderRowsAreTheFirstOfTheFullOrderWhateverTheEntryHolds)
{
    // Many equal sizes, names that sort by number and case, in a scrambled order: the rows are
    // the first ones of a stable sort by size then name.
    const QStringList names = {"file10", "file2", "Alpha", "beta", "file1", "zeta", "Élan", "alpha"};
    // Each shift rotates the names against the sizes, so every name gets to be both a large and a
    // small child in turn.
    for (int shift = 0; shift < names.size(); ++shift) {
        QList<DiskEntry> children;
        qint64 total = 0;
        for (int i = 0; i < names.size(); ++i) {
            // Indexes 0, 3 and 6 get 50 bytes and the other five get 20. With four rows, the three
            // large children fill the first places and the fourth is picked by name alone from
            // five equal sizes.
            const qint64 bytes = i % 3 == 0 ? 50 : 20;
            children.append(file("/F/" + names.at((i + shift) % names.size()), bytes));
            total += bytes;
        }
        QList<DiskEntry> sorted = children;
        // Sorts a copy as the reference order; the entry below still receives the scrambled list.
        DiskEntry::sortBySizeThenName(sorted);
        const auto summary = ScanSummary::folderSummary(DiskEntry("/F", total, true, false, std::nullopt, children, false), 4);
        ASSERT_TRUE(summary);
        QStringList shown, expected;
        for (int i = 0; i < 4; ++i) {
            shown << summary->items.at(i).id;
            expected << sorted.at(i).path();
        }
        EXPECT_EQ(shown, expected) << shift;
    }
}

// No summary comes back for an empty entry, a limit of zero or less, a folder without children,
// children that are all empty, or a file, even one with a size.
TEST(ScanSummary, FolderWithoutSummary)
{
    EXPECT_FALSE(ScanSummary::folderSummary(DiskEntry(), 4));
    EXPECT_FALSE(ScanSummary::folderSummary(folderOf({{"a", 10}}), 0));
    EXPECT_FALSE(ScanSummary::folderSummary(folderOf({{"a", 10}}), -3));
    EXPECT_FALSE(ScanSummary::folderSummary(folder("/F", {}), 4));
    EXPECT_FALSE(ScanSummary::folderSummary(folderOf({{"a", 0}, {"b", 0}}), 4));
    EXPECT_FALSE(ScanSummary::folderSummary(file("/F", 4096), 4));
    // A child list that does not add up to a positive total.
    EXPECT_FALSE(ScanSummary::folderSummary(DiskEntry("/F", 0, true, false, std::nullopt, {file("/F/a", 5)}, false), 4));
}

// A folder that can be rebuilt sets the hint, whatever its rank among the shown rows. Failing
// that, the largest child is named when it holds at least 40%, with different advice for a file
// and a folder; below that the space counts as spread out.
TEST(ScanSummary, FolderHints)
{
    // The third row sits just under the limit: 399,000 of 1,000,000 is 39.9%, which would round to
    // 40% as text but still counts as spread out. The lower-case "caches" gets the ordinary hint,
    // so names of rebuilt folders match by exact case. U+2068 and U+2069 isolate a name, so that
    // its writing direction cannot disturb the sentence around it.
    const struct {
        DiskEntry folder;
        const char *hint;
    } cases[] = {
        {folderOf({{"Movies", 400}, {"b", 300}, {"c", 300}}),
         "\u2068Movies\u2069 holds 40% of this folder. Open it to see what’s taking the space."},
        {folderOf({{"big.iso", 700}, {"b", 300}}, true),
         "\u2068big.iso\u2069 holds 70% of this folder. It’s a single file, so check whether you still need it."},
        {folderOf({{"a", 399'000}, {"b", 301'000}, {"c", 300'000}}),
         "The space is spread out. The biggest item is \u2068a\u2069 at 399 KB."},
        {folderOf({{"node_modules", 900}, {"src", 100}}),
         "\u2068node_modules\u2069 is rebuilt by apps and tools when they need it, so it’s usually safe to clear. Clean up can "
         "find it for you."},
        // The first such child in shown order, however small.
        {folderOf({{"a", 500}, {"DerivedData", 300}, {"Logs", 200}}),
         "\u2068DerivedData\u2069 is rebuilt by apps and tools when they need it, so it’s usually safe to clear. Clean up can "
         "find it for you."},
        {folderOf({{"caches", 900}, {"b", 100}}),
         "\u2068caches\u2069 holds 90% of this folder. Open it to see what’s taking the space."},
    };
    for (const auto &c : cases) {
        const auto summary = ScanSummary::folderSummary(c.folder, 4);
        ASSERT_TRUE(summary) << c.hint;
        EXPECT_EQ(text(summary->hint), c.hint);
    }
    // A rebuilt folder that is not shown gives no hint of its own.
    const auto hidden = ScanSummary::folderSummary(folderOf({{"a", 500}, {"b", 300}, {"Caches", 200}}), 2);
    // The limit of 2 shows only "a" and "b". "Caches" comes third and falls into the remainder, so
    // the hint goes to the largest child.
    EXPECT_EQ(text(hidden->hint), "\u2068a\u2069 holds 50% of this folder. Open it to see what’s taking the space.");
}

// Large files are grouped into one row for each kind found. Installers take the hint when there
// are any; otherwise it names the largest file and its folder.
TEST(ScanSummary, LargeFiles)
{
    const qint64 gb = 1'000'000'000;
    const auto single = ScanSummary::largeFilesSummary({file("/Users/me/Downloads/Tool.dmg", 2 * gb)});
    ASSERT_TRUE(single);
    EXPECT_EQ(text(single->hint),
              "1 installer or disk image take up 2 GB. Once an app is installed, its installer can usually go.");
    ASSERT_EQ(single->items.size(), 1);
    // With a single kind the row holds everything, so its share is exactly 1. The kind's title
    // serves as both id and title.
    EXPECT_EQ(single->items.at(0), (ScanSummary::Item{"Installers & disk images", "Installers & disk images",
                                                      "shippingbox", 2 * gb, "1 file", 1.0}));

    const QList<DiskEntry> mixed = {
        file("/m/Film.mov", 5 * gb), file("/d/a.pkg", gb), file("/d/b.iso", gb / 2), file("/m/Other.mp4", gb),
        file("/x/notes.txt", gb / 2),
    };
    // The list adds up to 8 GB: videos 5 + 1 = 6, installers 1 + 0.5 = 1.5 and other 0.5. Videos
    // are largest with a share of 6 / 8 = 0.75, yet the hint is still about the installers.
    const auto summary = ScanSummary::largeFilesSummary(mixed);
    ASSERT_TRUE(summary);
    EXPECT_EQ(text(summary->hint),
              "2 installers and disk images take up 1.5 GB. Once an app is installed, its installer can usually go.");
    ASSERT_EQ(summary->items.size(), 3);
    EXPECT_EQ(summary->items.at(0).id, "Videos");
    EXPECT_EQ(summary->items.at(0).detail, "2 files");
    EXPECT_EQ(summary->items.at(0).bytes, 6 * gb);
    EXPECT_DOUBLE_EQ(summary->items.at(0).share, 0.75);
    EXPECT_EQ(summary->items.at(1).id, "Installers & disk images");
    EXPECT_EQ(summary->items.at(2).icon, "doc");

    const auto noInstaller = ScanSummary::largeFilesSummary(
        {file("/Users/me/Movies/Trip.mov", 3 * gb), file("/Users/me/Music/Live.wav", 3 * gb)});
    // Both files have 3 GB, and the one that comes first in the list is named. The place is the
    // last component of its parent folder, not the full path.
    EXPECT_EQ(text(noInstaller->hint), "The largest file is \u2068Trip.mov\u2069 at 3 GB, in \u2068Movies\u2069.");

    EXPECT_FALSE(ScanSummary::largeFilesSummary({}));
    EXPECT_FALSE(ScanSummary::largeFilesSummary({file("/a.zip", 0), file("/b.zip", 0)}));

    // The total is passed in separately from the files. With a total of 0 the share must be 0
    // instead of a division by zero, while the bytes are still summed to 40.
    const ScanSummary::Item item = ScanSummary::kindItem(FileKind::archives, {file("/a.zip", 10), file("/b.7z", 30)}, 0);
    EXPECT_EQ(item, (ScanSummary::Item{"Archives", "Archives", "archivebox", 40, "2 files", 0.0}));
}

// Builds a report with one area for each pair, in the order given. The application's path follows
// from its name, so two reports with the same name count as the same app.
ApplicationReport report(const QString &name, std::initializer_list<std::pair<ApplicationDataKind, qint64>> areas)
{
    ApplicationReport r;
    r.application = {name, "com.example." + name.toLower(), "/Applications/" + name + ".app"};
    int n = 0;
    for (const auto &[kind, bytes] : areas) {
        // The running number keeps paths apart when a kind occurs twice: the first two areas of
        // "Tool" end in Tool0 and Tool1.
        const QString path = "/Users/me/Library/" + name + QString::number(n++);
        r.areas.append({{path, ApplicationDataKinds::title(kind), kind, false}, file(path, bytes)});
    }
    return r;
}

TEST(ScanSummary, ApplicationRowsAndHints)
{
    using K = ApplicationDataKind;
    const qint64 mb = 1'000'000;
    // Support stands before cache with the same 250 MB, yet the cache row is expected first, so
    // the order of the areas does not settle a tie.
    const ApplicationReport example = report("Example", {{K::bundle, 500 * mb}, {K::support, 250 * mb}, {K::cache, 250 * mb}});
    const auto summary = ScanSummary::applicationSummary(example, {example});
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->items.size(), 3);
    EXPECT_EQ(summary->items.at(0), (ScanSummary::Item{"Application bundle", "Application bundle", "app", 500 * mb,
                                                       "50% of \u2068Example\u2069", 0.5}));
    EXPECT_EQ(summary->items.at(1).id, "Cache"); // equal sizes keep the kinds' order
    EXPECT_EQ(summary->items.at(2).id, "App data");
    // Cache holds 250 of 1,000 MB, exactly a quarter, and that is enough to set the hint although
    // the bundle is twice as large. The final sentence depends on the list of analysed reports
    // passed in.
    EXPECT_EQ(text(summary->hint),
              "250 MB of \u2068Example\u2069 is cache, which it rebuilds on its own. Quit the app, then remove it from the Cache "
              "folder below. It’s the largest app you’ve analyzed.");

    const struct {
        ApplicationReport report;
        const char *hint;
    } cases[] = {
        // A quarter by whole-number division: 250 of 1,003 counts.
        {report("Tool", {{K::support, 753}, {K::cache, 250}}),
         "250 bytes of \u2068Tool\u2069 is cache, which it rebuilds on its own. Quit the app, then remove it from the Cache folder "
         "below."},
        {report("Tool", {{K::bundle, 600}, {K::cache, 249}, {K::logs, 151}}),
         "Most of \u2068Tool\u2069 is the app itself. If you don’t use it, Uninstall frees the most space."},
        {report("Tool", {{K::bundle, 100}, {K::support, 500}, {K::support, 300}, {K::settings, 100}}),
         "App data is the biggest part of \u2068Tool\u2069. Open a folder below to see what’s inside."},
    };
    // The list of analysed reports is empty here, so the hints end without a comparison. In the
    // second row cache has 249 of 1,000 bytes, one short of a quarter, and the bundle sets the
    // hint.
    for (const auto &c : cases) {
        const auto s = ScanSummary::applicationSummary(c.report, {});
        ASSERT_TRUE(s) << c.hint;
        EXPECT_EQ(text(s->hint), c.hint);
    }
    // Two areas of one kind make one row.
    const auto merged = ScanSummary::applicationSummary(cases[2].report, {});
    // Support appears twice with 500 and 300 bytes, which makes one row of 800 out of 1,000,
    // followed by bundle and settings.
    ASSERT_EQ(merged->items.size(), 3);
    EXPECT_EQ(merged->items.at(0), (ScanSummary::Item{"App data", "App data", "folder", 800, "80% of \u2068Tool\u2069", 0.8}));
}

TEST(ScanSummary, ApplicationComparedWithTheAnalysed)
{
    using K = ApplicationDataKind;
    const qint64 gb = 1'000'000'000;
    const ApplicationReport tool = report("Tool", {{K::bundle, gb}});
    const ApplicationReport big = report("Big", {{K::bundle, 3 * gb}, {K::cache, 2 * gb}});
    const ApplicationReport same = report("Same", {{K::support, gb}});
    // The first part is the same in each expectation below, so only the comparison sentence can
    // differ.
    const QString main = "Most of \u2068Tool\u2069 is the app itself. If you don’t use it, Uninstall frees the most space.";

    // The position in the list does not matter: the larger app stands between the others and is
    // named with its total over all areas, 3 + 2 = 5 GB.
    EXPECT_EQ(ScanSummary::applicationSummary(tool, {same, big, tool})->hint,
              main + " The largest app you’ve analyzed is \u2068Big\u2069 at 5 GB.");
    // Of equal totals the report itself comes first.
    EXPECT_EQ(ScanSummary::applicationSummary(tool, {same})->hint, main + " It’s the largest app you’ve analyzed.");
    // Judged by the application's path, not by its name.
    ApplicationReport twin = tool;
    // The twin keeps the path of "Tool" but now weighs 5 GB. It must be taken for the report
    // itself and not announced as a larger app.
    twin.areas = big.areas;
    EXPECT_EQ(ScanSummary::applicationSummary(tool, {twin})->hint, main + " It’s the largest app you’ve analyzed.");
}

// Neither a report without areas nor one whose areas are all empty has a total to take shares of,
// so no summary is made.
TEST(ScanSummary, ApplicationWithoutSummary)
{
    using K = ApplicationDataKind;
    EXPECT_FALSE(ScanSummary::applicationSummary(report("Empty", {}), {}));
    EXPECT_FALSE(ScanSummary::applicationSummary(report("Zero", {{K::bundle, 0}, {K::cache, 0}}), {}));
}

// Names the group with the most bytes and its share of all groups together. Groups that hold
// nothing give no hint at all.
TEST(ScanSummary, CleanupHint)
{
    const qint64 gb = 1'000'000'000;
    // Only the id and the entries vary between groups; the symbol and note are fillers that do not
    // appear in the expected sentence.
    const auto group = [](const QString &id, QList<DiskEntry> entries) {
        return JunkGroup{id, "cpu", "note", entries};
    };
    EXPECT_FALSE(ScanSummary::cleanupHint({}));
    EXPECT_FALSE(ScanSummary::cleanupHint({group("A", {}), group("B", {file("/b", 0)})}));

    const QList<JunkGroup> groups = {
        group("Application logs", {file("/l", gb)}),
        group("Application caches", {file("/c1", 2 * gb), file("/c2", gb)}),
        group("Xcode build data", {file("/x", 3 * gb)}),
    };
    // The groups hold 1, 3 and 3 GB. Of the two equal ones the earlier is named, and 3 of 7 GB is
    // 42.9%, shown as 43%.
    EXPECT_EQ(text(*ScanSummary::cleanupHint(groups)),
              "Application caches is the biggest at 3 GB, 43% of everything found. Start there for the most space.");
}

} // namespace
