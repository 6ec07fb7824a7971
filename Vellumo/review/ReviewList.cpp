/*
 * Lists the items up for removal with their verdicts, keeping row heights cheap to ask for. The
 * view passes its content width to the model, which measures path lines and verdict heights for
 * that width, and the delegate turns those numbers into heights, rectangles, painting and hit
 * tests. A change of entries, verdicts or width goes through remeasure(), then measure() and
 * apply(), and heightsChanged tells the view to place its rows again. Measuring and drawing repeat
 * the same arithmetic in separate functions, so a changed gap or inset must be changed in each of
 * them.
 */
#include "ReviewList.h"

#include "ByteCountFormatter.h"
#include "DisplayText.h"
#include "FocusRing.h"
#include "ListingFilter.h"
#include "PathElision.h"
#include "SafetyViews.h"
#include "Style.h"
#include "Symbols.h"
#include "WrappedText.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

namespace {

// Both the cap on a path's lines and the number assumed for a row not measured yet.
constexpr int kPathLines = 2;
// Kept free between path and size; pathLines() and geometry() must both subtract it, or the lines
// counted would not match the lines drawn.
constexpr int kSizeGap = 12;
constexpr int kSymbol = 11;

int wrappedHeight(const QString &text, const QFont &font, int width) { return WrappedText::height(text, font, width); }

} // namespace

// ---- ReviewItemsModel ----

ReviewItemsModel::ReviewItemsModel(QObject *parent)
    : QAbstractListModel(parent), m_lineSpacing(QFontMetrics(ReviewItemDelegate::rowFont()).lineSpacing())
{
}

ReviewItemsModel::~ReviewItemsModel()
{
    // The review's entries may be the last hold on items that went: freed off the GUI thread.
    Tasks::releaseLater(std::move(m_entries));
    // The other measures are plain numbers and cost little to free here.
    Tasks::releaseLater(std::move(m_measures.verdicts));
}

// Replaces the whole list. Between the reset and the next measurement the rows have no measures,
// so they show two path lines and no verdict.
void ReviewItemsModel::setEntries(QList<DiskEntry> entries)
{
    beginResetModel();
    Tasks::releaseLater(std::exchange(m_entries, std::move(entries)));
    Tasks::releaseLater(std::exchange(m_measures, Measures()));
    // Both of these hold row numbers of the old list, which would point at other items in the new
    // one.
    m_explained.clear();
    m_rowOf.clear();
    endResetModel();
    remeasure();
}

// The rows keep their earlier matches until the next measurement, since verdict() reads the
// measures and not this map. Passing no value takes the verdicts off the rows at that measurement.
void ReviewItemsModel::setVerdicts(std::optional<QHash<QString, SafeToDelete::Verdict>> verdicts)
{
    m_verdicts = std::move(verdicts);
    remeasure();
}

void ReviewItemsModel::setWidth(int width)
{
    // An unchanged width costs nothing, so the view can report it at each resize, including those
    // that change the height alone.
    if (width == m_width)
        return;
    m_width = width;
    remeasure();
}

void ReviewItemsModel::remeasure()
{
    // A running worker holds the old inputs, and its answer must not land over the new ones. The
    // signal comes after scheduling, because the view asks for heights in response and
    // measureNow() then has a measurement to run.
    m_measuring.cancel();
    m_remeasure.schedule();
    emit heightsChanged();
}

// The pointer leads into the current measures and goes stale as soon as apply() or setEntries()
// replaces them. Copy the verdict before running anything that could do so.
const SafeToDelete::Verdict *ReviewItemsModel::verdict(int row) const
{
    // The size check matters after setEntries(), when there are rows but the measures are still
    // empty.
    if (row < 0 || size_t(row) >= m_measures.verdictOf.size() || m_measures.verdictOf[row] < 0)
        return nullptr;
    return &m_measures.verdicts[m_measures.verdictOf[row]];
}

int ReviewItemsModel::pathLines(int row) const
{
    const quint8 lines = row >= 0 && size_t(row) < m_measures.pathLines.size() ? m_measures.pathLines[row] : 0;
    return lines ? lines : kPathLines;
}

