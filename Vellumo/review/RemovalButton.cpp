/*
 * Draws a rounded confirm button whose colours hang on one flag, toTrash. RemovalButtonStyle turns
 * that flag, the enabled and pressed states and an accent into paint, and RemovalStyledButton
 * hands it the widget's current state at each paint, so a theme change needs no more than a
 * repaint. When the flag changes, setToTrash stores it, calls the toTrashChanged hook and then
 * repaints; RemovalButton uses the hook to swap its caption and announce its new size.
 */
#include "RemovalButton.h"

#include "FocusRing.h"
#include "Style.h"
#include "ThemePaint.h"
#include "ThemeStore.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kRadius = 7;
constexpr int kPadX = 14;
constexpr int kPadY = 6;

// Used for both filling and hit testing, so the clickable area and the painted area stay the same.
QPainterPath shape(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, kRadius, kRadius);
    return path;
}

} // namespace

// ---- RemovalButtonStyle ----

QFont RemovalButtonStyle::font() { return Style::font(13, Style::Weight::semibold); }

QColor RemovalButtonStyle::background(const QColor &accent) const
{
    return toTrash ? accent : Style::color(Style::Color::red);
}

QColor RemovalButtonStyle::foreground() const { return toTrash ? QColor(Qt::black) : QColor(Qt::white); }

// Disabled wins over pressed: a button disabled while held down is drawn at 0.4, not 0.8.
qreal RemovalButtonStyle::opacity(bool enabled, bool pressed)
{
    if (!enabled)
        return 0.4;
    return pressed ? 0.8 : 1.0;
}

// A text 100 pixels wide in a font 16 high gives 100 + 2 × 14 = 128 by 16 + 2 × 6 = 28.
QSize RemovalButtonStyle::sizeFor(const QString &text)
{
    const QFontMetrics m(font());
    return {m.horizontalAdvance(text) + 2 * kPadX, m.height() + 2 * kPadY};
}

void RemovalButtonStyle::paint(QPainter &p, const QRectF &rect, const QString &text, bool enabled, bool pressed,
                               const QColor &accent, bool focusRing) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity(enabled, pressed));
    p.fillPath(shape(rect), background(accent));
    p.setFont(font());
    p.setPen(foreground());
    p.drawText(rect.adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::AlignCenter | Qt::TextSingleLine, text);
    // Restoring first keeps the button's fading off the focus ring drawn next.
    p.restore();
    if (focusRing)
        FocusRing::paint(p, rect, kRadius);
}

// ---- RemovalStyledButton ----

RemovalStyledButton::RemovalStyledButton(bool toTrash, QWidget *parent) : FocusRingButton(parent)
{
    m_style.toTrash = toTrash;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The accent follows the theme at once.
    connect(&ThemeStore::shared(), &ThemeStore::themeChanged, this, qOverload<>(&QWidget::update));
}

void RemovalStyledButton::setToTrash(bool toTrash)
{
    if (m_style.toTrash == toTrash)
        return;
    m_style.toTrash = toTrash;
    // The hook runs after the flag is stored because the override reads toTrash().
    toTrashChanged();
    update();
}

QSize RemovalStyledButton::sizeHint() const { return RemovalButtonStyle::sizeFor(text()); }

void RemovalStyledButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_style.paint(p, QRectF(rect()), text(), isEnabled(), isDown(), ThemePaint::accent(ThemeStore::shared().theme()),
                  showsFocusRing());
}

// A press in a corner outside the curve does not count as a press on the button.
bool RemovalStyledButton::hitButton(const QPoint &pos) const { return shape(QRectF(rect())).contains(pos); }

// ---- RemovalButton ----

RemovalButton::RemovalButton(bool toTrash, std::function<void()> action, QWidget *parent)
    : RemovalStyledButton(toTrash, parent)
{
    // The base constructor sets the flag without calling the hook, so the first caption is set
    // here.
    setText(title(toTrash));
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QString RemovalButton::title(bool toTrash) { return toTrash ? tr("Move to Trash") : tr("Delete Permanently"); }

void RemovalButton::toTrashChanged()
{
    setText(title(toTrash()));
    updateGeometry();
}
