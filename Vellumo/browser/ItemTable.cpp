/*
 * Shows a listing of disk entries as fixed-height rows with a checkbox, icon, name, size and small
 * actions, and keeps a selection of paths in step with the model. Model signals are gathered into
 * one refresh, which filters the listing, compares it with the rows shown and hands the result to
 * the list's row model; the delegate then paints from those entries and turns clicks back into
 * calls on the table. Short listings are handled at once and long ones on workers, so each answer
 * must still fit the current state when it lands. Selection, page and listing belong to the model;
 * the table keeps only what it shows and what it waits for. A pending task is cancelled before a
 * newer state is set, or an older answer could overwrite it.
 */
#include "ItemTable.h"
#include "Elision.h"

#include "DisplayText.h"
#include "FocusRing.h"

#include "FileSystem.h"
#include "Paths.h"
#include "Style.h"
#include "Symbols.h"
#include "UrlOpener.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// Draws one line of text left to right whatever its characters' direction, elided, with the
// marked ranges in the accent colour and bold.
void drawLine(QPainter *p, const QRect &rect, const QString &raw, const QFont &font, const QColor &color,
              Qt::TextElideMode elide, const QList<std::pair<qsizetype, qsizetype>> &marks = {},
              const QColor &markColor = QColor())
{
    // One for one, so that match positions still hold.
    const QString text = DisplayText::drawable(raw);
    const QFontMetrics fm(font);
    const QString shown = Elision::elided(fm, text, elide, rect.width());
    QList<QTextLayout::FormatRange> formats;
    // Positions hold only when the elided text is an untouched start plus one ellipsis character:
    // 12 characters shown of a name of 30 means 11 are kept. Eliding in the middle would shift
    // everything after the gap, so marks are dropped there.
    if (!marks.isEmpty() && elide == Qt::ElideRight) {
        // Marks keep their places in the kept start of an elided name.
        const qsizetype kept = shown == text ? text.size() : shown.size() - 1;
        for (const auto &[start, length] : marks) {
            // Leaving the loop here relies on the marks being sorted by start.
            if (start >= kept)
                break;
            QTextLayout::FormatRange range;
            range.start = int(start);
            // A mark cut by the ellipsis is shortened: start 9 and length 5 with 11 characters
            // kept gives min(14, 11) - 9 = 2.
            range.length = int(qMin(start + length, kept) - start);
            range.format.setForeground(markColor);
            range.format.setFontWeight(QFont::Bold);
            formats.append(range);
        }
    }
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(rect.width());
    layout.endLayout();
    p->save();
    // The text was elided by the width of the plain font, and bold marks can be wider; the clip
    // keeps them from running into the size column.
    p->setClipRect(rect);
    p->setPen(color);
    // Centres the line in the rectangle: a 14-pixel line in 20 pixels starts 3 pixels down.
    const qreal y = rect.top() + (rect.height() - (line.isValid() ? line.height() : 0)) / 2.0;
    layout.draw(p, QPointF(rect.left(), y));
    p->restore();
}

// The box is drawn inside the given rectangle, so a 16-pixel zone gives a 13-pixel box. A disabled
// box still shows whether it is ticked, only fainter, since a selected row can be locked while the
// model is busy.
void paintCheckbox(QPainter *p, const QRect &rect, bool on, bool enabled, const QColor &accent)
{
    const QRectF r = QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal opacity = enabled ? 1.0 : 0.4;
    if (on) {
        p->setPen(Qt::NoPen);
        p->setBrush(Style::withOpacity(accent, opacity));
        p->drawRoundedRect(r, 3.5, 3.5);
        QPen tick(Style::withOpacity(Style::readableOn(accent), opacity), 1.8);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p->setPen(tick);
        p->setBrush(Qt::NoBrush);
        // The tick is placed by fractions of the box, so it keeps its shape at other sizes; in the
        // 13-pixel box it starts 3.25 pixels from the left edge.
        const QPointF points[] = {{r.left() + r.width() * 0.25, r.top() + r.height() * 0.52},
                                  {r.left() + r.width() * 0.43, r.top() + r.height() * 0.70},
                                  {r.left() + r.width() * 0.76, r.top() + r.height() * 0.31}};
        p->drawPolyline(points, 3);
        return;
    }
    p->setPen(QPen(Style::white(enabled ? 0.45 : 0.18), 1));
    p->setBrush(Style::white(enabled ? 0.06 : 0.02));
    p->drawRoundedRect(r, 3.5, 3.5);
}

QPushButton *barButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setFont(Style::font(13));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// ---- ItemRows ----