int ReviewItemsModel::baseHeight(int row) const
{
    // The class name is needed because the local variable hides the method. With two lines at a
    // spacing of 14 and a verdict of 40, the row comes to 2 * 14 + 40 = 68.
    const int verdict = ReviewItemsModel::verdict(row) ? m_measures.verdictHeights[row] : 0;
    return pathLines(row) * m_lineSpacing + verdict;
}

// Must give the same result as baseHeight() for each row. A different size means that the rows
// have no measures yet, and all of them then get the assumed two lines.
void ReviewItemsModel::baseHeights(std::vector<int> &heights) const
{
    // One pass over the measures: a review of 200,000 rows is placed again at every resize.
    const bool measured = m_measures.pathLines.size() == heights.size();
    for (size_t row = 0; row < heights.size(); ++row) {
        if (!measured) {
            heights[row] = kPathLines * m_lineSpacing;
            continue;
        }
        const quint8 lines = m_measures.pathLines[row];
        heights[row] = (lines ? lines : kPathLines) * m_lineSpacing
            + (m_measures.verdictOf[row] >= 0 ? m_measures.verdictHeights[row] : 0);
    }
}

// The base height leaves the explanation block out, so nothing is measured again here; the view
// just has to place its rows anew.
void ReviewItemsModel::rowChanged(const QString &path)
{
    // The search result is remembered even when negative, so a path outside the list is looked for
    // once and then ignored until the entries change.
    auto it = m_rowOf.constFind(path);
    if (it == m_rowOf.cend())
        it = m_rowOf.insert(path, int(ListingFilter::indexOf(m_entries, path)));
    if (*it < 0)
        return;
    // Marked before the signals go out: a height asked for in response must already be the row's
    // own and not the one shared by unexplained rows.
    m_explained.insert(*it);
    const QModelIndex i = index(*it);
    emit dataChanged(i, i);
    emit heightsChanged();
}

// Static and fed through inputs alone, so it can run on a worker while the model changes. Rows
// outside the range keep what measures already held.
void ReviewItemsModel::measureRows(const Inputs &inputs, qsizetype from, qsizetype to, Measures &measures,
                                   std::stop_token stop)
{
    // Verdicts repeat their texts from row to row: each text is laid out once.
    QHash<QString, int> heightOfText;
    for (qsizetype i = from; i < to; ++i) {
        // Tests for a stop at the first row and then at every 256th, so an outdated run ends early
        // without paying for the test on each row.
        if ((i - from) % 256 == 0)
            throwIfStopped(stop);
        const DiskEntry &entry = inputs.entries.at(i);
        const QString path = entry.path();
        // The count is at most two, so it fits the byte, and zero stays free to mean not measured.
        measures.pathLines[i] = quint8(ReviewItemDelegate::pathLines(entry, path, inputs.width, inputs.rowFont));
        measures.verdictOf[i] = -1;
        measures.verdictHeights[i] = 0;
        if (!inputs.verdicts)
            continue;
        const auto found = inputs.verdicts->constFind(path);
        if (found == inputs.verdicts->cend())
            continue;
        // The index is taken before the append, so it is the new verdict's place. When rows are
        // measured over existing measures, their earlier verdicts stay in the list unused, and the
        // row points at the new one.
        measures.verdictOf[i] = qint32(measures.verdicts.size());
        measures.verdicts.append(*found);
        // The null characters keep texts from running together: reasons "a" and "b" give another
        // key than the single reason "ab", which has one gap less and may wrap differently.
        const QString text = ReviewItemDelegate::verdictLine(*found) + QChar(0) + found->reasons.join(QChar(0));
        auto height = heightOfText.constFind(text);
        if (height == heightOfText.cend())
            height = heightOfText.insert(
                text, ReviewItemDelegate::verdictHeight(*found, inputs.width, inputs.rowFont, inputs.verdictFont));
        measures.verdictHeights[i] = *height;
    }
}

