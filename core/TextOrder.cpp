/*
 * Compares and searches text in two ways: by language rules for lists people read, and by code
 * points for an order that does not depend on locale. Searching folds both sides to a form without
 * case or accents before looking for the needle. Pure ASCII text takes shorter routes through the
 * comparison and the search, as it has nothing to normalize.
 */
#include "TextOrder.h"

#include <QCollator>
#include <QLocale>

namespace {

QCollator &nameCollator()
{
    // QCollator is not safe to share between threads: one per thread.
    thread_local QCollator collator = [] {
        QCollator c{QLocale(QLocale::English, QLocale::UnitedStates)};
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return collator;
}

// Works on whole code points because UTF-16 units order differently: U+10000 starts with the unit
// D800 and would sort before U+E000. When one text begins the other, the shorter comes first.
int codePointCompare(const QString &a, const QString &b)
{
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    const qsizetype n = std::min(ua.size(), ub.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (ua[i] != ub[i])
            return ua[i] < ub[i] ? -1 : 1;
    }
    if (ua.size() == ub.size())
        return 0;
    return ua.size() < ub.size() ? -1 : 1;
}

bool isAscii(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool isTrimmable(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

namespace TextOrder {

// Numeric mode puts "file2" before "file10". Texts the collator finds equal, such as "a" and "A",
// are settled by their exact characters ("A" first), so only identical texts give 0.
int localizedStandardCompare(const QString &a, const QString &b)
{
    if (a == b)
        return 0;
    const int c = nameCollator().compare(a, b);
    if (c != 0)
        return c < 0 ? -1 : 1;
    const int sensitive = QString::compare(a, b, Qt::CaseSensitive);
    if (sensitive != 0)
        return sensitive < 0 ? -1 : 1;
    return codePointCompare(a, b);
}

int plainCompare(const QString &a, const QString &b)
{
    if (isAscii(a) && isAscii(b)) {
        const int c = QString::compare(a, b, Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Composing first makes "é" equal to "e" followed by a combining accent.
    return codePointCompare(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
}

QString trimmedWhitespace(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmable(text.at(start)))
        ++start;
    while (end > start && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString folded(const QString &text)
{
    if (isAscii(text))
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const auto cat = c.category();
        // Decomposition has split "É" into "E" and an accent; dropping the accent leaves "E",
        // which case folding turns into "e".
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing)
            continue;
        out.append(c);
    }
    return out.toCaseFolded();
}

// The needle must already have gone through folded, which lets a caller fold it once for many
// haystacks.
bool containsPrefolded(const QString &haystack, const QString &foldedNeedle)
{
    if (foldedNeedle.isEmpty())
        return true;
    if (isAscii(haystack) && isAscii(foldedNeedle))
        return haystack.contains(foldedNeedle, Qt::CaseInsensitive);
    return folded(haystack).contains(foldedNeedle);
}

bool containsFolded(const QString &haystack, const QString &needle)
{
    return containsPrefolded(haystack, folded(needle));
}

} // namespace TextOrder
