/*
 * Builds the activity page once, then keeps it in step with an ActivityModel. Clicks, typed text
 * and menu choices go to the model's setters, and its change signals come back through
 * scheduleRefresh() to refresh(), which reads the model afresh and rewrites the widgets. The page
 * starts the model's loop only while it is visible and not paused. A quit takes a longer path: the
 * row menu stores a pending request, the model announces it, a dialog asks, and only a confirmed
 * dialog calls quit().
 */
#include "ActivityView.h"

#include "ColorDot.h"

#include "ActivityChart.h"
#include "ByteCountFormatter.h"
#include "ChartPalette.h"
#include "DesktopWindows.h"
#include "DisplayText.h"
#include "OutsideTextLabel.h"
#include "PlainTextLabels.h"
#include "ProcReader.h"
#include "ProcessTableModel.h"
#include "ProcessTableView.h"
#include "SafeFocus.h"
#include "StatCard.h"
#include "Style.h"
#include "ThemeStore.h"
#include "UrlOpener.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

ActivityView::Environment ActivityView::Environment::standard()
{
    Environment e;
    e.accent = &Dashboard::accent;
    // The receiver is the connection's context object, so Qt drops the connection when the page is
    // destroyed and the slot can't run on a dead page.
    e.observeTheme = [](QObject *receiver, std::function<void()> slot) {
        QObject::connect(&ThemeStore::shared(), &ThemeStore::themeChanged, receiver, std::move(slot));
    };
    e.ownPid = qint32(::getpid());
    e.physicalMemory = ProcReader::system().physicalMemory();
    e.reveal = &UrlOpener::reveal;
    return e;
}

// The model has no parent yet. The view's constructor takes it over with setParent(); until then
// it is the caller's to delete.
ActivityModel *ActivityView::makeModel()
{
    ActivityModel::Services services = ActivityModel::defaultServices();
    // The window manager's active window; where it tells none, this app while it is in front.
    services.frontmostPid = [] {
        if (const auto pid = DesktopWindows::activeWindowPid())
            return pid;
        return QGuiApplication::applicationState() == Qt::ApplicationActive ? std::optional<qint32>(qint32(::getpid()))
                                                                            : std::nullopt;
    };
    return new ActivityModel(std::move(services));
}

// Builds the widgets from top to bottom, connects them, then fills them. The model is dereferenced
// at once, so it must not be null. refresh() writes to the parts built here, so a widget it uses
// has to exist before the last line.
ActivityView::ActivityView(ActivityModel *model, Environment environment, QWidget *parent)
    : QWidget(parent), m_model(model), m_env(std::move(environment))
{
    m_model->setParent(this);
    // accent() calls this function without a check, and calling an empty std::function throws, so
    // an unset one gets a fixed colour.
    if (!m_env.accent)
        m_env.accent = [] { return QColor(Qt::cyan); };

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 4, 0, 0);
    root->setSpacing(16);

    // 1. Figure cards.
    auto *cards = new QHBoxLayout;
    cards->setSpacing(16);
    m_cpuCard = new StatCard(tr("System CPU"), tr("Across all CPU cores"), this);
    m_activeCard = new StatCard(tr("Active memory"), tr("Active + wired + compressed"), this);
    m_physicalCard = new StatCard(tr("Physical memory"), QString(), this);
    cards->addWidget(m_cpuCard);
    cards->addWidget(m_activeCard);
    cards->addWidget(m_physicalCard);
    root->addLayout(cards);

    // 2. Chart.
    m_chart = new ActivityChart(this);
    root->addWidget(m_chart);

    // 3. Toolbar.
    root->addWidget(buildToolbar());

    // 4–5. Table.
    m_header = new ProcessTableHeader(this);
    root->addWidget(m_header);
    m_table = new ProcessTableModel(this);
    m_list = new ProcessListView(this);
    // The table model is attached while still empty, so the view is already listening when
    // refresh() delivers the first rows.
    m_list->setModel(m_table);
    // This is the only stretch factor in the column, so spare height goes to the table.
    root->addWidget(m_list, 1);

    // 6. Note.
    auto *note = Style::plainLabel(tr("CPU: 100% equals one core per app/process; multicore apps can exceed 100%. "
                                      "Memory is resident RAM and may include shared pages. App totals include "
                                      "detected helpers within the same app bundle."),
                                   Style::font(11), Style::color(Style::Color::secondaryText), this);
    note->setWordWrap(true);
    root->addWidget(note);

    // 7. Footer; 8. error.
    root->addWidget(buildFooter());
    m_error = new OutsideTextLabel(QString(), Style::font(11), Style::color(Style::Color::orange), this);
    m_error->setWordWrap(true);
    root->addWidget(m_error);

    connect(m_header, &ProcessTableHeader::sortRequested, this, &ActivityView::sortBy);
    connect(m_list, &ProcessListView::menuRequested, this, &ActivityView::openRowMenu);

    // The signals share one signature, which lets a single loop connect them. Several can fire in
    // a row; going through scheduleRefresh() folds them into one pass.
    for (auto signal : {&ActivityModel::latestChanged, &ActivityModel::previousChanged, &ActivityModel::historyChanged,
                        &ActivityModel::appsOnlyChanged, &ActivityModel::searchChanged, &ActivityModel::sortChanged,
                        &ActivityModel::errorChanged, &ActivityModel::updatedChanged,
                        &ActivityModel::foregroundPIDChanged, &ActivityModel::pausedChanged,
                        &ActivityModel::pendingQuitChanged})
        connect(m_model, signal, this, &ActivityView::scheduleRefresh);
    // This signal and the next are connected a second time on purpose: the loop above updates what
    // is shown, while these start or stop the reading and open or close the dialog.
    connect(m_model, &ActivityModel::pausedChanged, this, &ActivityView::restartLoop);
    connect(m_model, &ActivityModel::pendingQuitChanged, this, &ActivityView::presentQuitDialog);
    if (m_env.observeTheme)
        m_env.observeTheme(this, [this] { scheduleRefresh(); });
    // The pause button and the footer labels are built without text, so they would stay blank
    // until the model's first signal.
    refresh();
}

