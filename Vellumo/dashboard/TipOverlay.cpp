/*
 * Keeps one tip widget per host and moves it between shown and hidden. The tip is created on the
 * first show and then reused, with an opacity effect and a fade animation that it owns. m_shown
 * holds the wanted state, not what is on screen: during a fade-out it is already false while the
 * tip is still visible. A filter on the host takes the tip away when the host is hidden or gets
 * another parent.
 */
#include "TipOverlay.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace {
bool g_animated = true;
constexpr int kFadeMs = 120;
} // namespace

TipOverlay::TipOverlay(QWidget *host) : QObject(host), m_host(host)
{
    host->installEventFilter(this);
}

TipOverlay::~TipOverlay()
{
    // The tip is a child of the window, not of the host, so it would outlive the overlay. If the
    // window has already deleted it, the QPointer is null and this does nothing.
    delete m_tip.data();
}

void TipOverlay::setAnimated(bool animated) { g_animated = animated; }

QPointF TipOverlay::tipOrigin(QPointF pointer)
{
    return pointer + QPointF(kPointerOffset, kPointerOffset);
}

void TipOverlay::show(QPointF pointer, const ChartTipContent &content)
{
    QWidget *window = m_host->window();
    if (!m_tip) {
        m_tip = new ChartTip(window);
        auto *effect = new QGraphicsOpacityEffect(m_tip);
        effect->setOpacity(1.0);
        m_tip->setGraphicsEffect(effect);
        m_fade = new QPropertyAnimation(effect, "opacity", m_tip);
        m_fade->setDuration(kFadeMs);
        // This fires at the end of a fade-in too; m_shown tells the two apart. The tip as context
        // ends the connection with it.
        connect(m_fade, &QPropertyAnimation::finished, m_tip, [this] {
            if (!m_shown && m_tip)
                m_tip->hide();
        });
    } else if (m_tip->parentWidget() != window) {
        m_tip->setParent(window);
    }
    m_tip->setContent(content);
    const QPoint origin = m_host->mapTo(window, tipOrigin(pointer).toPoint());
    // The widget is larger than its card by the shadow margin, so it moves back by that much to
    // put the card's corner on the origin.
    m_tip->move(origin - QPoint(ChartTip::shadowMargin(), ChartTip::shadowMargin()));
    m_tip->raise();
    // While the tip is shown, further calls just update and move it, so following the pointer does
    // not restart the fade.
    if (!m_shown) {
        m_shown = true;
        auto *effect = static_cast<QGraphicsOpacityEffect *>(m_tip->graphicsEffect());
        m_fade->stop();
        if (g_animated) {
            // A show during a fade-out carries on from the current opacity instead of flashing
            // from 0.
            m_fade->setStartValue(m_tip->isVisible() ? effect->opacity() : 0.0);
            m_fade->setEndValue(1.0);
            m_fade->start();
        } else {
            effect->setOpacity(1.0);
        }
        m_tip->show();
    }
}

void TipOverlay::hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    if (!m_tip)
        return;
    m_fade->stop();
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_tip->graphicsEffect());
    // With the host hidden there is nothing to fade over, so the tip goes at once.
    if (g_animated && m_tip->isVisible() && m_host->isVisible()) {
        m_fade->setStartValue(effect->opacity());
        m_fade->setEndValue(0.0);
        m_fade->start();
    } else {
        m_tip->hide();
    }
}

bool TipOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && (event->type() == QEvent::Hide || event->type() == QEvent::ParentChange))
        hide();
    return QObject::eventFilter(watched, event);
}
