/*
 * Shows the model's current notice as a card that slides up from the bottom of the host widget and
 * leaves again after a delay. The model's toast is the single source of truth: toastChanged()
 * reacts to it by building a ToastView and calling place(), and dismiss() only clears it, so the
 * way out runs through the same signal. The card reports hover and dismiss requests back to the
 * overlay, which pauses or ends the countdown. While sliding, the overlay paints a snapshot of the
 * hidden card; at rest the live card shows itself above the overlay's shadow.
 */
#include "ToastOverlay.h"

#include "ChildLookup.h"
#include "DisplayText.h"
#include "LineLimitedLabel.h"
#include "OutsideTextLabel.h"
#include "Style.h"
#include "Symbols.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Room around the card for its shadow.
constexpr int kShadowMargin = 22;
// Between the card and a button it rises above.
constexpr int kButtonGap = 8;

QColor tintFor(Toast::Kind kind, const ShellServices &services)
{
    return kind == Toast::Kind::warning ? Style::color(Style::Color::orange) : services.theme().accent;
}

QString symbolFor(Toast::Kind kind)
{
    return kind == Toast::Kind::warning ? VELLUMO_SYMBOL("exclamationmark.triangle.fill") : VELLUMO_SYMBOL("checkmark.circle.fill");
}

} // namespace

// ---- ToastView ----

ToastView::ToastView(const Toast &toast, const QColor &tint, QWidget *parent) : QWidget(parent), m_tint(tint)
{
    setAttribute(Qt::WA_Hover);
    // Titles and details may carry names.
    setAccessibleName(DisplayText::drawableLines(toast.title));
    setAccessibleDescription(DisplayText::drawableLines(toast.detail));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    auto *icon = new QLabel(this);
    icon->setPixmap(Symbols::pixmap(symbolFor(toast.kind), 18, tint, devicePixelRatioF()));
    icon->setFixedSize(18, 18);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new OutsideTextLabel(DisplayText::drawableLines(toast.title), Style::font(13, Style::Weight::semibold), Style::color(Style::Color::primaryText), this);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    if (!toast.detail.isEmpty()) {
        auto *detail = new LineLimitedLabel(2, this);
        detail->setFont(Style::font(11));
        Style::setTextColor(detail, Style::color(Style::Color::secondaryText));
        detail->setFullText(toast.detail);
        m_detail = detail;
        texts->addWidget(m_detail);
    }
    row->addLayout(texts, 1);

    if (toast.action) {
        m_action = new QPushButton(toast.action->title, this);
        m_action->setFlat(true);
        m_action->setCursor(Qt::PointingHandCursor);
        m_action->setFont(Style::font(12, Style::Weight::semibold));
        m_action->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0 0 0 6px; }")
                                    .arg(Style::css(tint)));
        // The toast is only borrowed by this constructor, so the click handler keeps its own copy
        // of the function.
        const auto perform = toast.action->perform;
        connect(m_action, &QPushButton::clicked, this, [this, perform] {
            // Calling an empty std::function throws, so an action without one just dismisses the
            // notice.
            if (perform)
                perform();
            emit dismissRequested();
        });
        row->addWidget(m_action, 0, Qt::AlignVCenter);
    }

    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(tr("Dismiss"));
    m_close->setAccessibleName(tr("Dismiss"));
    m_close->setIcon(Symbols::icon(VELLUMO_SYMBOL("xmark"), Style::color(Style::Color::secondaryText)));
    m_close->setIconSize(QSize(10, 10));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    connect(m_close, &QToolButton::clicked, this, &ToastView::dismissRequested);
    row->addWidget(m_close, 0, Qt::AlignVCenter);

}

QString ToastView::titleText() const { return m_title->text(); }

QString ToastView::detailText() const
{
    // Without a detail line m_detail is null, the cast yields null and the text is empty.
    auto *detail = qobject_cast<LineLimitedLabel *>(m_detail);
    return detail ? detail->fullText() : QString();
}

