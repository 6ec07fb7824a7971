/*
 * Builds the column of browser widgets for the model's page and keeps it in step with the model.
 * Signals from the model, the settings, the table and the theme lead to schedule(); the refresh()
 * that follows applies the table's pending rows, renews a stale summary, asks BrowserRules which
 * pieces belong on the page and then fills them. Clicks go the other way: they change the model,
 * and its signals bring the next refresh. The summary of a big folder is computed in a task and
 * reaches the screen through m_summaryValue and a further refresh.
 */
#include "BrowserView.h"

#include "ChildLookup.h"
#include "FileKind.h"
#include "FocusKeeper.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QChildEvent>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

// The page at construction decides which optional pieces exist. The pointers of the others stay
// null, which is why refresh() and shownPieces() test them before use.
BrowserView::BrowserView(AppModel &model, Look look, QWidget *parent)
    : QWidget(parent), m_model(model), m_look(std::move(look))
{
    setObjectName(QStringLiteral("browser"));
    const Page page = m_model.page();
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);

    // Pieces that belong to one page are made only for it.
    if (page == Page::applications) {
        m_applicationPanel = new ApplicationPanel(m_model, this);
        m_column->addWidget(m_applicationPanel);
    }
    if (page == Page::cleanup) {
        m_accessBannerSlot = new QWidget(this);
        m_accessBannerSlot->setObjectName(QStringLiteral("accessBannerSlot"));
        auto *slotLayout = new QVBoxLayout(m_accessBannerSlot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        // The banner comes after the first refresh and shows or hides itself: the place follows.
        m_accessBannerSlot->installEventFilter(this);
        m_column->addWidget(m_accessBannerSlot);
        m_groupGrid = new GroupGrid([this](const QString &id) { chooseGroup(id); }, this);
        m_column->addWidget(m_groupGrid);
    }
    m_summary = new ScanSummaryView([this](const ScanSummary::Item &item) { selectSummaryItem(item); }, this);
    m_column->addWidget(m_summary);
    m_trailBar = new TrailBar(m_model, this);
    m_column->addWidget(m_trailBar);
    if (page == Page::find) {
        m_findPanel = new FindPanel(m_model, this);
        m_column->addWidget(m_findPanel);
    } else {
        m_toolbar = new BrowserToolbar(m_model, this);
        m_column->addWidget(m_toolbar);
    }
    m_empty = new EmptyState(this);
    connect(m_empty->startButton(), &QAbstractButton::clicked, this, &BrowserView::startAction);
    // The empty state and the table both get stretch 1, but one of them is hidden after each
    // refresh, so the other takes all the spare height.
    m_column->addWidget(m_empty, 1);
    m_table = new ItemTable(m_model, m_look.theme, this);
    m_column->addWidget(m_table, 1);
    // A card, trail button or bar button that goes away under the keyboard (a drill-down, a
    // removal) leaves focus on the table, not on the sidebar or nowhere.
    new FocusKeeper(this, m_table->list());

    // The start button is the window's default action; Return typed in a text field (the
    // search) is the field's.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Window-wide, so the key works wherever the focus is in the window; that is why the
        // handler has to look at the focused widget itself. Return is the main key and Enter the
        // one on the number pad.
        auto *shortcut = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            const QWidget *focus = QApplication::focusWidget();
            if (focus && focus->testAttribute(Qt::WA_InputMethodEnabled))
                return;
            // The enabled state dates from the last refresh and the model may have changed since,
            // so the button's presence is tested again at the moment of the key press.
            if (m_empty->isVisible() && m_empty->startShown())
                startAction();
        });
        m_returnKeys.append(shortcut);
    }

    for (auto signal : {&AppModel::pageChanged, &AppModel::busyChanged, &AppModel::junkScannedChanged,
                        &AppModel::searchChanged, &AppModel::showHiddenChanged, &AppModel::findQueryChanged,
                        &AppModel::findingChanged, &AppModel::foundQueryChanged, &AppModel::findIncompleteChanged, &AppModel::findDeepChanged,
                        &AppModel::findScopeChanged, &AppModel::findResultsChanged, &AppModel::rootChanged,
                        &AppModel::trailChanged, &AppModel::largeKindChanged, &AppModel::groupsChanged,
                        &AppModel::groupIDChanged, &AppModel::cleanupTrailChanged, &AppModel::applicationsChanged,
                        &AppModel::applicationIDChanged, &AppModel::applicationReportsChanged,
                        &AppModel::applicationTrailChanged, &AppModel::hasFullDiskAccessChanged,
                        &AppModel::accessBannerDismissedChanged})
        connect(&m_model, signal, this, &BrowserView::schedule);
    // What the summary is made of (the filter is not).
    for (auto signal : {&AppModel::pageChanged, &AppModel::rootChanged, &AppModel::trailChanged,
                        &AppModel::applicationIDChanged, &AppModel::applicationReportsChanged})
        connect(&m_model, signal, this, [this] { m_summaryStale = true; });
    connect(&m_model.defaults(), &SettingsStore::changed, this, [this](const QString &key) {
        if (key == LargeFileSetting::key) {
            // The large-file limit decides what the listing holds, so its summary has to be made
            // again and not just redrawn.
            m_summaryStale = true;
            schedule();
        }
    });
    // New rows can make the table empty or fill it, and that decides between it and the empty
    // state.
    connect(m_table, &ItemTable::rowsReplaced, this, &BrowserView::schedule);
    // The table is told directly; the other widgets get their colours from the theme that
    // refresh() reads afresh.
    m_look.observeTheme(this, [this] {
        m_table->themeChanged();
        schedule();
    });
    // Run directly, so the pieces have their content and visibility before the constructor
    // returns.
    refresh();
}

