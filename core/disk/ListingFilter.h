#pragma once

#include "DiskEntry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

// The rows of one listing that a typed filter and the hidden-items choice keep, in listing
// order. Everything a filter reads of the entries (hidden marks, the names people match, folded
// once) is gathered when the index is built, so each query is one pass over one string and a
// listing of a million entries is touched entry by entry only once. Immutable once built: a
// built index may be queried from any thread.
class ListingFilter
{
public:
    // entries: the listing; otherNames: names a page shows in place of an entry's own, by the
    // entry's path (read only when not empty). Stops early (throws Cancelled) when asked.
    static std::shared_ptr<const ListingFilter> build(QList<DiskEntry> entries, QHash<QString, QString> otherNames = {},
                                                      std::stop_token stop = {});

    // The entries kept: hidden ones (names starting with ".") only with showHidden; with a
    // search, those whose name, or the name the page shows, contains it, ignoring case. The
    // search is used as typed, not trimmed.
    QList<DiskEntry> visible(const QString &search, bool showHidden, std::stop_token stop = {}) const;

    // Where the entry with this path is in a listing; -1 when it is not there. Names are
    // compared before paths, so no path is spelled out for the entries that cannot be it.
    // Stops early (throws Cancelled) when asked.
    static qsizetype indexOf(const QList<DiskEntry> &entries, const QString &path, std::stop_token stop = {});

    // Whether two listings are the very same: the same shared list (a list equal by value but
    // built anew may hold other sizes) and the same shown names.
    static bool sameListing(const QList<DiskEntry> &a, const QHash<QString, QString> &aNames, const QList<DiskEntry> &b,
                            const QHash<QString, QString> &bNames);

private:
    QList<DiskEntry> m_entries;
    // The folded names, each followed by a NUL (no name holds one, so no match spans two).
    QString m_text;
    // Where each name begins in m_text and whose it is; an entry has one or two names.
    std::vector<qsizetype> m_starts;
    std::vector<qsizetype> m_owners;
    std::vector<bool> m_hidden;
};

// The index of one listing, built once for every query that needs it: the first caller builds
// it (on whatever thread it runs), later and concurrent callers get the same one. A query made
// stale by a newer one on the same listing gives up; the build it started goes on for the newer.
class SharedListingFilter
{
public:
    SharedListingFilter(QList<DiskEntry> entries, QHash<QString, QString> otherNames)
        : m_entries(std::move(entries)), m_otherNames(std::move(otherNames))
    {
    }
    // The index, built now if need be. Throws Cancelled once abandoned.
    std::shared_ptr<const ListingFilter> get();
    // Nobody needs the index any more: a build under way stops.
    void abandon() { m_stop.request_stop(); }
    bool serves(const QList<DiskEntry> &entries, const QHash<QString, QString> &otherNames) const
    {
        return ListingFilter::sameListing(entries, otherNames, m_entries, m_otherNames);
    }

private:
    const QList<DiskEntry> m_entries;
    const QHash<QString, QString> m_otherNames;
    std::stop_source m_stop;
    std::mutex m_building;
    std::shared_ptr<const ListingFilter> m_built;
};
