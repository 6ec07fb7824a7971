/*
 * Checks how last-use dates are read from the desktop's recently used list, and how paths are
 * recognised as packages. The xbel and bookmark helpers build small documents, which go either
 * straight to the parser or into a file that an ItemMetadata object reads. One object is asked
 * again after the file is rewritten and must answer from the new content. A list that is missing,
 * broken or over the size limit gives no date instead of an error.
 */
#include "ItemMetadata.h"

#include "Fixtures.h"
#include "Printing.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Declares the bookmark and mime prefixes used by the entries; a namespace-aware parser rejects a
// document with undeclared prefixes.
QByteArray xbel(const QByteArray &bookmarks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
           "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           + bookmarks + "</xbel>\n";
}

// The values are inserted as they are, so callers must pass text already escaped for XML. The
// applications argument is raw markup placed inside the metadata element.
QByteArray bookmark(const QByteArray &href, const QByteArray &added, const QByteArray &modified,
                    const QByteArray &visited, const QByteArray &applications = {})
{
    return "  <bookmark href=\"" + href + "\" added=\"" + added + "\" modified=\"" + modified + "\" visited=\""
           + visited + "\">\n    <info><metadata owner=\"http://freedesktop.org\">"
             "<mime:mime-type type=\"application/pdf\"/><bookmark:applications>"
           + applications + "</bookmark:applications></metadata></info>\n  </bookmark>\n";
}

// Text that does not parse gives an invalid date without failing the test.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

} // namespace

TEST(ItemMetadata, RecentlyUsedListGivesTheLatestUse)
{
    const QByteArray doc = xbel(
        bookmark("file:///home/u/Documents/My%20Report.pdf", "2024-01-01T10:00:00Z", "2024-02-01T10:00:00.123456Z",
                 "2024-01-15T10:00:00Z",
                 "<bookmark:application name=\"Evince\" exec=\"&apos;evince %u&apos;\" modified=\"2024-03-05T08:00:00Z\" count=\"2\"/>")
        + bookmark("file:///home/u/old.txt", "2020-01-01T00:00:00Z", "2020-01-02T00:00:00Z", "2020-01-01T00:00:00Z",
                   "<bookmark:application name=\"Old\" exec=\"old\" timestamp=\"1600000000\" count=\"1\"/>")
        + bookmark("file:///home/u/x/../dotted.txt", "2021-05-01T00:00:00Z", "2021-05-01T00:00:00Z", "bad date")
        + bookmark("https://example.com/page", "2024-01-01T10:00:00Z", "2024-01-01T10:00:00Z", "2024-01-01T10:00:00Z"));

    const QHash<QString, QDateTime> dates = ItemMetadata::parseRecentlyUsed(doc);
    // Four bookmarks give three dates, because the https entry is not a local file.
    EXPECT_EQ(dates.size(), 3);
    // The latest of all the dates wins, here the application's own in March over the bookmark's in
    // January and February. The %20 in the address becomes a space.
    EXPECT_EQ(dates.value("/home/u/Documents/My Report.pdf"), utc("2024-03-05T08:00:00Z"));
    // The application's time is given in seconds since 1970 and falls in September 2020, later
    // than the bookmark's own dates from January.
    EXPECT_EQ(dates.value("/home/u/old.txt"), QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC));
    // The unreadable visited date is ignored while the other two still count, and the .. in the
    // path is resolved.
    EXPECT_EQ(dates.value("/home/u/dotted.txt"), utc("2021-05-01T00:00:00Z"));
    EXPECT_EQ(utc("2024-02-01T10:00:00.123456Z").time().msec(), 123); // long fractions parse
}

TEST(ItemMetadata, BrokenListsGiveNoDates)
{
    const QByteArray good = bookmark("file:///home/u/a.txt", "2024-01-01T10:00:00Z", "2024-01-01T10:00:00Z",
                                     "2024-01-01T10:00:00Z");
    // The last two cases contain a usable entry, and the unbalanced one even closes it before the
    // error. Dates collected up to a parse error must be thrown away.
    const QByteArray cases[] = {
        QByteArray(),
        "not xml at all",
        xbel(good).left(xbel(good).size() - 20),     // cut short
        xbel(good + "<bookmark href=\"file:///b\">"), // unbalanced
    };
    for (const QByteArray &doc : cases)
        EXPECT_TRUE(ItemMetadata::parseRecentlyUsed(doc).isEmpty()) << doc.left(40).toStdString();
}

