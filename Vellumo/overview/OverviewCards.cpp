/*
 * Builds the contents of the dashboard's cards: clean-up, live activity, applications, largest
 * files and the folder explorer. Each card makes its fixed widgets once in its constructor,
 * connects the model's change signals to schedule, then calls refresh directly so that it has
 * content before the first signal. refresh reads the model's current state and rebuilds the rows
 * that vary. Button clicks go the other way: they ask the model to scan, load or change page and
 * leave the redraw to the signals. The donut cards share a base that holds the donut, legend,
 * footer and button.
 */
#include "OverviewCards.h"

#include "ByteCountFormatter.h"
#include "DisplayText.h"
#include "ChartPalette.h"
#include "ChildLookup.h"
#include "DonutChart.h"
#include "ElidedLabel.h"
#include "FittingLabel.h"
#include "HoverTip.h"
#include "LargeFileSetting.h"
#include "LegendRow.h"
#include "Model.h"
#include "OverviewFigures.h"
#include "Paths.h"
#include "PillButton.h"
#include "RingGauge.h"
#include "StatusModel.h"
#include "Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kDonutSide = 120;

// Wrapping is off unless asked for: placeholders and status sentences wrap, while footers stay on
// one line.
QLabel *secondary(const QString &text, QWidget *parent, bool wrap = false)
{
    QLabel *label = Style::plainLabel(text, Style::font(11), Style::color(Style::Color::secondaryText), parent);
    label->setWordWrap(wrap);
    return label;
}

// A 120 px donut whose middle holds a figure that shrinks to fit over a small caption.
DonutChart *donutWithCentre(QWidget *parent, FittingLabel *&figure, QLabel *&word, qreal figureSize, const QString &caption)
{
    auto *donut = new DonutChart(parent);
    donut->setFixedSize(kDonutSide, kDonutSide);
    auto *centre = new QWidget;
    auto *stack = new QVBoxLayout(centre);
    // With 18 px on each side, a centre as wide as the 120 px donut leaves 84 px for the figure,
    // which is why long figures have to shrink.
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(0);
    stack->addStretch(1);
    figure = new FittingLabel(centre);
    figure->setFont(Style::font(figureSize, Style::Weight::semibold));
    figure->setColor(Style::color(Style::Color::primaryText));
    stack->addWidget(figure);
    word = Style::plainLabel(caption, Style::font(9), Style::color(Style::Color::secondaryText), centre);
    word->setAlignment(Qt::AlignCenter);
    stack->addWidget(word);
    stack->addStretch(1);
    donut->setCenter(centre);
    return donut;
}

// Empties a layout and deletes its widgets at once, so old rows are gone before new ones are
// added. It deletes only widgets placed directly in the layout; a row with several parts must
// therefore be one widget that owns them.
void clear(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// The count a word under a figure agrees with: the figure's, or many while there is none ("—").
int wordCount(const std::optional<qint64> &figure) { return figure ? int(*figure) : 2; }

QString cpuFigure(const std::optional<double> &cpu)
{
    // Rounds to a whole percent, so 12.6 gives "13%"; a missing reading gives a dash, not a
    // misleading 0%.
    return cpu ? QString::asprintf("%.0f%%", *cpu) : QStringLiteral("—");
}

} // namespace

// ---- chart cards ----

ChartCardContent::ChartCardContent(qreal figureSize, const QString &caption, QWidget *parent) : OverviewPart(parent)
{
    m_donut = donutWithCentre(this, m_figure, m_caption, figureSize, caption);
    // The button runs action(), which each derived card supplies. It is called on a click, not
    // during construction, when the derived part would not exist yet.
    m_button = new PillButton(QString(), [this] { action(); }, this);

    // The chart row (donut and legend column), a flexible space, and the footer row.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *chart = new QHBoxLayout;
    chart->setSpacing(18);
    chart->addWidget(m_donut, 0, Qt::AlignVCenter);
    m_legend = new QVBoxLayout;
    m_legend->setSpacing(7);
    auto *legendHolder = new QVBoxLayout;
    // The stretches above and below keep the legend centred beside the donut, however many rows it
    // has.
    legendHolder->addStretch(1);
    legendHolder->addLayout(m_legend);
    legendHolder->addStretch(1);
    chart->addLayout(legendHolder, 1);
    column->addLayout(chart);
    // Takes up spare height so that the footer stays at the bottom of the card.
    column->addStretch(1);
    auto *footerRow = new QHBoxLayout;
    m_footer = secondary(QString(), this);
    footerRow->addWidget(m_footer, 0, Qt::AlignVCenter);
    footerRow->addStretch(1);
    footerRow->addWidget(m_button, 0, Qt::AlignVCenter);
    column->addLayout(footerRow);
}