QSize ToastView::preferredSize() const
{
    // Natural width with the title on one line, capped; then the height for that width.
    QLayout *l = layout();
    const QFontMetrics tm(m_title->font());
    // Left margin, icon, two gaps, close button and right margin; these must follow the numbers in
    // the constructor. With a close button 14 wide that is 88, so a title 200 wide gives 88 + 200
    // + 2 = 290, unless kMaxWidth is smaller.
    int chrome = 16 + 18 + 12 + 12 + m_close->sizeHint().width() + 16;
    if (m_action)
        chrome += m_action->sizeHint().width() + 12;
    int textWidth = tm.horizontalAdvance(m_title->text());
    if (m_detail)
        textWidth = qMax(textWidth, QFontMetrics(m_detail->font()).horizontalAdvance(qobject_cast<LineLimitedLabel *>(m_detail)->fullText()));
    const int width = qMin(kMaxWidth, chrome + textWidth + 2);
    // The title wraps once the width is capped, so the height depends on the width chosen above.
    const int height = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
    return QSize(width, qMax(height, l->totalMinimumSize().height()));
}

void ToastView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half pixel inset centres the 1 pixel outline on whole pixels and keeps it inside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(path, Style::color(Style::Color::material));
    p.setPen(QPen(Style::withOpacity(m_tint, 0.35), 1));
    p.drawPath(path);
}

void ToastView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    emit hoverChanged(true);
}

void ToastView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    emit hoverChanged(false);
}

// ---- ToastOverlay ----

ToastOverlay::ToastOverlay(AppModel &model, const ShellServices &services, QWidget *host)
    : QWidget(host),
      m_model(model),
      m_services(services),
      m_host(host),
      m_successDelay(Toast::dismissDelay(Toast::Kind::success)),
      m_warningDelay(Toast::dismissDelay(Toast::Kind::warning))
{
    // The overlay is larger than the card by the shadow margin, and the window must show through
    // wherever it paints nothing.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A timer that outlived its notice never removes a newer one.
        if (m_model.toast() && m_model.toast()->id == m_timerId)
            dismiss();
    });
    m_slideAnimation = new QPropertyAnimation(this, "pos", this);
    m_fadeAnimation = new QPropertyAnimation(this, "fade", this);
    // Both run for the same time on the same curve, so the end of the fade below also stands for
    // the end of the slide.
    for (QPropertyAnimation *a : {m_slideAnimation, m_fadeAnimation}) {
        a->setDuration(350);
        a->setEasingCurve(QEasingCurve::OutCubic);
    }
    // Runs only when the fade reaches its end; place() stopping it halfway does not emit finished.
    // With a toast in the model the live card replaces the snapshot, without one the overlay and
    // its card go away.
    connect(m_fadeAnimation, &QPropertyAnimation::finished, this, [this] {
        m_picture = QPixmap();
        if (!m_model.toast()) {
            hide();
            if (m_card)
                m_card->deleteLater();
        } else if (m_card) {
            m_card->show();
        }
        update();
    });
    host->installEventFilter(this);
    connect(&m_model, &AppModel::toastChanged, this, &ToastOverlay::toastChanged);
    hide();
    // Picks up a notice that was already in the model before the signal was connected.
    toastChanged();
}

void ToastOverlay::setDelays(std::chrono::milliseconds success, std::chrono::milliseconds warning)
{
    m_successDelay = success;
    m_warningDelay = warning;
    // A notice on screen starts over with its full new delay.
    restartCountdown();
}

void ToastOverlay::dismiss()
{
    m_model.setToast(std::nullopt);
    // A card that goes away under the pointer may send no leave event, and a hover flag left set
    // would keep the next notice's countdown from starting. Clearing the toast first means the
    // restart finds nothing to time.
    setHovering(false);
}

// Entering stops the countdown and leaving starts it from the beginning: with the default delays,
// a warning hovered after 6 seconds stays another 7 once the pointer leaves.
void ToastOverlay::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    restartCountdown();
}

