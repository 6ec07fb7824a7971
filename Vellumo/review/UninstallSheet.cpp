/*
 * Lets the user choose which areas of one application to remove, then starts the removal and
 * follows it. Ticks, Trash choice and run state live in AppModel; the sheet keeps the
 * application's path and its list of areas, both taken once at construction, and refresh derives
 * the display from these. A tick goes through AreaModel::setData into the model's selection, whose
 * change signal returns as a deferred refresh. Beside this, a timer has a worker thread find out
 * whether the application is running; while it is, the banner shows and removal is blocked.
 */
#include "UninstallSheet.h"

#include "ByteCountFormatter.h"
#include "DisplayText.h"
#include "Elision.h"
#include "FocusRing.h"
#include "Model.h"
#include "OutsideTextLabel.h"
#include "PathElision.h"
#include "RemovalButton.h"
#include "RemovalReviewSheet.h"
#include "RowListView.h"
#include "SafeFocus.h"
#include "Style.h"
#include "Symbols.h"
#include "TickRows.h"
#include "TrashChoice.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {
// What an area row tells its delegate besides its title, tick and help.
enum AreaRole { PathRole = Qt::UserRole + 1, BytesRole, InferredRole };
} // namespace

// The areas as rows: ticks are the model's selection; a row the policy refuses, or any row while
// the run goes, cannot be ticked.
class UninstallSheet::AreaModel final : public QAbstractListModel
{
public:
    // Asks mayUninstall once per area, here. A row's removable flag therefore stays as it was when
    // the sheet was built, while its tick is looked up anew on each request.
    AreaModel(AppModel &model, const QList<ApplicationArea> &areas, QObject *parent) : QAbstractListModel(parent), m_model(model)
    {
        // Only what every row needs now: titles and help are made when a row is shown.
        m_rows.reserve(areas.size());
        // The braces fill Row by position, so this order must stay that of its fields.
        for (const ApplicationArea &area : areas)
            m_rows.append(Row{area.tree.path(), area.location.title, area.tree.bytes(), area.location.kind, area.location.inferred,
                              m_model.mayUninstall(area.tree.path())});
    }

    // A flat list: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Row &row = m_rows.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return DisplayText::oneLine(row.title);
        case Qt::ToolTipRole:
            return Style::plainToolTip(areaHelp(row.kind, row.removable));
        case Qt::CheckStateRole:
            // Read from the model's selection and not from the row, so a selection changed
            // elsewhere shows without any syncing of rows.
            return m_model.uninstallSelection().contains(row.path) ? Qt::Checked : Qt::Unchecked;
        case PathRole:
            return row.path;
        case BytesRole:
            return row.bytes;
        case InferredRole:
            return row.inferred;
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        // A refused or locked row stays checkable but loses ItemIsEnabled. That flag is what
        // setData tests and what makes the delegate draw the box as disabled.
        const bool open = m_rows.at(index.row()).removable && !m_locked;
        return Qt::ItemIsUserCheckable | (open ? Qt::ItemIsEnabled : Qt::NoItemFlags);
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // The flags are tested here as well, because setData can be called without a view in
        // between. A refused or locked row returns false and leaves the selection alone.
        if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsEnabled))
            return false;
        // Changes one path in a copy of the whole selection and hands that back, so the other
        // paths keep their state. No dataChanged is sent from here: the sheet hears the model's
        // signal and calls ticksChanged in its refresh.
        QSet<QString> selection = m_model.uninstallSelection();
        if (value.toInt() == Qt::Checked)
            selection.insert(m_rows.at(index.row()).path);
        else
            selection.remove(m_rows.at(index.row()).path);
        m_model.setUninstallSelection(selection);
        return true;
    }

    // Nothing may be ticked while the run goes.
    void setLocked(bool locked)
    {
        // The sheet calls this on every refresh, mostly with the state unchanged, so the rows are
        // announced again only on a real switch.
        if (m_locked == locked)
            return;
        m_locked = locked;
        // Flags have no change signal of their own. Announcing the ticks makes the view redraw the
        // rows, now enabled or disabled.
        ticksChanged();
    }
    void ticksChanged()
    {
        // An empty list has no first or last index to announce.
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::CheckStateRole});
    }

