/*
 * Builds the widgets around the file browser: the empty state, the folder trail, the toolbar, the
 * name search and the application picker. Input goes from a widget's signal straight to a setter
 * or action of the shared AppModel. The display comes back through refresh(), which reads the
 * model and the BrowserRules answers, so the owner has to call it after the model changes. Fields
 * and check boxes are written only when they differ from the model, which keeps the cursor in
 * place and stops needless signals. The name search also keeps a delay timer and a cancel handle,
 * both tied to the panel being shown.
 */
#include "BrowserPanels.h"

#include "BrowserRules.h"
#include "ByteCountFormatter.h"
#include "DomeButton.h"
#include "ElidingComboBox.h"
#include "OutsideTextLabel.h"
#include "ScrollColumn.h"
#include "Spinner.h"
#include "Style.h"
#include "Symbols.h"
#include "NameSearch.h"
#include "DisplayText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The rounded background of three panels. It opens a painter on the widget, so it may only be
// called from that widget's paintEvent().
void paintPanel(QWidget *widget, qreal radius, qreal opacity)
{
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), radius, radius);
    p.fillPath(path, Style::white(opacity));
}

// Serves both the icon-only buttons and the trail steps, which carry text, hence text beside the
// icon. The disabled rule stands last in the sheet, so it wins over hover when both apply.
QToolButton *plainButton(QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 2px; }"
                                    "QToolButton:hover { color: %2; }"
                                    "QToolButton:disabled { color: %3; }")
                         .arg(Style::css(Style::white(0.85)), Style::css(Style::white(1.0)), Style::css(Style::white(0.3))));
    return b;
}

// Sets no colours: they depend on the accent, which is first known in refresh(), where the style
// sheet is applied.
QPushButton *defaultButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setFont(Style::font(13));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Without frame and background the field shows the panel's own fill, so icon, field and buttons
// look like one strip.
QLineEdit *plainField(const QString &placeholder, qreal pixelSize, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setFont(Style::font(pixelSize));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(Style::css(Style::white(0.95))));
    return field;
}