void ToastOverlay::restartCountdown()
{
    m_timer.stop();
    const std::optional<Toast> &toast = m_model.toast();
    if (!toast || m_hovering)
        return;
    // Remembers which notice this run belongs to, for the check in the timeout handler.
    m_timerId = toast->id;
    m_timer.start(toast->kind == Toast::Kind::warning ? m_warningDelay : m_successDelay);
}

void ToastOverlay::toastChanged()
{
    const std::optional<Toast> &toast = m_model.toast();
    const QUuid id = toast ? toast->id : QUuid();
    // Notices are told apart by id alone, and no toast counts as the null id, so a repeated signal
    // for the same state does not restart the animation.
    if (id == m_shownId)
        return;
    m_shownId = id;
    if (!toast) {
        restartCountdown();
        // The card is kept for now, since the slide out still needs its size and picture.
        place(m_animated, false);
        return;
    }
    // A replaced notice vanishes at once instead of sliding out. Deletion is deferred because the
    // change may come from a click handler of this very card.
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = new ToastView(*toast, tintFor(toast->kind, m_services), this);
    connect(m_card, &ToastView::dismissRequested, this, &ToastOverlay::dismiss);
    connect(m_card, &ToastView::hoverChanged, this, &ToastOverlay::setHovering);
    const QSize size = m_card->preferredSize();
    m_card->setGeometry(kShadowMargin, kShadowMargin, size.width(), size.height());
    m_card->show();
    restartCountdown();
    place(m_animated, true);
}

// Gives the overlay's rect, shadow margin included, in host coordinates. A card 300 by 60 needs
// 344 by 104; in a host 1000 wide the overlay starts at x 328 and the card at 350. Without a
// button in the way the card ends kBottomPadding above the host's lower edge.
QRect ToastOverlay::targetGeometry() const
{
    if (!m_host || !m_card)
        return {};
    const QSize card = m_card->size();
    const QSize outer(card.width() + 2 * kShadowMargin, card.height() + 2 * kShadowMargin);
    const int x = (m_host->width() - outer.width()) / 2;
    const int y = m_host->height() - kBottomPadding - card.height() - kShadowMargin;
    // The notice never hides a button of the window (a page's bar along the bottom): it rises
    // above the buttons it would cover, while it still fits inside the window.
    QRect placed(QPoint(x + kShadowMargin, y + kShadowMargin), card);
    const QList<QRect> buttons = shownButtons();
    // Rising above one button may run into another, so the pass repeats until nothing moves. It
    // ends because each move goes upwards and none may pass the top of the host.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect &button : buttons) {
            if (button.intersects(placed) && button.top() - kButtonGap - card.height() >= 0) {
                // For a button at y 640 and a card 60 high the bottom row becomes 631 and the top
                // 572, which leaves rows 632 to 639 free. The 1 is there because QRect's bottom is
                // its last row.
                placed.moveBottom(button.top() - kButtonGap - 1);
                moved = true;
            }
        }
    }
    return QRect(placed.topLeft() - QPoint(kShadowMargin, kShadowMargin), outer);
}

// The overlay's own buttons must be left out, or the card would try to rise above its own action
// button.
QList<QRect> ToastOverlay::shownButtons() const
{
    QList<QRect> rects;
    for (const QPushButton *button : ChildLookup::findAll<QPushButton>(m_host)) {
        // Sheets and alerts are windows of their own, whatever their parent.
        if (!button->isVisible() || isAncestorOf(button) || button->window() != m_host->window())
            continue;
        // What of it shows: a button scrolled out of its page's view covers nothing.
        QRect shown(button->mapTo(m_host, QPoint(0, 0)), button->size());
        // Clips the button by each ancestor below the host: one at y 500 inside a view that ends
        // at 400 comes out empty and is dropped.
        for (const QWidget *w = button->parentWidget(); w && w != m_host; w = w->parentWidget())
            shown &= QRect(w->mapTo(m_host, QPoint(0, 0)), w->size());
        if (!shown.isEmpty())
            rects.append(shown);
    }
    return rects;
}