private:
    // Holds copies, so a row does not depend on the list it was made from.
    struct Row {
        QString path;
        QString title;
        qint64 bytes = 0;
        ApplicationDataKind kind = ApplicationDataKind::support;
        bool inferred = false;
        bool removable = false;
    };
    AppModel &m_model;
    QList<Row> m_rows;
    bool m_locked = false;
};

namespace {

constexpr int kRowPadding = 10;
constexpr int kRowGap = 6;
constexpr int kBoxSide = 16;

// One area: a rounded card of white at 0.03 with its tick, its title (and "NAME MATCH" when
// matched by name only) over its path, and its size. A click anywhere on it flips the tick.
class AreaDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QFont titleFont() { return Style::font(12, Style::Weight::medium); }
    static QFont pathFont() { return Style::font(10); }
    // Must match the layout in paint: padding, title, a gap of 3, path, padding. With font heights
    // of 15 and 12 this gives 20 + 15 + 3 + 12 = 50.
    static int rowHeight()
    {
        return 2 * kRowPadding + QFontMetrics(titleFont()).height() + 3 + QFontMetrics(pathFont()).height();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {0, rowHeight()}; }

    // Lays the row out from both ends: the box from the left, the size from the right, and title
    // and path share the width between them. The size is thus shown whole while the title is
    // shortened.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        QPainterPath card;
        card.addRoundedRect(QRectF(r), 8, 8);
        p->fillPath(card, Style::white(0.03));
        const bool enabled = option.state & QStyle::State_Enabled;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;

        QStyleOptionButton box;
        box.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) | (checked ? QStyle::State_On : QStyle::State_Off);
        box.rect = QRect(r.left() + kRowPadding, r.top() + (r.height() - kBoxSide) / 2, kBoxSide, kBoxSide);
        box.palette = option.palette;
        QWidget *widget = const_cast<QWidget *>(option.widget);
        (widget ? widget->style() : QApplication::style())->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, widget);

        const QFont sizeFont = Style::font(11, Style::Weight::regular, Style::Design::monospaced);
        const QString size = ByteCountFormatter::file(index.data(BytesRole).toLongLong());
        const int sizeWidth = QFontMetrics(sizeFont).horizontalAdvance(size);
        const int sizeLeft = r.right() - kRowPadding - sizeWidth;
        const int textLeft = box.rect.right() + 1 + kRowPadding;
        // QRect::right() is one less than left plus width, hence the + 1 for textLeft. In a row
        // 500 wide from 0 with a size text of 50, sizeLeft is 499 - 10 - 50 = 439, textLeft is 25
        // + 1 + 10 = 36, and 439 - 10 - 36 = 393 remains. A row too narrow for this gets 0, not a
        // negative width.
        const int textWidth = std::max(0, sizeLeft - kRowPadding - textLeft);
        p->setFont(sizeFont);
        p->setPen(Style::color(Style::Color::primaryText));
        p->drawText(QRect(sizeLeft, r.top(), sizeWidth, r.height()), Qt::AlignRight | Qt::AlignVCenter, size);

        const QFont title = titleFont();
        const int titleHeight = QFontMetrics(title).height();
        const int top = r.top() + kRowPadding;
        int tagWidth = 0;
        const QFont tagFont = Style::font(8, Style::Weight::semibold, Style::Design::monospaced);
        // The delegate has no Q_OBJECT and so no translation context of its own; the tag is looked
        // up in the sheet's.
        const QString tag = index.data(InferredRole).toBool() ? UninstallSheet::tr("NAME MATCH") : QString();
        if (!tag.isEmpty())
            tagWidth = QFontMetrics(tagFont).horizontalAdvance(tag) + 6;
        // The title gives up the tag's room before it is shortened, so the tag can follow directly
        // after it. Of 393, a tag of 50 plus its gap of 6 leaves 337 for the title; the tag then
        // starts at most at 36 + 337 + 6 = 379 and ends at 429, where the text area ends.
        const QString shownTitle =
            Elision::elided(QFontMetrics(title), index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, std::max(0, textWidth - tagWidth));
        p->setFont(title);
        p->drawText(QRect(textLeft, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
        if (!tag.isEmpty()) {
            const int tagLeft = textLeft + QFontMetrics(title).horizontalAdvance(shownTitle) + 6;
            p->setFont(tagFont);
            p->setPen(Style::color(Style::Color::orange));
            p->drawText(QRect(tagLeft, top, tagWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, tag);
        }
        p->setPen(Style::color(Style::Color::secondaryText));
        PathElision::draw(*p, QRect(textLeft, top + titleHeight + 3, textWidth, QFontMetrics(pathFont()).height()),
                          index.data(PathRole).toString(), pathFont(), 1);
        p->restore();
        // Drawn after restore, so the pen, font and render hint set for the row do not carry over
        // into the ring.
        if ((option.state & QStyle::State_HasFocus) && FocusRing::shown(option.widget))
            FocusRing::paint(*p, QRectF(r), 8);
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &, const QModelIndex &index) override
    {
        return TickRows::clickFlips(event, model, index);
    }
};

// The list of areas: Space flips the current row's tick, once that row is in view.
class AreaListView final : public RowListView
{
public:
    using RowListView::RowListView;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // A key that spaceFlips does not take goes to the base class, which keeps the list's other
        // keys working.
        if (!TickRows::spaceFlips(this, event))
            RowListView::keyPressEvent(event);
    }
};

} // namespace