// Replaces the whole legend. A non-empty placeholder wins: it becomes the only line, and the
// heading and segments are ignored. An empty heading is left out instead of taking up a blank
// line.
void ChartCardContent::setLegend(const QList<ChartSegment> &segments, const QString &heading, const QString &placeholder)
{
    clear(m_legend);
    if (!placeholder.isEmpty()) {
        m_legend->addWidget(secondary(placeholder, this, true));
        return;
    }
    if (!heading.isEmpty()) {
        auto *line = new ElidedLabel(heading, Qt::ElideRight, this);
        line->setFont(Style::font(11, Style::Weight::semibold));
        line->setColor(Style::color(Style::Color::primaryText));
        m_legend->addWidget(line);
    }
    for (const ChartSegment &s : segments)
        m_legend->addWidget(new LegendRow(s, this));
}

QString ChartCardContent::centreText() const { return m_figure->text(); }
QString ChartCardContent::captionText() const { return m_caption->text(); }
QString ChartCardContent::footerText() const { return m_footer->text(); }

// Reads the text back from the widgets in display order, so it reports what the legend holds and
// not what the model says. A legend row gives "label | detail"; a heading or placeholder gives its
// text alone.
QStringList ChartCardContent::legendTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_legend->count(); ++i) {
        QWidget *w = m_legend->itemAt(i)->widget();
        if (auto *row = qobject_cast<LegendRow *>(w))
            texts << row->segment().label + QStringLiteral(" | ") + row->segment().detail;
        else if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        else if (auto *elided = qobject_cast<ElidedLabel *>(w))
            texts << elided->text();
    }
    return texts;
}

// ---- Clean up ----

CleanupCardContent::CleanupCardContent(AppModel &model, QWidget *parent)
    : ChartCardContent(14, tr("to review"), parent), m_model(model)
{
    // The braced list deduces a single pointer type, so these signals must share one signature. A
    // signal with other parameters needs its own connect.
    for (auto signal : {&AppModel::groupsChanged, &AppModel::junkScannedChanged, &AppModel::busyChanged})
        connect(&model, signal, this, &CleanupCardContent::schedule);
    refresh();
}

// Before the first scan the button starts one and the page stays as it is. After it, the button
// opens the clean-up page, and does nothing if that page is already showing.
void CleanupCardContent::action()
{
    if (!m_model.junkScanned())
        m_model.scanJunk();
    else if (m_model.page() != Page::cleanup)
        m_model.setPage(Page::cleanup);
}

void CleanupCardContent::refresh()
{
    const bool scanned = m_model.junkScanned();
    const QList<ChartSegment> segments = OverviewFigures::cleanupSegments(m_model.groups());
    m_donut->setSegments(segments);
    // A dash until a scan has finished, so that "not scanned" cannot be read as a total of zero.
    m_figure->setText(scanned ? ByteCountFormatter::file(m_model.junkTotal()) : QStringLiteral("—"));
    setLegend(segments, QString(), scanned ? QString() : tr("Caches, logs, developer data, backups, and old installers."));
    m_footer->setText(scanned ? tr("%n items found", nullptr, int(OverviewFigures::itemsFound(m_model.groups())))
                              : tr("Nothing is removed without your review."));
    m_button->setText(scanned ? tr("Review") : tr("Scan now"));
    // The label changes between "Review" and "Scan now", so the layout must ask for the button's
    // size again.
    m_button->updateGeometry();
    // Applies to both labels: while the model is busy, "Review" is disabled too.
    m_button->setEnabled(!m_model.busy());
}

// ---- Activity ----

