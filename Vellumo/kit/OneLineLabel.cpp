/*
 * Keeps the text, alignment and colour of a one-line label and measures it for layouts, leaving
 * the painting to subclasses. Text is stored as given and made drawable on each use, so the size
 * hint measures the same string that flatText offers for painting. Setters that can change the
 * size also call updateGeometry; the others just repaint.
 */
#include "OneLineLabel.h"

#include "DisplayText.h"
#include "Style.h"

#include <QEvent>

OneLineLabel::OneLineLabel(const QString &text, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), m_text(text), m_alignment(alignment)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OneLineLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void OneLineLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void OneLineLabel::setColor(const QColor &color)
{
    Style::setTextColor(this, color);
    update();
}

QString OneLineLabel::flatText() const
{
    return DisplayText::drawable(m_text);
}

QColor OneLineLabel::textColor() const
{
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
}

QSize OneLineLabel::sizeHint() const
{
    // Rounded up with a pixel to spare: an advance of 41.2 asks for 43.
    return QSize(qCeil(QFontMetricsF(font()).horizontalAdvance(flatText())) + 1, fontMetrics().height());
}

QSize OneLineLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height());
}

void OneLineLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
}
