/*
 * Builds the drop-down panel's fixed widgets once in the constructor and fills them from the
 * status model and the app model in refresh(). Change signals of both models go through
 * scheduleRefresh() to m_refresh, whose callback is refresh(). A refresh updates the meters,
 * deletes and recreates the application and file rows, decides which optional lines are visible
 * and, last, fits the window's height. m_viewer records whether the panel is counted as a viewer,
 * so addViewer() and removeViewer() stay paired. Outside services come in through Environment, and
 * each of its functions is tested for being empty before it is called.
 */
#include "MenuBarPanel.h"
#include "Elision.h"

#include "Brand.h"
#include "ByteCountFormatter.h"
#include "ChartPalette.h"
#include "DesktopWindows.h"
#include "DisplayText.h"
#include "FloatingMonitor.h"
#include "LargeFileSetting.h"
#include "Material.h"
#include "MeterRow.h"
#include "Model.h"
#include "OutsideTextLabel.h"
#include "ReadingOrder.h"
#include "SizeAtWidth.h"
#include "SettingsStore.h"
#include "StatusMeters.h"
#include "StatusModel.h"
#include "StorageAlertMonitor.h"
#include "Style.h"
#include "Symbols.h"
#include "Telemetry.h"
#include "UrlOpener.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The room left for elided names in rebuildBusiest() and rebuildFiles() is computed from this
// width and the margins set in the constructor, so a change to those margins has to be carried
// into both sums.
constexpr int kWidth = 340;

// A rounded box on white at 4 %, the panel's grouping.
class Box final : public QWidget
{
public:
    explicit Box(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(shape, Style::white(0.04));
    }
};

// The upper-casing is done after translation, so the translated strings keep their normal case.
QLabel *caption(const QString &text, QWidget *parent)
{
    return Style::plainLabel(text.toUpper(), Style::font(9, Style::Weight::medium, Style::Design::monospaced),
                             Style::color(Style::Color::secondaryText), parent);
}

// The button has no text, so the help string serves both as tooltip and as the name a screen
// reader speaks. A caller that passes an empty string has to set the accessible name itself, as
// the constructor does for m_more.
QToolButton *symbolButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(Symbols::icon(symbol, Style::color(Style::Color::secondaryText)));
    b->setIconSize(QSize(13, 13));
    b->setAutoRaise(true);
    b->setToolTip(help);
    b->setAccessibleName(help);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Removes every row of a list: the row widgets go at once, so an old row is never drawn
// again under its replacement.
void clearLayout(QLayout *layout)
{
    // takeAt() hands the item over to the caller, and deleting a widget item does not delete its
    // widget, so both are deleted here. The widget goes first, while the item can still be asked
    // for it; for a spacer or an inner layout widget() is null and the delete does nothing.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// Adds a row and shows it now: a child added to a shown window is otherwise shown on the next
// turn of the event loop, and the height fitted in between would leave it out.
void addRow(QBoxLayout *layout, QWidget *row)
{
    layout->addWidget(row);
    row->show();
}

} // namespace

// Leaves openMainWindow, openSettings, setSmartCleanerModel and smartCleanButton empty. With this
// environment unchanged, the first two buttons emit their signals and the Smart Clean place holds
// an empty widget; a caller that wants more fills these in before constructing the panel.
MenuBarPanel::Environment MenuBarPanel::Environment::standard()
{
    Environment e;
    e.accent = &Dashboard::accent;
    e.alertRule = [] { return StorageAlertMonitor::shared().rule(); };
    e.largeFileMegabytes = [] {
        // With no stored threshold the value is 100, the same number refresh() falls back to when
        // this function is empty.
        return SettingsStore::standard().integerValue(LargeFileSetting::key).value_or(100);
    };
    e.largeFileLabel = &LargeFileSetting::label;
    e.trackActivity = [](const QString &surface) { Telemetry::shared().trackActivity(surface); };
    e.floating = [] { return StatusModel::shared().floating(); };
    e.toggleFloating = [] { FloatingMonitor::shared().toggle(); };
    e.floatStaysOnTop = &DesktopWindows::keepsWindowsAboveOnEveryWorkspace;
    e.reveal = &UrlOpener::reveal;
    return e;
}

