/*
 * Animates a round button whose pressed look follows a damped spring instead of jumping. The
 * pressed and released signals start a timer, each tick moves m_press towards the target read from
 * isDown(), and paintEvent hands that value to m_style, which draws the dome. The timer stops
 * itself once the spring has come to rest.
 */
#include "DomeButton.h"

#include "ThemePaint.h"
#include "ThemeStore.h"

#include <QPainter>
#include <QTimerEvent>

#include <cmath>
#include <numbers>

namespace {

// A spring of response 0.22 s and damping fraction 0.65.
constexpr double kOmega = 2 * std::numbers::pi / 0.22;
constexpr double kDamping = 0.65;

} // namespace

DomeButton::DomeButton(qreal diameter, QWidget *parent) : FocusRingButton(parent), m_style(diameter)
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::pressed, this, &DomeButton::pressTargetChanged);
    connect(this, &QAbstractButton::released, this, &DomeButton::pressTargetChanged);
    connect(&ThemeStore::shared(), &ThemeStore::themeChanged, this, qOverload<>(&QWidget::update));
}

void DomeButton::setLabel(DomeButtonStyle::Label label)
{
    m_label = std::move(label);
    update();
}

QSize DomeButton::sizeHint() const
{
    const int side = int(std::ceil(m_style.diameter()));
    return {side, side};
}

bool DomeButton::hitButton(const QPoint &pos) const { return m_style.hits(QPointF(pos)); }

void DomeButton::pressTargetChanged()
{
    // Restarting the clock makes the first tick measure from this change, not from the end of an
    // earlier animation. Position and velocity are kept, so a release halfway through a press
    // turns round without a jump.
    m_clock.restart();
    m_spring.start(16, this);
}

void DomeButton::settle()
{
    m_spring.stop();
    m_press = isDown() ? 1 : 0;
    m_velocity = 0;
    update();
}

void DomeButton::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_spring.timerId()) {
        FocusRingButton::timerEvent(event);
        return;
    }
    const double target = isDown() ? 1 : 0;
    // A stall counts as at most 0.05 s, which the loop covers in twelve steps of 0.004 s and one
    // of 0.002 s.
    double elapsed = std::min(m_clock.restart() / 1000.0, 0.05);
    // Small fixed steps keep the integration stable whatever the timer's jitter.
    while (elapsed > 0) {
        const double dt = std::min(elapsed, 0.004);
        const double force = -kOmega * kOmega * (m_press - target) - 2 * kDamping * kOmega * m_velocity;
        m_velocity += force * dt;
        m_press += m_velocity * dt;
        elapsed -= dt;
    }
    // Both must be small: a spring swinging through its target is close to it but still moving.
    if (std::abs(m_press - target) < 0.001 && std::abs(m_velocity) < 0.01) {
        m_press = target;
        m_velocity = 0;
        m_spring.stop();
    }
    update();
}

void DomeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal d = m_style.diameter();
    const QPointF topLeft((width() - d) / 2, (height() - d) / 2);
    m_style.paint(p, topLeft, m_press, ThemePaint::accent(ThemeStore::shared().theme()), m_label);
    paintFocusRing(p, QRectF(topLeft, QSizeF(d, d)), d / 2.0);
}
