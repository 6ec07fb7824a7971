/*
 * Paints a capsule-shaped button in the theme's accent and runs a stored action when clicked. The
 * accent is read during each paint, so the repaint on a theme change is enough to recolour it.
 */
#include "PillButton.h"

#include "ChartPalette.h"
#include "Style.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPadH = 12;
constexpr int kPadV = 5;
} // namespace

PillButton::PillButton(const QString &title, std::function<void()> action, QWidget *parent)
    : FocusRingButton(parent), m_action(std::move(action))
{
    setText(title);
    setFont(Style::font(11, Style::Weight::semibold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    Dashboard::repaintOnThemeChange(this);
}

QSize PillButton::sizeHint() const
{
    const QFontMetricsF m(font());
    // Text 60.3 wide and 14 high gives 61 + 24 = 85 by 14 + 10 = 24.
    return QSize(qCeil(m.horizontalAdvance(text())) + 2 * kPadH, qCeil(m.height()) + 2 * kPadV);
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before drawing starts, so fill and text fade together.
    if (!isEnabled())
        p.setOpacity(0.4);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath capsule;
    // A radius of half the height makes the ends semicircles: a 24 px button has a 22 px capsule
    // with radius 11.
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    QColor fill = Dashboard::accent();
    if (isDown())
        fill = fill.darker(115);
    p.fillPath(capsule, fill);
    paintFocusRing(p, QRectF(rect()), height() / 2.0);
    p.setPen(Qt::black);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void PillButton::changeEvent(QEvent *event)
{
    FocusRingButton::changeEvent(event);
    // The opacity depends on the enabled state, so a switch has to trigger a paint.
    if (event->type() == QEvent::EnabledChange)
        update();
}