bool ItemRows::setRows(QList<DiskEntry> rows, bool sameRows)
{
    // The rows let go of may be the last hold on a large listing: freed off the GUI thread.
    if (sameRows) {
        // The caller has already compared the rows. Without a reset the view keeps its current row
        // and scroll position, and the signal below only has the rows drawn again.
        Tasks::releaseLater(std::exchange(m_rows, std::move(rows)));
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size() - 1)));
        // The result tells showRows whether the view was reset, and so whether the current row and
        // the scroll position have to be put back.
        return false;
    }
    // The swap has to happen between these two calls: views drop their indexes at the reset and
    // read the new row count after it.
    beginResetModel();
    Tasks::releaseLater(std::exchange(m_rows, std::move(rows)));
    endResetModel();
    return true;
}

// Called after every refresh, so an equal set returns early and causes no repaint signal. Paths
// that are in no row may be in the set; they are simply never drawn as ticked.
void ItemRows::setSelected(const QSet<QString> &selected)
{
    if (selected == m_selected)
        return;
    // A selection of a whole large listing is many paths: the old one goes off the GUI thread.
    Tasks::releaseLater(std::exchange(m_selected, selected));
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size() - 1)), {Qt::CheckStateRole});
}

// The row must be in range. Testing for an empty selection first spares making the row's path,
// which would otherwise happen for each row painted.
bool ItemRows::isSelected(int row) const { return !m_selected.isEmpty() && m_selected.contains(m_rows[row].id()); }

// A negative result means the item is not among the rows; menuFor relies on that.
int ItemRows::rowOf(const QString &id) const { return int(ListingFilter::indexOf(m_rows, id)); }

// Counts only what is both ticked and listed: five selected paths of which three are in the rows
// give a count of 3 and the bytes of those three. It uses nothing but its arguments, so it can run
// on a worker while the table changes.
std::pair<qsizetype, qint64> ItemRows::selectedTotals(const QList<DiskEntry> &rows, const QSet<QString> &selected,
                                                      std::stop_token stop)
{
    // Nothing ticked totals to nothing, at once: no row's path is spelled out.
    if (selected.isEmpty())
        return {0, 0};
    // Row by row: no index of paths is built, so a worker can do it for a large listing.
    qsizetype count = 0;
    qint64 bytes = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A stop is looked for at rows 0, 4096, 8192 and so on, so 10,000 rows cost three checks
        // and an outdated count still ends soon.
        if (i % 4096 == 0)
            throwIfStopped(stop);
        if (selected.contains(rows.at(i).id())) {
            ++count;
            bytes += rows.at(i).bytes();
        }
    }
    return {count, bytes};
}

// The list is flat: a valid parent is a row, and rows have no children.
int ItemRows::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

// The delegate reads the entries directly and does not paint from these values; they serve
// whatever asks the model in the usual Qt way.
QVariant ItemRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_rows[index.row()].displayName();
    case Qt::CheckStateRole:
        return isSelected(index.row()) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

// ---- ItemDelegate ----

ItemDelegate::ItemDelegate(ItemTable &table) : QStyledItemDelegate(&table), m_table(table) {}

// The one source of the controls' places, for painting, clicks and tooltips alike, so they cannot
// drift apart. In a row 600 pixels wide starting at 0, the checkbox covers 12 to 27, the chevron
// 566 to 587, the reveal icon 536 to 553 and the trash 506 to 523. A null rectangle means the page
// has no such control.
QRect ItemDelegate::zoneRect(const QRect &row, Zone zone, bool findPage)
{
    // Two more pixels are taken at the bottom because the painted background ends 2 pixels above
    // the row's edge; the content is thus centred in the background, not in the row.
    const QRect content = row.adjusted(12, 12, -12, -14);
    const int cy = content.center().y();
    const QRect checkbox(content.left(), cy - 8, 16, 16);
    const QRect chevron(content.right() - 21, cy - 11, 22, 22);
    const QRect reveal(chevron.left() - 12 - 18, cy - 9, 18, 18);
    const QRect trash(reveal.left() - 12 - 18, cy - 9, 18, 18);
    switch (zone) {
    case Zone::checkbox:
        return checkbox;
    case Zone::trash:
        return findPage ? trash : QRect();
    case Zone::reveal:
        return reveal;
    case Zone::chevron:
        return chevron;
    case Zone::none:
        break;
    }
    return {};
}

// The order of the zones does not matter, as they never overlap: the controls on the right are 12
// pixels apart and each grows by 4 on a side, leaving 4 pixels between them that belong to no
// zone.
ItemDelegate::Zone ItemDelegate::zoneAt(const QRect &row, const QPoint &point, bool findPage) const
{
    for (Zone zone : {Zone::checkbox, Zone::trash, Zone::reveal, Zone::chevron}) {
        // A little slack around the small controls.
        const QRect r = zoneRect(row, zone, findPage);
        // The null test is needed: an empty rectangle grown by 4 pixels would become a small real
        // one around the origin and catch clicks there.
        if (!r.isNull() && r.adjusted(-4, -4, 4, 4).contains(point))
            return zone;
    }
    return Zone::none;
}