// Short lists are finished within this call. Longer ones get their first rows now and the full
// answer from a worker.
void ReviewItemsModel::measure()
{
    m_remeasure.cancel();
    m_measuring.cancel();
    // Not shown yet: the rows are measured at the width they are shown at.
    if (m_width <= 0)
        return;
    const qsizetype count = m_entries.size();
    // The lists and the hash are implicitly shared, so these copies are cheap and stay as they are
    // when the model takes new entries or verdicts.
    const Inputs inputs{m_entries, m_verdicts, m_width, ReviewItemDelegate::rowFont(), ReviewItemDelegate::verdictFont()};
    // Starts each row as not measured and without a verdict, which the readers take as two path
    // lines and no block.
    const auto sized = [count] {
        Measures m;
        m.pathLines.assign(size_t(count), 0);
        m.verdictOf.assign(size_t(count), -1);
        m.verdictHeights.assign(size_t(count), 0);
        return m;
    };
    // With the limit at 500, a list of 500 rows is measured here and one of 501 goes to the
    // worker.
    if (count <= kRowsMeasuredHere) {
        Measures all = sized();
        measureRows(inputs, 0, count, all);
        apply(std::move(all));
        return;
    }
    // The first screenful now, over what the rows had until the worker's answer lands.
    Measures first = m_measures.pathLines.size() == size_t(count) ? m_measures : sized();
    // The range needs no check against the count, which is above 500 here while 16 rows are
    // measured. Measures of the right size belong to these entries, since setEntries() empties
    // them.
    measureRows(inputs, 0, kFirstRows, first);
    apply(std::move(first));
    // The worker starts from blank measures and covers all rows, the first ones included, so its
    // answer replaces the mixed state as a whole.
    m_measuring.start(
        [inputs, sized](std::stop_token stop) {
            Measures all = sized();
            measureRows(inputs, 0, inputs.entries.size(), all, stop);
            return all;
        },
        [this](Measures all) { apply(std::move(all)); });
}

void ReviewItemsModel::apply(Measures measures)
{
    // The new measures are in place before the signals, so whoever reads a row in response gets
    // the new numbers. The old ones may hold many verdicts and are released elsewhere.
    Tasks::releaseLater(std::exchange(m_measures, std::move(measures)));
    // An empty list has no last row to name in the signal.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1));
    emit heightsChanged();
}

int ReviewItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ReviewItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const DiskEntry &e = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return DisplayText::oneLine(e.path()) + QStringLiteral(", ") + ByteCountFormatter::file(e.bytes());
    case PathRole:
        return e.path();
    case BytesRole:
        return e.bytes();
    case HasVerdictRole:
        return verdict(index.row()) != nullptr;
    default:
        return {};
    }
}

// ---- ReviewItemDelegate ----