// The environment is moved into m_env, so the body reads m_env and not the parameter, which is
// left in a moved-from state.
MenuBarPanel::MenuBarPanel(StatusModel &status, AppModel &model, Environment environment, QWidget *parent)
    : QWidget(parent), m_status(status), m_model(model), m_env(std::move(environment))
{
    // The width is fixed and the height follows the content (fitHeight), so the panel is
    // placed once its size is known.
    setFixedWidth(kWidth);
    Material::prepareWindow(this);
    const QColor secondary = Style::color(Style::Color::secondaryText);
    const QColor accent = m_env.accent ? m_env.accent() : QColor(Qt::cyan);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(14);

    // 1. Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *logo = new QLabel(this);
    // The image is scaled to 56 pixels, twice the label's 28, and the label shrinks it again when
    // drawing. On a display with two pixels per point this keeps the logo sharp.
    logo->setPixmap(QPixmap::fromImage(Brand::logo().scaled(QSize(56, 56), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    logo->setFixedSize(28, 28);
    logo->setScaledContents(true);
    header->addWidget(logo);
    header->addWidget(Style::plainLabel(QStringLiteral("Vellumo"), Style::font(13, Style::Weight::semibold),
                                        Style::color(Style::Color::primaryText), this));
    header->addStretch(1);
    m_live = Style::plainLabel(tr("LIVE"), Style::font(9, Style::Weight::semibold, Style::Design::monospaced), accent, this);
    header->addWidget(m_live);
    root->addLayout(header);

    // 2. Meters.
    auto *meters = new Box(this);
    auto *meterLayout = new QVBoxLayout(meters);
    meterLayout->setContentsMargins(12, 12, 12, 12);
    meterLayout->setSpacing(10);
    m_storage = new MeterRow(QStringLiteral("internaldrive"), tr("Storage"), meters);
    m_cpu = new MeterRow(QStringLiteral("cpu"), tr("CPU"), meters);
    m_memory = new MeterRow(QStringLiteral("memorychip"), tr("Memory"), meters);
    meterLayout->addWidget(m_storage);
    meterLayout->addWidget(m_cpu);
    meterLayout->addWidget(m_memory);
    root->addWidget(meters);

    // 3. Smart Clean.
    QWidget *smartClean = m_env.smartCleanButton ? m_env.smartCleanButton(92, this) : nullptr;
    // A null result from the factory is treated like a missing factory, so the layout has a 92 px
    // item here either way.
    if (!smartClean) {
        // Until the Smart Clean button is wired in, its place is kept.
        smartClean = new QWidget(this);
        smartClean->setObjectName(QStringLiteral("smartCleanPlaceholder"));
        smartClean->setFixedSize(92, 92);
    }
    root->addWidget(smartClean, 0, Qt::AlignHCenter);

    // 4. Busiest applications.
    auto *busiest = new QHBoxLayout;
    busiest->setSpacing(10);
    // rows is a reference to the member pointer, so the call itself sets m_cpuColumn or
    // m_memoryColumn. Both calls have to come before the first refresh(), which fills these
    // layouts.
    auto column = [&](const QString &title, QVBoxLayout *&rows) {
        auto *box = new Box(this);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(6);
        layout->addWidget(caption(title, box));
        // The rows get a layout of their own inside the box. clearLayout() can then empty it on a
        // refresh without touching the caption above or the stretch below.
        rows = new QVBoxLayout;
        rows->setSpacing(6);
        layout->addLayout(rows);
        layout->addStretch(1);
        busiest->addWidget(box, 1, Qt::AlignTop);
    };
    column(tr("Most CPU"), m_cpuColumn);
    column(tr("Most memory"), m_memoryColumn);
    root->addLayout(busiest);

    // 5. Largest files.
    auto *largest = new QVBoxLayout;
    largest->setSpacing(6);
    auto *largestHeader = new QHBoxLayout;
    largestHeader->addWidget(caption(tr("Largest files"), this));
    largestHeader->addStretch(1);
    m_searchAgain = symbolButton(QStringLiteral("arrow.clockwise"), tr("Search again"), this);
    // Asks for a new search whether or not a result is already loaded, unlike showEvent(), which
    // skips the search once there is one.
    connect(m_searchAgain, &QToolButton::clicked, this, [this] { m_status.loadLargestFiles(); });
    largestHeader->addWidget(m_searchAgain);
    largest->addLayout(largestHeader);
    m_largestStatus = Style::plainLabel(QString(), Style::font(11), secondary, this);
    m_largestStatus->setWordWrap(true);
    largest->addWidget(m_largestStatus);
    m_files = new QVBoxLayout;
    m_files->setSpacing(4);
    largest->addLayout(m_files);
    root->addLayout(largest);

    // 6–7. Alert and Trash lines.
    m_alert = Style::plainLabel(QString(), Style::font(11, Style::Weight::medium), Style::color(Style::Color::orange), this);
    m_alert->setWordWrap(true);
    root->addWidget(m_alert);
    m_trash = Style::plainLabel(QString(), Style::font(11), secondary, this);
    m_trash->setWordWrap(true);
    root->addWidget(m_trash);

    // 8. Divider.
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Style::css(Style::color(Style::Color::separator))));
    root->addWidget(divider);

    // 9. Footer.
    auto *footer = new QHBoxLayout;
    m_open = new QPushButton(tr("Open Vellumo"), this);
    m_open->setFont(Style::font(11));
    m_open->setCursor(Qt::PointingHandCursor);
    m_open->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: black; border: none; border-radius: 6px; "
                                         "padding: 4px 10px; } QPushButton:hover { background: %2; }")
                              .arg(Style::css(accent), Style::css(accent.lighter(108))));
    // The action is looked up at the time of the click. The signal is emitted only when there is
    // no action, so one click does not open the window by both ways.
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_env.openMainWindow)
            m_env.openMainWindow();
        else
            emit openMainWindowRequested();
    });
    footer->addWidget(m_open);
    m_float = new QPushButton(tr("Float"), this);
    m_float->setFont(Style::font(11));
    m_float->setCheckable(true);
    // The promise only where the window system keeps it (not on Wayland).
    m_float->setToolTip(!m_env.floatStaysOnTop || m_env.floatStaysOnTop() ? tr("Keep a small monitor on top of every window")
                                                                          : tr("Show a small monitor in a window of its own"));
    m_float->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                                          "padding: 4px 10px; } QPushButton:checked { background: %4; }")
                               .arg(Style::css(Style::white(0.08)), Style::css(Style::white(0.92)),
                                    Style::css(Style::white(0.08)), Style::css(Style::withOpacity(accent, 0.45))));
    // The button's checked state is the wish, however it changed (a click, a key, a screen
    // reader); the monitor flips only when it differs, so showing the monitor's state does not.
    connect(m_float, &QPushButton::toggled, this, [this](bool on) {
        // Example: the monitor is hidden and the user checks the button; on is true, floating() is
        // false, so the monitor is toggled. When refresh() checks the button because the monitor
        // already shows, both are true and nothing is toggled. An empty floating function counts
        // as hidden.
        if (on != (m_env.floating && m_env.floating()) && m_env.toggleFloating)
            m_env.toggleFloating();
        // The refresh reads floating() again and sets the button from it, so a wish the monitor
        // did not follow does not stay on display.
        scheduleRefresh();
    });
    footer->addWidget(m_float);
    footer->addStretch(1);
    m_settings = symbolButton(QStringLiteral("gearshape"), tr("Storage alert and other settings"), this);
    connect(m_settings, &QToolButton::clicked, this, [this] {
        if (m_env.openSettings)
            m_env.openSettings();
        else
            emit openSettingsRequested();
    });
    footer->addWidget(m_settings);
    m_more = symbolButton(QStringLiteral("ellipsis.circle"), QString(), this);
    m_more->setAccessibleName(tr("More"));
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // setMenu() does not take ownership of the menu; the button as its parent is what deletes it.
    auto *menu = new QMenu(m_more);
    m_launchAtLogin = menu->addAction(tr("Launch at login"));
    m_launchAtLogin->setCheckable(true);
    connect(m_launchAtLogin, &QAction::toggled, this, [this](bool on) {
        // The same guard as for the float button: refresh() sets this check mark from the model,
        // and the resulting toggled signal must not register the login item again.
        if (on != m_status.launchAtLogin())
            m_status.registerLaunchAtLogin(on);
    });
    menu->addSeparator();
    menu->addAction(tr("Quit Vellumo"), this, &MenuBarPanel::quitRequested);
    m_more->setMenu(menu);
    footer->addWidget(m_more);
    root->addLayout(footer);

    // 10. Login error.
    m_loginError = new OutsideTextLabel(QString(), Style::font(10), Style::color(Style::Color::orange), this);
    m_loginError->setWordWrap(true);
    root->addWidget(m_loginError);

    // The list compiles only while these signals share one signature, since its elements need a
    // single pointer type. A signal with other arguments needs its own connect, like the one for
    // the app model below.
    for (auto signal : {&StatusModel::availableChanged, &StatusModel::capacityChanged, &StatusModel::cpuChanged,
                        &StatusModel::activeMemoryChanged, &StatusModel::topCPUChanged, &StatusModel::topMemoryChanged,
                        &StatusModel::largestFilesChanged, &StatusModel::largestLoadedChanged,
                        &StatusModel::floatingChanged, &StatusModel::launchAtLoginChanged,
                        &StatusModel::loginErrorChanged, &StatusModel::usedFractionChanged,
                        &StatusModel::isPastAlertLimitChanged})
        connect(&m_status, signal, this, &MenuBarPanel::scheduleRefresh);
    connect(&m_model, &AppModel::trashBytesChanged, this, &MenuBarPanel::scheduleRefresh);
    // File rows come and go: Tab still reads them before the footer.
    ReadingOrder::keep(this);
    // Fills the rows before the panel is first shown. A panel that is a window thus has its fitted
    // height by the end of construction, and its owner can place it right away.
    refresh();
}

