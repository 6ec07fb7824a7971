#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

// Text comparisons and matching used across the app, each in one place.
namespace TextOrder {

// The Finder's name order: numeric ("file2" < "file10"), case-insensitive ("alpha" < "Beta").
// Names the collator calls equal are ordered case-sensitively, then by code points, so that
// sorts never depend on timing. Returns <0, 0 or >0.
int localizedStandardCompare(const QString &a, const QString &b);
inline bool localizedStandardLess(const QString &a, const QString &b) { return localizedStandardCompare(a, b) < 0; }
// The same for names in UTF-8 (ASCII names are compared without converting them).
int localizedStandardCompareUtf8(QByteArrayView a, QByteArrayView b);
// For sorting many names: 128 bits (high word first) whose order agrees with that order, so
// that two names with different prefixes need no comparison. False when the name has none
// (it is not ASCII); names with equal prefixes must still be compared.
bool localizedStandardSortPrefix(QByteArrayView utf8, quint64 prefix[2]);

// Plain text order: Unicode scalar values of the NFC forms.
int plainCompare(const QString &a, const QString &b);

// Trims spaces (every space separator, no-break space included) and tabs, not line breaks.
QString trimmedWhitespace(const QString &text);

// Case- and diacritic-insensitive form for name matching ("Café" -> "cafe").
QString folded(const QString &text);
// Whether haystack contains needle, both compared folded; an empty needle matches everything.
bool containsFolded(const QString &haystack, const QString &needle);
// Same, with the needle already folded (for matching one query against many names).
bool containsPrefolded(const QString &haystack, const QString &foldedNeedle);
// Every occurrence of needle in haystack under the same folding, searched forward without
// overlaps, as (start, length) in haystack's own positions. A match covers whole characters
// of haystack, with the accents that follow them. An empty needle finds nothing.
QList<std::pair<qsizetype, qsizetype>> foldedOccurrences(const QString &haystack, const QString &needle);

} // namespace TextOrder
