#include "DisplayText.h"

#include <QStringList>

namespace DisplayText {

namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

bool acts(char16_t u)
{
    if (u < 0x20 || (u >= 0x7f && u < 0xa0))
        return true;
    switch (u) {
    case 0x061c: // Arabic letter mark
    case 0x200e: // left-to-right mark
    case 0x200f: // right-to-left mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        // Embeddings, overrides and isolates.
        return (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
    }
}

// Replaces, in place, what acts and each surrogate without its pair (the escapes of bytes that
// are not UTF-8 among them). With keepIsolates, a first-strong isolate closed by a pop
// directional isolate stays, and so does that pop; isolates inside it or unpaired do not.
void neutralise(QString &text, bool keepIsolates)
{
    char16_t *u = reinterpret_cast<char16_t *>(text.data());
    const qsizetype n = text.size();
    qsizetype open = -1; // the kept isolate not yet closed
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            ++i;
            continue;
        }
        if (keepIsolates && c == kFirstStrongIsolate && open < 0) {
            open = i;
            continue;
        }
        if (keepIsolates && c == kPopDirectionalIsolate && open >= 0) {
            open = -1;
            continue;
        }
        if (QChar::isSurrogate(c) || acts(c))
            u[i] = QChar::ReplacementCharacter;
    }
    if (open >= 0)
        u[open] = QChar::ReplacementCharacter;
}

QString eachLine(const QString &text, QString (*rule)(const QString &))
{
    QStringList parts = text.split(QLatin1Char('\n'));
    for (QString &line : parts) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = rule(line);
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace

QString oneLine(const QString &text)
{
    QString out = text;
    neutralise(out, false);
    return out;
}

QString isolated(const QString &text)
{
    return QChar(kFirstStrongIsolate) + oneLine(text) + QChar(kPopDirectionalIsolate);
}

QString lines(const QString &text) { return eachLine(text, oneLine); }

QString drawable(const QString &text)
{
    QString out = text;
    neutralise(out, true);
    return out;
}

QString drawableLines(const QString &text) { return eachLine(text, drawable); }

} // namespace DisplayText
