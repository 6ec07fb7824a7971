#include "ReviewList.h"

#include "ByteCountFormatter.h"
#include "DisplayText.h"
#include "FocusRing.h"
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

constexpr int kPathLines = 2;
constexpr int kSizeGap = 12;
constexpr int kSymbol = 11;
constexpr int kLayoutBatch = 100;

QFont rowFont() { return Style::font(11); }
QFont verdictFont() { return Style::font(11, Style::Weight::semibold); }

int wrappedHeight(const QString &text, const QFont &font, int width) { return WrappedText::height(text, font, width); }

} // namespace

// ---- ReviewItemsModel ----

ReviewItemsModel::ReviewItemsModel(QObject *parent) : QAbstractListModel(parent) {}

void ReviewItemsModel::setEntries(QList<DiskEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    // Built when a row is first looked up by path: a review of 100,000 rows opens without
    // spelling out every path on the GUI thread.
    m_rows.clear();
    endResetModel();
}

void ReviewItemsModel::setVerdicts(std::optional<QHash<QString, SafeToDelete::Verdict>> verdicts)
{
    m_verdicts = std::move(verdicts);
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1));
    emit layoutChanged();
}

const SafeToDelete::Verdict *ReviewItemsModel::verdict(int row) const
{
    if (!m_verdicts || row < 0 || row >= m_entries.size())
        return nullptr;
    const auto it = m_verdicts->constFind(m_entries[row].path());
    return it == m_verdicts->cend() ? nullptr : &*it;
}

void ReviewItemsModel::rowChanged(const QString &path)
{
    if (m_rows.isEmpty())
        for (int i = 0; i < m_entries.size(); ++i)
            m_rows.insert(m_entries[i].path(), i);
    const auto it = m_rows.constFind(path);
    if (it == m_rows.cend())
        return;
    const QModelIndex i = index(*it);
    emit dataChanged(i, i);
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

QString ReviewItemDelegate::verdictLine(const SafeToDelete::Verdict &verdict)
{
    return SafetyViews::rowTitle(verdict.level) + QStringLiteral(" · ") + verdict.summary;
}

QColor ReviewItemDelegate::tint(SafeToDelete::Level level) { return SafetyViews::tint(level); }

ReviewItemDelegate::Geometry ReviewItemDelegate::geometry(const QRect &rect, int row) const
{
    Geometry g;
    const DiskEntry &entry = m_model.entries()[row];
    const QFontMetrics m(rowFont());
    const QString size = ByteCountFormatter::file(entry.bytes());
    const int sizeWidth = m.horizontalAdvance(size);
    const int pathWidth = qMax(20, rect.width() - sizeWidth - kSizeGap);
    const int pathHeight = PathElision::lineCount(entry.path(), rowFont(), pathWidth, kPathLines) * m.lineSpacing();
    g.path = QRect(rect.left(), rect.top(), pathWidth, pathHeight);
    g.size = QRect(rect.right() - sizeWidth + 1, rect.top(), sizeWidth, m.lineSpacing());
    int y = rect.top() + pathHeight;

    if (const SafeToDelete::Verdict *verdict = m_model.verdict(row)) {
        // The verdict, 4 below the path and inset 4.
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
        if (m_extra) {
            const int h = m_extra->height(entry, *verdict, width);
            if (h > 0) {
                y += 4;
                g.extra = QRect(left, y, width, h);
                y += h;
            }
        }
    }
    g.height = y - rect.top();
    return g;
}

QSize ReviewItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : 480;
    return {width, geometry(QRect(0, 0, width, 0), index.row()).height};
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
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Style::color(Style::Color::primaryText));
    PathElision::draw(*p, g.path, entry.path(), rowFont(), kPathLines);
    p->setFont(rowFont());
    p->drawText(g.size, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, ByteCountFormatter::file(entry.bytes()));

    if (const SafeToDelete::Verdict *verdict = m_model.verdict(row)) {
        const QColor color = tint(verdict->level);
        const int symbolTop = g.verdict.top() + (QFontMetrics(verdictFont()).height() - kSymbol) / 2;
        p->drawPixmap(QPoint(g.verdict.left(), symbolTop),
                      Symbols::pixmap(SafeToDelete::symbol(verdict->level), kSymbol, color, p->device()->devicePixelRatioF()));
        p->setPen(color);
        WrappedText::draw(*p, g.verdict.adjusted(kSymbol + 5, 0, 0, 0), verdictLine(*verdict), verdictFont());
        p->setPen(Style::color(Style::Color::secondaryText));
        for (int i = 0; i < g.reasons.size(); ++i)
            WrappedText::draw(*p, g.reasons[i], verdict->reasons[i], rowFont());
        if (m_extra && !g.extra.isEmpty())
            ringed = m_extra->paint(*p, g.extra, entry, *verdict, keyFocus);
    }
    p->restore();
    if (keyFocus && !ringed)
        FocusRing::paint(*p, QRectF(option.rect).adjusted(-4, -4, 4, 4), 8);
}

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

bool ReviewItemDelegate::press(const QModelIndex &index)
{
    if (!index.isValid() || !m_extra || index.row() >= m_model.entries().size())
        return false;
    const SafeToDelete::Verdict *verdict = m_model.verdict(index.row());
    if (!verdict)
        return false;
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
    if (g.path.contains(event->pos()))
        tip = Style::plainToolTip(DisplayText::oneLine(entry.path()));
    else if (const SafeToDelete::Verdict *verdict = m_model.verdict(index.row()); verdict && m_extra && g.extra.contains(event->pos()))
        tip = m_extra->toolTip(event->pos() - g.extra.topLeft(), QRect(QPoint(0, 0), g.extra.size()), entry, *verdict);
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

// ---- ReviewListView ----

ReviewListView::ReviewListView(QWidget *parent) : QListView(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    // Keyboard users scroll the rows and press a row's explanation button from here.
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    // Each row's height needs its path laid out: a review of 100,000 rows measured at once
    // froze the window for seconds. A batch at a time, the window stays responsive meanwhile.
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
    setWordWrap(true);
    setMouseTracking(true);
    // Half the 12-point row spacing on each side of a row.
    setSpacing(6);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void ReviewListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, 0));
}

void ReviewListView::keyPressEvent(QKeyEvent *event)
{
    const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto *delegate = qobject_cast<ReviewItemDelegate *>(itemDelegate());
    if (press && event->modifiers() == Qt::NoModifier && delegate && delegate->press(currentIndex())) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ReviewListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Row heights depend on the width.
    scheduleDelayedItemsLayout();
}
