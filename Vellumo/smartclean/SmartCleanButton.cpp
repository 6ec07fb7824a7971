/*
 * Puts a dome button above a status line and keeps both in step with a SmartCleaner. A click calls
 * the cleaner's start(), and its stateChanged signal comes back to refresh(), which sets the
 * enabled state, text, colour and busy ring from the cleaner's state. The dome calls paintLabel()
 * whenever it paints, and that reads the symbol, ring and angle afresh, so a change needs just a
 * repaint of the dome.
 */
#include "SmartCleanButton.h"

#include "DomeButton.h"
#include "SmartCleaner.h"
#include "Style.h"
#include "Symbols.h"
#include "ThemePaint.h"
#include "ThemeStore.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Dark ink with a half-point light emboss under it.
const QColor kInk = QColor::fromRgbF(0.03f, 0.14f, 0.11f);
const QColor kEmboss = QColor::fromRgbF(1, 1, 1, 0.25f);

// The line break in the text decides the layout: paintLabel() splits on it and centres each line
// by itself, so a translation has to keep it to get two lines.
QString domeText() { return SmartCleanButton::tr("Smart\nClean"); }

} // namespace

// The floor matters on small domes: at diameter 70 the fraction gives 9.1 and the result is 10,
// while at 104 it is 13.52.
qreal SmartCleanButton::textPixelSize(qreal diameter) { return std::max<qreal>(10, 0.13 * diameter); }

qreal SmartCleanButton::iconPixelSize(qreal diameter) { return 0.2 * diameter; }

SmartCleanButton::SmartCleanButton(qreal diameter, SmartCleaner &cleaner, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_cleaner(cleaner)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_dome = new DomeButton(diameter, this);
    m_dome->setToolTip(tr("Finds caches, logs, and developer build files that apps rebuild, and lists them so you can "
                          "choose what to delete (or move to the Trash, if you chose that in Settings). Skips apps "
                          "that are running."));
    m_dome->setAccessibleName(tr("Smart Clean"));
    m_dome->setLabel([this](QPainter &p, const QRectF &dome) { paintLabel(p, dome); });
    column->addWidget(m_dome, 0, Qt::AlignHCenter);

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_status->setFont(Style::font(10.5));
    // Lines are centred in the widest the line may be, and its height always fits them all.
    m_status->setFixedWidth(int(std::floor(2.2 * diameter)));
    m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    column->addWidget(m_status, 0, Qt::AlignHCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    // One turn every 0.9 s, restarted from 0 each time the ring appears.
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    // Each step stores the angle and repaints the dome, whose label function draws the ring at
    // that angle.
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        m_dome->update();
    });

    connect(m_dome, &QAbstractButton::clicked, &m_cleaner, &SmartCleaner::start);
    connect(&m_cleaner, &SmartCleaner::stateChanged, this, &SmartCleanButton::refresh);
    connect(&ThemeStore::shared(), &ThemeStore::themeChanged, this, &SmartCleanButton::refresh);
    // The cleaner may already be busy or done when this button is built, and no signal would
    // announce that.
    refresh();
}

QString SmartCleanButton::symbolName() const
{
    return m_cleaner.state().kind == SmartCleaner::State::Kind::done ? VELLUMO_SYMBOL("checkmark")
                                                                      : VELLUMO_SYMBOL("sparkles");
}

bool SmartCleanButton::ringShown() const { return m_cleaner.state().isBusy(); }