// Binds the sheet to the application selected now. With none selected, build is skipped and the
// path stays empty: refresh then returns at once and ownRun is false.
UninstallSheet::UninstallSheet(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("UninstallSheet"));
    setFixedWidth(kWidth);
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(28, 28, 28, 28);
    m_stack->setSpacing(18);
    if (const std::optional<InstalledApplication> application = m_model.selectedApplication()) {
        m_applicationPath = application->path;
        build();
    }

    // Selection changes can come in quick succession, so they are gathered by schedule; the other
    // signals refresh directly.
    connect(&m_model, &AppModel::uninstallSelectionChanged, this, &UninstallSheet::schedule);
    connect(&m_model, &AppModel::removalMovesToTrashChanged, this, &UninstallSheet::refresh);
    connect(&m_model, &AppModel::removingChanged, this, &UninstallSheet::refresh);
    connect(&m_model, &AppModel::removalProgressChanged, this, &UninstallSheet::refresh);
    connect(&m_model, &AppModel::stoppingRemovalChanged, this, &UninstallSheet::refresh);
    connect(&m_model, &AppModel::uninstallingChanged, this, &UninstallSheet::refresh);

    // The running watch: a first check at once, then one a second while the sheet exists.
    m_watch = new QTimer(this);
    m_watch->setInterval(1000);
    connect(m_watch, &QTimer::timeout, this, &UninstallSheet::checkRunning);
    m_watch->start();
    QTimer::singleShot(0, this, &UninstallSheet::checkRunning);
    // The connections above report changes only, so the first state has to be fetched here.
    refresh();
}

UninstallSheet::~UninstallSheet() = default;

// The wrapped labels make the height depend on the width. The width is fixed, so minimumWidth is
// the real one, and the layout is asked for the height at that width.
QSize UninstallSheet::sizeHint() const
{
    const int width = minimumWidth();
    return {width, layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height()};
}