// Painting asks for the same few icons for every row, so each is made once and kept. The key holds
// all that changes the picture, such as trash|16|colour|2 on a screen with a ratio of 2; leaving
// one part out would give a wrong colour or a blurred icon.
QPixmap ItemDelegate::icon(const QString &name, int size, const QColor &color, qreal ratio) const
{
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + color.name(QColor::HexArgb)
        + QLatin1Char('|') + QString::number(ratio);
    auto found = m_icons.constFind(key);
    if (found != m_icons.constEnd())
        return *found;
    const QPixmap pixmap = Symbols::pixmap(name, size, color, ratio);
    m_icons.insert(key, pixmap);
    return pixmap;
}

// The height must stay the one given to the list as its uniform row height, since rows are placed
// by that number.
QSize ItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

// Works from the right edge inwards: the action icons fix where the size ends, the size fixes
// where the titles end, and the name and detail get what is left.
void ItemDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ItemRows &rows = *m_table.rows();
    if (index.row() >= rows.rows().size())
        return;
    const AppModel &model = m_table.model();
    const DiskEntry &entry = rows.entry(index.row());
    const Page page = model.page();
    const bool findPage = page == Page::find;
    const bool selected = rows.isSelected(index.row());
    const bool removable = model.canRemove(entry);
    const BrowserRules::RowControls controls = BrowserRules::rowControls(entry, page, removable, model.busy());
    const QColor accent = m_table.accent();
    // Icons are made for the pixel density of the device painted on, which may be a pixmap and not
    // the screen.
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    // The current row of the focused list (the keyboard's row) is lit; its ring shows once focus
    // has moved by keyboard.
    const bool current = option.state & QStyle::State_HasFocus;
    QPainterPath background;
    background.addRoundedRect(QRectF(row.adjusted(0, 0, 0, -2)), 8, 8);
    // Being ticked decides the colour and being current decides the strength: a ticked row goes
    // from 0.07 to 0.16 of the accent, another from 0.025 to 0.08 of white.
    p->fillPath(background, selected ? Style::withOpacity(accent, current ? 0.16 : 0.07) : Style::white(current ? 0.08 : 0.025));
    if (current && (option.state & QStyle::State_KeyboardFocusChange))
        FocusRing::paint(*p, QRectF(row.adjusted(0, 0, 0, -2)), 8);

    // Checkbox.
    const QRect box = zoneRect(row, Zone::checkbox, findPage);
    paintCheckbox(p, box, selected, controls.checkboxEnabled, accent);

    // Kind icon.
    const QRect content = row.adjusted(12, 12, -12, -14);
    // The right edge of a QRect is its last pixel, so adding 13 leaves a gap of 12: a checkbox
    // ending at 27 puts the icon frame at 40.
    const QRect iconFrame(box.right() + 13, content.top(), 26, content.height());
    const QPixmap kind = icon(BrowserRules::iconName(entry), 21,
                              entry.isDirectory() && !entry.isSymbolicLink() ? accent : Style::white(0.5), ratio);
    p->drawPixmap(iconFrame.center().x() - 10, iconFrame.center().y() - 10, kind);

    // Action column, right to left.
    const QRect chevron = zoneRect(row, Zone::chevron, findPage);
    const QRect reveal = zoneRect(row, Zone::reveal, findPage);
    if (controls.chevronShown)
        p->drawPixmap(chevron.center().x() - 7, chevron.center().y() - 7,
                      icon(QStringLiteral("chevron.right"), 14, Style::white(0.6), ratio));
    p->drawPixmap(reveal.topLeft() + QPoint(1, 1), icon(QStringLiteral("arrow.up.forward.square"), 16, Style::white(0.7), ratio));
    // The size column moves left when the trash is there: in the 600-pixel row it ends at 524
    // without it and at 494 with it. This relies on the trash being shown on the find page only,
    // where zoneRect has a place for it.
    int sizeRight = reveal.left() - 12;
    if (controls.trashShown) {
        const QRect trash = zoneRect(row, Zone::trash, findPage);
        const QColor red = Style::withOpacity(Style::color(Style::Color::red), controls.trashEnabled ? 0.8 : 0.3);
        p->drawPixmap(trash.topLeft() + QPoint(1, 1), icon(QStringLiteral("trash"), 16, red, ratio));
        sizeRight = trash.left() - 12;
    }

    // Size.
    const QRect sizeRect(sizeRight - 95, content.top(), 95, content.height());
    p->setFont(Style::font(12, Style::Weight::medium, Style::Design::monospaced));
    p->setPen(Style::white(0.92));
    p->drawText(sizeRect, Qt::AlignRight | Qt::AlignVCenter, BrowserRules::sizeText(entry, page));

    // Name and detail.
    const int left = iconFrame.right() + 13;
    // In a very narrow window the size column can reach past the icon; the width then stays at 0
    // and does not turn negative.
    const QRect titles(left, content.top(), qMax(0, sizeRect.left() - 12 - left), content.height());
    const QFont nameFont = Style::font(12, Style::Weight::medium);
    const QFont detailFont = Style::font(10);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int detailHeight = QFontMetrics(detailFont).height();
    // Name, a gap of 4 and detail are centred as one block: lines of 15 and 12 pixels in a height
    // of 41 start 5 pixels down.
    const int top = titles.top() + (titles.height() - nameHeight - 4 - detailHeight) / 2;
    const QRect nameRect(titles.left(), top, titles.width(), nameHeight);
    const QRect detailRect(titles.left(), top + nameHeight + 4, titles.width(), detailHeight);
    // Matches are found in the name as searched; the rule keeps their positions.
    if (findPage) {
        drawLine(p, nameRect, DisplayText::oneLine(entry.name()), nameFont, Style::white(0.95), Qt::ElideRight,
                 BrowserRules::highlightMatches(entry.displayName(), model.foundQuery()), accent);
    } else {
        drawLine(p, nameRect, DisplayText::oneLine(model.displayName(entry.path())), nameFont, Style::white(0.95),
                 Qt::ElideRight);
    }
    // Eliding in the middle keeps both ends of the detail readable.
    drawLine(p, detailRect, BrowserRules::detailText(model, entry), detailFont,
             Style::color(Style::Color::secondaryText), Qt::ElideMiddle);
    p->restore();
}

