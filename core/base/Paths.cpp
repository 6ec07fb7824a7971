/*
 * Turns file names between the bytes the kernel uses and QString without losing any, and takes
 * paths apart as text. decoded() keeps each byte that is not valid UTF-8 as a lone low surrogate
 * and encoded() turns it back, so a name in any encoding still leads to its file.
 * resolvingSymlinks() asks the file system; the other functions work on the text alone. The tests
 * for one path being under another compare characters, so both sides should be standardized first.
 */
#include "Paths.h"

#include "FileSystem.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace Paths {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // + byte (0x80..0xFF)

// No clash with real text: validSequence() refuses encoded surrogates, and in a character above
// U+FFFF such a unit comes right after a high surrogate.
bool isEscape(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }

// The length of the valid UTF-8 sequence at p (1 to 4), or 0 when there is none.
int validSequence(const uchar *p, qsizetype left)
{
    const uchar b = p[0];
    if (b < 0x80)
        return 1;
    int size = 0;
    uchar low = 0x80, high = 0xBF; // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        size = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        size = 3;
        if (b == 0xE0)
            low = 0xA0; // no overlong forms
        else if (b == 0xED)
            high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        size = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off by the end of the name is refused before
    // p[1] is read.
    if (left < size || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < size; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return size;
}

} // namespace

QString decoded(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n && p[i] < 0x80)
        ++i;
    if (i == n)
        return QString::fromLatin1(bytes);
    QString out;
    // Enough for any input: no sequence gives more UTF-16 units than it has bytes (four bytes give
    // two units).
    out.reserve(n);
    out.append(QLatin1StringView(bytes.data(), i));
    while (i < n) {
        const int size = validSequence(p + i, n - i);
        if (size == 0) {
            // Only this one byte is consumed, and the next is tried afresh: E2 41 becomes 0xDCE2
            // and then "A".
            out.append(QChar(char16_t(kEscapeBase + p[i])));
            ++i;
            continue;
        }
        char32_t c = 0;
        // The lead byte gives its low bits and each later byte six more: C3 A9 is 3 << 6 | 0x29,
        // which is U+00E9.
        if (size == 1)
            c = p[i];
        else if (size == 2)
            c = char32_t(p[i] & 0x1F) << 6 | (p[i + 1] & 0x3F);
        else if (size == 3)
            c = char32_t(p[i] & 0x0F) << 12 | char32_t(p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
        else
            c = char32_t(p[i] & 0x07) << 18 | char32_t(p[i + 1] & 0x3F) << 12 | char32_t(p[i + 2] & 0x3F) << 6
                | (p[i + 3] & 0x3F);
        if (c > 0xFFFF) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
        i += size;
    }
    return out;
}

QByteArray encoded(const QString &path)
{
    // Most paths are ASCII: the bytes are the characters.
    if (std::all_of(path.cbegin(), path.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return path.toLatin1();
    QByteArray out;
    // A single unit takes at most three bytes; a surrogate pair takes four for its two units.
    out.reserve(path.size() * 3);
    const char16_t *u = reinterpret_cast<const char16_t *>(path.constData());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = u[i];
        if (c < 0x80) {
            out.append(char(c));
            continue;
        }
        // Pairs come before the escape test because the low half of a pair can lie in the escape
        // range: U+1F480 is D83D DC80, and its second unit taken alone would be written as the
        // byte 0x80.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), u[i + 1]);
            ++i;
        } else if (isEscape(char16_t(c))) {
            out.append(char(c - kEscapeBase));
            continue;
        } else if (QChar::isSurrogate(c)) {
            c = QChar::ReplacementCharacter; // not made by decoded(): no byte it could stand for
        }
        // Each branch writes all but the last byte, which is appended after them. U+00E9 gives C3
        // here and A9 there.
        if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
        } else {
            out.append(char(0xF0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3F)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
        }
        out.append(char(0x80 | (c & 0x3F)));
    }
    return out;
}

QString displayed(const QString &path)
{
    QString out = path;
    for (QChar &c : out)
        if (isEscape(c.unicode()))
            c = QChar::ReplacementCharacter;
    return out;
}

QString copyableText(const QString &path)
{
    return displayed(path) == path ? path : url(path).toString(QUrl::FullyEncoded);
}