// Makes the widgets once, top to bottom; later changes of state go through refresh, which alters
// texts, visibility and enabled states. Needs a selected application, as the optional is read
// without a test; the constructor has made that test.
void UninstallSheet::build()
{
    const InstalledApplication application = *m_model.selectedApplication();

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *titleIcon = new QLabel(this);
    titleIcon->setPixmap(Symbols::pixmap(VELLUMO_SYMBOL("trash"), 22, Style::color(Style::Color::primaryText), devicePixelRatioF()));
    m_title = new OutsideTextLabel(tr("Uninstall %1").arg(DisplayText::isolated(application.name)), Style::font(23, Style::Weight::semibold),
                                Style::color(Style::Color::primaryText), this);
    titleRow->addWidget(titleIcon, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_title, 1);
    m_stack->addLayout(titleRow);

    auto *intro = new OutsideTextLabel(
        tr("Choose what to remove. Items matched only by name are not selected; check that they belong to %1 before including them.")
            .arg(DisplayText::isolated(application.name)),
        Style::font(12), Style::color(Style::Color::secondaryText), this);
    intro->setWordWrap(true);
    m_stack->addWidget(intro);

    // The running banner.
    m_banner = new QWidget(this);
    auto *banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(6);
    const QColor orange = Style::color(Style::Color::orange);
    auto *warnIcon = new QLabel(m_banner);
    warnIcon->setPixmap(Symbols::pixmap(VELLUMO_SYMBOL("exclamationmark.triangle"), 12, orange, devicePixelRatioF()));
    m_bannerText = new OutsideTextLabel(tr("%1 is running. Quit it before uninstalling.").arg(DisplayText::isolated(application.name)), Style::font(12),
                                     orange, m_banner);
    m_bannerText->setWordWrap(true);
    // "&" in a button's text would mark a shortcut; a long name is cut in its middle, so the
    // button leaves the banner's text its room.
    const QString quitName = Elision::elided(QFontMetrics(Style::font(12)), DisplayText::oneLine(application.name), Qt::ElideMiddle, kWidth / 4);
    // The ampersands are doubled last, after the name has been shortened, so a cut cannot separate
    // a pair: "R&D" becomes "R&&D" and is shown as "R&D".
    m_quit = new QPushButton(tr("Quit %1").arg(DisplayText::isolated(quitName)).replace(QLatin1Char('&'), QStringLiteral("&&")), m_banner);
    m_quit->setAutoDefault(false);
    m_quit->setFont(Style::font(12));
    connect(m_quit, &QPushButton::clicked, this, [this] { m_model.quitSelectedApplication(); });
    banner->addWidget(warnIcon, 0, Qt::AlignVCenter);
    banner->addWidget(m_bannerText, 1, Qt::AlignVCenter);
    banner->addWidget(m_quit, 0, Qt::AlignVCenter);
    // Stays hidden until a check has found the application running.
    m_banner->hide();
    m_stack->addWidget(m_banner);

    // The areas: only the rows shown are drawn, so thousands of them cost nothing more.
    m_areas = m_model.selectedApplicationAreas();
    m_areaModel = new AreaModel(m_model, m_areas, this);
    auto *list = new AreaListView(this);
    m_areaView = list;
    // A view does not own its delegate, so the list is made its parent to delete it.
    list->setItemDelegate(new AreaDelegate(list));
    list->setUniformRowHeight(AreaDelegate::rowHeight());
    list->setSpacing(kRowGap / 2);
    list->setModel(m_areaModel);
    list->setFixedHeight(kListHeight);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setAutoFillBackground(false);
    list->viewport()->setAutoFillBackground(false);
    list->setAccessibleName(tr("Items to remove"));
    m_stack->addWidget(list);

    auto *undetected = Style::plainLabel(
        tr("Group containers, custom data folders, and system-wide files installed by a .pkg are not detected. Unloaded launch agents stop after you log out."),
        Style::font(11), Style::color(Style::Color::secondaryText), this);
    undetected->setWordWrap(true);
    m_stack->addWidget(undetected);

    m_trashChoice = new TrashChoice(TrashBinding::removalMovesToTrash(m_model), this);
    m_stack->addWidget(m_trashChoice);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // While the areas go, Cancel stops the run (a deletion between two files, a move to the
    // Trash once done); the model then closes the sheet and reports what went.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Decided at the click, since a run may have started after the button was made. Another
        // application's run is not this sheet's to stop: Cancel then just has the sheet closed,
        // and that run goes on.
        if (ownRun())
            m_model.cancelRemoval();
        else
            m_model.setShowUninstall(false);
    });
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_count = Style::plainLabel(QString(), Style::font(12), Style::color(Style::Color::secondaryText), this);
    buttons->addWidget(m_count, 0, Qt::AlignVCenter);
    // The choice passed here is the starting state; refresh passes on later changes with
    // setToTrash.
    m_remove = new RemovalButton(m_model.removalMovesToTrash(), [this] { m_model.uninstallSelectedApplication(); }, this);
    buttons->addWidget(m_remove, 0, Qt::AlignVCenter);
    m_stack->addLayout(buttons);

    auto *focus = new SafeFocus(this, m_cancel);
    focus->addDestructive(m_remove);
    focus->addDestructive(m_quit);
    focus->setCancel(m_cancel);
}