qint64 BrowserView::largeMegabytes() const
{
    return m_model.defaults().integerValue(LargeFileSetting::key).value_or(LargeFileSetting::defaultMegabytes);
}

// Watches the banner's place for children coming and going, and each child widget for being shown
// or hidden. It just observes: the events are passed on to the base class.
bool BrowserView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_accessBannerSlot) {
        if (event->type() == QEvent::ChildAdded) {
            // ChildAdded can arrive while the child is still being constructed, so nothing beyond
            // its being a widget is asked of it here.
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
                child->installEventFilter(this);
            schedule();
        } else if (event->type() == QEvent::ChildRemoved) {
            schedule();
        }
    } else if (m_accessBannerSlot && watched->parent() == m_accessBannerSlot
               && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        // The ToParent events are sent even while the place itself is hidden, when an ordinary
        // Show event would not come. Without them a banner that reappears could not bring its
        // place back.
        schedule();
    }
    return QWidget::eventFilter(watched, event);
}

// The refresh has to come later, not inside this call. For signals such as rootChanged this slot
// is connected before the one that sets m_summaryStale, so an immediate refresh would still show
// the old summary.
void BrowserView::schedule()
{
    m_refresh.schedule();
}

// Brings everything up to date before returning. The table goes first because its new rows
// schedule a refresh; that refresh may start a summary task, whose result schedules another, hence
// the second flush after the wait.
void BrowserView::flush()
{
    m_table->flush();
    m_refresh.flush();
    if (m_summaryTask.running()) {
        m_summaryTask.wait();
        m_refresh.flush();
    }
}

void BrowserView::updateSummary()
{
    m_summaryStale = false;
    // Cancelled on every path, so a summary begun for an earlier folder does not replace the one
    // chosen here.
    m_summaryTask.cancel();
    if (m_model.page() == Page::explorer) {
        const std::optional<DiskEntry> folder = m_model.currentFolder();
        // Folders with more children than the limit are summed up in the task; one with exactly
        // that many is still handled directly below.
        if (folder && folder->children().size() > ItemTable::kRowsFilteredHere) {
            // Another folder's summary is not shown meanwhile.
            m_summaryValue.reset();
            // The task holds its own copy of the folder, so the model can move on to another one
            // while it runs.
            m_summaryTask.start([folder = *folder](std::stop_token) { return AppModel::folderSummary(folder); },
                                [this](std::optional<ScanSummary> summary) {
                                    // The stale flag stays clear here, so the scheduled refresh
                                    // shows this value instead of starting the task again.
                                    m_summaryValue = std::move(summary);
                                    schedule();
                                });
            return;
        }
    }
    m_summaryValue = m_model.viewSummary();
}

// Reports what the widgets really show, not what the rules ask for. isHidden() looks at a widget's
// own state, so the answer also holds while the whole page is off screen. For the banner it tells
// that the place exists, not that a banner fills it.
BrowserRules::Pieces BrowserView::shownPieces() const
{
    BrowserRules::Pieces p;
    p.applicationPanel = m_applicationPanel && !m_applicationPanel->isHidden();
    p.accessBanner = m_accessBannerSlot != nullptr;
    p.groupGrid = m_groupGrid && !m_groupGrid->isHidden();
    p.summary = !m_summary->isHidden();
    p.trailBar = !m_trailBar->isHidden();
    p.findPanel = m_findPanel && !m_findPanel->isHidden();
    p.toolbar = m_toolbar && !m_toolbar->isHidden();
    p.itemTable = !m_table->isHidden();
    p.emptyState = !m_empty->isHidden();
    return p;
}