QUrl url(const QString &path)
{
    const QByteArray bytes = encoded(path);
    // QUrl holds text as Unicode, so a path goes in directly only when its bytes are plain UTF-8
    // for that very text. An escaped byte fails the second comparison.
    if (decoded(bytes) == path && QString::fromUtf8(bytes) == path)
        return QUrl::fromLocalFile(path);
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

namespace {

// Already standard: no empty, "." or ".." component and no trailing "/" (but "/" itself).
// Most paths are, and they are handed back without building a new string.
bool isStandardized(const QString &path)
{
    if (path == QLatin1String("/"))
        return true;
    const qsizetype n = path.size();
    qsizetype start = path.startsWith(QLatin1Char('/')) ? 1 : 0;
    // start may equal n: after the trailing slash of "/a/" one more, empty, part is looked at and
    // refused, while "/a" ends the loop with start at 3.
    while (start <= n) {
        qsizetype end = path.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            end = n;
        const QStringView part = QStringView(path).mid(start, end - start);
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

// Works by text only: "/a/./b/../c/" becomes "/a/c", and ".." takes back the component before it
// even if that is a link leading elsewhere. A relative path stays relative, and one that cancels
// out, such as "a/..", becomes ".".
QString standardized(const QString &path)
{
    if (path.isEmpty() || isStandardized(path))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QStringList out;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // With nothing to take back, ".." is dropped in an absolute path, since the root is
            // its own parent, and kept in a relative one, so "../../a" stays whole.
            if (!out.isEmpty() && out.last() != QLatin1String(".."))
                out.removeLast();
            else if (!absolute)
                out.append(part);
            continue;
        }
        out.append(part);
    }
    const QString joined = out.join(QLatin1Char('/'));
    if (absolute)
        return QLatin1Char('/') + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

// realpath() fails when any component is missing, so the path is shortened from its end until
// something resolves, and the names cut off are put back behind the result. With only /tmp
// present, "/tmp/x/y" fails twice, then "/tmp" resolves and "x/y" is appended. A link to nothing
// fails as well and keeps its own name.
QString resolvingSymlinks(const QString &path)
{
    QString current = standardized(path);
    QString rest;
    while (true) {
        const QByteArray bytes = encoded(current);
        // Through the seam only to be seen: a ThreadWatch holds the GUI thread to resolving none.
        (void)FileSystem::faultFor(bytes, FileSystem::Stat);
        // realpath() allocates its result with malloc, hence free as the deleter.
        std::unique_ptr<char, decltype(&free)> resolved(realpath(bytes.constData(), nullptr), &free);
        if (resolved) {
            const QString base = decoded(resolved.get());
            return rest.isEmpty() ? base : appending(base, rest);
        }
        // Nothing is left to shorten. This also ends the loop for the root, whose parent is again
        // the root.
        if (current == QLatin1String("/") || current.isEmpty() || !current.contains(QLatin1Char('/')))
            return standardized(path);
        const QString name = lastComponent(current);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        current = parent(current);
    }
}

QString lastComponent(const QString &path)
{
    if (path == QLatin1String("/"))
        return path;
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

// "/a" gives "/", and so does "/" itself, so a loop that climbs has to stop at the root on its
// own. A name without a slash gives an empty string.
QString parent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return p.left(slash);
}

QString extension(const QString &path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot marks a hidden file, not an extension: ".profile" and "name." have none, while
    // "x.tar.gz" gives "gz".
    if (dot <= 0 || dot == name.size() - 1)
        return QString();
    return name.mid(dot + 1);
}

QString appending(const QString &parentPath, const QString &name)
{
    if (parentPath.endsWith(QLatin1Char('/')))
        return parentPath + name;
    return parentPath + QLatin1Char('/') + name;
}

QByteArray appendingBytes(const QByteArray &parentPath, QByteArrayView name)
{
    QByteArray path;
    path.reserve(parentPath.size() + name.size() + 1);
    path.append(parentPath);
    if (!path.endsWith('/'))
        path.append('/');
    path.append(name);
    return path;
}

// Root has no trailing slash unless it is "/". The slash test keeps "/home/abc" from counting as
// under "/home/a", and the size test before it keeps at() within the path.
bool isStrictlyUnder(const QString &path, const QString &root)
{
    if (root == QLatin1String("/"))
        return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    // The slash first: most roots are told apart without comparing their text.
    return path.size() > root.size() + 1 && path.at(root.size()) == QLatin1Char('/') && path.startsWith(root);
}

bool isAtOrUnder(const QString &path, const QString &root)
{
    return path == root || isStrictlyUnder(path, root);
}

bool isAtOrUnderAny(const QString &path, const QSet<QString> &roots)
{
    // Each folder above path costs a copy and a hash of its path: for a path thousands of
    // folders deep, fewer roots than folders are cheaper compared one by one.
    if (roots.size() < path.count(QLatin1Char('/')))
        return std::any_of(roots.begin(), roots.end(), [&](const QString &root) { return isAtOrUnder(path, root); });
    // Starts with path itself, so a root equal to it counts: "/a/b" looks up "/a/b", "/a" and "/".
    // A relative path ends at its first component.
    QString p = path;
    while (true) {
        if (roots.contains(p))
            return true;
        if (p == QLatin1String("/") || !p.contains(QLatin1Char('/')))
            return false;
        p = parent(p);
    }
}

} // namespace Paths
