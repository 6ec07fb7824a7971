#include "TextOrder.h"

#include <QCollator>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <vector>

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

// The collator's order for names made only of ASCII, without calling it: sorting a large
// folder compares names millions of times, and most names are ASCII. With this collator's
// settings an ASCII name orders as a sequence of primary weights, one per character, where
// control characters weigh nothing, upper and lower case weigh the same, and a run of digits
// weighs as one number (by value; leading zeros weigh nothing). The weights are learnt from
// the collator itself, and the model is checked against it first; when the check fails, or a
// name is not ASCII, the collator decides.
class AsciiOrder
{
public:
    AsciiOrder()
    {
        QCollator &c = nameCollator();
        const auto one = [](int ch) { return QString(QChar(ch)); };
        std::vector<int> chars;
        for (int ch = 0; ch < 128; ++ch) {
            if (isDigit(ch))
                continue;
            if (c.compare(QStringLiteral("a"), QStringLiteral("a") + QChar(ch)) == 0)
                m_rank[ch] = kIgnorable;
            else
                chars.push_back(ch);
        }
        chars.push_back('0'); // stands for every number
        std::stable_sort(chars.begin(), chars.end(), [&](int a, int b) { return c.compare(one(a), one(b)) < 0; });
        qint16 rank = 0;
        bool primary = true;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (i > 0 && c.compare(one(chars[i - 1]), one(chars[i])) != 0) {
                ++rank;
                // Each step must decide before anything later in the name does.
                primary = primary && c.compare(one(chars[i - 1]) + QLatin1Char('z'), one(chars[i]) + QLatin1Char(' ')) < 0;
            }
            m_rank[chars[i]] = rank;
        }
        m_digitRank = m_rank['0'];
        for (int d = '1'; d <= '9'; ++d)
            m_rank[d] = m_digitRank;
        // Numbers: by value, leading zeros weighing nothing, and no other character among the digits.
        bool numeric = c.compare(QStringLiteral("9"), QStringLiteral("10")) < 0
            && c.compare(QStringLiteral("x01"), QStringLiteral("x1")) == 0
            && c.compare(QStringLiteral("x"), QStringLiteral("x0")) < 0;
        for (int ch : chars) {
            if (!isDigit(ch))
                numeric = numeric && (c.compare(one(ch), QStringLiteral("0")) < 0) == (c.compare(one(ch), QStringLiteral("9")) < 0);
        }
        m_usable = primary && numeric;
    }

    // The collator's answer (<0, 0, >0) for a and b, or nothing when it must be asked (a name
    // that is not all ASCII: other characters may join with ASCII ones, digits among them).
    template<typename Char>
    std::optional<int> compare(const Char *a, qsizetype na, const Char *b, qsizetype nb) const
    {
        if (!m_usable || !allAscii(a, na) || !allAscii(b, nb))
            return std::nullopt;
        // As QCollator answers for empty texts.
        if (na == 0 || nb == 0)
            return na == nb ? 0 : (na == 0 ? -1 : 1);
        qsizetype i = 0;
        qsizetype j = 0;
        while (true) {
            while (i < na && m_rank[code(a[i])] == kIgnorable)
                ++i;
            while (j < nb && m_rank[code(b[j])] == kIgnorable)
                ++j;
            if (i == na || j == nb)
                return i == na ? (j == nb ? 0 : -1) : 1;
            if (isDigit(code(a[i])) && isDigit(code(b[j]))) {
                qsizetype endA = i;
                while (endA < na && isDigit(code(a[endA])))
                    ++endA;
                qsizetype endB = j;
                while (endB < nb && isDigit(code(b[endB])))
                    ++endB;
                // The collator splits longer runs; leave those to it.
                if (endA - i > 254 || endB - j > 254)
                    return std::nullopt;
                while (i < endA && code(a[i]) == '0')
                    ++i;
                while (j < endB && code(b[j]) == '0')
                    ++j;
                if (endA - i != endB - j)
                    return endA - i < endB - j ? -1 : 1;
                for (; i < endA; ++i, ++j) {
                    if (code(a[i]) != code(b[j]))
                        return code(a[i]) < code(b[j]) ? -1 : 1;
                }
                continue;
            }
            const qint16 ra = m_rank[code(a[i])];
            const qint16 rb = m_rank[code(b[j])];
            if (ra != rb)
                return ra < rb ? -1 : 1;
            ++i;
            ++j;
        }
    }

    // The first 16 bytes of a key whose byte order is the order above: a byte per character
    // (its rank, plus one), and per number the digits' rank, the count of significant digits
    // (plus one) and those digits. Every byte is at least 1, so a shorter key orders first.
    bool prefix(const char *s, qsizetype n, quint64 out[2]) const
    {
        if (!m_usable || !allAscii(s, n))
            return false;
        uchar key[16] = {};
        int k = 0;
        for (qsizetype i = 0; i < n && k < 16;) {
            const uint c = code(s[i]);
            if (m_rank[c] == kIgnorable) {
                ++i;
                continue;
            }
            if (!isDigit(c)) {
                key[k++] = uchar(m_rank[c] + 1);
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < n && isDigit(code(s[end])))
                ++end;
            if (end - i > 254)
                return false;
            while (i < end && s[i] == '0')
                ++i;
            key[k++] = uchar(m_digitRank + 1);
            if (k < 16)
                key[k++] = uchar(end - i + 1);
            for (; i < end && k < 16; ++i)
                key[k++] = uchar(s[i]);
            i = end;
        }
        out[0] = out[1] = 0;
        for (int b = 0; b < 16; ++b)
            out[b / 8] = (out[b / 8] << 8) | key[b];
        return true;
    }