void SmartCleanButton::refresh()
{
    const SmartCleaner::State &state = m_cleaner.state();
    const QString text = m_cleaner.statusText();
    // Disabled while busy, so a click cannot call start() again during a run.
    m_dome->setEnabled(!state.isBusy());
    m_dome->setAccessibleDescription(text);
    m_status->setText(text);
    // The label wraps at a fixed width, so its height depends on the text and is worked out again
    // after each change.
    m_status->setMinimumHeight(m_status->heightForWidth(m_status->width()));
    QColor colour = Style::color(Style::Color::secondaryText);
    // The accent colour depends on the theme, which is why a theme change also leads here.
    if (state.kind == SmartCleaner::State::Kind::done)
        colour = ThemePaint::accent(ThemeStore::shared().theme());
    else if (state.kind == SmartCleaner::State::Kind::failed)
        colour = Style::color(Style::Color::orange);
    Style::setTextColor(m_status, colour);

    // Checking the animation's own state keeps a refresh in the middle of a run, from a theme
    // change for instance, from throwing the ring back to 0.
    if (state.isBusy() && m_spin->state() != QAbstractAnimation::Running) {
        m_angle = 0;
        m_spin->start();
    } else if (!state.isBusy() && m_spin->state() != QAbstractAnimation::Stopped) {
        m_spin->stop();
        m_angle = 0;
    }
    // The symbol can change without any property of the dome changing, so the repaint is asked for
    // here.
    m_dome->update();
}

void SmartCleanButton::paintLabel(QPainter &p, const QRectF &dome) const
{
    const qreal d = m_diameter;
    p.save();
    if (ringShown()) {
        // An arc of 0.28 of the circle, inset 0.07 × diameter, turning about the dome's centre.
        const QRectF ring = dome.adjusted(0.07 * d, 0.07 * d, -0.07 * d, -0.07 * d);
        // A nested save, so the turning of the ring does not carry over to the icon and text drawn
        // after it.
        p.save();
        p.translate(ring.center());
        p.rotate(m_angle);
        QPen pen(QColor::fromRgbF(0, 0, 0, 0.45f), 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF arc(-ring.width() / 2, -ring.height() / 2, ring.width(), ring.height());
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one
        // starts at twelve o'clock and runs clockwise for 100.8 degrees, passed as -1613.
        p.drawArc(arc, 90 * 16, -int(std::round(0.28 * 360 * 16)));
        p.restore();
    }

    // The text shrinks to fit 0.62 × diameter, but never below 80 % of its size.
    const qreal maxWidth = 0.62 * d;
    qreal size = textPixelSize(d);
    QFont font = Style::font(size, Style::Weight::bold);
    const QStringList lines = domeText().split(QLatin1Char('\n'));
    auto widest = [&lines](const QFontMetricsF &fm) {
        qreal w = 0;
        for (const QString &line : lines)
            w = std::max(w, fm.horizontalAdvance(line));
        return w;
    };
    if (const qreal w = widest(QFontMetricsF(font)); w > maxWidth) {
        // At diameter 104 the limit is 64.48 and the size 13.52. A widest line of 80 gives about
        // 10.9, just above the floor of 10.82.
        size = std::max(0.8 * size, size * maxWidth / w);
        font = Style::font(size, Style::Weight::bold);
    }
    const QFontMetricsF fm(font);
    // Lines sit 2 units closer than the font's own spacing; textHeight uses the same step, so the
    // block stays centred.
    const qreal lineStep = fm.lineSpacing() - 2;
    const qreal iconSize = iconPixelSize(d);
    const qreal textHeight = fm.height() + lineStep * (lines.size() - 1);
    const qreal total = iconSize + 1 + textHeight;
    // Icon, a gap of 1 and the text are centred as one block, and y then moves down through it.
    qreal y = dome.center().y() - total / 2;

    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int iconPx = int(std::round(iconSize));
    const QPointF iconAt(dome.center().x() - iconPx / 2.0, y);
    // The light copy goes first and half a unit lower, so the ink covers all but its lower edge.
    // The text below is drawn the same way.
    p.drawPixmap(iconAt + QPointF(0, 0.5), Symbols::pixmap(symbolName(), iconPx, kEmboss, dpr));
    p.drawPixmap(iconAt, Symbols::pixmap(symbolName(), iconPx, kInk, dpr));
    y += iconSize + 1;

    p.setFont(font);
    for (const QString &line : lines) {
        const qreal x = dome.center().x() - fm.horizontalAdvance(line) / 2;
        // drawText() places text by its baseline, while y is the top of the line.
        const qreal baseline = y + fm.ascent();
        p.setPen(kEmboss);
        p.drawText(QPointF(x, baseline + 0.5), line);
        p.setPen(kInk);
        p.drawText(QPointF(x, baseline), line);
        y += lineStep;
    }
    p.restore();
}
