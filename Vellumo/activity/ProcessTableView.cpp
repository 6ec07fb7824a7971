/*
 * Draws the process table: a header of sort buttons, a delegate that paints each row, and a list
 * view that opens row menus. The header doesn't sort; it emits sortRequested and shows whatever
 * sort setSort() later gives it. The delegate reads its texts from the model by role, and its
 * menuButtonRect() also tells the view where a click or a tooltip meets the menu button. Around
 * model changes the view notes where the current row stands and scrolls it back there, so a
 * visible row keeps its place while others move.
 */
#include "ProcessTableView.h"

#include "DisplayText.h"
#include "ProcessTableModel.h"
#include "Style.h"
#include "Symbols.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <utility>

namespace {

QFont headerFont()
{
    return Style::font(10, Style::Weight::medium, Style::Design::monospaced);
}

// Words the direction to suit the column: ascending is "A to Z" for names but "lowest first" for
// figures.
QString directionText(ResourceSort::Column column, bool ascending)
{
    if (column == ResourceSort::Column::name)
        return ascending ? ColumnHeaderButton::tr("A to Z") : ColumnHeaderButton::tr("Z to A");
    return ascending ? ColumnHeaderButton::tr("lowest first") : ColumnHeaderButton::tr("highest first");
}

} // namespace

// ---- ColumnHeaderButton ----

ColumnHeaderButton::ColumnHeaderButton(ResourceSort::Column column, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_column(column), m_title(title)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(tr("Sort by ") + title.toLower());
}

// Only the sorted column shows a single arrow; the others show the double one.
QString ColumnHeaderButton::symbolName() const
{
    if (m_sort.column != m_column)
        return QStringLiteral("arrow.up.arrow.down");
    return m_sort.ascending ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down");
}

// Static and fed with all it needs, so the text can be worked out without a button. The sorted
// column offers to reverse, the others offer to sort.
QString ColumnHeaderButton::helpText(ResourceSort::Column column, const QString &title, const ResourceSort &sort)
{
    if (sort.column == column)
        return tr("Sorted ") + directionText(column, sort.ascending) + tr(". Click to reverse.");
    return tr("Sort by ") + title.toLower();
}

void ColumnHeaderButton::setSort(const ResourceSort &sort, const QColor &accent)
{
    m_sort = sort;
    m_accent = accent;
    // Qt shows a tooltip as rich text when it looks like markup, so the text is escaped first.
    setToolTip(helpText(m_column, m_title, sort).toHtmlEscaped());
    // Gives assistive tools the direction that sighted users read from the arrow; it is empty for
    // columns that aren't sorted.
    setAccessibleDescription(sort.column == m_column ? (sort.ascending ? QStringLiteral("ascending")
                                                                       : QStringLiteral("descending"))
                                                     : QString());
    update();
}

QSize ColumnHeaderButton::sizeHint() const
{
    const QFontMetrics fm(headerFont());
    // Room for the title, a gap of 4, the symbol of 8 and one spare pixel, which matches the extra
    // pixel given to the text when it is painted.
    return {fm.horizontalAdvance(m_title) + 4 + 9, fm.height() + 4};
}

void ColumnHeaderButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool sorted = m_sort.column == m_column;
    const QColor color = sorted ? m_accent : Style::color(Style::Color::secondaryText);
    const QFontMetrics fm(headerFont());
    const int textWidth = fm.horizontalAdvance(m_title);
    // Title, gap and symbol together. A 30 pixel title makes 42, so in a figure button 70 wide the
    // text starts at 28 and the symbol ends at the right edge.
    const int total = textWidth + 4 + 8;
    // Name column at the leading edge, figure columns at the trailing edge.
    const int x = m_column == ResourceSort::Column::name ? 0 : width() - total;
    p.setFont(headerFont());
    p.setPen(color);
    p.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    // Set after the title is drawn, so only the symbol of an unsorted column is dimmed.
    p.setOpacity(sorted ? 1.0 : 0.4);
    p.drawPixmap(QPoint(x + textWidth + 4, (height() - 8) / 2), Symbols::pixmap(symbolName(), 8, color, devicePixelRatioF()));
    if (hasFocus()) {
        // Undoes the dimming, so the focus frame has full strength on every column.
        p.setOpacity(1);
        p.setPen(QPen(m_accent, 1));
        // A one pixel outline extends one pixel beyond its rectangle on the right and bottom, so
        // the rectangle is shrunk to keep the frame inside the button.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// ---- ProcessTableHeader ----

ProcessTableHeader::ProcessTableHeader(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(ProcessColumns::padding, 0, ProcessColumns::padding, 0);
    layout->setSpacing(12);
    // A width of 0 leaves the button at its natural size; the figure columns get the fixed widths
    // that the row delegate also uses.
    auto add = [&](ResourceSort::Column column, const QString &title, int width) {
        auto *b = new ColumnHeaderButton(column, title, this);
        if (width > 0)
            b->setFixedWidth(width);
        // The column is captured by value, because the click comes long after this local
        // function's parameters are gone.
        connect(b, &QAbstractButton::clicked, this, [this, column] { emit sortRequested(column); });
        m_buttons.append(b);
        layout->addWidget(b);
    };
    add(ResourceSort::Column::name, tr("APPLICATION / PROCESS"), 0);
    layout->addStretch(1);
    add(ResourceSort::Column::cpu, tr("CPU"), ProcessColumns::cpu);
    add(ResourceSort::Column::memory, tr("MEMORY (RSS)"), ProcessColumns::memory);
    add(ResourceSort::Column::threads, tr("THREADS"), ProcessColumns::threads);
    // Keeps the space above the rows' menu buttons free, as that column has no title.
    layout->addSpacing(ProcessColumns::menu);
}

void ProcessTableHeader::setSort(const ResourceSort &sort, const QColor &accent)
{
    for (ColumnHeaderButton *b : m_buttons)
        b->setSort(sort, accent);
}

ColumnHeaderButton *ProcessTableHeader::button(ResourceSort::Column column) const
{
    for (ColumnHeaderButton *b : m_buttons)
        if (b->column() == column)
            return b;
    return nullptr;
}

// ---- ProcessRowDelegate ----

void ProcessRowDelegate::setAppearance(bool appsOnly, const QColor &accent)
{
    // Stores the values without repainting; whoever calls this has to update the viewport
    // afterwards, as the page's refresh does.
    m_appsOnly = appsOnly;
    m_accent = accent;
}

QSize ProcessRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {200, rowHeight};
}

// Has to agree with the menu rectangle in paint(), or clicks would miss the drawn symbol.
// QRect::right() is the last pixel inside: a row at 0 that is 600 wide gives 599, hence the added
// 1. The height leaves out the 4 pixel gap below each row.
QRect ProcessRowDelegate::menuButtonRect(const QRect &row)
{
    return QRect(row.right() + 1 - ProcessColumns::padding - ProcessColumns::menu, row.top(), ProcessColumns::menu,
                 rowHeight - 4);
}

void ProcessRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The last 4 pixels of each item stay unpainted and form the gap between rows.
    const QRect row = option.rect.adjusted(0, 0, 0, -4);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(row), 8, 8);
    const bool selected = option.state & QStyle::State_Selected;
    p->fillPath(shape, selected ? Style::withOpacity(m_accent, 0.16) : Style::white(0.035));

    const int pad = ProcessColumns::padding;
    const int gap = 12;
    // The columns are laid out from the right edge inwards, each one starting from the left side
    // of the one before. What remains on the left goes to the name.
    int right = row.right() + 1 - pad;
    const QRect menu(right - ProcessColumns::menu, row.top(), ProcessColumns::menu, row.height());
    right = menu.left() - gap;
    const QRect threads(right - ProcessColumns::threads, row.top(), ProcessColumns::threads, row.height());
    right = threads.left() - gap;
    const QRect memory(right - ProcessColumns::memory, row.top(), ProcessColumns::memory, row.height());
    right = memory.left() - gap;
    const QRect cpu(right - ProcessColumns::cpu, row.top(), ProcessColumns::cpu, row.height());
    right = cpu.left() - 4;

    const QColor secondary = Style::color(Style::Color::secondaryText);
    // Symbol.
    const int symbol = 16;
    p->drawPixmap(QPoint(row.left() + pad, row.center().y() - symbol / 2),
                  Symbols::pixmap(m_appsOnly ? QStringLiteral("app") : QStringLiteral("gearshape.2"), symbol, m_accent,
                                  p->device()->devicePixelRatioF()));

    // Name line and subtitle.
    const int textLeft = row.left() + pad + symbol + gap;
    // A very narrow view could make this negative, so it stops at 0 and the text is elided away.
    const int textWidth = std::max(0, right - textLeft);
    const QFont nameFont = Style::font(12, Style::Weight::medium);
    const QFont subtitleFont = Style::font(10);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int blockHeight = nameMetrics.height() + 4 + subtitleMetrics.height();
    // Centres name and subtitle as one block: in a card 48 high, a block of 31 starts 8 pixels
    // down.
    const int top = row.top() + (row.height() - blockHeight) / 2;

    const bool inUse = index.data(ProcessTableModel::InUseRole).toBool();
    const QString inUseText = ProcessListView::tr("In use");
    const QFont inUseFont = Style::font(9, Style::Weight::semibold);
    // The mark's width, with an 8 pixel gap, is taken from the space for the name, so a long name
    // is cut short and the mark stays visible.
    const int inUseWidth = inUse ? QFontMetrics(inUseFont).horizontalAdvance(inUseText) + 8 : 0;
    const QString name = nameMetrics.elidedText(DisplayText::oneLine(index.data(ProcessTableModel::NameRole).toString()), Qt::ElideRight,
                                                std::max(0, textWidth - inUseWidth));
    p->setFont(nameFont);
    p->setPen(Style::color(Style::Color::primaryText));
    // Sized to the elided name, since the "In use" mark is placed from this rectangle's right
    // side.
    const QRect nameRect(textLeft, top, nameMetrics.horizontalAdvance(name) + 1, nameMetrics.height());
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (inUse) {
        p->setFont(inUseFont);
        p->setPen(m_accent);
        p->drawText(QRect(nameRect.right() + 8, top, inUseWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    inUseText);
    }
    p->setFont(subtitleFont);
    p->setPen(secondary);
    // Cutting in the middle keeps both ends: the PID or process count in front and the end of the
    // path.
    p->drawText(QRect(textLeft, top + nameMetrics.height() + 4, textWidth, subtitleMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                subtitleMetrics.elidedText(DisplayText::drawable(index.data(ProcessTableModel::SubtitleRole).toString()),
                                           Qt::ElideMiddle, textWidth));

    // Figures.
    p->setFont(Style::font(12, Style::Weight::regular, Style::Design::monospaced));
    p->setPen(Style::color(Style::Color::primaryText));
    p->drawText(cpu, Qt::AlignRight | Qt::AlignVCenter, index.data(ProcessTableModel::CPURole).toString());
    p->drawText(memory, Qt::AlignRight | Qt::AlignVCenter, index.data(ProcessTableModel::MemoryRole).toString());
    p->drawText(threads, Qt::AlignRight | Qt::AlignVCenter, index.data(ProcessTableModel::ThreadsRole).toString());

    // The "…" menu button.
    const int icon = 14;
    p->drawPixmap(QPoint(menu.center().x() - icon / 2, menu.center().y() - icon / 2),
                  Symbols::pixmap(QStringLiteral("ellipsis.circle"), icon, secondary, p->device()->devicePixelRatioF()));
    // The view paints all rows with the same painter, so font, pen and render hint have to be put
    // back for the next one.
    p->restore();
}

// ---- ProcessListView ----

ProcessListView::ProcessListView(QWidget *parent) : QListView(parent), m_delegate(new ProcessRowDelegate(this))
{
    // The view doesn't take ownership of a delegate; this one is deleted because it was created
    // with the view as its parent.
    setItemDelegate(m_delegate);
    // Lets the view measure one item and reuse the size, which holds as long as the delegate's
    // sizeHint() is the same for every row.
    setUniformItemSizes(true);
    // A bar that is always present keeps the viewport's width, and so the column positions, the
    // same whether or not the rows overflow.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // restoreCurrent() adds a distance in pixels to the scroll bar's value, which only works while
    // the bar counts pixels and not items.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMinimumHeight(160);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));

    // A child of the viewport that lies over the rows and belongs to no layout, so setEmptyText()
    // and resizeEvent() size it by hand.
    m_empty = Style::plainLabel(QString(), Style::font(13), Style::color(Style::Color::secondaryText), viewport());
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setContentsMargins(30, 30, 30, 30);
}

// The base class connects its own handlers first. Qt calls slots in the order they were connected,
// so the view has dealt with a change before restoreCurrent() measures it.
void ProcessListView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &ProcessListView::holdCurrent);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ProcessListView::restoreCurrent);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ProcessListView::holdCurrent);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ProcessListView::restoreCurrent);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &ProcessListView::holdCurrent);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ProcessListView::restoreCurrent);
}

