/*
 * Groups the items of a Smart Clean plan into sections, shows them as one flat list of tickable
 * rows, and hands the ticked ones to the cleaner. The state behind the ticks is m_keep, the set of
 * unticked paths: model, totals and buttons are worked out from it rather than holding ticks of
 * their own. A tick travels from the list through ReviewListModel::setData() to a setter here,
 * which changes m_keep and emits keepChanged; that makes the model announce new ticks and
 * refresh() rewrite the texts. The sections must exist before the model is built, because it turns
 * them into rows in its constructor.
 */
#include "SmartCleanReview.h"
#include "Elision.h"

#include "ByteCountFormatter.h"
#include "DisplayText.h"
#include "FocusRing.h"
#include "RemovalButton.h"
#include "SafeFocus.h"
#include "SettingsStore.h"
#include "Style.h"
#include "Symbols.h"
#include "ThemePaint.h"
#include "ThemeStore.h"
#include "TickRows.h"
#include "TrashChoice.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// An item row has to hold what paint() stacks in it: 3 above the title, 16 for the title and 14
// for the folder, 33 of the 34.
constexpr int kItemHeight = 34;
constexpr int kHeaderHeight = 30;
constexpr int kHeaderGap = 8;
constexpr int kIndent = 20;

// BytesRole carries the raw number, which the delegate formats. FirstRole tells the delegate which
// header goes without the gap above it.
enum Role { KindRole = Qt::UserRole + 1, TitleRole, FolderRole, BytesRole, DimmedRole, FirstRole };
enum class RowKind { header, item };

// One row per section header and per item, sections in order; built once per review.
class ReviewListModel final : public QAbstractListModel
{
public:
    struct Row {
        RowKind kind;
        // Index into review.sections(). It stays valid because the sections are neither reordered
        // nor changed once the view's constructor has made them.
        int section;
        DiskEntry entry; // items only
        // Empty for headers and for items the plan has no summary for; the title then falls back
        // to the entry's name.
        QString summary;
    };

    // Reads review.sections() while the review is still being constructed, so m_sections must be
    // filled by then. Sections of two and one items give five rows: header, item, item, header,
    // item.
    ReviewListModel(SmartCleanReview &review, const SmartClean::Plan &plan, QObject *parent)
        : QAbstractListModel(parent), m_review(review)
    {
        const QList<SmartCleanReview::Section> &sections = review.sections();
        for (int s = 0; s < sections.size(); ++s) {
            m_rows.append({RowKind::header, s, DiskEntry(), QString()});
            for (const DiskEntry &item : sections.at(s).items)
                m_rows.append({RowKind::item, s, item, plan.summaries.value(item.path())});
        }
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    // Rows hold no tick: the check state and the dimming are computed from the review's keep set
    // on each call, so they can't drift from what confirm() will send.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Row &row = m_rows.at(index.row());
        const SmartCleanReview::Section &section = m_review.sections().at(row.section);
        const QSet<QString> &keep = m_review.keep();
        switch (role) {
        case KindRole:
            return int(row.kind);
        case FirstRole:
            return index.row() == 0;
        case Qt::CheckStateRole:
            // A header is ticked only while none of its items is kept. With one of three items
            // unticked it reads as unticked, so ticking it brings back the whole section.
            if (row.kind == RowKind::header)
                return section.ids.intersects(keep) ? Qt::Unchecked : Qt::Checked;
            return keep.contains(row.entry.path()) ? Qt::Unchecked : Qt::Checked;
        // Only a header whose items are all kept is dimmed. makeSections() never makes an empty
        // section, so all_of is not asked about an empty set.
        case DimmedRole:
            return row.kind == RowKind::header && std::all_of(section.ids.cbegin(), section.ids.cend(),
                                                              [&keep](const QString &id) { return keep.contains(id); });
        case TitleRole:
        case Qt::DisplayRole:
            if (row.kind == RowKind::header)
                return DisplayText::oneLine(section.name);
            // A summary is the verdict's own sentence: the names in it are isolated already.
            return row.summary.isEmpty()
                ? DisplayText::oneLine(row.entry.name())
                : DisplayText::drawable(row.summary) + QStringLiteral(" · ") + DisplayText::isolated(row.entry.name());
        case FolderRole:
            return row.kind == RowKind::item ? DisplayText::oneLine(row.entry.parentPath()) : QString();
        case BytesRole:
            // A header shows the total of its whole section, which doesn't shrink as items are
            // unticked.
            return row.kind == RowKind::header ? section.bytes : row.entry.bytes();
        case Qt::ToolTipRole:
            return row.kind == RowKind::item ? Style::plainToolTip(DisplayText::oneLine(row.entry.path())) : QVariant();
        case Qt::AccessibleTextRole:
            return data(index, TitleRole);
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
    }

    // Emits no dataChanged itself. The setters of the review emit keepChanged, which comes back
    // through ticksChanged(), so a change made here and one made by the select button repaint the
    // same way.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || !index.isValid())
            return false;
        const Row &row = m_rows.at(index.row());
        const bool on = value.toInt() == Qt::Checked;
        if (row.kind == RowKind::header)
            m_review.setSectionSelected(row.section, on);
        else
            m_review.setItemSelected(row.entry.path(), on);
        return true;
    }