// The panel can be destroyed while it is still on screen. The base class destructor no longer
// reaches this class's hideEvent(), so the viewer is given back here; after an ordinary hide the
// call does nothing.
MenuBarPanel::~MenuBarPanel()
{
    leaveStatus();
}

QString MenuBarPanel::alertText(const StorageAlertRule &rule)
{
    return tr("Storage is ") + StorageAlerts::ruleSummary(rule) + tr(", past your alert limit.");
}

// Does not look at the amount: refresh() calls it only for one byte or more.
QString MenuBarPanel::trashText(qint64 bytes)
{
    return ByteCountFormatter::file(bytes) + tr(" in Trash · empty it in Finder to reclaim");
}

void MenuBarPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A second show event without a hide in between ends here. Otherwise the panel would be
    // counted twice as a viewer but removed once, and the activity would be recorded again.
    if (m_viewer)
        return;
    if (m_env.trackActivity)
        m_env.trackActivity(QStringLiteral("menu_bar"));
    if (m_env.setSmartCleanerModel)
        m_env.setSmartCleanerModel(&m_model);
    m_status.addViewer();
    m_viewer = true;
    // When no result is loaded yet, the status line set by the last refresh reads "Searching…";
    // the model's change signals bring the rows in later.
    if (!m_status.largestLoaded())
        m_status.loadLargestFiles();
    // Tests for a missing value, not for zero: a Trash measured as empty has a size of 0 and is
    // not measured again on the next showing.
    if (!m_model.trashBytes())
        m_model.refreshTrash();
}

void MenuBarPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    leaveStatus();
}

// Reached from hideEvent() and from the destructor, often both in turn. The flag lets the first
// call through and turns the second into a no-op, so one addViewer() is answered by one
// removeViewer().
void MenuBarPanel::leaveStatus()
{
    if (!m_viewer)
        return;
    // Cleared before the model is told, so a call that came back here during removeViewer() would
    // not remove the viewer a second time.
    m_viewer = false;
    m_status.removeViewer();
}

// Signal handlers use this and not refresh() itself, which deletes row widgets at once and
// rebuilds the lists.
void MenuBarPanel::scheduleRefresh()
{
    m_refresh.schedule();
}

// Throws away the rows of both columns and builds them anew from the model. Pointers to row
// widgets do not outlive this call; m_cpuColumnTexts and m_memoryColumnTexts are rewritten in the
// same order as the rows.
void MenuBarPanel::rebuildBusiest()
{
    const QColor accent = m_env.accent ? m_env.accent() : QColor(Qt::cyan);
    auto fill = [&](QVBoxLayout *layout, const QList<ResourceRow> &rows, bool cpu, QStringList &texts) {
        clearLayout(layout);
        texts.clear();
        // For a nested layout parentWidget() gives the widget that holds the outer layout, here
        // the column's box, so the new rows become children of that box.
        QWidget *host = layout->parentWidget();
        // An empty list still gives one row, so the box does not shrink to its caption alone. The
        // mark is put into the texts as well, to match what is shown.
        if (rows.isEmpty()) {
            addRow(layout, Style::plainLabel(QStringLiteral("…"), Style::font(11),
                                             Style::color(Style::Color::secondaryText), host));
            texts << QStringLiteral("…");
            return;
        }
        for (const ResourceRow &row : rows) {
            // The CPU figure is already a percentage and is only rounded: 12.6 becomes "13%". A
            // row without a reading shows a dash, which keeps it apart from a real "0%".
            const QString value = cpu ? (row.cpu ? QString::asprintf("%.0f%%", *row.cpu) : QStringLiteral("—"))
                                      : ByteCountFormatter::file(qint64(row.memory));
            // One widget per row, so replacing the rows removes all of an old row.
            auto *lineWidget = new QWidget(host);
            auto *line = new QHBoxLayout(lineWidget);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(4);
            auto *name = Style::plainLabel(QString(), Style::font(11), Style::color(Style::Color::primaryText), lineWidget);
            // The name's share of the panel: 340 less the outer margins (32) and the gap between
            // the columns (10) is 298, half of it 149, less the box margins (20) is 129. A value
            // 30 px wide and the 6 px before it leave 93 px. The floor of 20 keeps a very wide
            // value from bringing the width down to nothing or below.
            const int room = (kWidth - 32 - 10) / 2 - 20 - QFontMetrics(Style::figures(11)).horizontalAdvance(value) - 6;
            const QString shown = DisplayText::oneLine(row.name);
            name->setText(Elision::elided(QFontMetrics(name->font()), shown, Qt::ElideRight, std::max(20, room)));
            // Holds the name before elision, so a shortened row can still be read in full.
            name->setToolTip(Style::plainToolTip(shown));
            line->addWidget(name);
            line->addStretch(1);
            line->addSpacing(2);
            line->addWidget(Style::plainLabel(value, Style::figures(11), accent, lineWidget));
            addRow(layout, lineWidget);
            // Records the model's own name, neither elided nor put on one line, then a tab and the
            // value as shown, for example "Editor", a tab and "13%".
            texts << row.name + QLatin1Char('\t') + value;
        }
    };
    fill(m_cpuColumn, m_status.topCPU(), true, m_cpuColumnTexts);
    fill(m_memoryColumn, m_status.topMemory(), false, m_memoryColumnTexts);
}