ReviewItemDelegate::ReviewItemDelegate(const ReviewItemsModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QFont ReviewItemDelegate::rowFont() { return Style::font(11); }
QFont ReviewItemDelegate::verdictFont() { return Style::font(11, Style::Weight::semibold); }

// The delegate keeps a plain pointer and does not delete the block, which must therefore outlive
// its use here. The remembered height came from the previous block and is dropped.
void ReviewItemDelegate::setExtra(Extra *extra)
{
    m_extra = extra;
    m_idleExtra.reset();
}

int ReviewItemDelegate::pathLines(const DiskEntry &entry, const QString &path, int width, const QFont &rowFont)
{
    // The path gets what the size leaves over: at width 400 with a size 50 wide, 400 - 50 - 12 =
    // 338. The floor of 20 keeps the width positive in a very narrow list.
    const int sizeWidth = QFontMetrics(rowFont).horizontalAdvance(ByteCountFormatter::file(entry.bytes()));
    return PathElision::lineCount(path, rowFont, qMax(20, width - sizeWidth - kSizeGap), kPathLines);
}

// At width 400 the reasons wrap at 396 and the title at 396 - 11 - 5 = 380. One title line and two
// one-line reasons, each 14 high, give 4 + 14 + 2 * (2 + 14) = 50.
int ReviewItemDelegate::verdictHeight(const SafeToDelete::Verdict &verdict, int width, const QFont &rowFont,
                                      const QFont &verdictFont)
{
    // 4 below the path, inset 4; the symbol beside the title.
    const int inner = width - 4;
    int height = 4 + qMax(kSymbol, wrappedHeight(verdictLine(verdict), verdictFont, inner - kSymbol - 5));
    for (const QString &reason : verdict.reasons)
        height += 2 + wrappedHeight(reason, rowFont, inner);
    return height;
}

// Unexplained rows share one height, asked for once per width from whichever row comes first. This
// holds only while a block gives all such rows the same height; otherwise the sharing must go.
int ReviewItemDelegate::extraHeight(int row, const SafeToDelete::Verdict &verdict, int width) const
{
    if (!m_extra)
        return 0;
    const DiskEntry &entry = m_model.entries()[row];
    if (m_model.explained(row))
        return m_extra->height(entry, verdict, width);
    if (!m_idleExtra || m_idleExtra->first != width)
        m_idleExtra = std::pair(width, m_extra->height(entry, verdict, width));
    return m_idleExtra->second;
}

// The block is asked at the width less the inset of 4, as in geometry(), and the gap of 4 is added
// only when it has a height: a base of 68 and a block of 20 give 92.
int ReviewItemDelegate::rowHeight(int row) const
{
    int height = m_model.baseHeight(row);
    if (const SafeToDelete::Verdict *verdict = m_extra ? m_model.verdict(row) : nullptr)
        if (const int extra = extraHeight(row, *verdict, m_model.width() - 4); extra > 0)
            height += 4 + extra;
    return height;
}

// The bulk form of rowHeight(), and it must agree with it row by row. Without an extra block the
// base heights are already the answer.
void ReviewItemDelegate::rowHeights(std::vector<int> &heights) const
{
    m_model.baseHeights(heights);
    if (!m_extra)
        return;
    for (size_t row = 0; row < heights.size(); ++row)
        if (const SafeToDelete::Verdict *verdict = m_model.verdict(int(row)))
            if (const int extra = extraHeight(int(row), *verdict, m_model.width() - 4); extra > 0)
                heights[row] += 4 + extra;
}

// Measuring and drawing both take the title from here, so the text that was wrapped for the height
// is the text painted.
QString ReviewItemDelegate::verdictLine(const SafeToDelete::Verdict &verdict)
{
    return SafetyViews::rowTitle(verdict.level) + QStringLiteral(" · ") + verdict.summary;
}

QColor ReviewItemDelegate::tint(SafeToDelete::Level level) { return SafetyViews::tint(level); }

// Walks down the row in the order its height was added up. Painting, clicks and tooltips all use
// these rectangles, so the pointer meets the block where it was drawn.
ReviewItemDelegate::Geometry ReviewItemDelegate::geometry(const QRect &rect, int row) const
{
    Geometry g;
    const DiskEntry &entry = m_model.entries()[row];
    const QFontMetrics m(rowFont());
    const int sizeWidth = m.horizontalAdvance(ByteCountFormatter::file(entry.bytes()));
    const int pathWidth = qMax(20, rect.width() - sizeWidth - kSizeGap);
    // The lines measured for the row (two until it is measured), so that nothing overflows it.
    const int pathHeight = m_model.pathLines(row) * m.lineSpacing();
    g.path = QRect(rect.left(), rect.top(), pathWidth, pathHeight);
    // QRect::right() is the last pixel inside, hence the 1: in a row from 0 with width 400, a size
    // 50 wide starts at 350 and ends at 399.
    g.size = QRect(rect.right() - sizeWidth + 1, rect.top(), sizeWidth, m.lineSpacing());
    int y = rect.top() + pathHeight;

    if (const SafeToDelete::Verdict *verdict = m_model.verdict(row)) {
        // The verdict, 4 below the path and inset 4 (as verdictHeight measures it).
        y += 4;
        const int left = rect.left() + 4;
        const int width = rect.width() - 4;
        const int textWidth = width - kSymbol - 5;
        const int titleHeight = qMax(kSymbol, wrappedHeight(verdictLine(*verdict), verdictFont(), textWidth));
        g.verdict = QRect(left, y, width, titleHeight);
        y += titleHeight;
        for (const QString &reason : verdict->reasons) {
            y += 2;
            const int h = wrappedHeight(reason, rowFont(), width);
            g.reasons.append(QRect(left, y, width, h));
            y += h;
        }
        // Without a block the rectangle stays empty, which contains no point, so clicks and
        // tooltips pass it by.
        if (const int h = extraHeight(row, *verdict, width); h > 0) {
            y += 4;
            g.extra = QRect(left, y, width, h);
            y += h;
        }
    }
    g.height = y - rect.top();
    return g;
}

QSize ReviewItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return {m_model.width(), rowHeight(index.row())};
}

void ReviewItemDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    const DiskEntry &entry = m_model.entries()[row];
    const Geometry g = geometry(option.rect, row);
    // The current row of a focused list, once focus has moved by keyboard.
    const bool keyFocus = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
    bool ringed = false;
    p->save();
    // A row measured for another width keeps to its own place until measured again.
    p->setClipRect(option.rect.adjusted(-2, 0, 2, 0));
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Style::color(Style::Color::primaryText));
    PathElision::draw(*p, g.path, entry.path(), rowFont(), m_model.pathLines(row));
    p->setFont(rowFont());
    p->drawText(g.size, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, ByteCountFormatter::file(entry.bytes()));

    if (const SafeToDelete::Verdict *verdict = m_model.verdict(row)) {
        const QColor color = tint(verdict->level);
        // Centres the symbol on the title's first line: with a font height of 15 it sits (15 - 11)
        // / 2 = 2 below the top.
        const int symbolTop = g.verdict.top() + (QFontMetrics(verdictFont()).height() - kSymbol) / 2;
        p->drawPixmap(QPoint(g.verdict.left(), symbolTop),
                      Symbols::pixmap(SafeToDelete::symbol(verdict->level), kSymbol, color, p->device()->devicePixelRatioF()));
        p->setPen(color);
        WrappedText::draw(*p, g.verdict.adjusted(kSymbol + 5, 0, 0, 0), verdictLine(*verdict), verdictFont());
        p->setPen(Style::color(Style::Color::secondaryText));
        for (int i = 0; i < g.reasons.size(); ++i)
            WrappedText::draw(*p, g.reasons[i], verdict->reasons[i], rowFont());
        // A block that rings its own button answers true, and the ring around the whole row is
        // then left out.
        if (m_extra && !g.extra.isEmpty())
            ringed = m_extra->paint(*p, g.extra, entry, *verdict, keyFocus);
    }
    // Also lifts the clip, which would cut off the focus ring drawn 4 outside the row.
    p->restore();
    if (keyFocus && !ringed)
        FocusRing::paint(*p, QRectF(option.rect).adjusted(-4, -4, 4, 4), 8);
}

// Acts on the release of the left button inside the block and hands the position over relative to
// the block's corner. Anything else returns false and is left to the view.
bool ReviewItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease || !m_extra)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const SafeToDelete::Verdict *verdict = m_model.verdict(index.row());
    const Geometry g = geometry(option.rect, index.row());
    const QPoint pos = mouse->position().toPoint();
    if (!verdict || !g.extra.contains(pos))
        return false;
    // Copies: the click may change the model.
    const DiskEntry entry = m_model.entries()[index.row()];
    const SafeToDelete::Verdict v = *verdict;
    return m_extra->click(pos - g.extra.topLeft(), QRect(QPoint(0, 0), g.extra.size()), entry, v);
}

// The keyboard's way to the block's button. The view passes its current index, which may be
// invalid, and false lets the key keep its usual meaning.
bool ReviewItemDelegate::press(const QModelIndex &index)
{
    if (!index.isValid() || !m_extra || index.row() >= m_model.entries().size())
        return false;
    const SafeToDelete::Verdict *verdict = m_model.verdict(index.row());
    if (!verdict)
        return false;
    // Copied because the press may replace the lists that these come from.
    const DiskEntry entry = m_model.entries()[index.row()];
    const SafeToDelete::Verdict v = *verdict;
    return m_extra->press(entry, v);
}