QLabel *symbolLabel(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Drawn at the parent's pixel ratio to stay sharp on dense screens; without a parent the ratio
    // is 1.
    label->setPixmap(Symbols::pixmap(name, size, color, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

// ---- EmptyState ----

EmptyState::EmptyState(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(16);
    // This stretch and the equal one at the end share the spare height, which centres the content
    // vertically.
    column->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_title = Style::plainLabel(QString(), Style::font(21, Style::Weight::medium), Style::white(0.95), this);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_detail = new OutsideTextLabel(QString(), Style::font(13), Style::color(Style::Color::secondaryText), this);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    column->addWidget(m_detail);
    // 6 points above the button, besides the spacing.
    m_startHolder = new QWidget(this);
    // The margin belongs to the holder and not to the column, so hiding the holder removes the
    // button and its extra gap together.
    auto *holder = new QVBoxLayout(m_startHolder);
    holder->setContentsMargins(0, 6, 0, 0);
    m_start = new DomeButton(150, m_startHolder);
    // The callback runs at paint time and reads m_cleanup then, so refresh() only has to change
    // the flag and call update() to switch the icon and the words.
    m_start->setLabel([this](QPainter &p, const QRectF &dome) {
        const QColor ink = QColor::fromRgbF(0.03f, 0.14f, 0.11f);
        const QPixmap icon = Symbols::pixmap(m_cleanup ? QStringLiteral("sparkles") : QStringLiteral("folder.badge.plus"), 34,
                                             ink, devicePixelRatioF());
        const QFont font = Style::font(17, Style::Weight::bold);
        const int lineHeight = QFontMetrics(font).height() - 2;
        // Icon, gap and two text lines are centred as one block. With a line height of 20 the
        // total is 34 + 4 + 40 = 78, so drawing starts 39 above the dome's centre. Both label
        // variants must keep exactly two lines for this to hold.
        const qreal total = 34 + 4 + 2 * lineHeight;
        qreal y = dome.center().y() - total / 2;
        // 17 is half the icon's 34, which centres it horizontally.
        p.drawPixmap(QPointF(dome.center().x() - 17, y), icon);
        y += 34 + 4;
        const QStringList lines = m_cleanup ? QStringList{tr("Scan for"), tr("junk")} : QStringList{tr("Choose a"), tr("folder")};
        p.setFont(font);
        for (const QString &line : lines) {
            const QRectF r(dome.left(), y, dome.width(), lineHeight);
            // A pale copy half a pixel lower goes first and the dark ink over it, which gives the
            // letters a light lower edge. In the reverse order the pale copy would cover the ink.
            p.setPen(Style::white(0.25));
            p.drawText(r.translated(0, 0.5), Qt::AlignHCenter | Qt::AlignVCenter, line);
            p.setPen(ink);
            p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += lineHeight;
        }
    });
    holder->addWidget(m_start, 0, Qt::AlignHCenter);
    column->addWidget(m_startHolder, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

QAbstractButton *EmptyState::startButton() const { return m_start; }

void EmptyState::refresh(const AppModel &model, const QString &largeFileLabel, const QColor &accent)
{
    const QString icon = BrowserRules::emptyIcon(model);
    // The icon is rendered again only when its name or colour changes. With an empty name the old
    // pixmap stays in the label, which is merely hidden below.
    if (icon != m_iconName || accent != m_iconColor) {
        m_iconName = icon;
        m_iconColor = accent;
        if (!icon.isEmpty())
            m_icon->setPixmap(Symbols::pixmap(icon, 45, accent, devicePixelRatioF()));
    }
    m_icon->setVisible(!icon.isEmpty());
    m_title->setText(BrowserRules::emptyTitle(model));
    m_detail->setText(BrowserRules::emptyDetail(model, largeFileLabel));
    const bool start = BrowserRules::showsStart(model);
    const bool cleanup = model.page() == Page::cleanup;
    // The tooltip test catches the first call, when m_cleanup may already match the page but no
    // texts have been set yet. After that the texts change only when the page switches to or from
    // cleanup.
    if (cleanup != m_cleanup || m_start->toolTip().isEmpty()) {
        m_cleanup = cleanup;
        m_start->setToolTip(cleanup ? tr("Scan your caches, logs, developer data, backups, and old installers")
                                    : tr("Choose a folder to see what’s taking up space in it"));
        m_start->setAccessibleName(cleanup ? tr("Scan for junk") : tr("Choose a folder"));
        m_start->update();
    }
    m_startHolder->setVisible(start);
}

// ---- TrailBar ----

void SidewaysScrollArea::wheelEvent(QWheelEvent *event)
{
    // A vertical wheel moves the strip sideways.
    const QPoint delta = event->angleDelta();
    // The stronger axis wins, so a sideways swipe on a touchpad works as well as a wheel. On a tie
    // the vertical value is used.
    const int step = qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
    QScrollBar *bar = horizontalScrollBar();
    // A usual wheel notch of 120 moves the strip by 60 pixels. Turning the wheel up gives a
    // positive step and moves towards the start; the bar itself clamps the value at both ends.
    bar->setValue(bar->value() - step / 2);
    // Accepted even when the strip cannot move further, so the event does not go on to a parent
    // that would scroll instead.
    event->accept();
}

TrailBar::TrailBar(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_up = plainButton(this);
    m_up->setToolTip(tr("Go up one folder"));
    m_up->setIconSize(QSize(14, 14));
    connect(m_up, &QToolButton::clicked, this, [this] {
        // goBack() is given the number of folders to keep: 2 for a trail of 3. The lower bound of
        // 0 covers an empty trail, where the size minus one would be -1.
        m_model.goBack(qMax<qsizetype>(m_model.activeTrail().size() - 1, 0));
    });
    row->addWidget(m_up);

    m_strip = new SidewaysScrollArea(this);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(true);
    m_strip->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    ScrollColumn::keepFocusInView(m_strip);
    m_path = new QWidget;
    m_path->setAutoFillBackground(false);
    m_path->setStyleSheet(QStringLiteral("background: transparent;"));
    m_pathRow = new QHBoxLayout(m_path);
    m_pathRow->setContentsMargins(0, 0, 0, 0);
    // The stretch stays the last item and pushes the steps to the left. refresh() relies on it
    // when inserting at count() - 1, just before it.
    m_pathRow->addStretch(1);
    m_strip->setWidget(m_path);
    m_strip->viewport()->setAutoFillBackground(false);
    row->addWidget(m_strip, 1);
    // The innermost folder stays in view as the strip grows or the window narrows, until the
    // user scrolls elsewhere.
    QScrollBar *bar = m_strip->horizontalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followEnd)
            bar->setValue(maximum);
    });
    // Any value short of the end turns following off, and reaching the end again, by the user or
    // by code, turns it back on.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_followEnd = value == bar->maximum(); });

    m_size = Style::plainLabel(QString(), Style::font(12), Style::white(1.0), this);
    row->addWidget(m_size);
    setFont(Style::font(12));
}

void TrailBar::refresh(const QColor &accent)
{
    const QList<DiskEntry> &trail = m_model.activeTrail();
    // This list is the key for rebuilding the steps: the view's title, then path and shown name
    // for each folder. The path tells two folders of the same name apart, and the name catches a
    // changed display name on an unchanged path.
    QStringList shown{DisplayText::oneLine(m_model.viewTitle())};
    for (const DiskEntry &folder : trail)
        shown.append(folder.path() + QLatin1Char('\n') + m_model.displayName(folder.path()));
    m_up->setIcon(Symbols::icon(QStringLiteral("arrow.left"), Style::white(0.85)));
    m_up->setEnabled(!trail.isEmpty());
    if (shown != m_shown) {
        m_shown = shown;
        // m_stepParts holds the separators as well as the steps, while m_steps repeats only the
        // steps. Deleting through the first list therefore frees everything once, and both lists
        // must be cleared so that no dangling pointers remain.
        qDeleteAll(m_stepParts);
        m_stepParts.clear();
        m_steps.clear();
        const QIcon folderIcon = Symbols::icon(QStringLiteral("folder"), Style::white(0.85));
        const QIcon chevron = Symbols::icon(QStringLiteral("chevron.right"), Style::white(0.5));
        for (int i = 0; i < shown.size(); ++i) {
            if (i > 0) {
                auto *sep = new QLabel(m_path);
                sep->setPixmap(chevron.pixmap(9, 9));
                m_pathRow->insertWidget(m_pathRow->count() - 1, sep);
                sep->show();
                m_stepParts.append(sep);
            }
            auto *step = plainButton(m_path);
            step->setFont(Style::font(12));
            // A tool button never reads rich text; "&" would mark a shortcut.
            QString title = i == 0 ? shown[i] : DisplayText::oneLine(m_model.displayName(trail[i - 1].path()));
            // A folder called "R&D" becomes "R&&D" here and is shown as "R&D" again.
            step->setText(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
            if (i == 0)
                step->setIcon(folderIcon);
            // The step's index equals the number of folders to keep, since index 0 is the view
            // itself. In a trail A, B, C the step for B has index 2 and leaves A and B; the first
            // step passes 0 and leaves the trail empty.
            const qsizetype keep = i;
            connect(step, &QToolButton::clicked, this, [this, keep] { m_model.goBack(keep); });
            m_pathRow->insertWidget(m_pathRow->count() - 1, step);
            // Shown now, so that the strip's height below counts it.
            step->show();
            m_stepParts.append(step);
            m_steps.append(step);
        }
        // The innermost folder in view.
        m_followEnd = true;
        // The bar's range may not include the new steps until the layout has run. The flag set
        // above then lets the rangeChanged handler move to the new end.
        m_strip->horizontalScrollBar()->setValue(m_strip->horizontalScrollBar()->maximum());
    }
    // The height follows the steps, but is at least one text line plus 8.
    m_strip->setFixedHeight(qMax(m_path->sizeHint().height(), QFontMetrics(Style::font(12)).height() + 8));
    // While the view's size is unknown it is shown as zero bytes.
    m_size->setText(ByteCountFormatter::file(m_model.viewBytes().value_or(0)));
    Style::setTextColor(m_size, accent);
}

// ---- BrowserToolbar ----

BrowserToolbar::BrowserToolbar(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 14, Style::color(Style::Color::secondaryText), this));
    m_search = plainField(tr("Search this view"), 13, this);
    // textEdited fires for typing only, not for setText(), so refresh() can write the field
    // without sending the text back to the model.
    connect(m_search, &QLineEdit::textEdited, &m_model, &AppModel::setSearch);
    row->addWidget(m_search, 1);
    m_hidden = new QCheckBox(tr("Hidden files"), this);
    m_hidden->setFont(Style::font(11));
    connect(m_hidden, &QCheckBox::toggled, &m_model, &AppModel::setShowHidden);
    row->addWidget(m_hidden);
    m_refresh = defaultButton(tr("Refresh"), this);
    connect(m_refresh, &QPushButton::clicked, &m_model, &AppModel::rescan);
    row->addWidget(m_refresh);
}

void BrowserToolbar::refresh(const QColor &accent)
{
    // Setting the same text again would move the cursor to the end while the user types in the
    // middle.
    if (m_search->text() != m_model.search())
        m_search->setText(m_model.search());
    // Unlike textEdited, toggled also fires when code changes the box, so an unneeded write would
    // call the model's setter again.
    if (m_hidden->isChecked() != m_model.showHidden())
        m_hidden->setChecked(m_model.showHidden());
    m_refresh->setEnabled(BrowserRules::refreshEnabled(m_model));
    m_refresh->setStyleSheet(Style::buttonSheet(false, accent));
}

void BrowserToolbar::paintEvent(QPaintEvent *) { paintPanel(this, 9, 0.045); }

// ---- FindPanel ----

FindPanel::FindPanel(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *queryRow = new QHBoxLayout;
    queryRow->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 14, Style::color(Style::Color::secondaryText), this));
    m_query = plainField(tr("Type part of a file or folder name, such as “ame” for America"), 14, this);
    connect(m_query, &QLineEdit::textEdited, &m_model, &AppModel::setFindQuery);
    queryRow->addWidget(m_query, 1);
    m_spinner = new Spinner(this);
    queryRow->addWidget(m_spinner);
    m_clear = plainButton(this);
    m_clear->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), Style::color(Style::Color::secondaryText)));
    m_clear->setToolTip(tr("Clear the search"));
    // Only the model is cleared here; the field follows in refresh(), which sees that the texts
    // differ.
    connect(m_clear, &QToolButton::clicked, &m_model, [this] { m_model.setFindQuery(QString()); });
    queryRow->addWidget(m_clear);
    column->addLayout(queryRow);

    auto *options = new QHBoxLayout;
    options->setSpacing(14);
    m_scopes = new QButtonGroup(this);
    m_scopes->setExclusive(true);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    const QList<NameSearch::Scope> scopes = NameSearch::allScopes();
    for (int i = 0; i < scopes.size(); ++i) {
        auto *segment = new QToolButton(this);
        segment->setText(NameSearch::shownTitle(scopes[i]));
        segment->setCheckable(true);
        segment->setFont(Style::font(11));
        segment->setCursor(Qt::PointingHandCursor);
        segment->setAccessibleDescription(tr("Search in"));
        segment->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; padding: 3px 10px; }"
                                              "QToolButton:checked { background: %4; color: %5; }")
                                   .arg(Style::css(Style::white(0.06)), Style::css(Style::white(0.8)),
                                        Style::css(Style::white(0.1)), Style::css(Style::white(0.22)),
                                        Style::css(Style::white(1.0))));
        // The button's id is the scope's own value, not its position. That lets the handler below
        // cast the id back to a scope, and refresh() find the button for the model's scope.
        m_scopes->addButton(segment, int(scopes[i]));
        segments->addWidget(segment);
    }
    // The checked segment decides, however it was checked (a click, a key, a screen reader).
    connect(m_scopes, &QButtonGroup::idToggled, &m_model, [this](int id, bool checked) {
        // Switching segments emits the signal twice, once for the segment left and once for the
        // one chosen. Only the latter may write the scope.
        if (checked)
            m_model.setFindScope(NameSearch::Scope(id));
    });
    options->addLayout(segments);
    m_deep = new QCheckBox(tr("Include hidden and Library folders"), this);
    m_deep->setFont(Style::font(11));
    m_deep->setToolTip(tr("Also walks folders Spotlight skips, such as ~/Library and hidden folders. Slower, but finds everything."));
    connect(m_deep, &QCheckBox::toggled, &m_model, &AppModel::setFindDeep);
    options->addWidget(m_deep);
    options->addStretch(1);
    m_counts = Style::plainLabel(QString(), Style::font(11), Style::color(Style::Color::secondaryText), this);
    options->addWidget(m_counts);
    column->addLayout(options);

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FindPanel::runSearch);
    // All three inputs lead to one slot, which compares them as a single identity.
    for (auto signal : {&AppModel::findQueryChanged, &AppModel::findScopeChanged, &AppModel::findDeepChanged})
        connect(&m_model, signal, this, &FindPanel::identityChanged);
    // Entering the page searches once with the current inputs.
    m_identity = BrowserRules::findIdentity(m_model);
    // Even with a delay of 0 the search starts from the event loop and not inside the constructor.
    // Later signals with unchanged inputs do not restart it, because the identity is already
    // stored.
    m_timer.start(m_model.findQuery().isEmpty() ? 0 : kDelayMs);
    refresh();
}