ActivityCardContent::ActivityCardContent(StatusModel &status, QWidget *parent) : OverviewPart(parent), m_status(status)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(18);
    const auto ring = [this, row](const QString &caption) {
        auto *gauge = new RingGauge(this);
        gauge->setFixedSize(84, 84);
        gauge->setLineWidth(9);
        gauge->setCaption(caption);
        row->addWidget(gauge, 0, Qt::AlignVCenter);
        return gauge;
    };
    m_cpu = ring(tr("CPU"));
    m_memory = ring(tr("Memory"));
    // The tips get functions, not fixed text, so they read the status model whenever they are
    // asked for content. They must be attached before the first refresh(), which uses both tip
    // pointers.
    m_cpuTip = HoverTip::attach(m_cpu, [this] { return std::optional(cpuTipContent()); });
    m_memoryTip = HoverTip::attach(m_memory, [this] { return std::optional(memoryTipContent()); });

    auto *busiestColumn = new QVBoxLayout;
    busiestColumn->setSpacing(6);
    busiestColumn->addStretch(1);
    busiestColumn->addWidget(Style::plainLabel(tr("BUSIEST APPS"), Style::font(9, Style::Weight::medium, Style::Design::monospaced),
                                               Style::color(Style::Color::secondaryText), this));
    m_busiest = new QVBoxLayout;
    m_busiest->setSpacing(6);
    busiestColumn->addLayout(m_busiest);
    busiestColumn->addStretch(1);
    row->addLayout(busiestColumn, 1);
    column->addLayout(row);
    column->addStretch(1);
    m_summary = secondary(QString(), this);
    column->addWidget(m_summary);

    for (auto signal : {&StatusModel::cpuChanged, &StatusModel::activeMemoryChanged, &StatusModel::topCPUChanged})
        connect(&status, signal, this, &ActivityCardContent::schedule);
    refresh();
}

QString ActivityCardContent::memorySummary(quint64 active, quint64 physical)
{
    // The formatter takes a signed number, so the value is capped first. Without the cap, a
    // reading of 2^63 would turn negative in the cast; with it, 2^63 - 1 is formatted.
    return tr("%1 of %2 memory in use · live")
        .arg(ByteCountFormatter::file(qint64(std::min<quint64>(active, quint64(std::numeric_limits<qint64>::max())))),
             ByteCountFormatter::memory(physical));
}

ChartTipContent ActivityCardContent::cpuTipContent() const
{
    ChartTipContent tip{Dashboard::accent(), tr("CPU"), {}};
    const std::optional<double> cpu = m_status.cpu();
    // Shows one decimal where the ring shows none: a reading of 12.34 gives "12.3%" here and "12%"
    // in the ring.
    tip.lines << (cpu ? tr("%1% across all cores").arg(*cpu, 0, 'f', 1) : tr("Measuring…"));
    // The first entry is taken as the busiest, so this relies on the status model listing the
    // highest use first.
    if (!m_status.topCPU().isEmpty())
        tip.lines << tr("Busiest: %1").arg(DisplayText::isolated(m_status.topCPU().first().name));
    return tip;
}

ChartTipContent ActivityCardContent::memoryTipContent() const
{
    ChartTipContent tip{Style::color(Style::Color::cyan), tr("Memory"), {}};
    const std::optional<quint64> active = m_status.activeMemory();
    tip.lines << (active ? tr("%1 in use").arg(ByteCountFormatter::file(qint64(*active))) : tr("Measuring…"));
    tip.lines << tr("%1 installed").arg(ByteCountFormatter::memory(m_status.physicalMemory()));
    return tip;
}