ActivityView::~ActivityView()
{
    // The model is a child object and is deleted only after this body, in the base class
    // destructor. Stopping it here ends the loop while the page's own members still exist.
    m_model->stop();
}

QColor ActivityView::accent() const
{
    return m_env.accent();
}

QWidget *ActivityView::buildToolbar()
{
    auto *bar = new QWidget(this);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    m_mode = new QButtonGroup(bar);
    auto *segments = new QWidget(bar);
    segments->setAccessibleName(tr("Show"));
    auto *segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    auto addSegment = [&](const QString &title, bool appsOnly) {
        auto *b = new QPushButton(title, segments);
        b->setCheckable(true);
        // Set before the button joins the group and before idToggled is connected, so choosing the
        // starting segment writes nothing back to the model.
        b->setChecked(m_model->appsOnly() == appsOnly);
        b->setFont(Style::font(12));
        // The object name selects the style rule that rounds the outer corners of this end of the
        // strip.
        b->setObjectName(appsOnly ? QStringLiteral("leading") : QStringLiteral("trailing"));
        // Id 1 is the apps mode and id 0 all processes. The toggle handler below and refresh()
        // both depend on this pair.
        m_mode->addButton(b, appsOnly ? 1 : 0);
        segmentLayout->addWidget(b);
    };
    addSegment(tr("Apps + helpers"), true);
    addSegment(tr("All processes"), false);
    segments->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A segmented control: one rounded strip, the chosen segment lit.
    segments->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 4px 12px; }"
                       "QPushButton:checked { background: %4; color: white; }"
                       "QPushButton:hover:!checked { background: %5; }"
                       "QPushButton#leading { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
                       "QPushButton#trailing { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }")
            .arg(Style::css(Style::white(0.05)), Style::css(Style::white(0.75)), Style::css(Style::white(0.08)),
                 Style::css(Style::white(0.2)), Style::css(Style::white(0.1))));
    // Set on the bar, the sheet reaches the search field as its child. One arg() call fills all
    // the places in a single pass, so a percent sign inside a colour's text can't be taken for a
    // placeholder.
    bar->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 6px; padding: 4px 8px; color: %3; }"
                       "QLineEdit:focus { border-color: %4; }")
            .arg(Style::css(Style::white(0.05)), Style::css(Style::white(0.12)), Style::css(Style::white(0.92)),
                 Style::css(Style::white(0.3))));
    // The checked segment decides, however it was checked (a click, a key, a screen reader).
    connect(m_mode, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A switch is reported twice. Going from apps to all processes gives id 1 unchecked and id
        // 0 checked; only the second sets the mode, to false.
        if (checked)
            m_model->setAppsOnly(id == 1);
    });
    layout->addWidget(segments);

    m_search = new QLineEdit(bar);
    m_search->setPlaceholderText(tr("Search name or PID"));
    m_search->setClearButtonEnabled(true);
    // textEdited fires for the user's edits but not for setText(), so refresh() can write the
    // field without the text coming back to the model.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setSearch(text); });
    layout->addWidget(m_search, 1);

    m_pause = new QPushButton(bar);
    m_pause->setFont(Style::font(12));
    m_pause->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                                          "padding: 4px 14px; } QPushButton:hover { background: %4; }")
                               .arg(Style::css(Style::white(0.09)), Style::css(Style::white(0.92)),
                                    Style::css(Style::white(0.08)), Style::css(Style::white(0.13))));
    // Only the model changes here. Its pausedChanged signal relabels the button through refresh()
    // and starts or stops the loop through restartLoop().
    connect(m_pause, &QPushButton::clicked, this, [this] { m_model->setPaused(!m_model->paused()); });
    layout->addWidget(m_pause);
    return bar;
}