FindPanel::~FindPanel() { stopSearch(); }

void FindPanel::stopSearch()
{
    // A search still waiting for its 0.3 s never starts; a running one stops writing.
    m_timer.stop();
    // Stopping the timer is not enough once it has fired; from then on only the handle reaches the
    // search.
    m_search.cancel();
}

// Takes a position in the group's button list, not a scope value, and gives null when the position
// is out of range.
QAbstractButton *FindPanel::scopeButton(int index) const { return m_scopes->buttons().value(index); }

void FindPanel::identityChanged()
{
    const QString identity = BrowserRules::findIdentity(m_model);
    // A signal that leaves the identity as it was must not restart the wait or disturb a running
    // search.
    if (identity == m_identity)
        return;
    m_identity = identity;
    // Each change restarts the wait; an empty query searches (clears) at once.
    m_timer.start(m_model.findQuery().isEmpty() ? 0 : kDelayMs);
}

void FindPanel::runSearch()
{
    // The previous search is cancelled before its handle is replaced, since afterwards nothing
    // here could reach it. The fresh handle keeps the new search from starting on one already
    // cancelled.
    m_search.cancel();
    m_search = TaskHandle();
    m_model.find(m_search);
}

void FindPanel::refresh()
{
    if (m_query->text() != m_model.findQuery())
        m_query->setText(m_model.findQuery());
    // The lookup gives null if no segment has the model's scope as its id, and then the segments
    // stay as they are. Checking a button also emits idToggled, which hands the model the scope it
    // already has.
    if (QAbstractButton *b = m_scopes->button(int(m_model.findScope())); b && !b->isChecked())
        b->setChecked(true);
    if (m_deep->isChecked() != m_model.findDeep())
        m_deep->setChecked(m_model.findDeep());
    m_spinner->setVisible(m_model.finding());
    m_clear->setVisible(!m_model.findQuery().isEmpty());
    const QString counts = BrowserRules::findCounts(m_model.findResults());
    m_counts->setText(counts);
    m_counts->setVisible(!counts.isEmpty());
}