// Updates the gauges in place but deletes and rebuilds the list of busiest apps each time. No
// pointer to one of those rows may be kept across a refresh.
void ActivityCardContent::refresh()
{
    const std::optional<double> cpu = m_status.cpu();
    m_cpu->setFraction(OverviewFigures::cpuFraction(cpu));
    // Orange marks a high reading. Otherwise the CPU ring takes the theme's accent, read again on
    // each refresh, while memory has a fixed cyan.
    m_cpu->setColor(OverviewFigures::cpuIsHigh(cpu) ? Style::color(Style::Color::orange) : Dashboard::accent());
    m_cpu->setLabel(cpu ? QString::asprintf("%.0f%%", *cpu) : QStringLiteral("…"));

    const double memory = OverviewFigures::memoryFraction(m_status.activeMemory(), m_status.physicalMemory());
    m_memory->setFraction(memory);
    m_memory->setColor(OverviewFigures::memoryIsHigh(memory) ? Style::color(Style::Color::orange) : Style::color(Style::Color::cyan));
    m_memory->setLabel(tr("%1%").arg(OverviewFigures::roundedPercent(memory)));
    // Refreshed here so that the tips keep up with the live readings.
    m_cpuTip->refresh();
    m_memoryTip->refresh();

    clear(m_busiest);
    const QList<ResourceRow> top = m_status.topCPU();
    if (top.isEmpty())
        m_busiest->addWidget(secondary(tr("Measuring…"), this));
    for (const ResourceRow &r : top) {
        // The line is one widget that owns both labels, so clear() removes all of it by deleting
        // this widget.
        auto *line = new QWidget(this);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto *name = new ElidedLabel(DisplayText::oneLine(r.name), Qt::ElideRight, line);
        name->setFont(Style::font(11));
        name->setColor(Style::color(Style::Color::primaryText));
        h->addWidget(name, 1);
        h->addSpacing(4);
        h->addWidget(Style::plainLabel(cpuFigure(r.cpu), Style::figures(11), Dashboard::accent(), line));
        m_busiest->addWidget(line);
    }
    const std::optional<quint64> active = m_status.activeMemory();
    // Without a memory reading, the summary falls back to a general text and shows no figure.
    m_summary->setText(active ? memorySummary(*active, m_status.physicalMemory()) : tr("Live readings"));
}

// Reads the rows back from the layout, as "name | 12%" for an app and as plain text for the
// "Measuring…" line.
QStringList ActivityCardContent::busiestTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_busiest->count(); ++i) {
        QWidget *w = m_busiest->itemAt(i)->widget();
        // A bare label is the placeholder. An app's row is a plain widget, so this cast gives null
        // and its two labels are looked up inside it.
        if (auto *label = qobject_cast<QLabel *>(w)) {
            texts << label->text();
            continue;
        }
        const auto name = ChildLookup::find<ElidedLabel>(w);
        const auto figure = ChildLookup::find<QLabel>(w);
        texts << name->text() + QStringLiteral(" | ") + figure->text();
    }
    return texts;
}

QString ActivityCardContent::summaryText() const { return m_summary->text(); }

// ---- Applications ----

ApplicationsCardContent::ApplicationsCardContent(AppModel &model, QWidget *parent)
    : ChartCardContent(16, QString(), parent), m_model(model)
{
    for (auto signal : {&AppModel::applicationsChanged, &AppModel::applicationsLoadedChanged, &AppModel::applicationReportsChanged})
        connect(&model, signal, this, &ApplicationsCardContent::schedule);
    refresh();
}

// Both "Find apps" and "Analyze" only open the applications page; no scan is started from here.
void ApplicationsCardContent::action()
{
    if (m_model.page() != Page::applications)
        m_model.setPage(Page::applications);
}

void ApplicationsCardContent::refresh()
{
    // The donut and legend come from the analysed reports, while the middle figure counts the
    // installed apps. The card can therefore show a count with an empty donut, and the hint text
    // then takes the legend's place.
    const QList<ChartSegment> segments = OverviewFigures::applicationSegments(m_model.applicationReports());
    m_donut->setSegments(segments);
    m_figure->setText(m_model.applicationsLoaded() ? QLocale().toString(qint64(m_model.applications().size())) : QStringLiteral("—"));
    const auto apps = m_model.applicationsLoaded() ? std::optional<qint64>(m_model.applications().size()) : std::nullopt;
    // The number chooses the word's form but is not part of the text. With one app the form is
    // singular where the translation has one; before loading, wordCount gives 2 and so the plural
    // under the dash.
    m_caption->setText(tr("apps", "under a count", wordCount(apps)));
    setLegend(segments, QString(),
              segments.isEmpty() ? tr("See what each app, its extensions, and its data take up, and uninstall apps cleanly.") : QString());
    const qsizetype reports = m_model.applicationReports().size();
    m_footer->setText(reports > 0 ? tr("%1 analyzed").arg(reports) : tr("Installed apps in /Applications"));
    m_button->setText(m_model.applicationsLoaded() ? tr("Analyze") : tr("Find apps"));
    m_button->updateGeometry();
}

