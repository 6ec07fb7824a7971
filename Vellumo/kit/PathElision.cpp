/*
 * Fits a path onto a few lines by cutting graphemes out of its middle, and offers a label built on
 * that. The functions share one preparation step, which bounds the text and makes it one line, and
 * one line counter that stops just past the limit, so a very long path costs little. The label
 * stores the raw text and elides again at each paint, so a resize needs no stored result to be
 * refreshed.
 */
#include "PathElision.h"

#include "DisplayText.h"
#include "Elision.h"
#include "Style.h"
#include "WrappedText.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace PathElision {

namespace {

// Lays text out wrapping anywhere, left to right; returns the number of lines, counting at
// most limit + 1.
int layoutLines(QTextLayout &layout, int width, int limit)
{
    return WrappedText::layOut(layout, width, QTextOption::WrapAnywhere, limit).first;
}

bool fits(const QString &text, const QFont &font, int width, int maxLines)
{
    QTextLayout layout(text, font);
    return layoutLines(layout, width, maxLines) <= maxLines;
}

// Offsets of the grapheme edges, with 0 and the text's length included: "abc" gives 0, 1, 2, 3.
// Cutting at these never splits a surrogate pair or a combined character. Empty text gives just 0.
QList<qsizetype> graphemeBoundaries(const QString &text)
{
    QList<qsizetype> out{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        out.append(finder.position());
    if (out.constLast() != text.size())
        out.append(text.size());
    return out;
}

// The text through DisplayText::oneLine, cut to what maxLines lines of width could show.
QString shownText(const QString &text, int width, int maxLines)
{
    return DisplayText::oneLine(Elision::bounded(text, Qt::ElideMiddle, width * maxLines));
}

} // namespace

QString middleElided(const QString &text, const QFont &font, int width, int maxLines)
{
    if (width <= 0 || maxLines <= 0)
        return QString();
    const QString shown = shownText(text, width, maxLines);
    if (fits(shown, font, width, maxLines))
        return shown;
    const QList<qsizetype> bounds = graphemeBoundaries(shown);
    const qsizetype graphemes = bounds.size() - 1;
    const QString ellipsis(QChar(0x2026));
    const auto candidate = [&](qsizetype kept) {
        // An odd count favours the end, where a path has its file name: keeping 5 of 10 graphemes
        // takes the first 2 and the last 3.
        const qsizetype head = kept / 2;
        const qsizetype tail = kept - head;
        return shown.left(bounds[head]) + ellipsis + shown.mid(bounds[graphemes - tail]);
    };
    // The most graphemes that still fit, start and end in equal shares.
    qsizetype low = 0, high = graphemes - 1;
    while (low < high) {
        // Rounded up so the search ends: with low 3 and high 4, rounding down would try 3 again
        // and again.
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(candidate(mid), font, width, maxLines))
            low = mid;
        else
            high = mid - 1;
    }
    return candidate(low);
}

int lineCount(const QString &text, const QFont &font, int width, int maxLines)
{
    if (width <= 0 || maxLines <= 0)
        return 1;
    QTextLayout layout(shownText(text, width, maxLines), font);
    // The counter may report one line past the limit: a text needing 9 lines with maxLines 2
    // counts as 3 and is clamped to 2, the lines its elided form may fill.
    return qBound(1, layoutLines(layout, width, maxLines), maxLines);
}

void draw(QPainter &painter, const QRect &rect, const QString &text, const QFont &font, int maxLines)
{
    if (rect.width() <= 0 || maxLines <= 0)
        return;
    // Most texts fit: laid out once, and elided only when they do not.
    QTextLayout layout(shownText(text, rect.width(), maxLines), font);
    if (layoutLines(layout, rect.width(), maxLines) > maxLines) {
        layout.setText(middleElided(text, font, rect.width(), maxLines));
        // Setting new text discards the lines, so they must be laid out again before drawing.
        layoutLines(layout, rect.width(), maxLines);
    }
    layout.draw(&painter, rect.topLeft());
}

} // namespace PathElision

// The policy must carry the height-for-width flag, or a layout would not ask for the height of the
// wrapped lines. At least one line is allowed, whatever is passed.
ElidedPathLabel::ElidedPathLabel(int maxLines, QWidget *parent) : QWidget(parent), m_maxLines(qMax(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_color = palette().color(QPalette::WindowText);
}

void ElidedPathLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(Style::plainToolTip(DisplayText::oneLine(text)));
    setAccessibleName(DisplayText::oneLine(text));
    updateGeometry();
    update();
}

QString ElidedPathLabel::shownText() const { return PathElision::middleElided(m_text, font(), width(), m_maxLines); }

void ElidedPathLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize ElidedPathLabel::sizeHint() const
{
    const QFontMetrics m(font());
    // Wide enough for a typical path on one line; the layout gives what it has.
    const int natural = m.horizontalAdvance(DisplayText::oneLine(Elision::bounded(m_text, Qt::ElideRight, 1 << 14))) + 2;
    return {qMin(natural, 400), m.lineSpacing()};
}

QSize ElidedPathLabel::minimumSizeHint() const { return {20, QFontMetrics(font()).lineSpacing()}; }

int ElidedPathLabel::heightForWidth(int width) const
{
    // Grows in whole lines: three lines at a spacing of 18 ask for 54.
    return PathElision::lineCount(m_text, font(), width, m_maxLines) * QFontMetrics(font()).lineSpacing();
}

void ElidedPathLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(m_color);
    PathElision::draw(p, rect(), m_text, font(), m_maxLines);
}