QString UninstallSheet::areaHelp(ApplicationDataKind kind, bool removable)
{
    // Tested before the kind, because advice on removing does not apply to a row that cannot be
    // ticked.
    if (!removable)
        return tr("Protected location");
    switch (kind) {
    case ApplicationDataKind::bundle:
        return tr("Installed application files are read-only here. Removing internal files can break the app.");
    case ApplicationDataKind::extensions:
        return tr("Installed extensions are not junk. Uninstall unused extensions in the app when possible; removing their files can break them.");
    case ApplicationDataKind::cache:
        return tr("Generated cache files may be recreated. Quit the app before removing selected items.");
    case ApplicationDataKind::logs:
        return tr("Diagnostic history. Keep logs you need for troubleshooting.");
    case ApplicationDataKind::support:
        return tr("May include personal data, downloads, databases, and extension state. Inspect contents before choosing individual items.");
    case ApplicationDataKind::settings:
        break;
    }
    return tr("Contains settings or saved state. Removing items may reset preferences or lose work.");
}

QString UninstallSheet::countLine(qsizetype count, qint64 bytes)
{
    // The count is filled in first. Being a number, it cannot bring in a "%2" that the second arg
    // would replace.
    return tr("%1 item(s) · %2").arg(count).arg(ByteCountFormatter::file(bytes));
}

// Gives 0 when build was skipped; the row getters below need the model to exist. A row out of
// range yields an invalid index, and so an empty text, unticked and disabled.
int UninstallSheet::areaCount() const { return m_areaModel ? m_areaModel->rowCount() : 0; }
QString UninstallSheet::areaTitle(int row) const { return m_areaModel->index(row).data(Qt::AccessibleTextRole).toString(); }
bool UninstallSheet::areaTicked(int row) const { return m_areaModel->index(row).data(Qt::CheckStateRole).toInt() == Qt::Checked; }
bool UninstallSheet::areaEnabled(int row) const
{
    // Two separate reasons to be disabled: the whole view during the sheet's own run, and a single
    // row that is refused or locked.
    return m_areaView->isEnabled() && (m_areaModel->flags(m_areaModel->index(row)) & Qt::ItemIsEnabled);
}
QString UninstallSheet::areaToolTip(int row) const { return m_areaModel->index(row).data(Qt::ToolTipRole).toString(); }

// True while the areas of this sheet's application are being removed. A plain removal or another
// application's uninstall also sets removing, so the path is compared too; an empty path, from a
// sheet without an application, matches nothing.
bool UninstallSheet::ownRun() const
{
    return m_model.removing() && m_model.uninstalling() && m_model.uninstalling()->path == m_applicationPath && !m_applicationPath.isEmpty();
}

QString UninstallSheet::titleText() const { return m_title ? m_title->text() : QString(); }
// Asks isHidden and not isVisible, which would also be false while the sheet itself is not on
// screen.
bool UninstallSheet::bannerShown() const { return m_banner && !m_banner->isHidden(); }
QString UninstallSheet::countText() const { return m_count ? m_count->text() : QString(); }