// Controls act on release, not on press. True means the event is used up; false leaves it to the
// view, as for a click on the row's text.
bool ItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const bool findPage = m_table.model().page() == Page::find;
    const Zone zone = zoneAt(option.rect, mouse->position().toPoint(), findPage);
    const int row = index.row();
    // A double click opens a folder only away from the controls. On a control it is used up here
    // without effect, and the release that follows does the work, so two quick clicks on a
    // checkbox toggle it twice.
    if (type == QEvent::MouseButtonDblClick) {
        if (zone == Zone::none && BrowserRules::canOpen(m_table.rows()->entry(row), m_table.model().page()))
            m_table.openFolder(row);
        return true;
    }
    // Taking the press keeps a click on a control from also being handled as a press on the row.
    if (type == QEvent::MouseButtonPress)
        return zone != Zone::none;
    // The zones answer even where a control is disabled or not drawn. The rules are therefore
    // asked again, here for the chevron and inside the table's methods for the checkbox and the
    // trash.
    switch (zone) {
    case Zone::checkbox:
        m_table.toggle(row);
        return true;
    case Zone::trash:
        m_table.reviewSingleRemoval(row);
        return true;
    case Zone::reveal:
        m_table.revealInFinder(row);
        return true;
    case Zone::chevron:
        if (BrowserRules::canOpen(m_table.rows()->entry(row), m_table.model().page()))
            m_table.openFolder(row);
        return true;
    case Zone::none:
        break;
    }
    return false;
}

// Picks the text by the zone under the pointer. Where no chevron is drawn, its place gives the
// tooltip of the row.
bool ItemDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const AppModel &model = m_table.model();
    const DiskEntry &entry = m_table.rows()->entry(index.row());
    const Page page = model.page();
    const bool findPage = page == Page::find;
    const Zone zone = zoneAt(option.rect, event->pos(), findPage);
    QString text;
    switch (zone) {
    case Zone::checkbox:
        text = BrowserRules::checkboxLabel(entry);
        break;
    case Zone::trash:
        text = BrowserRules::trashHelp(entry, model.canRemove(entry));
        break;
    case Zone::reveal:
        // These texts are looked up under the BrowserView context; another context name here would
        // no longer find their translations.
        text = QCoreApplication::translate("BrowserView", "Reveal in Finder");
        break;
    case Zone::chevron:
        if (BrowserRules::canOpen(entry, page))
            text = QCoreApplication::translate("BrowserView", "Open folder contents");
        else
            text = BrowserRules::rowToolTip(model, entry);
        break;
    case Zone::none:
        text = BrowserRules::rowToolTip(model, entry);
        break;
    }
    // The row's rectangle makes Qt hide the tip once the pointer leaves the row. An empty text
    // shows nothing and closes a tip that is open.
    QToolTip::showText(event->globalPos(), Style::plainToolTip(text), view->viewport(), option.rect);
    return true;
}

// ---- ItemTable ----

