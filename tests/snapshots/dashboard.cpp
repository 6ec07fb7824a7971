// The dashboard kit on one sheet: cards with a donut and legend, gauges, pills, a tip and
// the empty donut, in the default theme and in a second one.
#include "ChartPalette.h"
#include "ChartTip.h"
#include "DashboardCard.h"
#include "DonutChart.h"
#include "LegendRow.h"
#include "PillButton.h"
#include "RingGauge.h"
#include "SnapshotSupport.h"
#include "Style.h"
#include "ThemePaint.h"
#include "ThemeStore.h"
#include "TipOverlay.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The window's theme gradient behind the kit.
class Sheet final : public QWidget
{
public:
    // This is the size of the saved picture. Two rows of 230, the 14 gap and the two margins of 20
    // take 514 of the 620 height.
    Sheet() { resize(900, 620); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The theme is read at each paint, so the gradient follows whatever theme is set when the
        // sheet is saved.
        p.fillRect(rect(), ThemePaint::background(ThemeStore::shared().theme(), rect()));
    }
};

// Builds the filled card body: donut and legend side by side, footer below. It is returned without
// a parent, so the caller has to place it in one.
QWidget *donutContent()
{
    // The palette must hold at least five colours, because entries 0 to 4 are used without a
    // check.
    const QList<QColor> palette = Dashboard::chartPalette();
    QList<ChartSegment> segments{
        {QStringLiteral("Application caches"), 5e9, palette[0], QStringLiteral("5 GB")},
        {QStringLiteral("Developer data"), 3e9, palette[1], QStringLiteral("3 GB")},
        {QStringLiteral("Old installers"), 3e9, palette[2], QStringLiteral("3 GB")},
        {QStringLiteral("A category with a very long name that needs shortening"), 1e9, palette[3], QStringLiteral("1 GB")},
        {QStringLiteral("Other"), 0.7e9, palette[4], QStringLiteral("700 MB")},
    };
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setSpacing(18);
    auto *donut = new DonutChart;
    donut->setFixedSize(120, 120);
    donut->setSegments(segments);
    // The centre text is typed by hand and has to match the segments: 5 + 3 + 3 + 1 + 0.7 = 12.7
    // GB.
    auto *centre = Style::plainLabel(QStringLiteral("12.7 GB\nto review"), Style::font(12, Style::Weight::semibold),
                                     Style::color(Style::Color::primaryText));
    centre->setAlignment(Qt::AlignCenter);
    donut->setCenter(centre);
    row->addWidget(donut);
    auto *legend = new QVBoxLayout;
    legend->setSpacing(7);
    // The legend rows come from the same list as the donut, so names and colours agree. The
    // stretch of 1 below gives the legend the spare width, which the long name needs.
    for (const ChartSegment &s : segments)
        legend->addWidget(new LegendRow(s));
    row->addLayout(legend, 1);
    column->addLayout(row);
    column->addStretch(1);
    auto *footer = new QHBoxLayout;
    footer->addWidget(Style::plainLabel(QStringLiteral("12 items found"), Style::font(11), Style::color(Style::Color::secondaryText)));
    footer->addStretch(1);
    footer->addWidget(new PillButton(QStringLiteral("Review")));
    column->addLayout(footer);
    return content;
}

// Shows a moderate gauge, a nearly full one and one with no number. The percentage text is
// separate from the fraction, so 0.37 and "37%" must be changed together.
QWidget *gaugeContent()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setSpacing(18);
    struct G {
        double fraction;
        QColor color;
        const char *label;
        const char *caption;
    } gauges[] = {{0.37, Dashboard::accent(), "37%", "CPU"},
                  {0.9, Style::color(Style::Color::orange), "90%", "Memory"},
                  {std::nan(""), Style::color(Style::Color::cyan), "…", ""}};
    // The third fraction is NaN, standing for a reading that is not there yet, so its label is an
    // ellipsis and its caption is empty.
    for (const G &g : gauges) {
        auto *gauge = new RingGauge;
        gauge->setFixedSize(84, 84);
        gauge->setLineWidth(9);
        gauge->setFraction(g.fraction);
        gauge->setColor(g.color);
        // The ellipsis takes three bytes in UTF-8; reading it as Latin-1 would give three wrong
        // characters.
        gauge->setLabel(QString::fromUtf8(g.label));
        gauge->setCaption(QString::fromUtf8(g.caption));
        row->addWidget(gauge);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    auto *footer = new QHBoxLayout;
    footer->addWidget(new PillButton(QStringLiteral("Analyze")));
    auto *disabled = new PillButton(QStringLiteral("Scan now"));
    disabled->setEnabled(false);
    footer->addWidget(disabled);
    footer->addStretch(1);
    column->addLayout(footer);
    return content;
}