void ToastOverlay::setFade(qreal fade)
{
    m_fade = fade;
    update();
}

// Starts the way in or out for the current card, or jumps straight to the end state when not
// animated.
void ToastOverlay::place(bool animated, bool entering)
{
    if (!m_card)
        return;
    const QRect target = targetGeometry();
    // With its top at the host's lower edge the overlay lies fully outside the host and is clipped
    // away.
    const QPoint below(target.x(), m_host ? m_host->height() : target.y() + target.height());
    // Both must stand still before the current position and fade are read as starting values
    // below.
    m_slideAnimation->stop();
    m_fadeAnimation->stop();
    if (entering) {
        resize(target.size());
        show();
        raise();
        if (!animated) {
            move(target.topLeft());
            m_picture = QPixmap();
            m_fade = 1.0;
            m_card->show();
            update();
            return;
        }
        m_slideAnimation->setStartValue(below);
        m_slideAnimation->setEndValue(target.topLeft());
        m_fadeAnimation->setStartValue(0.0);
        m_fadeAnimation->setEndValue(1.0);
    } else {
        if (!animated || !isVisible()) {
            hide();
            m_picture = QPixmap();
            if (m_card)
                m_card->deleteLater();
            return;
        }
        // Starts from where the overlay is now, so a notice dismissed while still sliding in turns
        // back without a jump.
        m_slideAnimation->setStartValue(pos());
        m_slideAnimation->setEndValue(below);
        m_fadeAnimation->setStartValue(m_fade);
        m_fadeAnimation->setEndValue(0.0);
    }
    // The snapshot lets paintEvent fade the whole card as one picture. The live card is hidden
    // meanwhile, as it would paint at full opacity on top, so its buttons take no clicks until the
    // slide in has finished.
    m_picture = m_card->grab();
    m_card->hide();
    m_slideAnimation->start();
    m_fadeAnimation->start();
}

void ToastOverlay::paintEvent(QPaintEvent *)
{
    if (!m_card)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a snapshot the live card is showing, and the shadow is drawn at full strength.
    const qreal opacity = m_picture.isNull() ? 1.0 : m_fade;
    // A soft shadow below the card: black at 35 %, spread over 18 points, 8 points down.
    const QRectF card = QRectF(m_card->geometry()).translated(0, 8);
    p.setPen(Qt::NoPen);
    constexpr int kSteps = 9;
    // Stacks nine faint rounded rects from the widest to the narrowest, so the overlap darkens
    // towards the card. The outermost reaches 9 out at an alpha near 0.007, the innermost 1 out
    // near 0.062. With the offset of 8 the shadow ends 17 below the card, inside the margin of 22.
    for (int i = kSteps; i >= 1; --i) {
        const qreal spread = 18.0 * i / kSteps;
        p.setBrush(Style::black(0.35 * opacity / kSteps * 1.6 * (1.0 - qreal(i - 1) / kSteps)));
        p.drawRoundedRect(card.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2), 14 + spread / 2, 14 + spread / 2);
    }
    if (!m_picture.isNull()) {
        // Set after the shadow, whose brush already includes the fade and would otherwise be
        // dimmed twice.
        p.setOpacity(opacity);
        p.drawPixmap(m_card->geometry().topLeft(), m_picture);
    }
}

bool ToastOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the notice in place when the host changes size. The toast check leaves a card on its
    // way out alone, which would otherwise be sent back to its resting place.
    if (watched == m_host && event->type() == QEvent::Resize && m_card && m_model.toast()) {
        // A running slide only gets a new end point, because a position set directly would be
        // overwritten by its next step.
        if (m_slideAnimation->state() == QAbstractAnimation::Running)
            m_slideAnimation->setEndValue(targetGeometry().topLeft());
        else
            setGeometry(targetGeometry());
    }
    return QWidget::eventFilter(watched, event);
}
