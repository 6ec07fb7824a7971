/*
 * Paints the summary tiles and clean-up group cards and lays them out in two views, each with a
 * hint line below. Data comes in through setSummary() and setGroups(), which pass it on to the
 * cards; each card stores what it is given and draws it at its next paint. A click only calls the
 * callback handed to the view's constructor, so the highlight moves when the owner calls the
 * setter again with the new selection. Both setters keep the existing cards while the items or
 * group ids stay the same, and rebuild them otherwise.
 */
#include "SummaryViews.h"
#include "Elision.h"
#include "OutsideTextLabel.h"

#include "BrowserRules.h"
#include "ByteCountFormatter.h"
#include "ChartPalette.h"
#include "DisplayText.h"
#include "Style.h"
#include "Symbols.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// ---- CardButton ----

CardButton::CardButton(Kind kind, QWidget *parent) : FocusRingButton(parent), m_kind(kind)
{
    setCursor(Qt::PointingHandCursor);
    // The layout may stretch the width, but the height stays at sizeHint(), which paintEvent()
    // relies on for its fixed offsets.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CardButton::setContent(const QString &icon, const QString &title, qint64 bytes, const QString &detail,
                            double share, const QColor &barColor)
{
    m_icon = icon;
    // Titles may be folder names.
    m_title = DisplayText::oneLine(title);
    m_bytes = bytes;
    m_detail = DisplayText::drawable(detail);
    // Clamped so that the filled part of the bar can't run past its track.
    m_share = qBound(0.0, share, 1.0);
    m_bar = barColor;
    // The title is painted by hand, so assistive technology learns it only from the accessible
    // name.
    setAccessibleName(m_title);
    update();
}

void CardButton::setChosen(bool chosen, const QColor &accent)
{
    m_chosen = chosen;
    m_accent = accent;
    update();
}

// The sums repeat the vertical steps of paintEvent(), 70 for a group card and 86 for a tile. A
// change to a line height or gap there has to be made here too, or the last line is cut off or
// leaves a gap.
QSize CardButton::sizeHint() const
{
    // Padding, the title line, the size, and for tiles the bar and the detail.
    if (m_kind == Kind::group)
        return {165, 12 + 15 + 7 + 24 + 12};
    return {120, 10 + 15 + 5 + 19 + 5 + 4 + 5 + 13 + 10};
}

// Cards may shrink to 60 wide because the title and detail are elided to fit; the height never
// gives way.
QSize CardButton::minimumSizeHint() const { return {60, sizeHint().height()}; }

void CardButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 12, 12);
    // The chosen tint wins over the pressed one, so a chosen card looks the same while held down.
    p.fillPath(card, m_chosen ? Style::withOpacity(m_accent, 0.12) : Style::white(isDown() ? 0.07 : 0.035));
    paintFocusRing(p, QRectF(rect()), 12);

    const int pad = m_kind == Kind::group ? 12 : 10;
    const QRect content = rect().adjusted(pad, pad, -pad, -pad);
    int y = content.top();
    // Title line: symbol and title, one line, elided in the middle.
    const QFont titleFont = Style::font(11);
    // Drawn from its SVG once per symbol and screen density, not on every paint.
    if (m_symbol.isNull() || m_symbolKey != m_icon || m_symbol.devicePixelRatio() != devicePixelRatioF()) {
        // The symbol's size and colour are constants, so name and density are the whole cache key.
        // If either starts to vary, it must join the condition above.
        m_symbolKey = m_icon;
        m_symbol = Symbols::pixmap(m_icon, 12, Style::white(0.85), devicePixelRatioF());
    }
    const QPixmap &symbol = m_symbol;
    p.drawPixmap(content.left(), y + 1, symbol);
    p.setFont(titleFont);
    p.setPen(Style::white(0.85));
    // 17 is the 12-point symbol plus a gap of 5.
    const QRect titleRect(content.left() + 17, y, content.width() - 17, 15);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               Elision::elided(QFontMetrics(titleFont), m_title, Qt::ElideMiddle, titleRect.width()));
    y += 15 + (m_kind == Kind::group ? 7 : 5);

    const QFont sizeFont = m_kind == Kind::group ? Style::font(19, Style::Weight::semibold)
                                                 : Style::figures(15, Style::Weight::semibold);
    const int sizeHeight = m_kind == Kind::group ? 24 : 19;
    p.setFont(sizeFont);
    p.setPen(Style::white(0.95));
    p.drawText(QRect(content.left(), y, content.width(), sizeHeight), Qt::AlignLeft | Qt::AlignVCenter,
               ByteCountFormatter::file(m_bytes));
    // Group cards end here, so the share, bar colour and detail given to them are never drawn.
    if (m_kind == Kind::group)
        return;
    y += sizeHeight + 5;

    // Share bar: the track, then the share (at least 3 points).
    const QRectF track(content.left(), y, content.width(), 4);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 2, 2);
    p.fillPath(trackPath, Style::white(0.08));
    QPainterPath fill;
    // On a track 100 wide, a share of 0.01 would be 1 point and is drawn as 3; a share of 0 also
    // shows 3 points.
    fill.addRoundedRect(QRectF(track.left(), track.top(), qMax(3.0, track.width() * m_share), 4), 2, 2);
    p.fillPath(fill, m_bar);
    y += 4 + 5;

    p.setFont(Style::font(10));
    p.setPen(Style::color(Style::Color::secondaryText));
    p.drawText(QRect(content.left(), y, content.width(), 13), Qt::AlignLeft | Qt::AlignVCenter,
               Elision::elided(QFontMetrics(p.font()), m_detail, Qt::ElideRight, content.width()));
}

