/*
 * Turns a safe-to-delete level into colour and words, and offers the button that starts the check
 * giving such levels. The banner takes its tint and sentence from the namespace functions, so
 * text, symbol and band agree. The button keeps no result of its own: a click calls check, and the
 * two change signals of SafetyCheck lead back to refresh, which reads the running state and the
 * verdicts again.
 */
#include "SafetyViews.h"

#include "Style.h"

#include <QCoreApplication>

namespace SafetyViews {

QColor tint(SafeToDelete::Level level)
{
    // Keep leaves the switch by break, so the return below also serves a value outside the
    // enumeration: it shows in red, like keep.
    switch (level) {
    case SafeToDelete::Level::safe:
        return Style::color(Style::Color::green);
    case SafeToDelete::Level::likelySafe:
        return Style::color(Style::Color::mint);
    case SafeToDelete::Level::review:
        return Style::color(Style::Color::orange);
    case SafeToDelete::Level::keep:
        break;
    }
    return Style::color(Style::Color::red);
}

QString rowTitle(SafeToDelete::Level level) { return SafeToDelete::title(level); }

QString summarySentence(SafeToDelete::Level level)
{
    switch (level) {
    case SafeToDelete::Level::safe:
        return QCoreApplication::translate("SafetySummary", "Everything here is safe to delete.");
    case SafeToDelete::Level::likelySafe:
        return QCoreApplication::translate("SafetySummary", "Everything here is probably safe to delete. Read the notes below.");
    case SafeToDelete::Level::review:
        return QCoreApplication::translate("SafetySummary", "Some items need a look before you delete them.");
    case SafeToDelete::Level::keep:
        break;
    }
    return QCoreApplication::translate("SafetySummary", "Some items shouldn’t be deleted. Deselect them first.");
}

} // namespace SafetyViews

// ---- SafetySummary, SafeToDeleteButton ----

#include "SafetyCheck.h"
#include "Spinner.h"
#include "Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

SafetySummary::SafetySummary(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_text = Style::plainLabel(QString(), Style::font(13, Style::Weight::medium), Style::color(Style::Color::green), this);
    m_text->setWordWrap(true);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Gives the two labels their first content, so both must exist by now.
    setLevel(SafeToDelete::Level::safe);
}

QString SafetySummary::text() const { return m_text->text(); }

void SafetySummary::setLevel(SafeToDelete::Level level)
{
    m_level = level;
    const QColor tint = SafetyViews::tint(level);
    m_text->setText(SafetyViews::summarySentence(level));
    Style::setTextColor(m_text, tint);
    m_icon->setPixmap(Symbols::pixmap(SafeToDelete::symbol(level), 14, tint, devicePixelRatioF()));
    // The band is painted by this widget from m_level, so a new level needs a repaint here besides
    // the new label contents.
    update();
}

void SafetySummary::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath band;
    band.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(band, Style::withOpacity(SafetyViews::tint(m_level), 0.12));
}

SafeToDeleteButton::SafeToDeleteButton(SafetyCheck &safety, std::function<QStringList()> paths, QWidget *parent)
    : QPushButton(tr("Safe to delete?"), parent), m_safety(safety)
{
    setAutoDefault(false);
    setToolTip(tr("Explains what each item is and whether removing it is safe. Checked on this Mac by Vellumo’s rules; with Apple Intelligence, you can also ask for a detailed explanation of each item."));
    // The paths are asked for at the click, not at construction, so the check gets the list of
    // that moment. An empty function gives an empty list.
    connect(this, &QPushButton::clicked, this, [this, paths = std::move(paths)] { m_safety.check(paths ? paths() : QStringList()); });
    connect(&m_safety, &SafetyCheck::runningChanged, this, &SafeToDeleteButton::refresh);
    connect(&m_safety, &SafetyCheck::verdictsChanged, this, &SafeToDeleteButton::refresh);
    refresh();
}

void SafeToDeleteButton::refresh()
{
    const bool running = m_safety.running();
    // Tests whether verdicts exist, not whether there are some: an empty map also keeps the button
    // disabled.
    setEnabled(!running && !m_safety.verdicts());
    // The timer id doubles as the "spinner shown" flag. A second signal during the same check
    // finds it set and starts no second timer.
    if (running && !m_spinnerTimer) {
        m_spinnerTimer = startTimer(100);
        drawSpinnerIcon();
    } else if (!running) {
        if (m_spinnerTimer)
            killTimer(m_spinnerTimer);
        m_spinnerTimer = 0;
        setIcon(Symbols::icon(VELLUMO_SYMBOL("checkmark.shield"), palette().color(QPalette::ButtonText)));
    }
}

void SafeToDeleteButton::drawSpinnerIcon()
{
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 2 this is 32 by 32 pixels, still drawn in 16 by 16 coordinates because the
    // ratio is set before the painter opens.
    QPixmap frame(QSize(16, 16) * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    Spinner::draw(p, QPointF(8, 8), 1.0, m_step);
    p.end();
    setIcon(QIcon(frame));
}

void SafeToDeleteButton::timerEvent(QTimerEvent *event)
{
    // The base class runs timers of its own, which must still reach it.
    if (event->timerId() != m_spinnerTimer)
        return QPushButton::timerEvent(event);
    m_step = (m_step + 1) % Spinner::kFrames;
    drawSpinnerIcon();
}
