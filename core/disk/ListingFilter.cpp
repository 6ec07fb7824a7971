#include "ListingFilter.h"

#include "Cancellation.h"
#include "Paths.h"

#include <QStringMatcher>

#include <algorithm>

namespace {

// How often a long pass looks at its stop token.
constexpr qsizetype kStopCheckEvery = 4096;

// Folded code point by code point, as a case-insensitive comparison folds: whole-string folding
// may treat a name with unpaired surrogates (bytes that are not UTF-8) differently.
QString folded(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text.at(i + 1)));
            out.append(QChar::fromUcs4(folded));
            ++i;
        } else {
            out.append(c.toCaseFolded());
        }
    }
    return out;
}

} // namespace

std::shared_ptr<const ListingFilter> ListingFilter::build(QList<DiskEntry> entries, QHash<QString, QString> otherNames,
                                                          std::stop_token stop)
{
    auto index = std::make_shared<ListingFilter>();
    const qsizetype n = entries.size();
    index->m_starts.reserve(size_t(n));
    index->m_owners.reserve(size_t(n));
    index->m_hidden.reserve(size_t(n));
    // Names are short: a guess that saves most of the string's regrowth.
    index->m_text.reserve(n * 16);
    const auto append = [&](const QString &name, qsizetype owner) {
        index->m_starts.push_back(index->m_text.size());
        index->m_owners.push_back(owner);
        index->m_text.append(folded(name));
        index->m_text.append(QChar(0));
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (i % kStopCheckEvery == 0)
            throwIfStopped(stop);
        const DiskEntry &e = entries.at(i);
        // The stored name's first byte: no path is built for a row that only needs its name.
        index->m_hidden.push_back(e.utf8Name().startsWith('.'));
        const QString name = e.name();
        const QString shown = e.displayName();
        append(shown, i);
        // The page's own name for it, else its lossless name, when it reads differently.
        const QString other = otherNames.isEmpty() ? name : otherNames.value(e.path(), name);
        if (other != shown)
            append(other, i);
    }
    index->m_entries = std::move(entries);
    return index;
}

QList<DiskEntry> ListingFilter::visible(const QString &search, bool showHidden, std::stop_token stop) const
{
    const qsizetype n = m_entries.size();
    if (search.isEmpty()) {
        if (showHidden || std::find(m_hidden.begin(), m_hidden.end(), true) == m_hidden.end())
            return m_entries; // the same shared list: nothing is copied
        QList<DiskEntry> kept;
        kept.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            if (i % kStopCheckEvery == 0)
                throwIfStopped(stop);
            if (!m_hidden[size_t(i)])
                kept.append(m_entries.at(i));
        }
        return kept;
    }

    std::vector<bool> matched(size_t(n), false);
    const QStringMatcher matcher(folded(search), Qt::CaseSensitive);
    qsizetype from = 0;
    qsizetype checks = 0;
    while (from < m_text.size()) {
        if (++checks % kStopCheckEvery == 0)
            throwIfStopped(stop);
        const qsizetype at = matcher.indexIn(m_text, from);
        if (at < 0)
            break;
        // The name that holds the match, and on past it.
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), at);
        matched[size_t(m_owners[size_t(next - m_starts.begin() - 1)])] = true;
        from = next == m_starts.end() ? m_text.size() : *next;
    }
    throwIfStopped(stop);
    QList<DiskEntry> kept;
    for (qsizetype i = 0; i < n; ++i)
        if (matched[size_t(i)] && (showHidden || !m_hidden[size_t(i)]))
            kept.append(m_entries.at(i));
    return kept;
}

qsizetype ListingFilter::indexOf(const QList<DiskEntry> &entries, const QString &path, std::stop_token stop)
{
    const QByteArray name = Paths::encoded(Paths::lastComponent(path));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i % 4096 == 0)
            throwIfStopped(stop);
        if (entries.at(i).utf8Name() == name && entries.at(i).path() == path)
            return i;
    }
    return -1;
}

bool ListingFilter::sameListing(const QList<DiskEntry> &a, const QHash<QString, QString> &aNames,
                                const QList<DiskEntry> &b, const QHash<QString, QString> &bNames)
{
    const bool sameList = a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
    return sameList && (aNames.isEmpty() ? bNames.isEmpty() : aNames.isSharedWith(bNames));
}

std::shared_ptr<const ListingFilter> SharedListingFilter::get()
{
    const std::lock_guard<std::mutex> lock(m_building);
    if (!m_built)
        m_built = ListingFilter::build(m_entries, m_otherNames, m_stop.get_token());
    return m_built;
}
