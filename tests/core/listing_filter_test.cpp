// The listing filter's index against the plain rule it replaces, and its sharing across threads.
#include "Cancellation.h"
#include "ListingFilter.h"
#include "Paths.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <atomic>
#include <thread>
#include <vector>

namespace {

DiskEntry named(QByteArrayView name)
{
    static const DiskEntry::ParentPath parent(QStringLiteral("/home/me"));
    return DiskEntry::make(parent, name, 10, false, false, false, 0, {}, false);
}

QStringList names(const QList<DiskEntry> &entries)
{
    QStringList out;
    for (const DiskEntry &e : entries)
        out << e.displayName();
    return out;
}

// The rule as written plainly: a name or the page's name for it holds the text, ignoring case.
QList<DiskEntry> plainly(const QList<DiskEntry> &entries, const QHash<QString, QString> &otherNames, const QString &search,
                         bool showHidden)
{
    QList<DiskEntry> kept;
    for (const DiskEntry &e : entries) {
        if (!showHidden && e.utf8Name().startsWith('.'))
            continue;
        const QString other = otherNames.value(e.path(), e.name());
        if (!search.isEmpty() && !e.displayName().contains(search, Qt::CaseInsensitive)
            && !other.contains(search, Qt::CaseInsensitive))
            continue;
        kept.append(e);
    }
    return kept;
}

} // namespace

TEST(ListingFilter, KeepsWhatTheTypedTextAndHiddenChoiceKeep)
{
    const QList<DiskEntry> listing = {named("Report.PDF"), named(".hidden report"), named("Über uns.txt"),
                                      named("notes.txt"),  named("a b"),             named("Extension-1.2")};
    QHash<QString, QString> shown;
    shown.insert(QStringLiteral("/home/me/Extension-1.2"), QStringLiteral("Grammar Helper"));
    const auto index = ListingFilter::build(listing, shown);
    struct Case {
        QString search;
        bool showHidden;
        QStringList expected;
    };
    const QList<Case> cases = {
        {QString(), false, {"Report.PDF", "Über uns.txt", "notes.txt", "a b", "Extension-1.2"}},
        {QString(), true, {"Report.PDF", ".hidden report", "Über uns.txt", "notes.txt", "a b", "Extension-1.2"}},
        {"report", false, {"Report.PDF"}},
        {"REPORT", true, {"Report.PDF", ".hidden report"}},
        {"über", false, {"Über uns.txt"}},
        // As typed: the space is part of the text (the page's name for the extension has one).
        {" ", false, {"Über uns.txt", "a b", "Extension-1.2"}},
        // The page's own name is matched, and the entry's name still is.
        {"grammar", false, {"Extension-1.2"}},
        {"extension", false, {"Extension-1.2"}},
        // No match spans the end of one name and the start of the next.
        {"pdf.h", true, {}},
        {"txtnotes", false, {}},
        {".", false, {"Report.PDF", "Über uns.txt", "notes.txt", "Extension-1.2"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(index->visible(c.search, c.showHidden)), c.expected) << qPrintable(c.search) << c.showHidden;
}

TEST(ListingFilter, AgreesWithThePlainRuleOnAwkwardNames)
{
    // Random names from a small alphabet with cases, accents, a non-UTF-8 byte and hidden ones,
    // against random searches: the index answers exactly as the plain rule.
    QRandomGenerator random(7);
    const QList<QByteArray> pieces = {"a", "A", "b", "é", "É", "ß", " ", ".", "\xff", "x", "ǅ"};
    QList<DiskEntry> listing;
    QHash<QString, QString> shown;
    for (int i = 0; i < 600; ++i) {
        QByteArray name;
        const int length = 1 + random.bounded(6);
        for (int k = 0; k < length; ++k)
            name += pieces.at(random.bounded(pieces.size()));
        listing.append(named(name));
        if (i % 17 == 0)
            shown.insert(listing.last().path(), QStringLiteral("Shown Ab %1").arg(i));
    }
    const auto index = ListingFilter::build(listing, shown);
    QStringList searches = {QStringLiteral("ab"), QStringLiteral("SS"), QStringLiteral("É"), QStringLiteral("\uFFFD"),
                            QStringLiteral("shown"), QStringLiteral(". "), QStringLiteral("ǆ")};
    for (int i = 0; i < 40; ++i) {
        QString search;
        for (int k = 0; k < 1 + random.bounded(3); ++k)
            search += Paths::decoded(pieces.at(random.bounded(pieces.size())));
        searches << search;
    }
    for (const QString &search : std::as_const(searches))
        for (bool hidden : {false, true})
            EXPECT_EQ(names(index->visible(search, hidden)), names(plainly(listing, shown, search, hidden)))
                << qPrintable(search) << hidden;
}

TEST(ListingFilter, SharedIndexIsBuiltOnceAndGivesUpWhenAbandoned)
{
    QList<DiskEntry> listing;
    for (int i = 0; i < 20'000; ++i)
        listing.append(named(QByteArray("file ") + QByteArray::number(i)));
    SharedListingFilter shared(listing, {});
    EXPECT_TRUE(shared.serves(listing, {}));
    // Equal by value but another list: not the same listing.
    EXPECT_FALSE(shared.serves(QList<DiskEntry>(listing.cbegin(), listing.cend()), {}));

    std::vector<std::thread> threads;
    std::vector<const ListingFilter *> got(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { got[size_t(t)] = shared.get().get(); });
    for (std::thread &t : threads)
        t.join();
    for (const ListingFilter *index : got)
        EXPECT_EQ(index, got.front());
    EXPECT_EQ(got.front()->visible(QStringLiteral("file 19999"), false).size(), 1);

    SharedListingFilter abandoned(listing, {});
    abandoned.abandon();
    EXPECT_THROW(abandoned.get(), Cancelled);
}