// Replaces the file rows with one button per entry, in the model's order. The buttons are deleted
// at once, so a pointer taken from fileRows() is not valid after the next refresh.
void MenuBarPanel::rebuildFiles()
{
    clearLayout(m_files);
    // clearLayout() has just deleted these buttons, so the list must be emptied before new ones
    // are appended.
    m_fileRows.clear();
    const QColor secondary = Style::color(Style::Color::secondaryText);
    for (const DiskEntry &entry : m_status.largestFiles()) {
        // A copy that the click handler below captures by value. It stays valid when the model
        // replaces its list while the button is still on screen.
        const QString path = entry.path();
        auto *button = new QPushButton(this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(Style::plainToolTip(tr("Reveal ") + DisplayText::isolated(path) + tr(" in Finder")));
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"
                                             "QPushButton:hover { background: %1; border-radius: 4px; }")
                                  .arg(Style::css(Style::white(0.05))));
        auto *line = new QHBoxLayout(button);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(6);
        auto *icon = new QLabel(button);
        icon->setPixmap(Symbols::pixmap(QStringLiteral("doc"), 12, secondary, devicePixelRatioF()));
        line->addWidget(icon);
        const QString size = ByteCountFormatter::file(entry.bytes());
        // 340 less the outer margins (32), the symbol with its spacing (12 + 6) and 16 px of air
        // before the size. A size text 50 px wide leaves 224 px for the name.
        const int room = kWidth - 32 - 18 - QFontMetrics(Style::figures(11)).horizontalAdvance(size) - 16;
        auto *name = Style::plainLabel(QString(), Style::font(11), Style::color(Style::Color::primaryText), button);
        // Cut in the middle, so both the start of the name and its ending, usually the file type,
        // stay readable.
        name->setText(Elision::elided(QFontMetrics(name->font()), DisplayText::oneLine(entry.name()), Qt::ElideMiddle, room));
        line->addWidget(name);
        line->addStretch(1);
        line->addWidget(Style::plainLabel(size, Style::figures(11), secondary, button));
        // A push button takes its size hint from its own text and icon, not from a layout placed
        // inside it. This one has neither, so its height is set by hand.
        button->setFixedHeight(22);
        connect(button, &QPushButton::clicked, this, [this, path] {
            if (m_env.reveal)
                m_env.reveal(path);
        });
        addRow(m_files, button);
        m_fileRows.append(button);
    }
}