void UninstallSheet::setRunning(bool running)
{
    // An answer can arrive every second. Without this test each one would refresh the sheet and
    // redraw its rows, even with nothing new.
    if (m_running == running)
        return;
    m_running = running;
    refresh();
}

void UninstallSheet::stopWatching()
{
    m_watch->stop();
    // Stopping the timer is not enough: a check already in the worker thread still finishes. With
    // the flag cleared its answer is dropped, and checkRunning starts no further one.
    m_watching = false;
}

void UninstallSheet::checkRunning()
{
    // One check at a time. If reading takes 2.5 seconds, the timer's calls after 1 and 2 seconds
    // return here and the one after 3 starts the next check, so slow reads do not pile up.
    if (m_checking || !m_watching)
        return;
    const std::optional<InstalledApplication> application = m_model.selectedApplication();
    // The model may have moved on to another application or to none. Its state would say nothing
    // about this sheet's application, so the banner is withdrawn instead.
    if (!application || application->path != m_applicationPath) {
        setRunning(false);
        return;
    }
    // The process table is read off the GUI thread; the answer comes back to this sheet if it
    // still exists.
    m_checking = true;
    // Both are copied here, on the GUI thread, and captured by value, so the worker does not read
    // the model while it may be changing.
    const RemovalServices services = m_model.environment().removal;
    const InstalledApplication app = *application;
    auto *watcher = new QFutureWatcher<bool>(this);
    // Connected before setFuture, so that a check which ends very quickly is not missed. The
    // watcher is a child of the sheet and goes with it, and no answer is delivered after that.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        // Cleared whatever the answer and even after stopWatching; left set, it would block every
        // later check.
        m_checking = false;
        if (m_watching)
            setRunning(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([services, app] { return AppModel::isApplicationRunning(app, services); }));
}

// Gathers changes into one refresh: ten selection changes before control returns to the event loop
// start one timer, and flush then sums the areas once.
void UninstallSheet::schedule()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, &UninstallSheet::flush);
}

void UninstallSheet::flush()
{
    // Cleared before the refresh, so a change that comes during it can schedule another one.
    m_refreshPending = false;
    refresh();
}

// Brings the whole sheet in line with the model. It works from current values rather than from
// what changed, so any signal may call it, in any order and repeatedly.
void UninstallSheet::refresh()
{
    // In build the Remove button is made after the other widgets used below, so once it exists
    // they do too.
    if (!m_remove)
        return;
    const QSet<QString> &selection = m_model.uninstallSelection();
    qsizetype count = 0;
    qint64 bytes = 0;
    // Counts the listed areas that are selected, not the selection itself: two ticked areas of 10
    // MB and 5 MB plus a selected path outside the list give 2 items and 15 MB.
    for (const ApplicationArea &area : std::as_const(m_areas))
        if (selection.contains(area.tree.path())) {
            ++count;
            bytes += area.tree.bytes();
        }
    // The totals are taken anew from the model, and the rows must be as well, since the selection
    // may have been changed by something other than a click in the list.
    m_areaModel->ticksChanged();
    const bool toTrash = m_model.removalMovesToTrash();
    // Another run (another application's, or a removal) is not shown here, but nothing starts
    // while it goes.
    const bool removing = m_model.removing();
    const bool own = ownRun();
    // During the sheet's own run this label shows progress in place of the totals.
    m_count->setText(own ? RemovalReviewSheet::progressText(toTrash, m_model.removalProgress(), m_model.stoppingRemoval())
                         : countLine(count, bytes));
    m_banner->setVisible(m_running);
    m_remove->setToTrash(toTrash);
    // The run reads the ticks and the choice once; nothing in the sheet changes while it goes.
    m_remove->setEnabled(count > 0 && !m_running && !removing);
    // From here on it is the sheet's own run that locks, unlike the Remove button, which any run
    // disables: during another run the user can still prepare the ticks. Cancel is left out
    // because it is what stops the run.
    m_areaModel->setLocked(own);
    m_areaView->setEnabled(!own);
    m_trashChoice->setEnabled(!own);
    m_quit->setEnabled(!own);
}
