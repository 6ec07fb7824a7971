/*
 * Shows how full the volume is as a ring, as figures and, past the alert limit, as a warning line.
 * The constructor builds the layout once with empty value labels, and refresh() fills them from
 * the model and the alert rule. Changes of capacity, available space or the rule go through
 * schedule(), while the constructor calls refresh() directly. StorageGauge has no link to the
 * model: it draws the last values that set() gave it. The hover tip instead reads the model
 * whenever its closure runs.
 */
#include "StorageHeader.h"

#include "ByteCountFormatter.h"
#include "ChartPalette.h"
#include "HoverTip.h"
#include "Model.h"
#include "OverviewFigures.h"
#include "SmartCleanButtonPlaceholder.h"
#include "Style.h"
#include "Symbols.h"

#include <QConicalGradient>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kGaugeSide = 180;
// Free space between the ring's outer edge and the widget's edge, so the widget is 180 + 2 * 8 =
// 196 px square.
constexpr int kGaugePadding = 8;
constexpr qreal kRingWidth = 17;
constexpr qreal kSmartCleanDiameter = 104;

// The Smart Clean dome button goes here once it is part of the app.
QWidget *makeSmartCleanButton(QWidget *parent)
{
    return new SmartCleanButtonPlaceholder(kSmartCleanDiameter, parent);
}

QLabel *label(const QFont &font, Style::Color color, QWidget *parent)
{
    return Style::plainLabel(QString(), font, Style::color(color), parent);
}

} // namespace

// ---- StorageGauge ----

StorageGauge::StorageGauge(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kGaugeSide + 2 * kGaugePadding, kGaugeSide + 2 * kGaugePadding);
    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(5);
    stack->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(22, 22);
    stack->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_available = label(Style::font(27, Style::Weight::semibold), Style::Color::primaryText, this);
    m_available->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_available, 0, Qt::AlignHCenter);
    auto *word = Style::plainLabel(tr("available"), Style::font(12), Style::color(Style::Color::secondaryText), this);
    stack->addWidget(word, 0, Qt::AlignHCenter);
    stack->addStretch(1);
}

// The icon is rendered here with the colour and pixel ratio of this moment, while paintEvent()
// looks up the ring's colours at each paint. A new accent reaches the icon only through another
// call.
void StorageGauge::set(double fraction, bool pastLimit, const QString &available)
{
    m_fraction = fraction;
    m_pastLimit = pastLimit;
    m_available->setText(available);
    const QString symbol = pastLimit ? VELLUMO_SYMBOL("externaldrive.badge.exclamationmark") : VELLUMO_SYMBOL("internaldrive");
    const QColor tint = pastLimit ? Style::color(Style::Color::orange) : Dashboard::accent();
    m_icon->setPixmap(Symbols::pixmap(symbol, 22, tint, devicePixelRatioF()));
    update();
}

QString StorageGauge::availableText() const { return m_available->text(); }

void StorageGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path lies half a ring width further in: 8 + 8.5 = 16.5
    // px. The stroke then fills the band from 8 to 25 px from the edge.
    const qreal inset = kGaugePadding + kRingWidth / 2;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Style::white(0.07), kRingWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(ring);

    // NaN would pass through std::clamp unchanged, so it's turned into 0 first. Values outside 0
    // to 1 are limited, so 1.2 draws a full ring.
    const double covered = std::clamp(std::isnan(m_fraction) ? 0.0 : m_fraction, 0.0, 1.0);
    if (covered <= 0)
        return;
    // Qt's conical gradient runs counter-clockwise; the ring fills clockwise from 12 o'clock,
    // so the colours are laid out backwards from there.
    QList<QColor> colors;
    if (m_pastLimit)
        colors = {Style::color(Style::Color::orange), Style::color(Style::Color::red)};
    else
        colors = {Dashboard::accent(), Style::color(Style::Color::cyan), Style::color(Style::Color::indigo),
                  Style::color(Style::Color::purple)};
    QConicalGradient gradient(ring.center(), 90);
    // The first colour lands at position 1 and the last at 0. With four colours the stops are 1,
    // 2/3, 1/3 and 0, so the second one sits 120° clockwise from the top. The division needs at
    // least two colours.
    for (qsizetype i = 0; i < colors.size(); ++i)
        gradient.setColorAt(1.0 - qreal(i) / qreal(colors.size() - 1), colors[i]);
    p.setPen(QPen(QBrush(gradient), kRingWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, with negative spans running clockwise. A
    // fraction of 0.5 gives -2880, half a turn.
    p.drawArc(ring, 90 * 16, -qRound(covered * 360 * 16));
}

// ---- StorageHeader ----

StorageHeader::StorageHeader(AppModel &model, std::function<StorageAlertRule()> alertRule,
                             const std::function<void(QObject *, std::function<void()>)> &observeAlertRule, QWidget *parent)
    : OverviewPart(parent), m_model(model), m_alertRule(std::move(alertRule))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(22, 22, 22, 22);
    row->setSpacing(30);

    m_gauge = new StorageGauge(this);
    row->addWidget(m_gauge, 0, Qt::AlignVCenter);
    // The closure works out the figures and the alert state anew on each call, so the tip doesn't
    // depend on what refresh() last wrote.
    m_tip = HoverTip::attach(m_gauge, [this] {
        const OverviewFigures::Storage s = OverviewFigures::storage(m_model.capacity(), m_model.available());
        ChartTipContent tip;
        tip.color = isPastAlertLimit() ? Style::color(Style::Color::orange) : Dashboard::accent();
        tip.title = tr("%1% used").arg(s.percent);
        tip.lines = {tr("%1 used").arg(ByteCountFormatter::file(s.used)),
                     tr("%1 available").arg(ByteCountFormatter::file(m_model.available())),
                     tr("%1 capacity").arg(ByteCountFormatter::file(m_model.capacity()))};
        return std::optional(tip);
    });

    auto *column = new QVBoxLayout;
    column->setSpacing(14);
    QFont overlineFont = Style::font(10, Style::Weight::medium, Style::Design::monospaced);
    overlineFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    m_overline = Style::plainLabel(tr("ROOM FOR WHAT’S NEXT"), overlineFont, Dashboard::accent(), this);
    column->addWidget(m_overline);
    column->addWidget(Style::plainLabel(tr("Less clutter.\nMore possibilities."), Style::font(30, Style::Weight::semibold),
                                        Style::color(Style::Color::primaryText), this));

    auto *figures = new QHBoxLayout;
    figures->setSpacing(24);
    // Builds one title and value column and hands the new value label back through the reference,
    // which is how m_used, m_capacity and m_percent get set.
    const auto figure = [&](const QString &title, QLabel *&value) {
        auto *stack = new QVBoxLayout;
        stack->setSpacing(4);
        stack->addWidget(Style::plainLabel(title, Style::font(11), Style::color(Style::Color::secondaryText), this));
        value = label(Style::font(15, Style::Weight::medium), Style::Color::primaryText, this);
        stack->addWidget(value);
        figures->addLayout(stack);
    };
    figure(tr("Used"), m_used);
    figure(tr("Capacity"), m_capacity);
    figure(tr("Used %"), m_percent);
    figures->addStretch(1);
    column->addLayout(figures);

    // The icon and the text share one parent widget so that a single setVisible() hides both, and
    // the layout then gives the row no room.
    m_alertRow = new QWidget(this);
    auto *alert = new QHBoxLayout(m_alertRow);
    alert->setContentsMargins(0, 0, 0, 0);
    alert->setSpacing(6);
    m_alertIcon = new QLabel(m_alertRow);
    m_alertIcon->setPixmap(Symbols::pixmap(VELLUMO_SYMBOL("exclamationmark.triangle.fill"), 12, Style::color(Style::Color::orange),
                                           devicePixelRatioF()));
    alert->addWidget(m_alertIcon);
    m_alertText = label(Style::font(12, Style::Weight::medium), Style::Color::orange, m_alertRow);
    alert->addWidget(m_alertText, 1);
    column->addWidget(m_alertRow);
    row->addLayout(column, 1);

    row->addSpacing(20 - row->spacing() > 0 ? 20 - row->spacing() : 0);
    auto *smartClean = new QWidget(this);
    smartClean->setFixedWidth(220);
    auto *frame = new QHBoxLayout(smartClean);
    frame->setContentsMargins(0, 0, 8, 0);
    frame->addWidget(makeSmartCleanButton(smartClean), 0, Qt::AlignCenter);
    row->addWidget(smartClean, 0, Qt::AlignVCenter);

    connect(&model, &AppModel::capacityChanged, this, &StorageHeader::schedule);
    connect(&model, &AppModel::availableChanged, this, &StorageHeader::schedule);
    observeAlertRule(this, [this] { schedule(); });
    // Runs last because it uses the gauge, the tip and the labels, whose pointers have no value
    // before they are built.
    refresh();
}

// Asks for the rule on each call and calls m_alertRule without a check, so the constructor must be
// given a real function.
bool StorageHeader::isPastAlertLimit() const
{
    return StorageAlerts::isTriggered(m_alertRule(), m_model.capacity(), m_model.available());
}

QString StorageHeader::usedText() const { return m_used->text(); }
QString StorageHeader::capacityText() const { return m_capacity->text(); }
QString StorageHeader::percentText() const { return m_percent->text(); }

void StorageHeader::refresh()
{
    const OverviewFigures::Storage s = OverviewFigures::storage(m_model.capacity(), m_model.available());
    // Worked out once, so the ring's colours and the alert row can't disagree within one refresh.
    const bool past = isPastAlertLimit();
    m_gauge->set(s.fraction, past, ByteCountFormatter::file(m_model.available()));
    m_tip->refresh();
    // The overline got its accent when it was built, so it's recoloured here to follow the theme.
    Style::setTextColor(m_overline, Dashboard::accent());
    m_used->setText(ByteCountFormatter::file(s.used));
    m_capacity->setText(ByteCountFormatter::file(m_model.capacity()));
    m_percent->setText(tr("%1%").arg(s.percent));
    m_alertRow->setVisible(past);
    if (past)
        m_alertText->setText(tr("Past your alert limit: storage is %1.").arg(StorageAlerts::ruleSummary(m_alertRule())));
}

void StorageHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(shape, Style::white(0.04));
}