private:
    static constexpr qint16 kIgnorable = -1;
    static bool isDigit(uint ch) { return ch >= '0' && ch <= '9'; }
    static uint code(char c) { return uchar(c); }
    static uint code(QChar c) { return c.unicode(); }
    template<typename Char>
    static bool allAscii(const Char *s, qsizetype n)
    {
        for (qsizetype k = 0; k < n; ++k) {
            if (code(s[k]) >= 128)
                return false;
        }
        return true;
    }

    qint16 m_rank[128] = {};
    qint16 m_digitRank = 0;
    bool m_usable = false;
};

const AsciiOrder &asciiOrder()
{
    static const AsciiOrder order;
    return order;
}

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

int localizedStandardCompare(const QString &a, const QString &b)
{
    if (a == b)
        return 0;
    const std::optional<int> fast = asciiOrder().compare(a.constData(), a.size(), b.constData(), b.size());
    const int c = fast ? *fast : nameCollator().compare(a, b);
    if (c != 0)
        return c < 0 ? -1 : 1;
    const int sensitive = QString::compare(a, b, Qt::CaseSensitive);
    if (sensitive != 0)
        return sensitive < 0 ? -1 : 1;
    return codePointCompare(a, b);
}

bool localizedStandardSortPrefix(QByteArrayView utf8, quint64 prefix[2])
{
    return asciiOrder().prefix(utf8.data(), utf8.size(), prefix);
}

int localizedStandardCompareUtf8(QByteArrayView a, QByteArrayView b)
{
    if (a == b)
        return 0;
    if (const std::optional<int> fast = asciiOrder().compare(a.data(), a.size(), b.data(), b.size())) {
        if (*fast != 0)
            return *fast < 0 ? -1 : 1;
        // ASCII: the case-sensitive order is the bytes' order.
        return a.compare(b) < 0 ? -1 : 1;
    }
    // Decoded keeping a leading U+FEFF, which is part of the name.
    QStringDecoder first(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QStringDecoder second(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return localizedStandardCompare(first.decode(a), second.decode(b));
}

int plainCompare(const QString &a, const QString &b)
{
    if (isAscii(a) && isAscii(b)) {
        const int c = QString::compare(a, b, Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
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
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing)
            continue;
        out.append(c);
    }
    return out.toCaseFolded();
}

bool containsPrefolded(const QString &haystack, const QString &foldedNeedle)
{
    if (foldedNeedle.isEmpty())
        return true;
    if (isAscii(haystack) && isAscii(foldedNeedle))
        return haystack.contains(foldedNeedle, Qt::CaseInsensitive);
    return folded(haystack).contains(foldedNeedle);
}

QList<std::pair<qsizetype, qsizetype>> foldedOccurrences(const QString &haystack, const QString &needle)
{
    QList<std::pair<qsizetype, qsizetype>> found;
    const QString foldedNeedle = folded(needle);
    if (foldedNeedle.isEmpty())
        return found;
    // The folded haystack, each of its characters knowing the haystack character it came from.
    QString hay;
    QList<qsizetype> origin;
    QList<qsizetype> originEnd;
    hay.reserve(haystack.size());
    for (qsizetype i = 0; i < haystack.size();) {
        const qsizetype width = haystack.at(i).isHighSurrogate() && i + 1 < haystack.size() ? 2 : 1;
        const QString piece = folded(haystack.mid(i, width));
        if (piece.isEmpty() && !originEnd.isEmpty()) {
            // An accent on its own: it belongs to the character before it.
            for (qsizetype k = originEnd.size() - 1; k >= 0 && originEnd[k] == i; --k)
                originEnd[k] = i + width;
        }
        for (QChar c : piece) {
            hay.append(c);
            origin.append(i);
            originEnd.append(i + width);
        }
        i += width;
    }
    for (qsizetype at = hay.indexOf(foldedNeedle); at >= 0; at = hay.indexOf(foldedNeedle, at + foldedNeedle.size())) {
        const qsizetype start = origin[at];
        const qsizetype end = originEnd[at + foldedNeedle.size() - 1];
        // Two matches inside one expanded character ("ß" is "ss") would mark it twice.
        if (end > start && (found.isEmpty() || start >= found.last().first + found.last().second))
            found.append({start, end - start});
    }
    return found;
}

bool containsFolded(const QString &haystack, const QString &needle)
{
    return containsPrefolded(haystack, folded(needle));
}

} // namespace TextOrder
