/*
 * Shows the catalogue's themes as clickable swatches in a grid that reflows with its width. A
 * click only changes the store; the store's change signal then comes back to showSelection(),
 * which marks the matching swatch, so a theme set elsewhere is marked the same way. The grid's
 * height and its placement of swatches both rest on columnsFor(), which keeps the reserved space
 * and the rows in agreement.
 */
#include "ThemeSection.h"

#include "SettingsForm.h"
#include "Style.h"
#include "Telemetry.h"
#include "ThemePaint.h"
#include "ThemeStore.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMinimumColumn = 128;
constexpr int kSpacing = 10;
constexpr int kPadding = 6;
constexpr int kPreviewHeight = 44;
constexpr int kCaptionGap = 8;
constexpr int kGridMargin = 4;

// Measured in semibold even for swatches drawn in regular, so selecting one does not change its
// height.
int captionHeight()
{
    return QFontMetrics(Style::font(11, Style::Weight::semibold)).height();
}

int swatchHeight()
{
    return kPadding + kPreviewHeight + kCaptionGap + captionHeight() + kPadding;
}

// Lays the swatches out in as many columns of at least 128 as fit, each cell as wide as the
// columns share.
class ThemeGrid final : public QWidget
{
public:
    using QWidget::QWidget;
    // In display order. Adding to the list places nothing: positions are set in resizeEvent(), so
    // the list is filled before the grid is laid out.
    QList<ThemeSwatch *> swatches;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int columns = ThemeSection::columnsFor(width);
        // Rounds up: 7 swatches in 3 columns give (7 + 2) / 3 = 3 rows. An empty list gives 0
        // rows, hence the guard on the gaps below.
        const int rows = (int(swatches.size()) + columns - 1) / columns;
        return 2 * kGridMargin + rows * swatchHeight() + std::max(0, rows - 1) * kSpacing;
    }
    QSize sizeHint() const override
    {
        const int width = 2 * kMinimumColumn + kSpacing;
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {kMinimumColumn, heightForWidth(kMinimumColumn)}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int columns = ThemeSection::columnsFor(width());
        // At width 434 there are 3 columns and a cell is (434 - 20) / 3 = 138 wide. A remainder of
        // the division stays free at the right edge.
        const int cell = (width() - (columns - 1) * kSpacing) / columns;
        for (int i = 0; i < swatches.size(); ++i) {
            const int row = i / columns;
            const int column = i % columns;
            swatches[i]->setGeometry(column * (cell + kSpacing), kGridMargin + row * (swatchHeight() + kSpacing), cell,
                                     swatchHeight());
        }
    }
};

} // namespace

ThemeSwatch::ThemeSwatch(const AppTheme &theme, QWidget *parent) : FocusRingButton(parent), m_theme(theme)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(theme.name);
    // Qt renders a tooltip that looks like markup as rich text, so tags in a name are escaped.
    setToolTip(theme.name.toHtmlEscaped());
}

void ThemeSwatch::setSelected(bool selected)
{
    // showSelection() calls this on every swatch, so those that keep their state skip the repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    // The selected trait, for assistive technology.
    setAccessibleDescription(selected ? tr("Selected") : QString());
    update();
}

QSize ThemeSwatch::sizeHint() const
{
    return {kMinimumColumn, swatchHeight()};
}

void ThemeSwatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 because the pen is 2 wide and centred on the path; without it the outer half
    // would be clipped.
    const QRectF outline = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_selected) {
        p.setPen(QPen(ThemePaint::accent(m_theme), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(outline, 10, 10);
    }
    paintFocusRing(p, QRectF(rect()), 11);
    const QRectF preview(kPadding, kPadding, width() - 2 * kPadding, kPreviewHeight);
    QPainterPath shape;
    shape.addRoundedRect(preview, 8, 8);
    p.fillPath(shape, ThemePaint::background(m_theme, preview));
    p.setPen(Qt::NoPen);
    p.setBrush(ThemePaint::accent(m_theme));
    // A dot 16 across, 8 in from the preview's right and bottom edges. For a swatch 138 wide the
    // preview ends at 132 and 50, so the dot starts at 108, 26.
    p.drawEllipse(QRectF(preview.right() - 8 - 16, preview.bottom() - 8 - 16, 16, 16));

    const QFont font = Style::font(11, m_selected ? Style::Weight::semibold : Style::Weight::regular);
    p.setFont(font);
    p.setPen(Style::color(Style::Color::primaryText));
    const QRectF caption(kPadding, preview.bottom() + kCaptionGap, preview.width(), captionHeight());
    p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(m_theme.name, Qt::ElideRight, int(caption.width())));
}

int ThemeSection::columnsFor(int width)
{
    // n columns need n * 128 + (n - 1) * 10, so one spacing is added to the width before dividing
    // by 138: 404 gives 3, 403 gives 2. The floor of 1 also keeps callers from dividing by zero.
    return std::max(1, (width + kSpacing) / (kMinimumColumn + kSpacing));
}

ThemeSection::ThemeSection(ThemeStore &store, Telemetry *telemetry, QWidget *parent)
    : QWidget(parent), m_store(store), m_telemetry(telemetry)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new FormSection(tr("Theme"), this);
    auto *grid = new ThemeGrid;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    grid->setSizePolicy(policy);
    for (const AppTheme &theme : AppTheme::all()) {
        auto *swatch = new ThemeSwatch(theme, grid);
        grid->swatches << swatch;
        m_swatches << swatch;
        // The theme is captured by copy, as the loop's reference does not outlive the loop.
        connect(swatch, &QAbstractButton::clicked, this, [this, theme] {
            m_store.setTheme(theme);
            if (m_telemetry)
                m_telemetry->track(TelemetryEvent::themeChanged(theme.id));
        });
    }
    // Narrow margins, so a 480-wide window fits three columns.
    section->addWideRow(grid)->layout()->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(section);
    connect(&m_store, &ThemeStore::themeChanged, this, &ThemeSection::showSelection);
    // The signal reports later changes only, so the starting selection is marked here.
    showSelection();
}

void ThemeSection::showSelection()
{
    for (ThemeSwatch *swatch : m_swatches)
        swatch->setSelected(swatch->theme() == m_store.theme());
}
