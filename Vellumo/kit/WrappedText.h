#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QTextOption>

#include <climits>

class QPainter;
class QTextLayout;

// Prose laid out as plain text, outside (model output) or the app's own naming outside names
// (verdicts, reasons): wrapped at word boundaries, or anywhere inside a word too long for the
// line; its own line breaks kept, every other character through DisplayText::drawableLines, so
// the isolates around names stay and nothing else acts.
namespace WrappedText {
// The text as the kit lays it out: through DisplayText::drawableLines, its line breaks as
// line separators.
QString prepared(const QString &text);
// Lays layout out left to right in lines of width, stopping after maxLines + 1 lines;
// returns (lines, height). The one line breaker of the kit's text views.
std::pair<int, qreal> layOut(QTextLayout &layout, int width, QTextOption::WrapMode mode, int maxLines = INT_MAX - 1);
int height(const QString &text, const QFont &font, int width);
// Draws at rect's top left in the painter's pen.
void draw(QPainter &painter, const QRect &rect, const QString &text, const QFont &font);
} // namespace WrappedText