ItemTable::ItemTable(AppModel &model, std::function<ThemeColors()> theme, QWidget *parent)
    : QWidget(parent), m_model(model), m_theme(std::move(theme))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 0, 14, 0);
    const QFont headerFont = Style::font(9, Style::Weight::medium, Style::Design::monospaced);
    const QColor secondary = Style::color(Style::Color::secondaryText);
    header->addWidget(Style::plainLabel(tr("NAME"), headerFont, secondary, this));
    header->addStretch(1);
    auto *sizeTitle = Style::plainLabel(tr("SIZE ↓"), headerFont, secondary, this);
    // The same 95 pixels as the size column that the delegate paints; change both together.
    sizeTitle->setFixedWidth(95);
    sizeTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *actionTitle = Style::plainLabel(tr("ACTION"), headerFont, secondary, this);
    actionTitle->setFixedWidth(70);
    actionTitle->setAlignment(Qt::AlignCenter);
    header->addWidget(sizeTitle);
    header->addWidget(actionTitle);
    column->addLayout(header);

    m_rows = new ItemRows(this);
    m_delegate = new ItemDelegate(*this);
    // Rows of one height, placed by arithmetic: a listing of a million rows is never laid out.
    m_list = new RowListView(this);
    m_list->setObjectName(QStringLiteral("entryList"));
    m_list->setUniformRowHeight(ItemDelegate::kRowHeight);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(m_delegate);
    // With the bar always there, the width of the rows does not jump when a listing grows past the
    // window or shrinks again.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMinimumHeight(180);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QAbstractItemView { background: transparent; }"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_list->indexAt(pos);
        if (!index.isValid())
            return;
        QMenu *menu = menuFor(index.row(), this);
        // Each request makes a new menu, so it has to delete itself, or menus would pile up under
        // the table. popup returns at once, which lets the rows change while the menu is open.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(pos));
    });
    // The filter sees keys before the list does, so Space and Right can be given their own
    // meaning.
    m_list->installEventFilter(this);
    column->addWidget(m_list, 1);

    auto *bar = new QHBoxLayout;
    m_selectVisible = barButton(tr("Select visible"), this);
    m_clear = barButton(tr("Clear"), this);
    m_count = Style::plainLabel(QString(), Style::font(12), secondary, this);
    m_review = barButton(tr("Review removal"), this);
    bar->addWidget(m_selectVisible);
    bar->addWidget(m_clear);
    bar->addStretch(1);
    bar->addWidget(m_count);
    bar->addWidget(m_review);
    column->addLayout(bar);
    connect(m_selectVisible, &QPushButton::clicked, this, &ItemTable::selectVisible);
    connect(m_clear, &QPushButton::clicked, this, &ItemTable::clearSelection);
    connect(m_review, &QPushButton::clicked, &m_model, &AppModel::reviewSelection);

    // Everything the rows, the count and the buttons are made of.
    for (auto signal : {&AppModel::pageChanged, &AppModel::rootChanged, &AppModel::trailChanged,
                        &AppModel::largeKindChanged, &AppModel::groupsChanged, &AppModel::groupIDChanged,
                        &AppModel::cleanupTrailChanged, &AppModel::applicationReportsChanged,
                        &AppModel::applicationIDChanged, &AppModel::applicationTrailChanged,
                        &AppModel::selectedChanged, &AppModel::busyChanged, &AppModel::searchChanged,
                        &AppModel::showHiddenChanged, &AppModel::findResultsChanged, &AppModel::foundQueryChanged})
        connect(&m_model, signal, this, &ItemTable::schedule);
    // Verdicts change only how the rows are drawn: a repaint, which Qt coalesces.
    connect(&m_model, &AppModel::verdictsChanged, m_list->viewport(), qOverload<>(&QWidget::update));
    // Both calls touch the buttons, the delegate, the list and the count label, so they come after
    // all of these are made. The first refresh fills the table without waiting for a signal.
    themeChanged();
    refresh();
}