void BrowserView::refresh()
{
    // This run takes in the changes made so far, so a refresh still waiting would only repeat it.
    m_refresh.cancel();
    // The table first: whether it has rows decides between it and the empty state.
    m_table->applyPending();
    const ThemeColors theme = m_look.theme();
    if (m_summaryStale)
        updateSummary();
    const std::optional<ScanSummary> &summary = m_summaryValue;
    const bool hasEntries = m_table->hasRows();
    const BrowserRules::Pieces p = BrowserRules::pieces(m_model, summary.has_value(), hasEntries);

    if (m_applicationPanel) {
        m_applicationPanel->setVisible(p.applicationPanel);
        m_applicationPanel->refresh(theme.accent);
    }
    if (m_accessBannerSlot) {
        // An empty place, or a banner that hides itself, takes no room (and no spacing).
        bool shown = false;
        // isHidden() is used because isVisible() is false for every child of a hidden place: once
        // hidden, the place would stay so even with a banner ready to show.
        for (const QWidget *banner : ChildLookup::findAll<QWidget>(m_accessBannerSlot, Qt::FindDirectChildrenOnly))
            shown = shown || !banner->isHidden();
        m_accessBannerSlot->setVisible(p.accessBanner && shown);
    }
    if (m_groupGrid) {
        m_groupGrid->setVisible(p.groupGrid);
        if (p.groupGrid)
            m_groupGrid->setGroups(m_model.groups(), m_model.groupID(), theme);
    }
    m_summary->setVisible(p.summary);
    if (summary) {
        // The chosen kind is passed by its title, the same form in which selectSummaryItem() gets
        // it back; without a choice nothing is marked.
        const std::optional<FileKind> kind = m_model.largeKind();
        m_summary->setSummary(*summary, kind ? std::optional<QString>(FileKinds::title(*kind)) : std::nullopt, theme);
    }
    m_trailBar->setVisible(p.trailBar);
    if (p.trailBar)
        m_trailBar->refresh(theme.accent);
    if (m_findPanel) {
        m_findPanel->setVisible(p.findPanel);
        m_findPanel->refresh();
    }
    if (m_toolbar) {
        m_toolbar->setVisible(p.toolbar);
        m_toolbar->refresh(theme.accent);
    }
    m_table->setVisible(p.itemTable);
    m_empty->setVisible(p.emptyState);
    if (p.emptyState)
        m_empty->refresh(m_model, m_look.largeFileLabel(largeMegabytes()), theme.accent);
    // A disabled shortcut leaves Return and Enter to the focused widget, so the keys are taken
    // just while there is a start button to press.
    const bool start = p.emptyState && BrowserRules::showsStart(m_model);
    for (QShortcut *shortcut : std::as_const(m_returnKeys))
        shortcut->setEnabled(start);
}

// The meaning of item.id depends on the page: the title of a file kind on the large-files page,
// the path of a child in the explorer. Other pages ignore the press.
void BrowserView::selectSummaryItem(const ScanSummary::Item &item)
{
    switch (m_model.page()) {
    case Page::large: {
        const std::optional<FileKind> kind = FileKinds::fromTitle(item.id);
        // A second press on the chosen kind shows every kind again.
        if (m_model.largeKind() && kind && *m_model.largeKind() == *kind)
            m_model.setLargeKind(std::nullopt);
        else
            m_model.setLargeKind(kind);
        // The new kind lists other rows, so the selection is dropped; otherwise items no longer in
        // view could stay selected.
        m_model.setSelected({});
        break;
    }
    case Page::explorer: {
        const std::optional<DiskEntry> folder = m_model.currentFolder();
        if (!folder)
            return;
        // Finds the pressed child by path. A file does nothing, and neither does a path that is no
        // longer in the folder, as can happen when the summary is older than the listing.
        for (const DiskEntry &child : folder->children()) {
            if (child.path() == item.id) {
                if (child.isDirectory())
                    m_model.open(child);
                return;
            }
        }
        break;
    }
    default:
        break;
    }
}

// The trail, the selection and the filter belong to the group being left. Kept, they would point
// into another group's folders or hide the new group's rows.
void BrowserView::chooseGroup(const QString &groupID)
{
    m_model.setGroupID(groupID);
    m_model.setCleanupTrail({});
    m_model.setSelected({});
    m_model.setSearch(QString());
}

// Shared by the start button and the Return keys. By showsStart() the second branch serves the
// explorer and large-files pages, which need a folder before they can list anything.
void BrowserView::startAction()
{
    if (m_model.page() == Page::cleanup)
        m_model.scanJunk();
    else
        m_model.chooseFolder();
}