// ---- Largest files ----

LargestFileRow::LargestFileRow(const QString &path, qint64 bytes, double largest, QColor color,
                               std::function<void(const QString &)> reveal, QWidget *parent)
    : QWidget(parent), m_path(path), m_bytes(bytes), m_largest(largest), m_color(std::move(color)), m_reveal(std::move(reveal))
{
    setCursor(Qt::PointingHandCursor);
    const QString name = DisplayText::oneLine(Paths::lastComponent(path));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *line = new QHBoxLayout;
    auto *label = new ElidedLabel(name, Qt::ElideMiddle, this);
    label->setFont(Style::font(11));
    label->setColor(Style::color(Style::Color::primaryText));
    line->addWidget(label, 1);
    line->addSpacing(4);
    line->addWidget(Style::plainLabel(ByteCountFormatter::file(bytes), Style::figures(11), Style::color(Style::Color::secondaryText), this));
    column->addLayout(line);
    // Keeps the lowest 5 px free for the bar, which paintEvent draws there; without it the bar
    // would run behind the text.
    column->addSpacing(5);
    // The name is captured by value because the function outlives the constructor. The last string
    // uses the card's tr(), so its translation is filed under LargestFilesCardContent.
    m_tip = HoverTip::attach(this, [this, name] {
        return std::optional(ChartTipContent{m_color, name,
                                             {ByteCountFormatter::file(m_bytes), DisplayText::oneLine(OverviewFigures::folderOf(m_path)),
                                              LargestFilesCardContent::tr("Click to reveal in Finder")}});
    });
}

// Worked out from the current width on each call, so the bar follows a resize without stored
// geometry.
double LargestFileRow::barWidth() const { return OverviewFigures::barWidth(m_bytes, m_largest, width()); }

void LargestFileRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bar sits on the bottom edge: in a row 30 px high it spans 25 to 30. Its width is capped
    // at the row's own, and the 2.5 px radius, half the height, makes the ends round.
    const QRectF bar(0, height() - 5, std::min<double>(barWidth(), width()), 5);
    QPainterPath capsule;
    capsule.addRoundedRect(bar, 2.5, 2.5);
    p.fillPath(capsule, m_color);
}

void LargestFileRow::mousePressEvent(QMouseEvent *event)
{
    // Taken here so the card around the row does not run its own action.
    event->accept();
}

void LargestFileRow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Having accepted the press, the row also receives the release when the pointer has moved
    // away. The position check lets the user cancel by dragging off before letting go, and an
    // empty callback is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_reveal)
        m_reveal(m_path);
}

// The size limit comes as a function, so refresh() names the current setting even if it has
// changed since the card was made.
LargestFilesCardContent::LargestFilesCardContent(StatusModel &status, std::function<qint64()> largeMegabytes,
                                                 std::function<void(const QString &)> reveal, QWidget *parent)
    : OverviewPart(parent), m_status(status), m_largeMegabytes(std::move(largeMegabytes)), m_reveal(std::move(reveal))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *list = new QVBoxLayout;
    list->setSpacing(9);
    m_statusLine = secondary(QString(), this, true);
    list->addWidget(m_statusLine);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(9);
    list->addLayout(m_rows);
    column->addLayout(list);
    column->addStretch(1);
    auto *footer = new QHBoxLayout;
    footer->addWidget(secondary(tr("From Spotlight · click a file to reveal it"), this));
    footer->addStretch(1);
    m_button = new PillButton(tr("Refresh"), [this] { refreshLargestFiles(); }, this);
    footer->addWidget(m_button);
    column->addLayout(footer);
    for (auto signal : {&StatusModel::largestFilesChanged, &StatusModel::largestLoadedChanged})
        connect(&status, signal, this, &LargestFilesCardContent::schedule);
    refresh();
}

// Only starts the search. The present rows stay until one of the model's signals leads to a
// refresh.
void LargestFilesCardContent::refreshLargestFiles() { m_status.loadLargestFiles(); }

