/*
 * Walks once, left to right, through text that may stop anywhere, and collects the string members
 * of its outermost object. The Reader's methods share one position, i, and each moves it past what
 * it has consumed, so object() can go on from there. When the input ends or stops making sense,
 * the walk ends and the fields gathered so far are returned.
 */
#include "PartialJson.h"

namespace PartialJson {

namespace {

class Reader
{
public:
    explicit Reader(const QString &text) : s(text) {}

    QHash<QString, QString> object()
    {
        QHash<QString, QString> out;
        const qsizetype open = s.indexOf(QLatin1Char('{'));
        if (open < 0)
            return out;
        i = open + 1;
        while (true) {
            skipSpace();
            if (atEnd() || peek() == QLatin1Char('}'))
                return out;
            // Commas are passed over wherever a key could start, so a doubled or trailing one does
            // no harm.
            if (peek() == QLatin1Char(',')) {
                ++i;
                continue;
            }
            if (peek() != QLatin1Char('"'))
                return out; // not JSON any more
            bool complete = false;
            const QString key = string(complete);
            // A cut key is dropped, since more of its name may follow.
            if (!complete)
                return out;
            skipSpace();
            if (atEnd() || peek() != QLatin1Char(':'))
                return out;
            ++i;
            skipSpace();
            if (atEnd())
                return out;
            if (peek() == QLatin1Char('"')) {
                const QString value = string(complete);
                // Stored before the check for completeness, so that a cut value is reported too:
                // {"a":"hel gives "hel" for a. A repeated key replaces the earlier value.
                out.insert(key, value);
                if (!complete)
                    return out;
            } else if (!skipValue()) {
                return out;
            }
        }
    }

private:
    bool atEnd() const { return i >= s.size(); }
    QChar peek() const { return s[i]; }
    void skipSpace()
    {
        while (!atEnd() && (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\n') || peek() == QLatin1Char('\r')
                            || peek() == QLatin1Char('\t')))
            ++i;
    }

    // At a quote: the string's text up to its end or up to where the input stops.
    QString string(bool &complete)
    {
        // Stays false on every way out except the closing quote, which tells the caller to stop.
        complete = false;
        QString out;
        ++i;
        while (!atEnd()) {
            const QChar c = s[i];
            if (c == QLatin1Char('"')) {
                ++i;
                complete = true;
                return out;
            }
            if (c != QLatin1Char('\\')) {
                out.append(c);
                ++i;
                continue;
            }
            if (i + 1 >= s.size())
                return out; // a cut escape
            const QChar e = s[i + 1];
            switch (e.unicode()) {
            case '"': out.append(QLatin1Char('"')); break;
            case '\\': out.append(QLatin1Char('\\')); break;
            case '/': out.append(QLatin1Char('/')); break;
            case 'b': out.append(QChar(0x08)); break;
            case 'f': out.append(QChar(0x0c)); break;
            case 'n': out.append(QLatin1Char('\n')); break;
            case 'r': out.append(QLatin1Char('\r')); break;
            case 't': out.append(QLatin1Char('\t')); break;
            case 'u': {
                // The escape takes six characters, the backslash, the u and four digits, so with i
                // at 3 the text needs at least 9.
                if (i + 6 > s.size())
                    return out; // cut inside the escape
                bool ok = false;
                const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
                if (!ok)
                    return out;
                // One UTF-16 unit; a character written as a surrogate pair comes together over two
                // turns of the loop.
                out.append(QChar(code));
                i += 6;
                continue;
            }
            default:
                out.append(e);
            }
            i += 2;
        }
        return out;
    }

    // Skips a value that is not a string; false when the input ends or breaks inside it.
    bool skipValue()
    {
        // Counts open braces and brackets alike. A comma or closing mark at depth 0 ends the value
        // and is left unread for object(): in {"n":[1,2],"s":"x"} the comma inside the array is at
        // depth 1 and skipped, the one after it ends the value.
        int depth = 0;
        while (!atEnd()) {
            const QChar c = peek();
            // Strings are read whole, so brackets and commas inside them don't count.
            if (c == QLatin1Char('"')) {
                bool complete = false;
                string(complete);
                if (!complete)
                    return false;
                continue;
            }
            if (c == QLatin1Char('{') || c == QLatin1Char('['))
                ++depth;
            else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
                if (depth == 0)
                    return true;
                --depth;
            } else if (c == QLatin1Char(',') && depth == 0)
                return true;
            ++i;
        }
        return false;
    }

    // A reference, so the text must outlive the Reader; the temporary in stringFields() meets
    // this.
    const QString &s;
    qsizetype i = 0;
};

} // namespace

QHash<QString, QString> stringFields(const QString &text) { return Reader(text).object(); }

} // namespace PartialJson