QWidget *ActivityView::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    const QColor secondary = Style::color(Style::Color::secondaryText);
    // refresh() casts m_dot back to ColorDot without a check, so the object made here has to stay
    // one.
    m_dot = new ColorDot(6, QColor(), footer);
    m_status = Style::plainLabel(QString(), Style::font(10), secondary, footer);
    m_time = Style::plainLabel(QString(), Style::font(10), secondary, footer);
    m_unreadable = Style::plainLabel(QString(), Style::font(10), secondary, footer);
    layout->addWidget(m_dot);
    layout->addWidget(m_status);
    layout->addWidget(m_time);
    layout->addStretch(1);
    layout->addWidget(m_unreadable);
    return footer;
}

// The isRunning() check keeps a page that is already reading from starting its loop again.
void ActivityView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_model->paused() && !m_model->isRunning())
        m_model->run();
}

void ActivityView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->stop();
}

void ActivityView::restartLoop()
{
    // Like a task keyed by the paused value: every change ends the running loop; only an
    // unpaused, visible page starts a new one.
    m_model->stop();
    // Resuming while the page is hidden starts nothing here; showEvent() does it once the page
    // appears.
    if (!m_model->paused() && isVisible())
        m_model->run();
}

// Works on a copy of the sort. Handing it back through setSort() lets the model announce the
// change, which updates the header and the rows.
void ActivityView::sortBy(ResourceSort::Column column)
{
    ResourceSort sort = m_model->sort();
    sort.select(column);
    m_model->setSort(sort);
}

// Ends nothing by itself: the stored request makes the model signal, and that opens the dialog.
// The mode is saved with the request, so the wording still fits if the mode changes while the
// dialog is open.
void ActivityView::requestQuit(const ResourceRow &row, bool force)
{
    m_model->setPendingQuit(ActivityModel::QuitRequest{QUuid::createUuid(), row, force, m_model->appsOnly()});
}

void ActivityView::revealInFinder(const ResourceRow &row)
{
    if (m_env.reveal)
        m_env.reveal(row.path);
}

void ActivityView::openRowMenu(const QModelIndex &index, const QPoint &at)
{
    // row() returns a copy, so the menu keeps its row even when the table changes beneath it. An
    // index that no longer fits gives no row and no menu.
    const auto row = m_table->row(index.row());
    if (!row)
        return;
    if (m_rowMenu)
        m_rowMenu->close();
    // The page goes on reading while the menu is open (it does not wait in a loop of its own);
    // the rows hold their order until it closes.
    auto *menu = new QMenu(this);
    m_rowMenu = menu;
    fillRowMenu(*menu, *row);
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        // QMenu hides before it triggers the chosen action, so the menu has to outlive this
        // handler; deleteLater() sees to that. The refresh is deferred too, so a quit choice has
        // stored its pending request by then and the order stays held without a gap.
        menu->deleteLater();
        scheduleRefresh();
    });
    // Set directly, because refresh() works out the hold from the visible menu only on its next
    // pass.
    m_table->setOrderHeld(true);
    menu->popup(at);
}

