/*
 * Paints a clickable tile's background and header itself and leaves the body to a layout. The
 * layout's top margin keeps the content clear of the painted header, so the margins, both size
 * hints and paintEvent() share headerHeight() and the padding constants and must change together.
 * A click reaches the stored action through the button's clicked signal. Entering and leaving set
 * the hover flag, which the next paint turns into a brighter fill and an accent arrow.
 */
#include "DashboardCard.h"

#include "ChartPalette.h"
#include "Style.h"
#include "Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 18;
constexpr int kHeaderGap = 14;
constexpr int kHeaderSpacing = 8;
constexpr int kIconSize = 14;
constexpr int kArrowSize = 10;
constexpr qreal kRadius = 16;

QFont titleFont() { return Style::font(14, Style::Weight::semibold); }
// The taller of title and icon sets the row: a 17 px font height gives 17, a 12 px one gives 14.
int headerHeight() { return qMax(QFontMetrics(titleFont()).height(), kIconSize); }

QPainterPath shape(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, kRadius, kRadius);
    return path;
}

} // namespace

DashboardCard::DashboardCard(const QString &icon, const QString &title, std::optional<QColor> tint,
                             std::function<void()> action, QWidget *parent)
    : FocusRingButton(parent), m_icon(icon), m_tint(std::move(tint)), m_action(std::move(action))
{
    setText(title);
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_layout = new QVBoxLayout(this);
    // With a 17 px header the body starts at 18 + 17 + 14 = 49 px from the top.
    m_layout->setContentsMargins(kPadding, kPadding + headerHeight() + kHeaderGap, kPadding, kPadding);
    m_layout->setSpacing(0);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a card without an action ignores the click.
        if (m_action)
            m_action();
    });
    Dashboard::repaintOnThemeChange(this);
}

void DashboardCard::setContent(QWidget *content)
{
    // Deleting a widget also takes it out of its layout, so old and new content never share the
    // body. Null leaves the body empty.
    delete m_content;
    m_content = content;
    if (content)
        m_layout->addWidget(content, 1);
}

QSize DashboardCard::sizeHint() const
{
    const QSize body = m_content ? m_content->sizeHint() : QSize(0, 0);
    // A body hint of 150 by 100 with a 17 px header gives 200 + 36 = 236 by 100 + 36 + 17 + 14 =
    // 167.
    return QSize(qMax(body.width(), 200) + 2 * kPadding, body.height() + 2 * kPadding + headerHeight() + kHeaderGap);
}

QSize DashboardCard::minimumSizeHint() const
{
    // The body is left out, so a parent layout may squeeze the card below its content's size.
    return QSize(2 * kPadding + 40, 2 * kPadding + headerHeight());
}

bool DashboardCard::hitButton(const QPoint &pos) const
{
    // Tests the rounded shape instead of the rectangle, so the cut-off corners do not click.
    return shape(rect()).contains(pos);
}

void DashboardCard::enterEvent(QEnterEvent *event)
{
    FocusRingButton::enterEvent(event);
    m_hovering = true;
    raise();
    update();
}

void DashboardCard::leaveEvent(QEvent *event)
{
    FocusRingButton::leaveEvent(event);
    m_hovering = false;
    update();
}

void DashboardCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath card = shape(rect());
    p.fillPath(card, Style::white(m_hovering ? 0.06 : 0.04));
    paintFocusRing(p, QRectF(rect()), kRadius);

    const int h = headerHeight();
    const qreal dpr = devicePixelRatioF();
    int x = kPadding;
    const int y = kPadding;
    const QColor tint = m_tint.value_or(Dashboard::accent());
    p.drawPixmap(x, y + (h - kIconSize) / 2, Symbols::pixmap(m_icon, kIconSize, tint, dpr));
    x += kIconSize + kHeaderSpacing;

    const QColor arrowColor = m_hovering ? Dashboard::accent() : Style::color(Style::Color::secondaryText);
    const int arrowX = width() - kPadding - kArrowSize;
    p.drawPixmap(arrowX, y + (h - kArrowSize) / 2,
                 Symbols::pixmap(VELLUMO_SYMBOL("arrow.up.right"), kArrowSize, arrowColor, dpr));

    p.setFont(titleFont());
    p.setPen(Style::color(Style::Color::primaryText));
    // The title ends 8 px before the arrow: in a card 300 px wide the arrow starts at 272, the
    // title at 40, and 224 px are left before eliding.
    const QRect titleRect(x, y, arrowX - kHeaderSpacing - x, h);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(titleFont()).elidedText(text(), Qt::ElideRight, titleRect.width()));
}