void FindPanel::paintEvent(QPaintEvent *) { paintPanel(this, 9, 0.045); }

void FindPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Arriving on the page, the user types the name at once.
    if (!m_focused) {
        // Focus is taken on the first show only; on later returns the panel does not move it.
        m_focused = true;
        m_query->setFocus(Qt::OtherFocusReason);
    }
    // Back on the page after leaving it: search again with the current inputs.
    if (m_stopped) {
        m_stopped = false;
        // The timer is started directly, because the inputs may be the same as before and
        // identityChanged() would then return without searching.
        m_timer.start(m_model.findQuery().isEmpty() ? 0 : kDelayMs);
    }
}

void FindPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window is still on the page; a page switch or a closed window is not.
    if (event->spontaneous())
        return;
    stopSearch();
    // Tells the next showEvent() that a search is due. The first show needs no such mark, as the
    // constructor has already started the timer.
    m_stopped = true;
}

// ---- ApplicationPanel ----

ApplicationPanel::ApplicationPanel(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *controls = new QHBoxLayout;
    m_picker = new ElidingComboBox(this);
    m_picker->setAccessibleName(tr("Application"));
    m_picker->setFont(Style::font(13));
    // With this policy the picker's width comes from the minimum of 12 characters and not from its
    // longest entry, so a long application name cannot widen the panel.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(12);
    // activated reports only a choice made by the user, not setCurrentIndex(). The m_filling test
    // additionally keeps refresh() from selecting an application while it rebuilds the list.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (!m_filling && index >= 0)
            selectApplication(m_picker->itemData(index).toString());
    });
    controls->addWidget(m_picker, 1);
    m_choose = defaultButton(tr("Choose app…"), this);
    connect(m_choose, &QPushButton::clicked, &m_model, &AppModel::inspectApplication);
    controls->addWidget(m_choose);
    m_uninstall = defaultButton(tr("Uninstall…"), this);
    connect(m_uninstall, &QPushButton::clicked, &m_model, &AppModel::reviewUninstall);
    controls->addWidget(m_uninstall);
    m_analyze = defaultButton(tr("Analyze app"), this);
    connect(m_analyze, &QPushButton::clicked, &m_model, &AppModel::analyzeSelectedApplication);
    controls->addWidget(m_analyze);
    column->addLayout(controls);

    auto *path = new OutsideTextLabel(QString(), Style::font(10), Style::color(Style::Color::secondaryText), this);
    path->setElideMode(Qt::ElideMiddle);
    m_path = path;
    column->addWidget(m_path);
    m_hint = new OutsideTextLabel(QString(), Style::font(12), Style::color(Style::Color::secondaryText), this);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);

    m_notice = new QWidget(this);
    auto *notice = new QHBoxLayout(m_notice);
    notice->setContentsMargins(0, 0, 0, 0);
    const QColor orange = Style::color(Style::Color::orange);
    notice->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), 12, orange, m_notice));
    notice->addWidget(Style::plainLabel(tr("Partial results · some folders could not be fully read"), Style::font(11), orange, m_notice));
    notice->addStretch(1);
    m_details = defaultButton(tr("Details"), m_notice);
    m_details->setFont(Style::font(11));
    connect(m_details, &QPushButton::clicked, this, &ApplicationPanel::showReportWarnings);
    notice->addWidget(m_details);
    column->addWidget(m_notice);
}