// ---- SummaryHint ----

SummaryHint::SummaryHint(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    // The fixed box and the top alignment keep the symbol beside the first line when the text
    // wraps.
    m_icon->setFixedSize(14, 16);
    m_text = new OutsideTextLabel(QString(), Style::font(12), Style::color(Style::Color::secondaryText), this);
    m_text->setWordWrap(true);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

void SummaryHint::setText(const QString &text)
{
    // The cleaned text is what gets compared, since that is what the label was given; unchanged
    // text causes no new layout.
    const QString shown = DisplayText::drawableLines(text);
    if (m_text->text() != shown)
        m_text->setText(shown);
}

QString SummaryHint::text() const { return m_text->text(); }

void SummaryHint::setAccent(const QColor &accent)
{
    m_icon->setPixmap(Symbols::pixmap(QStringLiteral("lightbulb"), 13, accent, devicePixelRatioF()));
}

// ---- ScanSummaryView ----

ScanSummaryView::ScanSummaryView(Select select, QWidget *parent) : QWidget(parent), m_select(std::move(select))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QFont heading = Style::font(9, Style::Weight::medium, Style::Design::monospaced);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    column->addWidget(Style::plainLabel(tr("WHERE THE SPACE IS"), heading, Style::color(Style::Color::secondaryText), this));
    m_row = new QHBoxLayout;
    m_row->setSpacing(8);
    column->addLayout(m_row);
    m_hint = new SummaryHint(this);
    column->addWidget(m_hint);
}

QColor ScanSummaryView::tileColor(int position, const QColor &accent)
{
    // A copy, so replacing its first colour leaves the shared palette alone. The palette must not
    // be empty. With five colours, position 0 gives the accent and position 7 is held at index 4.
    QList<QColor> palette = Dashboard::chartPalette();
    // The page's own theme source (tests and snapshots hand one in).
    palette[0] = accent;
    return palette[qBound(0, position, int(palette.size()) - 1)];
}