    // Announces the whole range, because one item's tick can change its header and a header's tick
    // changes all its items. With no rows there is no valid first or last index to report.
    void ticksChanged()
    {
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::CheckStateRole, DimmedRole});
    }

private:
    SmartCleanReview &m_review;
    QList<Row> m_rows;
};

// Draws a header (checkbox, name, total) or an item (indented checkbox, title over its folder,
// size); a click anywhere on a row flips its tick. The current row of the focused list (the row
// Space acts on) is lit, and ringed once focus has moved by keyboard.
class ReviewRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Gives 34 for an item, 30 for the first header and 38 for later ones, whose extra 8 is the
    // gap that paint() leaves empty.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        if (RowKind(index.data(KindRole).toInt()) == RowKind::item)
            return {0, kItemHeight};
        return {0, kHeaderHeight + (index.data(FirstRole).toBool() ? 0 : kHeaderGap)};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        const bool header = RowKind(index.data(KindRole).toInt()) == RowKind::header;
        QRect r = option.rect;
        // Moves only the top edge, so a later header is drawn in the lower 30 of its 38 and the
        // highlight leaves the gap free.
        if (header && !index.data(FirstRole).toBool())
            r.setTop(r.top() + kHeaderGap);
        // The view sets this state only for the current row while the list has focus. The
        // highlight starts 4 left of the checkbox, at 16 for an item whose box is at 20.
        if (option.state & QStyle::State_HasFocus) {
            const QRectF lit = QRectF(r).adjusted(header ? -4 : kIndent - 4, 0, 0, 0);
            QPainterPath background;
            background.addRoundedRect(lit, 6, 6);
            p->setRenderHint(QPainter::Antialiasing);
            p->fillPath(background, Style::white(0.08));
            if (option.state & QStyle::State_KeyboardFocusChange)
                FocusRing::paint(*p, lit, 6);
        }
        // Set after the highlight is painted, so only the box and texts fade; restore() undoes it
        // for the next row.
        if (index.data(DimmedRole).toBool())
            p->setOpacity(0.7);
        const int left = r.left() + (header ? 0 : kIndent);
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;

        QStyleOptionButton box;
        box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
        const int boxSide = 16;
        // Centres the 16 high line in a header, (30 - 16) / 2 = 7 from its top; an item starts at
        // 3 to leave room for the folder line.
        const int textTop = header ? r.top() + (r.height() - 16) / 2 : r.top() + 3;
        box.rect = QRect(left, textTop, boxSide, boxSide);
        QWidget *widget = const_cast<QWidget *>(option.widget);
        // Asks the application's style rather than the list's own, which is affected by the style
        // sheet set on the list.
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, widget);

        const QFont sizeFont = Style::figures(11);
        const QString size = ByteCountFormatter::file(index.data(BytesRole).toLongLong());
        const int sizeWidth = QFontMetrics(sizeFont).horizontalAdvance(size);
        // The size is placed first and the title gets what is left. For an item in a row from 0 to
        // 499 with a size 40 wide, the text starts at 20 + 16 + 6 = 42, the size at 499 - 4 - 40 =
        // 455, and the title gets 455 - 8 - 42 = 405. In a very narrow row the width stops at 0
        // instead of going negative.
        const int textLeft = left + boxSide + 6;
        const int sizeLeft = r.right() - 4 - sizeWidth;
        const int textWidth = std::max(0, sizeLeft - 8 - textLeft);

        p->setFont(sizeFont);
        p->setPen(Style::color(Style::Color::secondaryText));
        p->drawText(QRect(sizeLeft, textTop, sizeWidth, 16), Qt::AlignRight | Qt::AlignVCenter, size);

        const QString title = index.data(TitleRole).toString();
        if (header) {
            const QFont font = Style::font(12, Style::Weight::semibold);
            p->setFont(font);
            p->setPen(Style::color(Style::Color::primaryText));
            p->drawText(QRect(textLeft, textTop, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                        Elision::elided(QFontMetrics(font), title, Qt::ElideRight, textWidth));
        } else {
            // Item names and folders are elided in the middle, which keeps the start and the end,
            // such as a file extension, readable; category names lose their end.
            const QFont font = Style::font(12);
            p->setFont(font);
            p->setPen(Style::color(Style::Color::primaryText));
            p->drawText(QRect(textLeft, textTop, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                        Elision::elided(QFontMetrics(font), title, Qt::ElideMiddle, textWidth));
            const QFont small = Style::font(10);
            p->setFont(small);
            p->setPen(Style::color(Style::Color::secondaryText));
            p->drawText(QRect(textLeft, textTop + 16, textWidth, 14), Qt::AlignLeft | Qt::AlignVCenter,
                        Elision::elided(QFontMetrics(small), index.data(FolderRole).toString(), Qt::ElideMiddle, textWidth));
        }
        p->restore();
    }

    // The base version is not called: it would accept clicks only on the checkbox and would also
    // answer Space.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &,
                     const QModelIndex &index) override
    {
        // Space is the list's (ReviewListView).
        return TickRows::clickFlips(event, model, index);
    }
};

