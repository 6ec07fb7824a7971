/*
 * Builds a fixed-width card with three meters, a busiest-process line and a clean button, and
 * keeps it in step with the status model. The constructor lays out the widgets, connects six of
 * the model's change signals to scheduleRefresh and fills the card once. Both signal-driven
 * updates and direct calls end in refresh, because m_refresh has it as its callback. refresh reads
 * the model, lets StatusMeters turn the figures into texts and fractions, and writes these to the
 * rows. The model is held by reference, so it must stay alive while the view can refresh.
 */
#include "MiniMonitorView.h"

#include "Brand.h"
#include "DisplayText.h"
#include "Material.h"
#include "MeterRow.h"
#include "SizeAtWidth.h"
#include "StatusMeters.h"
#include "StatusModel.h"
#include "Style.h"
#include "Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

MiniMonitorView::MiniMonitorView(StatusModel &status, std::function<QColor()> accent,
                                 std::function<QWidget *(int, QWidget *)> smartClean, QWidget *parent)
    : QWidget(parent), m_status(status), m_accent(std::move(accent))
{
    setFixedWidth(kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *logo = new QLabel(this);
    // Scaled to device pixels, so at a ratio of 2 the pixmap is up to 40 by 40. It carries no
    // ratio of its own, so setScaledContents below is what fits it into the 20 by 20 label.
    logo->setPixmap(QPixmap::fromImage(Brand::logo().scaled(QSize(20, 20) * devicePixelRatioF(), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation)));
    logo->setFixedSize(20, 20);
    logo->setScaledContents(true);
    header->addWidget(logo);
    header->addWidget(Style::plainLabel(QStringLiteral("Vellumo"), Style::font(11, Style::Weight::semibold),
                                        Style::color(Style::Color::primaryText), this));
    header->addStretch(1);
    m_close = new QToolButton(this);
    m_close->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), Style::color(Style::Color::secondaryText)));
    m_close->setIconSize(QSize(14, 14));
    m_close->setAutoRaise(true);
    m_close->setToolTip(tr("Hide the floating monitor"));
    m_close->setAccessibleName(tr("Hide the floating monitor"));
    m_close->setFocusPolicy(Qt::NoFocus);
    // The view does not hide itself: the click is only passed on as a signal.
    connect(m_close, &QToolButton::clicked, this, &MiniMonitorView::closeRequested);
    header->addWidget(m_close);
    layout->addLayout(header);

    m_storage = new MeterRow(QStringLiteral("internaldrive"), tr("Storage"), this);
    m_cpu = new MeterRow(QStringLiteral("cpu"), tr("CPU"), this);
    m_memory = new MeterRow(QStringLiteral("memorychip"), tr("Memory"), this);
    layout->addWidget(m_storage);
    layout->addWidget(m_cpu);
    layout->addWidget(m_memory);

    m_busiest = Style::plainLabel(QString(), Style::font(10), Style::color(Style::Color::secondaryText), this);
    layout->addWidget(m_busiest);

    layout->addSpacing(4);
    // The button takes the row's width and centres itself, so its caption wraps at the width
    // the height was measured for.
    if (QWidget *button = smartClean ? smartClean(70, this) : nullptr) {
        layout->addWidget(button);
    } else {
        // Until the Smart Clean button is wired in, its place is kept.
        button = new QWidget(this);
        button->setObjectName(QStringLiteral("smartCleanPlaceholder"));
        button->setFixedSize(70, 70);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }

    // One loop can connect them because these signals share a single member-pointer type.
    for (auto signal : {&StatusModel::availableChanged, &StatusModel::capacityChanged, &StatusModel::cpuChanged,
                        &StatusModel::activeMemoryChanged, &StatusModel::topCPUChanged, &StatusModel::usedFractionChanged})
        connect(&m_status, signal, this, &MiniMonitorView::scheduleRefresh);
    refresh();
}

QString MiniMonitorView::busiestText(StatusModel &status)
{
    const QList<ResourceRow> top = status.topCPU();
    // Only the first row counts: if it has no CPU figure the text is empty, even when a later row
    // has one. A figure of 36.6 is printed as 37%.
    if (top.isEmpty() || !top.first().cpu)
        return {};
    return tr("Busiest: ") + DisplayText::isolated(top.first().name) + QStringLiteral(" · ") + QString::asprintf("%.0f%%", *top.first().cpu);
}

void MiniMonitorView::scheduleRefresh()
{
    m_refresh.schedule();
}

void MiniMonitorView::refresh()
{
    // This run reads the current figures, so a refresh still scheduled would only repeat it.
    m_refresh.cancel();
    using namespace StatusMeters;
    // Asked for on each refresh, so a changed accent shows with the next one.
    const QColor accent = m_accent ? m_accent() : QColor(Qt::cyan);
    const Meter storage = StatusMeters::storage(Form::monitor, m_status.available(), m_status.capacity(), m_status.usedFraction());
    const Meter cpu = StatusMeters::cpu(Form::monitor, m_status.cpu());
    const Meter memory = StatusMeters::memory(Form::monitor, m_status.activeMemory(), m_status.physicalMemory());
    for (auto [row, meter] : {std::pair{m_storage, storage}, {m_cpu, cpu}, {m_memory, memory}}) {
        row->setValue(meter.value);
        row->setFraction(meter.fraction);
        row->setAccent(accent);
    }
    const QString busiest = busiestText(m_status);
    // One line, cut at its end.
    m_busiest->setText(QFontMetrics(m_busiest->font()).elidedText(busiest, Qt::ElideRight, kWidth - 28));
    m_busiest->setToolTip(Style::plainToolTip(busiest));
    // A hidden label takes no room in the layout, so the card's height depends on this.
    m_busiest->setVisible(!busiest.isEmpty());
}

QSize MiniMonitorView::sizeHint() const
{
    return sizeAtWidth(layout(), kWidth);
}

void MiniMonitorView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Material::paint(p, *this, 16);
}