TEST(ItemMetadata, ReadsTheListFileAndNoticesChanges)
{
    FixtureTree tree;
    const QString list = tree.path("recently-used.xbel");
    const QString item = tree.file("docs/a.pdf", 10);
    // Percent-encoded, the form in which the list stores its addresses.
    const QByteArray href = QUrl::fromLocalFile(item).toEncoded();

    const ItemMetadata metadata(list);
    EXPECT_EQ(metadata.lastUsed(item), std::nullopt); // no list yet

    tree.file("recently-used.xbel", xbel(bookmark(href, "2024-01-01T10:00:00Z", "2024-01-01T10:00:00Z", "2024-01-01T10:00:00Z")));
    EXPECT_EQ(metadata.lastUsed(item), utc("2024-01-01T10:00:00Z"));
    EXPECT_EQ(metadata.lastUsed(tree.path("docs/../docs/a.pdf")), utc("2024-01-01T10:00:00Z"));
    EXPECT_EQ(metadata.lastUsed(tree.path("docs")), std::nullopt); // only the item itself

    // The fraction .5 makes this list two bytes longer than the first, so the two differ in size
    // even if both writes get the same file time.
    tree.file("recently-used.xbel", xbel(bookmark(href, "2024-01-01T10:00:00Z", "2024-06-01T10:00:00Z", "2024-06-01T10:00:00.5Z")));
    EXPECT_EQ(metadata.lastUsed(item), utc("2024-06-01T10:00:00.5Z"));

    tree.file("recently-used.xbel", QByteArray("<xbel><bookmark"));
    // The date from the previous list must not survive once the file is broken.
    EXPECT_EQ(metadata.lastUsed(item), std::nullopt);
}

TEST(ItemMetadata, EnormousListGivesNoDate)
{
    FixtureTree tree;
    const QString item = tree.file("a.pdf", 10);
    QByteArray doc = xbel(bookmark(QUrl::fromLocalFile(item).toEncoded(), "2024-01-01T10:00:00Z",
                                   "2024-01-01T10:00:00Z", "2024-01-01T10:00:00Z"));
    // Trailing blanks keep the document well formed.
    const qint64 limit = 4096;
    // Pads the document to 4,097 bytes, one over the limit. It has to start out shorter than the
    // limit, or the padding length would not be positive.
    doc.append(QByteArray(limit - doc.size() + 1, ' '));
    tree.file("recently-used.xbel", doc);
    EXPECT_EQ(ItemMetadata(tree.path("recently-used.xbel"), limit).lastUsed(item), std::nullopt);

    // One blank fewer makes exactly 4,096 bytes, which is still accepted. A new object is created
    // for each check, so neither answer can come from an earlier read.
    doc.chop(1);
    tree.file("recently-used.xbel", doc);
    EXPECT_EQ(ItemMetadata(tree.path("recently-used.xbel"), limit).lastUsed(item), utc("2024-01-01T10:00:00Z"));
}

TEST(ItemMetadata, DefaultsOfThisDesktop)
{
    EXPECT_EQ(ItemMetadata::defaultRecentlyUsedFile(), qEnvironmentVariable("XDG_DATA_HOME") + "/recently-used.xbel");
    const ItemMetadata metadata;
    EXPECT_FALSE(metadata.isCloudOnly("/home/u/a.pdf"));
    // The extension decides, whatever its case; the test creates none of these paths. A plain name
    // such as app has no extension, and the dot that begins .app does not count as one.
    const struct {
        const char *path;
        bool package;
    } cases[] = {
        {"/Applications/Safari.app", true}, {"/x/Library.photoslibrary", true}, {"/x/Plugin.BUNDLE", true},
        {"/x/Notes.pages", true},           {"/x/folder", false},              {"/x/app", false},
        {"/x/.app", false},                 {"/x/archive.zip", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(metadata.isPackage(c.path), c.package) << c.path;
}
