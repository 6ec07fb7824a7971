/*
 * Measures and paints a small card with a shadow around it. setContent() stores the content first,
 * because sizeHint() is worked out from it through cardSize(), and then resizes the widget to fit.
 * paintEvent() walks down the same fonts, paddings and row heights that cardSize() added up. A
 * change to the layout in one of the two must be made in the other, or text will run out of the
 * card.
 */
#include "ChartTip.h"

#include "DisplayText.h"
#include "Style.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Must hold the shadow: its widest layer reaches 4 px past the card on each side and, moved 3 px
// down, 7 px below it.
constexpr int kShadowMargin = 12;
constexpr int kPadH = 10;
constexpr int kPadV = 7;
constexpr int kSpacing = 3;
constexpr int kDot = 8;
constexpr int kDotGap = 6;
constexpr qreal kRadius = 8;

QFont titleFont() { return Style::font(11, Style::Weight::semibold); }
QFont lineFont() { return Style::figures(10); }

QString oneLine(const QString &text) { return DisplayText::drawable(text); }

} // namespace

ChartTip::ChartTip(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void ChartTip::setContent(const ChartTipContent &content)
{
    m_content = content;
    resize(sizeHint());
    updateGeometry();
    update();
}

int ChartTip::shadowMargin() { return kShadowMargin; }

QSize ChartTip::cardSize() const
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF line(lineFont());
    // The dot and its gap add 14 px to the title row only. Text is measured after the same
    // oneLine() call that paintEvent() draws with, so both see the same string.
    qreal width = title.horizontalAdvance(oneLine(m_content.title)) + (m_content.color ? kDot + kDotGap : 0);
    qreal height = qMax<qreal>(title.height(), m_content.color ? kDot : 0);
    for (const QString &text : m_content.lines) {
        width = qMax(width, line.horizontalAdvance(oneLine(text)));
        height += kSpacing + line.height();
    }
    // Content 80.2 wide and 30.5 high gives 81 + 20 + 1 = 102 by 31 + 14 = 45. The extra pixel
    // makes up for the half pixel that paintEvent() takes off the left and right.
    return QSize(qCeil(width) + 2 * kPadH + 1, qCeil(height) + 2 * kPadV);
}

QRect ChartTip::cardRect() const
{
    return QRect(QPoint(kShadowMargin, kShadowMargin), cardSize());
}

QSize ChartTip::sizeHint() const
{
    return cardSize() + QSize(2 * kShadowMargin, 2 * kShadowMargin);
}

void ChartTip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of the 1 px border on pixel centres, so its straight
    // sides stay sharp.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);

    // Shadow: black at 30 %, spread over 8 points, 3 points down.
    p.setPen(Qt::NoPen);
    constexpr int kSteps = 6;
    // Layers go from widest to narrowest and overlap, so the shadow grows denser towards the card:
    // the alpha runs from 0.0125 for the outermost to 0.075 for the innermost.
    for (int i = kSteps; i >= 1; --i) {
        const qreal spread = 8.0 * i / kSteps;
        p.setBrush(Style::black(0.3 / kSteps * 1.5 * (1.0 - qreal(i - 1) / kSteps)));
        p.drawRoundedRect(card.translated(0, 3).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                          kRadius + spread / 2, kRadius + spread / 2);
    }

    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    p.fillPath(shape, Style::color(Style::Color::material));
    p.setPen(QPen(Style::white(0.1), 1));
    p.drawPath(shape);

    const QFontMetricsF titleMetrics(titleFont());
    qreal x = card.left() + kPadH;
    qreal y = card.top() + kPadV;
    const qreal titleHeight = qMax<qreal>(titleMetrics.height(), m_content.color ? kDot : 0);
    if (m_content.color) {
        p.setPen(Qt::NoPen);
        QColor dot = *m_content.color;
        // A translucent chart colour still gets a solid dot.
        dot.setAlphaF(1.0f);
        p.setBrush(dot);
        p.drawEllipse(QRectF(x, y + (titleHeight - kDot) / 2, kDot, kDot));
        x += kDot + kDotGap;
    }
    p.setFont(titleFont());
    p.setPen(Style::color(Style::Color::primaryText));
    p.drawText(QRectF(x, y, card.right() - x, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               oneLine(m_content.title));
    y += titleHeight;

    const QFontMetricsF lineMetrics(lineFont());
    p.setFont(lineFont());
    p.setPen(Style::color(Style::Color::secondaryText));
    for (const QString &text : m_content.lines) {
        y += kSpacing;
        p.drawText(QRectF(card.left() + kPadH, y, card.width(), lineMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, oneLine(text));
        y += lineMetrics.height();
    }
}