bool ActivityView::rowMenuOpen() const
{
    // A closed menu still exists until its deferred deletion, so the pointer alone doesn't show
    // that it is open.
    return m_rowMenu && m_rowMenu->isVisible();
}

// The actions capture the row by value, because the menu stays open after this call has returned
// and the reference may be gone.
void ActivityView::fillRowMenu(QMenu &menu, const ResourceRow &row)
{
    const bool apps = m_model->appsOnly();
    const bool canQuit = m_model->canQuit(row, m_env.ownPid);
    QAction *quit = menu.addAction(apps ? tr("Quit") : tr("End process"), this, [this, row] { requestQuit(row, false); });
    quit->setEnabled(canQuit);
    QAction *force = menu.addAction(apps ? tr("Force Quit…") : tr("Force end process…"), this,
                                    [this, row] { requestQuit(row, true); });
    force->setEnabled(canQuit);
    if (!canQuit)
        menu.addAction(tr("System and other users’ processes can’t be ended here"))->setEnabled(false);
    menu.addSeparator();
    QAction *reveal = menu.addAction(tr("Reveal in Finder"), this, [this, row] { revealInFinder(row); });
    // Only an absolute path can be revealed: "/usr/bin/top" enables the item, while an empty path
    // or a bare "top" disables it.
    reveal->setEnabled(row.path.startsWith(QLatin1Char('/')));
}

// No request gives an empty title. A forced request for a process named top, outside the apps
// mode, reads "Force end top?".
QString ActivityView::quitDialogTitle(const std::optional<ActivityModel::QuitRequest> &request)
{
    if (!request)
        return {};
    // A process is ended, as its menu item says; only an application is quit.
    const QString verb = request->isApp ? (request->force ? tr("Force quit") : tr("Quit"))
                                        : (request->force ? tr("Force end") : tr("End"));
    return verb + QLatin1Char(' ') + DisplayText::isolated(request->row.name) + QLatin1Char('?');
}

QString ActivityView::quitDialogMessage(const ActivityModel::QuitRequest &request)
{
    // Force is tested first, so a forced quit of an application warns of lost changes instead of
    // saying it may ask to save.
    if (request.force)
        return tr("Unsaved changes in ") + DisplayText::isolated(request.row.name) + tr(" will be lost.");
    if (request.isApp)
        return DisplayText::isolated(request.row.name) + tr(" may ask you to save open documents.");
    return tr("The process is asked to exit. Unsaved work in it may be lost.");
}

QString ActivityView::quitButtonTitle(const ActivityModel::QuitRequest &request)
{
    if (!request.isApp)
        return request.force ? tr("Force end process") : tr("End process");
    return request.force ? tr("Force Quit") : tr("Quit");
}

// Runs on each change of the pending request. No request closes an open dialog; a new one replaces
// it. open() returns at once, so the answer arrives later in the finished handler.
void ActivityView::presentQuitDialog()
{
    const auto request = m_model->pendingQuit();
    if (!request) {
        if (m_dialog)
            m_dialog->close();
        return;
    }
    // Disconnecting has to come before closing. Otherwise the old dialog's finished handler would
    // clear the pending request and wipe out the new one.
    if (m_dialog) {
        // A newer request replaces the one shown.
        m_dialog->disconnect(this);
        m_dialog->close();
        m_dialog->deleteLater();
    }
    auto *box = new QMessageBox(this);
    m_dialog = box;
    // The dialog deletes itself after closing, and m_dialog, being a QPointer, then turns null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(quitDialogTitle(request));
    box->setText(quitDialogTitle(request));
    box->setInformativeText(quitDialogMessage(*request));
    // The process's name is outside text, in the informative text too.
    PlainTextLabels::apply(box);
    QPushButton *confirm = box->addButton(quitButtonTitle(*request), QMessageBox::DestructiveRole);
    auto *cancel = qobject_cast<QPushButton *>(box->addButton(QMessageBox::Cancel));
    box->setDefaultButton(cancel);
    auto *focus = new SafeFocus(box, cancel);
    focus->addDestructive(confirm);
    focus->setCancel(cancel);
    // Room for the title on one line where no window manager frames the dialog.
    // Only the title label: the icon label keeps its own width.
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 280px; }"));
    // The request is captured by copy, so what gets quit is what the dialog showed. Cancel, Escape
    // and closing the window all leave another button, or none, as the clicked one, and so end
    // nothing.
    connect(box, &QMessageBox::finished, this, [this, box, confirm, request = *request] {
        const bool confirmed = box->clickedButton() == confirm;
        // Clearing the pending request below leads back into presentQuitDialog(), which closes
        // this box while it still exists. Disconnecting first keeps the handler from running a
        // second time.
        box->disconnect(this);
        if (confirmed)
            m_model->quit(request);
        // However the dialog closed, nothing waits any more.
        m_model->setPendingQuit(std::nullopt);
    });
    box->open();
}