// Handles three states: searching, finished with nothing found, and finished with files. In the
// last the status line is hidden and keeps its old text. Files the model still holds during a new
// search are listed below the searching line.
void LargestFilesCardContent::refresh()
{
    const QList<DiskEntry> files = m_status.largestFiles();
    if (!m_status.largestLoaded())
        m_statusLine->setText(tr("Searching with Spotlight…"));
    else if (files.isEmpty())
        m_statusLine->setText(tr("No files of %1 or more found in your home folder.").arg(LargeFileSetting::label(m_largeMegabytes())));
    m_statusLine->setVisible(!m_status.largestLoaded() || files.isEmpty());

    clear(m_rows);
    // The first file sets the scale for all bars, so the list must come with the largest first.
    // With files of 8 GB and 2 GB, both rows are measured against 8 GB. The 1.0 only stands in for
    // an empty list, which makes no rows.
    const double largest = files.isEmpty() ? 1.0 : double(files.first().bytes());
    const QList<QColor> palette = Dashboard::chartPalette();
    // At most four rows: two files give two, ten give four. The row's index also picks its colour,
    // so the colour belongs to the rank and not to the file.
    for (qsizetype i = 0; i < std::min<qsizetype>(files.size(), 4); ++i)
        m_rows->addWidget(new LargestFileRow(files[i].path(), files[i].bytes(), largest, palette[i], m_reveal, this));
}

// Tests isHidden() and not isVisible(), because a line in a card that is not on screen yet is not
// visible though it was never hidden. Hidden means there is no status, so the leftover text is not
// returned.
QString LargestFilesCardContent::statusText() const { return m_statusLine->isHidden() ? QString() : m_statusLine->text(); }

// The card owns these widgets, and the next refresh deletes them. Use the pointers at once and do
// not store them.
QList<QWidget *> LargestFilesCardContent::rows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_rows->count(); ++i)
        rows << m_rows->itemAt(i)->widget();
    return rows;
}

// ---- File explorer ----

ExplorerCardContent::ExplorerCardContent(AppModel &model, QWidget *parent)
    : ChartCardContent(15, QString(), parent), m_model(model)
{
    for (auto signal : {&AppModel::rootChanged, &AppModel::rootCountsChanged, &AppModel::busyChanged})
        connect(&model, signal, this, &ExplorerCardContent::schedule);
    refresh();
}

// Without a folder the user is asked for one; with one, the same path is scanned again. Choosing a
// different folder is not possible from this button once a root is set.
void ExplorerCardContent::action()
{
    if (!m_model.root())
        m_model.chooseFolder();
    else
        m_model.scanFolder(m_model.root()->path());
}

void ExplorerCardContent::refresh()
{
    const std::optional<DiskEntry> &root = m_model.root();
    const QList<ChartSegment> segments = OverviewFigures::explorerSegments(root);
    m_donut->setSegments(segments);
    // The file count comes from rootCounts(), which is read only when there is a root, so counts
    // without a folder are never shown.
    m_figure->setText(root ? QLocale().toString(m_model.rootCounts().files) : QStringLiteral("—"));
    // Agrees with the figure above it: a count of 1 asks for the singular, and no folder counts as
    // 2, giving the plural under the dash.
    m_caption->setText(tr("files", "under a count", wordCount(root ? std::optional(m_model.rootCounts().files) : std::nullopt)));
    if (root)
        setLegend(segments, tr("%1 · %2").arg(DisplayText::isolated(root->name()), ByteCountFormatter::file(root->bytes())));
    else
        setLegend({}, QString(), tr("Choose any folder to see what fills it, sorted by size."));
    // The L in %Ln adds the locale's digit grouping, so 2000 folders read "2,000 folders" in an
    // English locale, to match the grouped figure in the donut.
    m_footer->setText(root ? tr("%Ln folders", nullptr, int(m_model.rootCounts().folders))
                           : tr("Only folders you choose are scanned."));
    m_button->setText(root ? tr("Rescan") : tr("Choose a folder"));
    m_button->updateGeometry();
    // Disabled while the model is busy, so neither choosing nor rescanning can be started from
    // here during other work. The busyChanged connection enables it again.
    m_button->setEnabled(!m_model.busy());
}