void ScanSummaryView::setSummary(const ScanSummary &summary, const std::optional<QString> &selected,
                                 const ThemeColors &theme)
{
    if (summary.items != m_items) {
        // Deleting a tile also takes it out of m_row, so the layout needs no clearing of its own.
        qDeleteAll(m_tiles);
        m_tiles.clear();
        m_items = summary.items;
        for (int i = 0; i < m_items.size(); ++i) {
            const ScanSummary::Item &item = m_items[i];
            auto *tile = new CardButton(CardButton::Kind::tile, this);
            tile->setContent(item.icon, item.title, item.bytes, item.detail, item.share, tileColor(i, theme.accent));
            // An id that starts with a slash is shown whole as a path, because the tile's title
            // may be elided; other items show their title.
            tile->setToolTip(Style::plainToolTip(DisplayText::oneLine(item.id.startsWith(QLatin1Char('/')) ? item.id : item.title)));
            // The item is captured by value: a reference into m_items would dangle once the list
            // is replaced.
            connect(tile, &QAbstractButton::clicked, this, [this, item] { m_select(item); });
            m_row->addWidget(tile, 1);
            m_tiles.append(tile);
        }
    }
    // Runs for kept tiles as well, because the accent or the selection can change while the items
    // do not. m_tiles and m_items match index by index.
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setContent(m_items[i].icon, m_items[i].title, m_items[i].bytes, m_items[i].detail,
                               m_items[i].share, tileColor(i, theme.accent));
        m_tiles[i]->setChosen(selected && *selected == m_items[i].id, theme.accent);
    }
    m_hint->setText(summary.hint);
    m_hint->setAccent(theme.accent);
}

// ---- GroupGrid ----

GroupGrid::GroupGrid(Choose choose, QWidget *parent) : QWidget(parent), m_choose(std::move(choose))
{
    auto *column = new QVBoxLayout(this);
    // Without margins m_grid is as wide as this view, which lets place() count columns from
    // width().
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_grid = new QWidget(this);
    m_layout = new QGridLayout(m_grid);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setHorizontalSpacing(8);
    m_layout->setVerticalSpacing(8);
    column->addWidget(m_grid);
    m_note = Style::plainLabel(QString(), Style::font(12), Style::color(Style::Color::secondaryText), this);
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    m_hint = new SummaryHint(this);
    column->addWidget(m_hint);
}

void GroupGrid::setGroups(const QList<JunkGroup> &groups, const QString &groupID, const ThemeColors &theme)
{
    QStringList ids;
    for (const JunkGroup &g : groups)
        ids.append(g.id);
    // Order counts in this comparison, so m_cards[i] always belongs to groups[i] below. Changed
    // sizes alone keep the cards.
    if (ids != m_ids) {
        qDeleteAll(m_cards);
        m_cards.clear();
        m_ids = ids;
        for (const QString &id : std::as_const(m_ids)) {
            auto *card = new CardButton(CardButton::Kind::group, m_grid);
            connect(card, &QAbstractButton::clicked, this, [this, id] { m_choose(id); });
            m_cards.append(card);
        }
        // Zero makes place() see a changed column count; otherwise it would return early and leave
        // the new cards out of the grid.
        m_columns = 0;
        place();
    }
    QString note;
    bool noteFound = false;
    for (int i = 0; i < groups.size(); ++i) {
        const JunkGroup &g = groups[i];
        m_cards[i]->setContent(g.icon, g.id, g.bytes(), QString(), 0, theme.accent);
        m_cards[i]->setChosen(g.id == groupID, theme.accent);
        // The first group with the chosen id supplies the note; with no match the note is cleared.
        if (!noteFound && g.id == groupID) {
            // The categories' notes are marked for the translators in the category table.
            note = QCoreApplication::translate("CleanupCategory", g.note.toUtf8().constData());
            noteFound = true;
        }
    }
    m_note->setText(note);
    const std::optional<QString> hint = ScanSummary::cleanupHint(groups);
    m_hint->setVisible(hint.has_value());
    m_hint->setText(hint.value_or(QString()));
    m_hint->setAccent(theme.accent);
}

void GroupGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Called on every resize and after a rebuild, and does work only when the column count changes.
// The count must be at least 1, since the positions are divided by it.
void GroupGrid::place()
{
    const int columns = BrowserRules::gridColumns(width());
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (CardButton *card : std::as_const(m_cards))
        m_layout->removeWidget(card);
    // QGridLayout never lowers its column count, so going from 4 columns to 3 would leave the
    // fourth with its stretch, holding an empty quarter of the width.
    for (int c = 0; c < m_layout->columnCount(); ++c)
        m_layout->setColumnStretch(c, 0);
    // Fills row by row: with 3 columns, card 4 lands in row 1, column 1.
    for (int i = 0; i < m_cards.size(); ++i)
        m_layout->addWidget(m_cards[i], i / columns, i % columns);
    // Equal columns share the width.
    for (int c = 0; c < columns; ++c)
        m_layout->setColumnStretch(c, 1);
}