// Only handled keys are used up. Right on a row that cannot be opened, or a key with no current
// row, goes on to the list as usual.
bool ItemTable::eventFilter(QObject *watched, QEvent *event)
{
    // From the keyboard: Space ticks the current row, Right opens it.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() && key == Qt::Key_Space) {
            toggle(current.row());
            return true;
        }
        if (current.isValid() && key == Qt::Key_Right
            && BrowserRules::canOpen(m_rows->entry(current.row()), m_model.page())) {
            openFolder(current.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ItemTable::themeChanged()
{
    const QColor accent = m_theme().accent;
    for (QPushButton *b : {m_selectVisible, m_clear})
        b->setStyleSheet(Style::buttonSheet(false, accent));
    // Black on the accent, as designed.
    m_review->setStyleSheet(Style::buttonSheet(true, accent));
    // The accent is part of an icon's key, so pictures in the old colour would never be asked for
    // again and would only take up memory.
    m_delegate->clearIcons();
    m_list->viewport()->update();
}

void ItemTable::schedule()
{
    m_refresh.schedule();
}

// The order follows what each step can start: a finished selection can schedule a refresh, a
// refresh can start a filter, and a landed filter can start a count. Waiting in another order
// could return with work still under way.
void ItemTable::flush()
{
    m_select.wait();
    m_refresh.flush();
    m_filter.wait();
    m_totals.wait();
    m_model.flushVerdicts();
}

// While a filter is running, the answer comes from the unfiltered entries it works on. A long
// listing in which nothing matches thus counts as having rows until the answer lands, and the
// empty state does not flash up meanwhile.
bool ItemTable::hasRows() const
{
    return m_wanted ? !m_wanted->entries.isEmpty() : m_rows->rowCount() > 0;
}

// Compares what the visible rows are made from, not the rows themselves, so that a refresh can
// tell before filtering whether there is anything to do.
bool ItemTable::sameListing(const AppModel::Listing &a, const AppModel::Listing &b)
{
    return ListingFilter::sameListing(a.entries, a.otherNames, b.entries, b.otherNames) && a.filtered == b.filtered
        && a.search == b.search && a.showHidden == b.showHidden;
}

// Names the place the user is in, not the filter typed there: showRows keeps the scroll position
// while this text stays the same and goes to the top when it changes. The line breaks keep the
// parts apart, so an empty group is not confused with an empty application.
QString ItemTable::listingKey() const
{
    const QList<DiskEntry> &trail = m_model.activeTrail();
    return Pages::title(m_model.page()) + QLatin1Char('\n') + (trail.isEmpty() ? QString() : trail.last().path())
        + QLatin1Char('\n') + m_model.groupID() + QLatin1Char('\n') + m_model.applicationID() + QLatin1Char('\n')
        + (m_model.root() ? m_model.root()->path() : QString()) + QLatin1Char('\n') + m_model.foundQuery();
}

// Compares the model's listing with the one shown and the one a worker is filtering. If it is
// neither, rows are made anew; if it is on its way, the worker is left to finish; in every case
// the counts are brought up to date, as the selection or the busy state may have changed alone.
void ItemTable::refresh()
{
    // This call does the work of a refresh still pending, which would only repeat it.
    m_refresh.cancel();
    const AppModel::Listing listing = m_model.listing();
    const bool shown = m_shown && sameListing(*m_shown, listing);
    const bool coming = m_wanted && sameListing(*m_wanted, listing);
    if (!shown && !coming) {
        if (!listing.filtered || listing.entries.size() <= kRowsFilteredHere) {
            // Cancelled before the new rows are shown, or an older filter could land later and
            // replace them. An unfiltered listing takes this path whatever its length.
            m_filter.cancel();
            m_wanted.reset();
            showRows(listing, replacing(m_model.visibleOf(listing), m_rows->rows(), currentId()));
        } else {
            // A long listing is filtered on a worker; the rows shown stay until its answer,
            // and only the newest answer lands.
            m_wanted = listing;
            // The worker gets copies of all it needs and never touches the table, which goes on
            // changing on the GUI thread.
            m_filter.start(
                [listing, index = m_model.listingFilter(listing), shown = m_rows->rows(),
                 current = currentId()](std::stop_token stop) {
                    return replacing(AppModel::visibleIn(listing, index->get().get(), stop), shown, current, stop);
                },
                [this](Replacement replacement) {
                    // Reading the value without a test relies on a rule: wherever m_wanted is
                    // cleared, the filter is cancelled first, so an answer that lands always finds
                    // it set.
                    const AppModel::Listing listing = *std::exchange(m_wanted, std::nullopt);
                    showRows(listing, std::move(replacement));
                    updateCounts();
                });
        }
    } else if (shown && m_wanted && !coming) {
        // Back to what is shown (a filter typed and erased): an older answer must not land.
        m_filter.cancel();
        m_wanted.reset();
    }
    updateCounts();
}

void ItemTable::updateCounts()
{
    m_rows->setSelected(m_model.selected());
    // The busy state changes how controls are drawn without changing rows or selection, so neither
    // of the row model's signals would cause this repaint.
    m_list->viewport()->update();
    // Used for both ways of counting. The busy state is read when the totals arrive, so the button
    // is right even if work began during a long count.
    const auto show = [this](std::pair<qsizetype, qint64> totals) {
        m_count->setText(BrowserRules::countLine(totals.first, totals.second));
        m_review->setEnabled(BrowserRules::reviewEnabled(totals.first, m_model.busy()));
    };
    if (m_model.selected().isEmpty() || m_rows->rowCount() <= kRowsFilteredHere) {
        // A count still running belongs to an older selection and would overwrite this line when
        // it ended.
        m_totals.cancel();
        show(ItemRows::selectedTotals(m_rows->rows(), m_model.selected()));
        return;
    }
    // Many rows with a selection: the totals are counted on a worker; the line follows.
    m_totals.start([rows = m_rows->rows(), selected = m_model.selected()](std::stop_token stop) {
        return ItemRows::selectedTotals(rows, selected, stop);
    }, show);
}

// Compares and looks up without touching the table, so the costly part of a long replacement can
// stay on the worker. The current item's new row is looked up only when the rows differ, since
// otherwise the view keeps its index.
ItemTable::Replacement ItemTable::replacing(QList<DiskEntry> rows, const QList<DiskEntry> &shown,
                                            const QString &currentId, std::stop_token stop)
{
    Replacement r;
    r.sameRows = rows == shown;
    r.currentId = currentId;
    if (!r.sameRows && !currentId.isEmpty())
        r.currentRow = int(ListingFilter::indexOf(rows, currentId, stop));
    // Moved last, as the comparison and the lookup above still read the rows.
    r.rows = std::move(rows);
    return r;
}

// Gives an empty text when there is no current row, which replacing takes as nothing to look up.
QString ItemTable::currentId() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() && current.row() < m_rows->rows().size() ? m_rows->entry(current.row()).id() : QString();
}

void ItemTable::showRows(const AppModel::Listing &listing, Replacement replacement)
{
    const QString key = listingKey();
    // Read before the rows are set, because a reset loses it.
    const int scroll = m_list->verticalScrollBar()->value();
    // Where the rows were compared, the current item may have moved since.
    const bool currentKnown = replacement.currentId == currentId();

    // The listing shown is held until replaced: freed off the GUI thread then.
    if (m_shown)
        Tasks::releaseLater(std::move(m_shown->entries));
    m_shown = listing;
    const bool reset = m_rows->setRows(std::move(replacement.rows), replacement.sameRows);
    if (reset) {
        // If the current item was in row 40 and three rows above it went away, replacing found it
        // at 37 and it is made current there.
        if (key == m_listingKey) {
            // Same listing with rows added or removed: stay where the user was.
            if (currentKnown && replacement.currentRow >= 0)
                m_list->setCurrentIndex(m_rows->index(replacement.currentRow));
            // Set after the current row, since making a row current can scroll the list to it.
            m_list->verticalScrollBar()->setValue(scroll);
        } else {
            m_list->scrollToTop();
            // A new listing under the keyboard (a folder opened with Right) starts at its first
            // row, as a list that gets focus does.
            if (m_list->hasFocus() && m_rows->rowCount() > 0)
                m_list->selectionModel()->setCurrentIndex(m_rows->index(0), QItemSelectionModel::NoUpdate);
        }
    }
    m_listingKey = key;
    // Sent once rows, key and position are all in place, so a listener that asks hasRows gets the
    // new state.
    emit rowsReplaced();
}

bool ItemTable::removable(int row) const { return m_model.canRemove(m_rows->entry(row)); }

// In the coordinates of the list's viewport, as visualRect gives them.
QRect ItemTable::zoneRect(int row, ItemDelegate::Zone zone) const
{
    return ItemDelegate::zoneRect(m_list->visualRect(m_rows->index(row)), zone, m_model.page() == Page::find);
}

// Asks the rules again, because Space gets here without regard to whether the checkbox is enabled.
void ItemTable::toggle(int row)
{
    const DiskEntry &entry = m_rows->entry(row);
    if (!BrowserRules::rowControls(entry, m_model.page(), removable(row), m_model.busy()).checkboxEnabled)
        return;
    // Comparing selections alone would not stop a running "Select visible": ticking and unticking
    // a row brings the old selection back, and the late answer would then be taken.
    m_select.cancel();
    QSet<QString> selected = m_model.selected();
    // remove returns false when the path was not there, and then it is added; one lookup decides
    // the direction.
    if (!selected.remove(entry.id()))
        selected.insert(entry.id());
    m_model.setSelected(selected);
}

// Makes no check of its own: the click and key handlers ask canOpen first, and a menu entry works
// only while enabled.
void ItemTable::openFolder(int row) { m_model.open(m_rows->entry(row)); }

void ItemTable::whenStillThere(const DiskEntry &entry, std::function<void(bool folder)> act)
{
    // Looked at on a worker (a stalled mount must not hold the window), by the item's own
    // bytes: a link counts as there even when what it names is gone.
    struct Found {
        bool there = false;
        bool folder = false; // a folder, or a link to none, as the opener takes it
    };
    Tasks::runDetached<Found>(
        this, TaskHandle(),
        [bytes = entry.pathBytes()](std::stop_token) {
            struct stat st;
            Found found;
            // lstat looks at the item itself, stat at what a link leads to. A plain file gives
            // there and no folder; a link to nothing gives there and folder, because stat fails; a
            // missing item also gives folder, but that is not read when there is false.
            found.there = FileSystem::lstat(bytes, &st) == 0;
            found.folder = FileSystem::stat(bytes, &st) != 0 || S_ISDIR(st.st_mode);
            return found;
        },
        [this, name = entry.name(), act = std::move(act)](TaskResult<Found> result) {
            // A task that ended without a value is treated like a missing item: nothing is opened
            // and the message is shown.
            if (result.value && result.value->there) {
                act(result.value->folder);
                return;
            }
            m_model.setMessage(tr("“") + DisplayText::isolated(name) + tr("” can’t be found. It may have been moved or removed."));
        });
}

// The path is taken before the check starts. The rows may be replaced while the worker looks, and
// the row number could then mean another item.
void ItemTable::revealInFinder(int row)
{
    whenStillThere(m_rows->entry(row), [path = m_rows->entry(row).path()](bool) { UrlOpener::reveal(path); });
}

void ItemTable::openItem(int row)
{
    whenStillThere(m_rows->entry(row), [url = m_rows->entry(row).url()](bool folder) { UrlOpener::open(url, folder); });
}

void ItemTable::copyPath(int row)
{
    // The path as text (its file URL when the name is not UTF-8), and the exact bytes as a file URL.
    const DiskEntry &entry = m_rows->entry(row);
    // The clipboard takes ownership of this object, so it is not deleted here.
    auto *data = new QMimeData;
    data->setText(Paths::copyableText(entry.path()));
    data->setUrls({entry.url()});
    QGuiApplication::clipboard()->setMimeData(data);
}

// Replaces the whole selection: with five rows ticked, the trash of a sixth leaves just that one
// selected. The selection must be set before the review starts, as the review works on it.
void ItemTable::reviewSingleRemoval(int row)
{
    const DiskEntry entry = m_rows->entry(row);
    if (!BrowserRules::rowControls(entry, m_model.page(), removable(row), m_model.busy()).checkboxEnabled)
        return;
    m_select.cancel();
    m_model.setSelected({entry.id()});
    m_model.reviewSelection();
}

// Does nothing while the model is busy, so the page is not switched for a scan that would not
// start.
void ItemTable::analyzeFolder(int row)
{
    const QString path = m_rows->entry(row).path();
    if (m_model.busy())
        return;
    // Switching the page replaces this page; the path was taken first.
    if (m_model.page() != Page::explorer)
        m_model.setPage(Page::explorer);
    m_model.scanFolder(path);
}

// Replaces the selection with the answer and does not add to it. The job is taken from the model
// first and then run either here or on a worker.
void ItemTable::selectVisible()
{
    std::function<QSet<QString>(std::stop_token)> job = m_model.removableVisible();
    if (m_model.listing().entries.size() <= kRowsFilteredHere) {
        m_select.cancel();
        m_model.setSelected(job({}));
        return;
    }
    // A long listing is judged on a worker. Its answer lands only on the selection and the
    // listing it was asked for: anything the user or the model changed meanwhile wins.
    const QSet<QString> before = m_model.selected();
    // If the user ticks a row while the worker runs, the selection no longer equals the one
    // remembered and the answer is dropped; opening another folder changes the key with the same
    // effect.
    m_select.start(std::move(job), [this, before, key = listingKey()](QSet<QString> chosen) {
        if (m_model.selected() == before && listingKey() == key)
            m_model.setSelected(chosen);
    });
}

void ItemTable::clearSelection()
{
    // Needed when nothing was selected to begin with: clearing then leaves the selection equal to
    // the one remembered, and a running "Select visible" would still fill it.
    m_select.cancel();
    m_model.setSelected({});
}

// The row must be valid at the time of the call; the menu looks it up again just before.
void ItemTable::run(BrowserRules::MenuAction action, int row)
{
    using A = BrowserRules::MenuAction;
    switch (action) {
    case A::openFolder:
        openFolder(row);
        break;
    case A::reveal:
        revealInFinder(row);
        break;
    case A::open:
        openItem(row);
        break;
    case A::copyPath:
        copyPath(row);
        break;
    case A::remove:
        reviewSingleRemoval(row);
        break;
    case A::analyze:
        analyzeFolder(row);
        break;
    }
}

QMenu *ItemTable::menuFor(int row, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // A copy, because the connections below outlive the rows it came from.
    const DiskEntry entry = m_rows->entry(row);
    for (const BrowserRules::MenuItem &item :
         BrowserRules::menuItems(entry, m_model.page(), removable(row), m_model.busy())) {
        QAction *action = menu->addAction(item.title);
        action->setEnabled(item.enabled);
        action->setData(int(item.action));
        // The row may be gone when the menu closes; act on the entry it was opened for.
        connect(action, &QAction::triggered, this, [this, entry, kind = item.action] {
            // A menu opened on row 12 acts on row 10 if two rows above have gone meanwhile, and
            // does nothing if the item itself is no longer listed.
            const int at = m_rows->rowOf(entry.id());
            if (at >= 0)
                run(kind, at);
        });
    }
    return menu;
}