// The review's list: Space flips the tick of the current row only while that row is drawn, lit,
// in full view; a current row scrolled out of sight is brought into view first, and without a
// current row Space does nothing.
class ReviewListView final : public QListView
{
public:
    using QListView::QListView;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!TickRows::spaceFlips(this, event))
            QListView::keyPressEvent(event);
    }
};

} // namespace

// Groups in one pass, with byName mapping a category to its index in sections. An index is kept
// rather than a pointer because append() may move the elements; the sort at the end makes the map
// stale, so it isn't used after that. Items Logs 10, Caches 50, Logs 20 give Caches 50, then Logs
// 30 with its two items in plan order.
QList<SmartCleanReview::Section> SmartCleanReview::makeSections(const SmartClean::Plan &plan)
{
    QList<Section> sections;
    QHash<QString, qsizetype> byName;
    for (const DiskEntry &item : plan.items) {
        // Items without a category share one section, together with those of a category that is
        // itself called "Other".
        const QString name = plan.categories.value(item.path(), QStringLiteral("Other"));
        auto it = byName.constFind(name);
        if (it == byName.constEnd()) {
            it = byName.insert(name, sections.size());
            sections.append(Section{name, {}, {}, 0});
        }
        Section &section = sections[*it];
        section.items.append(item);
        section.ids.insert(item.path());
        section.bytes += item.bytes();
    }
    // Being stable, the sort leaves sections of equal size in the order in which their first items
    // appear in the plan.
    std::stable_sort(sections.begin(), sections.end(), [](const Section &a, const Section &b) { return a.bytes > b.bytes; });
    return sections;
}

// Three items in one section need 132 and get 160; five in two get 170 + 60 = 230; twenty in three
// need 770, get 340 and scroll.
int SmartCleanReview::listHeight(qsizetype items, qsizetype sections)
{
    return int(std::clamp<qsizetype>(items * kItemHeight + sections * kHeaderHeight, 160, 340));
}

// The loaded translation picks singular or plural for %n. The count is narrowed to int, which is
// what tr() takes.
QString SmartCleanReview::countPhrase(qint64 count)
{
    return tr("%n items", nullptr, int(count));
}

