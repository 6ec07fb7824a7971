/*
 * Shows the first column of a model as a vertical list of full-width rows, fast enough for very
 * long lists. Each row has a slot: its height plus the spacing above and below it. Slot positions
 * come from a multiplication when the height is uniform, or else from a table of tops that is
 * built when first needed. Hit testing, scrolling, keyboard moves and painting all go through
 * slotTop and rowAtContent. Whatever may alter heights clears m_placed, and it must do so before
 * positions are read again.
 */
#include "RowListView.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// A change of more rows than this repaints the list at once. Qt's own dataChanged unites the
// rectangle of every changed row so as to repaint only those: for a million rows, a pass over
// a million rows at each new selection.
constexpr int kFewRows = 64;

} // namespace

RowListView::RowListView(QWidget *parent) : QAbstractItemView(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void RowListView::setUniformRowHeight(int height)
{
    // Zero, also used for negative values, means that heights are given per row.
    m_uniformHeight = qMax(0, height);
    heightsChanged();
}

void RowListView::setSpacing(int spacing)
{
    m_spacing = qMax(0, spacing);
    heightsChanged();
}

int RowListView::rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

// The vector arrives with one entry per row and may still hold the heights of the last placing, so
// each entry has to be written.
void RowListView::rowHeights(std::vector<int> &heights) const
{
    QAbstractItemDelegate *delegate = itemDelegate();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The same width as visualRect gives, so a delegate that wraps text measures it at the width
    // it will paint.
    option.rect.setWidth(viewport()->width() - 2 * m_spacing);
    for (size_t row = 0; row < heights.size(); ++row)
        heights[row] = delegate ? delegate->sizeHint(option, model()->index(int(row), 0, rootIndex())).height() : 0;
}

void RowListView::heightsChanged()
{
    m_placed = false;
    scheduleDelayedItemsLayout();
    viewport()->update();
}

const std::vector<int> &RowListView::tops() const
{
    if (!m_placed) {
        // The heights first, then where each row begins. The tables keep their memory from one
        // placing to the next: a list of 200,000 rows is placed again at every resize.
        const size_t count = size_t(rowCount());
        m_heights.resize(count);
        rowHeights(m_heights);
        // One entry more than there are rows, the last being the total height. Heights 20 and 30
        // with spacing 2 give tops 0, 24 and 58, so the end of a row is the top of the next, even
        // for the last row.
        m_tops.resize(count + 1);
        int top = 0;
        for (size_t row = 0; row < count; ++row) {
            m_tops[row] = top;
            top += m_heights[row] + 2 * m_spacing;
        }
        m_tops[count] = top;
        m_placed = true;
    }
    return m_tops;
}

// Accepts row 0 up to and including the row count, for which it returns the height of the whole
// content.
int RowListView::slotTop(int row) const
{
    if (m_uniformHeight > 0)
        return row * (m_uniformHeight + 2 * m_spacing);
    return tops()[size_t(row)];
}

int RowListView::rowAtContent(int y) const
{
    const int count = rowCount();
    if (y < 0 || y >= slotTop(count))
        return -1;
    if (m_uniformHeight > 0)
        return y / (m_uniformHeight + 2 * m_spacing);
    const std::vector<int> &t = tops();
    // The first top beyond y belongs to the next row: with tops 0, 24, 58, a y of 24 finds index 2
    // and gives row 1, while 23 gives row 0. The range check above keeps the result a real row.
    return int(std::upper_bound(t.begin(), t.end(), y) - t.begin()) - 1;
}

int RowListView::verticalOffset() const { return verticalScrollBar()->value(); }

QRect RowListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.row() >= rowCount())
        return {};
    const int top = slotTop(index.row());
    // The slot without its spacing: for tops 24 and 58 with spacing 2, the height is 30 and the
    // row starts at 26 before scrolling.
    const int height = slotTop(index.row() + 1) - top - 2 * m_spacing;
    return {m_spacing, top + m_spacing - verticalOffset(), viewport()->width() - 2 * m_spacing, height};
}

QModelIndex RowListView::indexAt(const QPoint &point) const
{
    const int row = rowAtContent(point.y() + verticalOffset());
    if (row < 0)
        return {};
    const QModelIndex index = model()->index(row, 0, rootIndex());
    // A slot includes its spacing, so a point in the gap between rows finds a slot but no index.
    return visualRect(index).contains(point) ? index : QModelIndex();
}

void RowListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || index.row() >= rowCount())
        return;
    // The row's slot, in content coordinates.
    const int offset = verticalOffset();
    const int top = slotTop(index.row());
    // The last pixel inside the slot, hence the + 1 wherever a height is taken from it.
    const int bottom = slotTop(index.row() + 1) - 1;
    const int height = viewport()->height();
    int value = offset;
    switch (hint) {
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = bottom - height + 1;
        break;
    case PositionAtCenter:
        // A slot from 500 to 523 in a viewport of 100 gives 500 - (100 - 24) / 2 = 462, leaving 38
        // pixels above and below.
        value = top - (height - (bottom - top + 1)) / 2;
        break;
    case EnsureVisible:
        // A row already in view leaves the offset alone. The minimum matters for a slot taller
        // than the viewport: it is shown from its top instead of its bottom.
        if (top < offset)
            value = top;
        else if (bottom >= offset + height)
            value = qMin(top, bottom - height + 1);
        break;
    }
    // The scroll bar clamps the value, so targets before the start or past the end need no check
    // here.
    verticalScrollBar()->setValue(value);
}

QModelIndex RowListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current row, -1 makes both a step down and a step up land on row 0.
    int row = current.isValid() ? current.row() : -1;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row = qMax(0, row - 1);
        break;
    case MoveDown:
    case MoveNext:
        row = qMin(count - 1, row + 1);
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MovePageUp:
        // Moves by a viewport of pixels, not a number of rows. With slots of 20 and a viewport of
        // 100, row 12 starts at 240 and the move lands at 140, row 7. The inner maximum stops at
        // the top of the content.
        row = row < 0 ? 0 : qMax(0, rowAtContent(qMax(0, slotTop(row) - viewport()->height())));
        break;
    case MovePageDown: {
        // From row 12 in the same list, 240 + 100 gives row 17. Past the end rowAtContent returns
        // -1, which becomes the last row.
        const int below = row < 0 ? 0 : rowAtContent(slotTop(row) + viewport()->height());
        row = below < 0 ? count - 1 : below;
        break;
    }
    case MoveLeft:
    case MoveRight:
        return current;
    }
    return model()->index(row, 0, rootIndex());
}

void RowListView::doItemsLayout()
{
    // Cleared before the base class runs, because its layout calls updateGeometries, which reads
    // the tops.
    m_placed = false;
    QAbstractItemView::doItemsLayout();
}

void RowListView::reset()
{
    m_placed = false;
    QAbstractItemView::reset();
}

void RowListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // New data may change a row's height, so even a change of one row discards the placing.
    m_placed = false;
    // The difference is one less than the number of rows: rows 0 to 63 go to the base class, rows
    // 0 to 64 repaint the whole viewport.
    if (bottomRight.row() - topLeft.row() < kFewRows) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    viewport()->update();
    // The base class is bypassed on this path, so assistive technology has to be told here.
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setFirstColumn(topLeft.column());
        event.setLastRow(bottomRight.row());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
}

void RowListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    m_placed = false;
    QAbstractItemView::rowsInserted(parent, start, end);
}

void RowListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    m_placed = false;
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void RowListView::updateGeometries()
{
    const int height = viewport()->height();
    // Content of 1000 in a viewport of 300 scrolls from 0 to 700; content that fits gives an empty
    // range. With per-row heights this call builds the table if it was discarded.
    verticalScrollBar()->setRange(0, qMax(0, slotTop(rowCount()) - height));
    verticalScrollBar()->setPageStep(height);
    // A wheel notch moves three rows of one height, or three lines.
    verticalScrollBar()->setSingleStep(m_uniformHeight > 0 ? m_uniformHeight + 2 * m_spacing
                                                           : fontMetrics().lineSpacing() + 2 * m_spacing);
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void RowListView::paintEvent(QPaintEvent *event)
{
    QAbstractItemDelegate *delegate = itemDelegate();
    const int count = rowCount();
    if (!delegate || count == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // One option serves all rows, so the common state is kept and restored for each; the focus
    // flag of one row must not carry over to the next.
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QRect area = event->rect();
    // Only the rows the area shows are touched.
    const int first = rowAtContent(area.top() + verticalOffset());
    // The exposed area starts below the last row, so there is nothing to draw.
    if (first < 0)
        return;
    for (int row = first; row < count; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        // Rows come in order from top to bottom, so the first one past the area ends the loop, and
        // a long list costs no more than what is exposed.
        if (option.rect.top() > area.bottom())
            break;
        option.state = state;
        option.state.setFlag(QStyle::State_HasFocus, focus && index == current);
        delegate->paint(&painter, option, index);
    }
}

void RowListView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    // Heights given per row may follow the width.
    if (m_uniformHeight == 0)
        m_placed = false;
    // Comes after the placing is discarded, so the scroll range follows the new heights. Uniform
    // rows need it too, as the range and page step depend on the viewport's height.
    updateGeometries();
}