// The trail, selection and search text belong to the application shown before, so they are reset
// along with the change. Otherwise the new application would open with folders and selected items
// of the old one.
void ApplicationPanel::selectApplication(const QString &path)
{
    m_model.setApplicationID(path);
    m_model.setApplicationTrail({});
    m_model.setSelected({});
    m_model.setSearch(QString());
}

void ApplicationPanel::showReportWarnings()
{
    // Without a report for the current application nothing happens, and the message already in the
    // model stays.
    const auto report = m_model.applicationReports().constFind(m_model.applicationID());
    if (report != m_model.applicationReports().constEnd())
        m_model.setMessage(report->warnings.join(QLatin1Char('\n')));
}

void ApplicationPanel::refresh(const QColor &accent)
{
    const QList<std::pair<QString, QString>> choices = BrowserRules::applicationChoices(m_model);
    // Entries are compared by title and value, and the list is rebuilt only on a difference.
    // Unequal counts end the loop before its first pass, so no entry beyond the picker's end is
    // read.
    bool same = choices.size() == m_picker->count();
    for (int i = 0; same && i < choices.size(); ++i)
        same = m_picker->itemText(i) == choices[i].first && m_picker->itemData(i).toString() == choices[i].second;
    m_filling = true;
    if (!same) {
        m_picker->clear();
        for (const auto &[title, value] : choices)
            m_picker->addItem(title, value);
    }
    // Set on every refresh, because clearing and filling the list changes the current entry. If
    // the model's application is not in the list, findData() gives -1 and the picker shows no
    // choice.
    m_picker->setCurrentIndex(m_picker->findData(m_model.applicationID()));
    m_filling = false;

    const BrowserRules::ApplicationButtons b = BrowserRules::applicationButtons(m_model);
    m_picker->setEnabled(b.pickerEnabled);
    m_choose->setEnabled(b.chooseEnabled);
    m_uninstall->setEnabled(b.uninstallEnabled);
    m_uninstall->setToolTip(b.uninstallHelp);
    m_analyze->setEnabled(b.analyzeEnabled);
    // These three share the plain look, while the analyze button below gets the other variant of
    // the sheet as the panel's main action.
    for (QPushButton *button : {m_choose, m_uninstall, m_details})
        button->setStyleSheet(Style::buttonSheet(false, accent));
    m_analyze->setStyleSheet(Style::buttonSheet(true, accent));
    const std::optional<InstalledApplication> app = m_model.selectedApplication();
    m_path->setVisible(b.pathShown);
    // With no application selected the text is emptied, so the path of an earlier one does not
    // linger in the label.
    m_path->setText(app ? DisplayText::oneLine(app->path) : QString());
    m_hint->setText(m_model.applicationHint());
    m_notice->setVisible(b.partialNotice);
}

void ApplicationPanel::paintEvent(QPaintEvent *) { paintPanel(this, 12, 0.04); }