SmartCleanReview::SmartCleanReview(SmartCleaner::Review review, SmartCleaner &cleaner, SettingsStore &settings,
                                   QWidget *parent)
    : QWidget(parent), m_review(std::move(review)), m_cleaner(cleaner), m_settings(settings)
{
    // Comes before the model and the list height below, which both read the sections.
    m_sections = makeSections(m_review.plan);
    for (const DiskEntry &item : m_review.plan.items)
        m_totalBytes += item.bytes();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);
    setFixedWidth(600);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(Symbols::pixmap(VELLUMO_SYMBOL("sparkles"), 22, Style::color(Style::Color::primaryText),
                                    devicePixelRatioF()));
    auto *title = new QLabel(tr("Review Smart Clean"), this);
    title->setFont(Style::font(23, Style::Weight::semibold));
    titleRow->addWidget(icon);
    titleRow->addWidget(title);
    titleRow->addStretch();
    column->addLayout(titleRow);

    m_intro = new QLabel(tr("Smart Clean found %1 apps and tools rebuild on their own. Untick anything you want to keep.")
                             .arg(countPhrase(m_review.plan.items.size())),
                         this);
    m_intro->setFont(Style::font(13));
    m_intro->setWordWrap(true);
    column->addWidget(m_intro);

    auto *bar = new QHBoxLayout;
    m_selection = new QLabel(this);
    m_selection->setFont(Style::figures(12, Style::Weight::medium));
    // Created without text; the refresh() at the end of the constructor fills in this button and
    // the selection line.
    m_selectButton = new QPushButton(this);
    m_selectButton->setFlat(true);
    m_selectButton->setCursor(Qt::PointingHandCursor);
    m_selectButton->setFont(Style::font(12, Style::Weight::semibold));
    connect(m_selectButton, &QPushButton::clicked, this, &SmartCleanReview::selectAllOrNone);
    bar->addWidget(m_selection);
    bar->addStretch();
    bar->addWidget(m_selectButton);
    column->addLayout(bar);

    auto *model = new ReviewListModel(*this, m_review.plan, this);
    m_model = model;
    m_list = new ReviewListView(this);
    m_list->setModel(model);
    // A view doesn't take ownership of its delegate, so the list is passed as parent to have it
    // deleted.
    m_list->setItemDelegate(new ReviewRowDelegate(m_list));
    // Row heights differ; with uniform sizes the view would apply one row's height to all.
    m_list->setUniformItemSizes(false);
    // Ticks stand in for selection here. The current row still exists and moves with the arrow
    // keys.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Stops editors from opening. Mouse events still reach the delegate's editorEvent(), so
    // ticking works.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->setFixedHeight(listHeight(m_review.plan.items.size(), m_sections.size()) + 4);
    column->addWidget(m_list);
    connect(this, &SmartCleanReview::keepChanged, model, &ReviewListModel::ticksChanged);

    // When nothing was skipped, m_skipped stays null, and skippedLine() returns null with it.
    if (m_review.plan.skippedRunning >= 1) {
        m_skipped = new QLabel(tr("Skipped %1 used by apps that are running.").arg(countPhrase(m_review.plan.skippedRunning)),
                               this);
        m_skipped->setFont(Style::font(11));
        Style::setTextColor(m_skipped, Style::color(Style::Color::secondaryText));
        column->addWidget(m_skipped);
    }

    // The choice lives in the settings and not in this view: toTrash() reads it back, and the
    // changed handler below updates the remove button.
    m_trashChoice =
        new TrashChoice(TrashBinding::setting(m_settings, SmartClean::movesToTrashKey(), false), this);
    column->addWidget(m_trashChoice);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(tr("Cancel"), this);
    // Goes straight to the cleaner, which drops the review and hides the window through its
    // presenter.
    connect(m_cancel, &QPushButton::clicked, &m_cleaner, &SmartCleaner::cancel);
    m_remove = new RemovalStyledButton(toTrash(), this);
    connect(m_remove, &QAbstractButton::clicked, this, &SmartCleanReview::confirm);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_remove);
    column->addLayout(buttons);

    // Return confirms from anywhere but Cancel (the window's default action), a second after
    // the window came forward; focus rests on the list, where Space flips only the tick of the
    // row drawn as current.
    auto *focus = new SafeFocus(this, m_list);
    focus->addDestructive(m_remove);
    focus->setCancel(m_cancel);

    // Passing this as context ends the connection when the view is deleted. The store outlives the
    // view, which is replaced at each showing, so a handler without it would run on a dead object.
    connect(&m_settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == SmartClean::movesToTrashKey())
            refresh();
    });
    connect(&ThemeStore::shared(), &ThemeStore::themeChanged, this, &SmartCleanReview::refresh);
    connect(this, &SmartCleanReview::keepChanged, this, &SmartCleanReview::refresh);
    refresh();
}

