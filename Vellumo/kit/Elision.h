#pragma once

#include <QFontMetrics>
#include <QString>

// Outside text can run to tens of thousands of characters (the path of an item thousands of
// folders deep), and shaping all of it to show one line stalls every paint. These keep only
// what a width could ever show: at most two characters per pixel at each end that may be shown
// (no printable character is narrower than half a pixel), with "…" where the rest was cut.
namespace Elision {

// The text cut to what pixels of width could show, at the end or ends mode keeps; unchanged
// when it is no longer than that. Never splits a surrogate pair.
QString bounded(const QString &text, Qt::TextElideMode mode, int pixels);
// QFontMetrics::elidedText of the bounded text.
QString elided(const QFontMetrics &metrics, const QString &text, Qt::TextElideMode mode, int width);

} // namespace Elision