// Builds the whole sheet anew for each theme, because the labels, segments and gauges are given
// their colours when they are made and would keep the old ones after a switch.
bool renderSheet(SnapshotContext &ctx, const QString &name)
{
    // With animation off, the picture does not depend on the moment it is taken. The setting is
    // static, so it is not tied to this sheet.
    TipOverlay::setAnimated(false);
    // The sheet is on the stack and becomes the parent of what the grid holds, so the cards and
    // tips go with it on return.
    Sheet sheet;
    auto *grid = new QGridLayout(&sheet);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(14);
    auto *cleanup = new DashboardCard(QStringLiteral("sparkles"), QStringLiteral("Clean up"), std::nullopt, [] {});
    cleanup->setContent(donutContent());
    cleanup->setFixedHeight(230);
    grid->addWidget(cleanup, 0, 0);
    auto *activity = new DashboardCard(QStringLiteral("waveform.path.ecg"), QStringLiteral("Activity"), std::nullopt, [] {});
    activity->setContent(gaugeContent());
    activity->setFixedHeight(230);
    grid->addWidget(activity, 0, 1);

    auto *empty = new DashboardCard(QStringLiteral("folder"), QStringLiteral("File explorer"), std::nullopt, [] {});
    auto *emptyContent = new QWidget;
    auto *emptyRow = new QHBoxLayout(emptyContent);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    // No segments are set, which gives the empty donut.
    auto *emptyDonut = new DonutChart;
    emptyDonut->setFixedSize(120, 120);
    emptyRow->addWidget(emptyDonut);
    emptyRow->addStretch(1);
    empty->setContent(emptyContent);
    empty->setFixedHeight(230);
    grid->addWidget(empty, 1, 0);

    auto *tipHolder = new QWidget;
    auto *tips = new QVBoxLayout(tipHolder);
    auto *tip = new ChartTip;
    // The figures agree: 315 + 185 = 500, and 315 of 500 is 63%.
    tip->setContent({Dashboard::accent(), QStringLiteral("63% used"),
                     {QStringLiteral("315 GB used"), QStringLiteral("185 GB available"), QStringLiteral("500 GB capacity")}});
    tips->addWidget(tip, 0, Qt::AlignLeft);
    auto *plain = new ChartTip;
    plain->setContent({std::nullopt, QStringLiteral("No colour"), {QStringLiteral("Click to reveal in Finder")}});
    tips->addWidget(plain, 0, Qt::AlignLeft);
    tips->addStretch(1);
    grid->addWidget(tipHolder, 1, 1);
    return ctx.save(sheet, name);
}

} // namespace

VELLUMO_SNAPSHOTS(dashboard)
{
    // The theme is shared by the whole program. It is copied here and put back at the end, or
    // later snapshots would be drawn in the second theme.
    const AppTheme before = ThemeStore::shared().theme();
    ThemeStore::shared().setTheme(AppTheme::defaultTheme());
    bool ok = renderSheet(ctx, QStringLiteral("dashboard-kit-default"));
    // The list must hold at least four themes. The file name below is fixed, so it has to be
    // changed by hand if another theme is picked.
    ThemeStore::shared().setTheme(AppTheme::all().at(3));
    ok = renderSheet(ctx, QStringLiteral("dashboard-kit-sunset")) && ok;
    ThemeStore::shared().setTheme(before);
    return ok;
}