void ActivityView::scheduleRefresh()
{
    m_refresh.schedule();
}

void ActivityView::refreshNow()
{
    refresh();
}

// Rewrites everything instead of tracking which signal fired, so one pass covers any mix of
// changes.
void ActivityView::refresh()
{
    // Drops a pass that is still scheduled, since this one covers it; that matters when
    // refreshNow() runs ahead of the event loop.
    m_refresh.cancel();
    const QColor accentColor = accent();
    const auto latest = m_model->latest();
    const bool paused = m_model->paused();

    // Cards.
    const auto cpu = m_model->systemCPU();
    m_cpuCard->setValue(cpu ? QString::asprintf("%.1f%%", *cpu) : tr("Measuring…"));
    m_activeCard->setValue(latest && latest->activeMemory ? ByteCountFormatter::file(qint64(*latest->activeMemory))
                                                          : QStringLiteral("—"));
    m_physicalCard->setValue(ByteCountFormatter::file(qint64(m_env.physicalMemory)));
    m_physicalCard->setCaption(tr("%n readable processes", nullptr, latest ? int(latest->processes.size()) : 0));
    for (StatCard *card : {m_cpuCard, m_activeCard, m_physicalCard})
        card->setAccent(accentColor);

    // Chart.
    m_chart->setAccent(accentColor);
    m_chart->setHistory(m_model->history());

    // Toolbar.
    if (QAbstractButton *b = m_mode->button(m_model->appsOnly() ? 1 : 0); b && !b->isChecked())
        b->setChecked(true);
    // setText() moves the cursor to the end, so the field is left alone while its text already
    // matches.
    if (m_search->text() != m_model->search())
        m_search->setText(m_model->search());
    m_pause->setText(paused ? tr("Resume") : tr("Pause"));

    // Table.
    m_header->setSort(m_model->sort(), accentColor);
    m_list->rowDelegate()->setAppearance(m_model->appsOnly(), accentColor);
    // Has to come before setRows(), which uses the flag to choose between updating in place and
    // reordering. Once menu and dialog are both gone, this same pass brings the order up to date.
    m_table->setOrderHeld(rowMenuOpen() || m_model->pendingQuit().has_value());
    const QList<ResourceRow> rows = m_model->rows();
    m_table->setRows(rows, m_model->appsOnly(), m_model->foregroundPID());
    // An empty list has two meanings: a reading exists but nothing in it matches, or no reading
    // has arrived yet.
    m_list->setEmptyText(rows.isEmpty() ? (latest ? tr("No matching processes.") : tr("Reading running processes…"))
                                        : QString());
    // The delegate's mode and accent are not model data, so no model signal reports their change
    // and the repaint is requested here.
    m_list->viewport()->update();

    // Footer.
    static_cast<ColorDot *>(m_dot)->setColor(paused ? Style::color(Style::Color::orange) : accentColor);
    m_status->setText(paused ? tr("Paused") : tr("Live · updates every 2 seconds"));
    const auto updated = m_model->updated();
    m_time->setText(updated ? QLocale().toString(updated->time(), QLocale::ShortFormat) : QString());
    m_time->setVisible(updated.has_value());
    const qint64 unreadable = latest ? latest->unreadable : 0;
    m_unreadable->setText(unreadable >= 1 ? tr("%n protected or exited processes unavailable", nullptr, int(unreadable))
                                          : QString());
    m_unreadable->setVisible(unreadable >= 1);

    const auto error = m_model->error();
    m_error->setText(DisplayText::drawableLines(error.value_or(QString())));
    // Hiding the label, not just emptying it, gives its space in the layout back.
    m_error->setVisible(error.has_value());
}