bool ReviewItemDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (!index.isValid())
        return false;
    const Geometry g = geometry(option.rect, index.row());
    const DiskEntry &entry = m_model.entries()[index.row()];
    QString tip;
    // The tooltip gives the whole path, as the drawn one may be elided in the middle.
    if (g.path.contains(event->pos()))
        tip = Style::plainToolTip(DisplayText::oneLine(entry.path()));
    else if (const SafeToDelete::Verdict *verdict = m_model.verdict(index.row()); verdict && m_extra && g.extra.contains(event->pos()))
        tip = m_extra->toolTip(event->pos() - g.extra.topLeft(), QRect(QPoint(0, 0), g.extra.size()), entry, *verdict);
    // Hides a tip left from another spot, and still reports the event as handled.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

// ---- ReviewListView ----

ReviewListView::ReviewListView(QWidget *parent) : RowListView(parent)
{
    // Keyboard users scroll the rows and press a row's explanation button from here.
    setFocusPolicy(Qt::StrongFocus);
    setSpacing(kSpacing);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Together with the style sheet below, lets what lies behind the list show through.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QAbstractItemView { background: transparent; }"));
}

// Null when no model is set or it is of another class, so callers test the result.
ReviewItemsModel *ReviewListView::rows() const { return qobject_cast<ReviewItemsModel *>(model()); }

ReviewItemDelegate *ReviewListView::rowDelegate() const { return qobject_cast<ReviewItemDelegate *>(itemDelegate()); }

// The base class goes first, because rows() reads the model that it sets.
void ReviewListView::setModel(QAbstractItemModel *model)
{
    RowListView::setModel(model);
    if (ReviewItemsModel *r = rows()) {
        connect(r, &ReviewItemsModel::heightsChanged, this, &ReviewListView::heightsChanged);
        // A hidden view's size is not its own yet; it gives its width when shown.
        if (isVisible())
            r->setWidth(viewport()->width() - 2 * kSpacing);
    }
    heightsChanged();
}

void ReviewListView::rowHeights(std::vector<int> &heights) const
{
    // Heights asked for before the coalesced measurement ran: it runs now.
    if (ReviewItemsModel *r = rows())
        r->measureNow();
    if (const ReviewItemDelegate *delegate = rowDelegate())
        delegate->rowHeights(heights);
}

void ReviewListView::doItemsLayout()
{
    // The remembered block height must go before the base class places the rows, or they would be
    // laid out with the old one.
    if (ReviewItemDelegate *delegate = rowDelegate())
        delegate->extraChanged();
    RowListView::doItemsLayout();
}

void ReviewListView::focusInEvent(QFocusEvent *event)
{
    RowListView::focusInEvent(event);
    // Gives a list entered without a current row its first one, so that Space and Return have a
    // row to act on.
    if (!currentIndex().isValid() && rowCount() > 0)
        setCurrentIndex(model()->index(0, 0, rootIndex()));
}

void ReviewListView::keyPressEvent(QKeyEvent *event)
{
    const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    ReviewItemDelegate *delegate = rowDelegate();
    // Accepting the event keeps it from going on to the parent widget. A row without a button
    // falls through to the base class.
    if (press && event->modifiers() == Qt::NoModifier && delegate && delegate->press(currentIndex())) {
        event->accept();
        return;
    }
    RowListView::keyPressEvent(event);
}

// Half the spacing lies on each side, so a viewport of 512 leaves 512 - 2 * 6 = 500 for the rows.
// The model learns this before the base class handles the resize.
void ReviewListView::resizeEvent(QResizeEvent *event)
{
    // Row heights follow the width.
    if (ReviewItemsModel *r = rows())
        r->setWidth(viewport()->width() - 2 * kSpacing);
    RowListView::resizeEvent(event);
}