bool SmartCleanReview::toTrash() const { return SmartClean::movesToTrash(m_settings); }

// Walks the plan and not the sections, so the result keeps plan order whatever order the list
// shows.
QList<DiskEntry> SmartCleanReview::selectedItems() const
{
    QList<DiskEntry> items;
    for (const DiskEntry &item : m_review.plan.items)
        if (!m_keep.contains(item.path()))
            items.append(item);
    return items;
}

// Subtracts what is kept from the total summed once in the constructor: 100 in all with 30 kept
// gives 70.
qint64 SmartCleanReview::selectedBytes() const
{
    qint64 kept = 0;
    for (const DiskEntry &item : m_review.plan.items)
        if (m_keep.contains(item.path()))
            kept += item.bytes();
    return m_totalBytes - kept;
}

// Does nothing when the tick is already as asked, so no needless keepChanged goes out. The path
// must be one of the plan's: it isn't checked here, and selectedCount() subtracts the size of
// m_keep from the item count.
void SmartCleanReview::setItemSelected(const QString &path, bool selected)
{
    if (selected == !m_keep.contains(path))
        return;
    if (selected)
        m_keep.remove(path);
    else
        m_keep.insert(path);
    emit keepChanged();
}

// Changes the whole section and then emits once, rather than once per item. An index out of range
// is ignored.
void SmartCleanReview::setSectionSelected(int section, bool selected)
{
    if (section < 0 || section >= m_sections.size())
        return;
    if (selected)
        m_keep.subtract(m_sections.at(section).ids);
    else
        m_keep.unite(m_sections.at(section).ids);
    emit keepChanged();
}

// Anything unticked means select all; only a full selection turns into none. From three of five
// ticked, the first call ticks all five and the second unticks them. refresh() labels the button
// by the same test.
void SmartCleanReview::selectAllOrNone()
{
    if (!m_keep.isEmpty()) {
        m_keep.clear();
    } else {
        for (const DiskEntry &item : m_review.plan.items)
            m_keep.insert(item.path());
    }
    emit keepChanged();
}

void SmartCleanReview::confirm()
{
    // Return reaches this method without passing through the button, so disabling the button isn't
    // enough. With nothing ticked the window stays open, whereas the cleaner would treat an empty
    // list as a cancel.
    if (selectedCount() == 0)
        return;
    m_cleaner.confirm(selectedItems(), toTrash());
}

// Recomputes everything that depends on the ticks, the Trash choice or the theme, so each of those
// changes can simply call it, in any order.
void SmartCleanReview::refresh()
{
    const QString size = ByteCountFormatter::file(selectedBytes());
    m_selection->setText(tr("%1 of %2 selected · %3").arg(selectedCount()).arg(m_review.plan.items.size()).arg(size));
    m_selectButton->setText(m_keep.isEmpty() ? tr("Select none") : tr("Select all"));
    QPalette palette = m_selectButton->palette();
    palette.setColor(QPalette::ButtonText, ThemePaint::accent(ThemeStore::shared().theme()));
    m_selectButton->setPalette(palette);

    const bool trash = toTrash();
    m_remove->setToTrash(trash);
    // Shown verbatim: the choice's title and the size.
    m_remove->setText((trash ? QStringLiteral("Move to Trash") : QStringLiteral("Delete Permanently"))
                      + QStringLiteral(" · ") + size);
    m_remove->setEnabled(selectedCount() > 0);
    // The text grows and shrinks with the size and the choice, so the layout is told to ask for
    // the button's size again.
    m_remove->updateGeometry();
}
