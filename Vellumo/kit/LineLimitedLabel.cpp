/*
 * Keeps the full text in m_text and gives QLabel only the lines that Style::elidedLines() makes
 * for the current width; a new text or a resize lays it out again.
 */
#include "LineLimitedLabel.h"

#include "DisplayText.h"
#include "Style.h"

LineLimitedLabel::LineLimitedLabel(int maxLines, QWidget *parent) : QLabel(parent), m_maxLines(maxLines)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void LineLimitedLabel::setFullText(const QString &text)
{
    const QString shown = DisplayText::drawableLines(text);
    if (shown == m_text)
        return;
    m_text = shown;
    setToolTip(QString());
    relayout();
    updateGeometry();
}

QSize LineLimitedLabel::sizeHint() const
{
    const QFontMetrics m(font());
    // The height follows the lines shown now, while the width comes from the full text's first
    // line.
    const int lines = qMax(1, QLabel::text().count(QLatin1Char('\n')) + 1);
    return QSize(m.horizontalAdvance(m_text.section(QLatin1Char('\n'), 0, 0)) + 2, lines * m.lineSpacing());
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).lineSpacing());
}

void LineLimitedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void LineLimitedLabel::relayout()
{
    const QString shown = Style::elidedLines(m_text, font(), qMax(1, width()), m_maxLines);
    // Acting only on a change keeps a resize that alters nothing from asking for yet another
    // layout.
    if (shown != QLabel::text()) {
        QLabel::setText(shown);
        updateGeometry();
    }
}