// Brings every changing part in line with the models as they are now. It can be called directly or
// through m_refresh. The order matters at the end: texts, rows and visibility have to be settled
// before the height is measured.
void MenuBarPanel::refresh()
{
    // A refresh still waiting would only repeat this one, so it is dropped. A change that arrives
    // later schedules a new one.
    m_refresh.cancel();
    using namespace StatusMeters;
    const QColor accent = m_env.accent ? m_env.accent() : QColor(Qt::cyan);
    Style::setTextColor(m_live, accent);
    const Meter storage = StatusMeters::storage(Form::panel, m_status.available(), m_status.capacity(), m_status.usedFraction());
    const Meter cpu = StatusMeters::cpu(Form::panel, m_status.cpu());
    const Meter memory = StatusMeters::memory(Form::panel, m_status.activeMemory(), m_status.physicalMemory());
    for (auto [row, meter] : {std::pair{m_storage, storage}, {m_cpu, cpu}, {m_memory, memory}}) {
        row->setValue(meter.value);
        row->setFraction(meter.fraction);
        row->setAccent(accent);
    }

    rebuildBusiest();

    // Three states: no result yet, a result without files, and a result with files. In the third
    // the text is left as it was, because the line is hidden below and the rows take its place.
    if (!m_status.largestLoaded())
        m_largestStatus->setText(tr("Searching…"));
    else if (m_status.largestFiles().isEmpty())
        m_largestStatus->setText(tr("No files of ")
                                 + (m_env.largeFileLabel ? m_env.largeFileLabel(m_env.largeFileMegabytes ? m_env.largeFileMegabytes() : 100)
                                                         : QString())
                                 + tr(" or more found by Spotlight."));
    m_largestStatus->setVisible(!m_status.largestLoaded() || m_status.largestFiles().isEmpty());
    rebuildFiles();

    // Read once, so the text and the visibility of the alert line come from the same answer.
    const bool past = m_status.isPastAlertLimit();
    m_alert->setText(past && m_env.alertRule ? alertText(m_env.alertRule()) : QString());
    m_alert->setVisible(past);
    const auto trash = m_model.trashBytes();
    // An unknown size and an empty Trash both hide the line; from one byte on it shows.
    m_trash->setText(trash && *trash >= 1 ? trashText(*trash) : QString());
    m_trash->setVisible(trash && *trash >= 1);

    // setChecked() emits toggled only on a change. The handler then finds the button and the
    // monitor in agreement and does not toggle; it schedules one more refresh, which changes
    // nothing here and so ends the chain.
    m_float->setChecked(m_env.floating ? m_env.floating() : false);
    m_launchAtLogin->setChecked(m_status.launchAtLogin());
    const auto error = m_status.loginError();
    m_loginError->setText(error.value_or(QString()));
    m_loginError->setVisible(error.has_value());
    // Comes last because hidden lines take no room in the layout: measured earlier, the height
    // would belong to the previous set of lines.
    fitHeight();
}

QSize MenuBarPanel::sizeHint() const
{
    // The height is asked for at this one width, since the word-wrapped lines grow taller as they
    // get narrower.
    return sizeAtWidth(layout(), kWidth);
}

void MenuBarPanel::fitHeight()
{
    // A window takes the height of its rows; whoever placed it keeps it on screen when it grows.
    // Fixed, so the layout's own minimum (wrapped text measured narrower) cannot stretch it.
    if (isWindow())
        setFixedHeight(sizeHint().height());
}

void MenuBarPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Material::paint(p, *this, 12);
}
