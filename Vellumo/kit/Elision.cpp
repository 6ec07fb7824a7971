/*
 * Cuts text to a length set by the width before the font metrics elide it, so the cost of
 * measuring doesn't grow with the text.
 */
#include "Elision.h"

namespace Elision {

namespace {

// The first n characters, one fewer when the last would be half of a surrogate pair.
qsizetype headLength(const QString &text, qsizetype n)
{
    return n > 0 && text.at(n - 1).isHighSurrogate() ? n - 1 : n;
}

qsizetype tailStart(const QString &text, qsizetype n)
{
    // Skips a low surrogate whose high half was cut off, leaving the tail one shorter than n.
    const qsizetype start = text.size() - n;
    return start < text.size() && text.at(start).isLowSurrogate() ? start + 1 : start;
}

} // namespace

QString bounded(const QString &text, Qt::TextElideMode mode, int pixels)
{
    // A width of 100 keeps 216 characters per end, so only text over 433 is cut; a negative width
    // counts as 0 and keeps 16.
    const qsizetype keep = qsizetype(qMax(pixels, 0)) * 2 + 16;
    if (text.size() <= 2 * keep + 1)
        return text;
    const QString ellipsis(QChar(0x2026));
    switch (mode) {
    case Qt::ElideLeft:
        return ellipsis + text.mid(tailStart(text, keep));
    case Qt::ElideMiddle:
        return text.left(headLength(text, keep)) + ellipsis + text.mid(tailStart(text, keep));
    case Qt::ElideRight:
    case Qt::ElideNone:
        break;
    }
    return text.left(headLength(text, keep)) + ellipsis;
}

QString elided(const QFontMetrics &metrics, const QString &text, Qt::TextElideMode mode, int width)
{
    return metrics.elidedText(bounded(text, mode, width), mode, width);
}

} // namespace Elision