void ProcessListView::holdCurrent()
{
    // Forgets an earlier position first, so the early return below can't leave an old one behind.
    m_currentTop.reset();
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // The rows as they stand now, before the change (a layout may still be pending).
    executeDelayedItemsLayout();
    const QRect rect = visualRect(current);
    // Only a row the user can see is held; one scrolled away stays away.
    if (rect.intersects(viewport()->rect()))
        m_currentTop = rect.top();
}

// Scrolls by as much as the current row has moved. If its top was held at 120 and is now at 172,
// the bar goes up by 52 and the row is back at 120. The bar stops at its limits, so near either
// end the row may not get all the way back.
void ProcessListView::restoreCurrent()
{
    // Takes the position and clears it in one step, so each hold serves one restore.
    const std::optional<int> top = std::exchange(m_currentTop, std::nullopt);
    const QModelIndex current = currentIndex();
    if (!top || !current.isValid())
        return;
    // Without this the view might still report the row's place from before the change.
    executeDelayedItemsLayout();
    const int moved = visualRect(current).top() - *top;
    if (moved != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + moved);
}

void ProcessListView::contextMenuEvent(QContextMenuEvent *event)
{
    QModelIndex index;
    QPoint at;
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The current row's menu, opened at the row, brought into view first.
        index = currentIndex();
        if (!index.isValid())
            return;
        // Scrolling moves the row, so its rectangle is read only afterwards.
        scrollTo(index);
        at = ProcessRowDelegate::menuButtonRect(visualRect(index)).bottomLeft();
    } else {
        // A mouse's menu comes through the viewport, in its coordinates.
        at = event->pos();
        index = indexAt(at);
    }
    // Both branches leave the point in viewport coordinates, so one conversion serves them. Empty
    // space below the rows has no valid index and opens nothing.
    if (index.isValid())
        emit menuRequested(index, viewport()->mapToGlobal(at));
    // Accepted even when no row was hit, so the event isn't passed on to the parent widget.
    event->accept();
}

void ProcessListView::setEmptyText(const QString &text)
{
    m_empty->setText(text);
    m_empty->setVisible(!text.isEmpty());
    // The viewport may have changed size since the label was last fitted, so it is fitted again
    // here.
    m_empty->resize(viewport()->size());
}

QString ProcessListView::emptyText() const
{
    // isVisible() is false for a label inside a window that isn't shown; isHidden() tells whether
    // the label itself was hidden, so the text is reported before the page is on screen too.
    return m_empty->isVisible() || !m_empty->isHidden() ? m_empty->text() : QString();
}

void ProcessListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    m_empty->resize(viewport()->size());
}

// A left press on the menu button opens the menu at once and never reaches the base class; other
// presses take the normal path to selection.
void ProcessListView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()
        && ProcessRowDelegate::menuButtonRect(visualRect(index)).contains(event->position().toPoint())) {
        // The base class is skipped, so the row is made current here. That can scroll a partly
        // hidden row into view, so the button's rectangle is worked out again below.
        setCurrentIndex(index);
        const QRect button = ProcessRowDelegate::menuButtonRect(visualRect(index));
        emit menuRequested(index, viewport()->mapToGlobal(button.bottomLeft()));
        return;
    }
    QListView::mousePressEvent(event);
}

bool ProcessListView::viewportEvent(QEvent *event)
{
    // Over the menu button this shows the button's own hint. Elsewhere the base class asks the
    // model for the row's tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && ProcessRowDelegate::menuButtonRect(visualRect(index)).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), tr("Quit or reveal"), viewport());
            // Returning true marks the event as handled and keeps the row's tooltip from replacing
            // the hint.
            return true;
        }
    }
    return QListView::viewportEvent(event);
}
