#include "LineLimitedLabel.h"
#include "MainView.h"

#include "DisplayText.h"
#include "LargeFileSetting.h"

#include "PlainTextLabels.h"
#include "ReadingOrder.h"
#include "ScrollColumn.h"
#include "SettingsStore.h"
#include "SidebarView.h"
#include "Style.h"
#include "Symbols.h"
#include "ToastOverlay.h"
#include "WindowFit.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {


constexpr int kHeaderIconSide = 15;
constexpr int kHeaderIconGap = 6; // between a header button's symbol and its text

QPushButton *headerButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(Style::font(13, Style::Weight::medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(kHeaderIconSide + kHeaderIconGap, kHeaderIconSide));
    // Reached with Tab, not taken by a click: a click leaves the focus where it was, so no
    // focus ring appears anywhere after a mouse action.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The symbol with clear space after it: the style sets the icon against the text.
QIcon headerIcon(const QIcon &symbol, qreal devicePixelRatio)
{
    QPixmap canvas(QSize(kHeaderIconSide + kHeaderIconGap, kHeaderIconSide) * devicePixelRatio);
    canvas.setDevicePixelRatio(devicePixelRatio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawPixmap(0, 0, symbol.pixmap(QSize(kHeaderIconSide, kHeaderIconSide), devicePixelRatio));
    painter.end();
    return QIcon(canvas);
}

// A sheet whose screen has not been wired in yet: its title and a way out.
QWidget *placeholderSheet(const QString &title, QWidget *parent)
{
    auto *content = new QWidget(parent);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(Style::plainLabel(title, Style::font(20, Style::Weight::semibold), Style::white(1.0), content));
    column->addStretch(1);
    return content;
}

} // namespace

// ---- MainView ----

MainView::MainView(AppModel &model, const ShellServices &services, SettingsStore &settings, const QString &versionText,
                   QWidget *parent)
    : QWidget(parent), m_model(model), m_services(services), m_settings(settings)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Vellumo"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(false);

    // The window, its frame included, never asks for more than the screen has.
    m_fit = new WindowFit(this, [this] { fitMinimumToPage(); });
    resize(kDefaultSize.boundedTo(m_fit->room()));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SidebarView(m_model, m_services, versionText, this);
    row->addWidget(m_sidebar);

    auto *mainColumn = new QWidget(this);
    auto *column = new QVBoxLayout(mainColumn);
    m_mainColumn = column;
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);
    buildHeader(column);
    // The page gets the room left, and scrolls when it needs more than that: in a small window
    // (or on a small screen) its pieces keep their own minimum size instead of overlapping.
    m_pageSlot = new ScrollColumn(mainColumn);
    m_pageSlot->setObjectName(QStringLiteral("pageColumn"));
    m_pageSlot->setFocusPolicy(Qt::NoFocus); // the page's own controls take the focus
    column->addWidget(m_pageSlot, 1);
    buildStatusLine(column);
    row->addWidget(mainColumn, 1);

    m_toast = new ToastOverlay(m_model, m_services, this);

    // Every property the window shows; bursts become one refresh.
    for (auto signal : {&AppModel::busyChanged, &AppModel::statusChanged})
        connect(&m_model, signal, this, &MainView::schedule);
    connect(&m_model, &AppModel::pageChanged, this, [this] { pageChanged(m_model.page()); });
    connect(&m_model, &AppModel::messageChanged, this, &MainView::syncAlert);
    connect(&m_model, &AppModel::showReviewChanged, this, [this] { syncSheet(m_model.showReview(), m_reviewSheet, true); });
    connect(&m_model, &AppModel::showUninstallChanged, this, [this] { syncSheet(m_model.showUninstall(), m_uninstallSheet, false); });
    connect(&m_settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == LargeFileSetting::key)
            schedule();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            didBecomeActive();
    });
    m_services.observeTheme(this, [this] {
        refreshTheme();
        update();
    });

    // Pages rebuild their pieces, and "Live status" comes from outside: Tab still reads the
    // window from top to bottom.
    ReadingOrder::keep(this);

    auto *settingsShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+,")), this);
    connect(settingsShortcut, &QShortcut::activated, this, [this] { m_services.openSettings(SettingsPane::current); });

    refreshTheme();
    rebuildPage();
    refresh();
    syncAlert();
    syncSheet(m_model.showReview(), m_reviewSheet, true);
    syncSheet(m_model.showUninstall(), m_uninstallSheet, false);
}

MainView::~MainView()
{
    // The sheets and the alert are separate windows; they go with the window.
    delete m_alert;
    delete m_reviewSheet;
    delete m_uninstallSheet;
}

void MainView::buildHeader(QVBoxLayout *column)
{
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(6);
    m_title = Style::plainLabel(QString(), Style::font(30, Style::Weight::semibold), Style::white(1.0), this);
    m_subtitle = Style::plainLabel(QString(), Style::font(13), Style::white(0.5), this);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch(1);

    m_cancel = headerButton(tr("Cancel"), this);
    m_chooseFolder = headerButton(tr("Choose folder"), this);
    m_findApplications = headerButton(tr("Find applications"), this);
    m_scanJunk = headerButton(tr("Scan for junk"), this);
    connect(m_cancel, &QPushButton::clicked, &m_model, &AppModel::cancelScan);
    connect(m_chooseFolder, &QPushButton::clicked, &m_model, &AppModel::chooseFolder);
    connect(m_findApplications, &QPushButton::clicked, &m_model, &AppModel::discoverApplications);
    connect(m_scanJunk, &QPushButton::clicked, &m_model, &AppModel::scanJunk);
    for (QPushButton *b : {m_cancel, m_chooseFolder, m_findApplications, m_scanJunk})
        header->addWidget(b, 0, Qt::AlignVCenter);
    column->addLayout(header);
}

void MainView::buildStatusLine(QVBoxLayout *column)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    m_spinner = new Spinner(this);
    m_shield = new QLabel(this);
    // As large as the spinner it swaps with, so the text beside them stays put.
    m_shield->setFixedSize(m_spinner->sizeHint());
    m_shield->setAlignment(Qt::AlignCenter);
    m_status = new LineLimitedLabel(2, this);
    m_status->setFont(Style::figures(11));
    Style::setTextColor(m_status, Style::white(0.5));
    auto *badge = Style::plainLabel(tr("LOCAL • PRIVATE"), Style::font(9, Style::Weight::semibold, Style::Design::monospaced),
                                    Style::white(0.3), this);
    line->addWidget(m_spinner, 0, Qt::AlignVCenter);
    line->addWidget(m_shield, 0, Qt::AlignVCenter);
    // The text takes the free width (up to two lines); the badge stays at the trailing end.
    line->addWidget(m_status, 1, Qt::AlignVCenter);
    line->addSpacing(10);
    line->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(line);
    m_statusLine = line;
}

void MainView::setStatusAccessory(QWidget *accessory)
{
    accessory->setParent(this);
    m_statusLine->insertWidget(m_statusLine->count() - 1, accessory, 0, Qt::AlignVCenter);
}

MainView::HeaderButtons MainView::headerButtons(Page page, bool busy)
{
    HeaderButtons b;
    if (page == Page::activity || page == Page::find)
        return b;
    b.cancel = busy;
    b.chooseFolder = true;
    b.findApplications = page == Page::applications;
    b.scanJunk = page != Page::applications;
    b.enabled = !busy;
    return b;
}

QString MainView::pageSubtitle(Page page, const QString &thresholdLabel)
{
    switch (page) {
    case Page::overview:
        return tr("A little breathing room for your Mac.");
    case Page::activity:
        return tr("Live CPU and memory usage on your Mac.");
    case Page::applications:
        return tr("See the apps, extensions, and data taking up disk space.");
    case Page::cleanup:
        return tr("Find cleanup candidates. Keep what matters.");
    case Page::explorer:
        return tr("Follow the space, one folder at a time.");
    case Page::large:
        return tr("Files of ") + thresholdLabel + tr(" or more in your analyzed folder.");
    case Page::find:
        return tr("Type any part of a name to find files and folders, wherever they are.");
    }
    return QString();
}

QString MainView::statusText(Page page, const QString &status)
{
    return page == Page::activity ? tr("Resource readings stay on this Mac.") : status;
}

bool MainView::shouldDiscoverOnPageChange(const AppModel &model, Page page)
{
    return page == Page::applications && !model.applicationsLoaded() && !model.busy();
}

void MainView::pageChanged(Page page)
{
    m_model.setSelected({});
    m_model.setSearch(QString());
    if (m_model.largeKind())
        m_model.setLargeKind(std::nullopt);
    if (shouldDiscoverOnPageChange(m_model, page))
        m_model.discoverApplications();
    rebuildPage();
    schedule();
}

void MainView::startupTask()
{
    m_services.setSmartCleanerModel(&m_model);
    m_model.refreshAccess();
    m_model.refreshTrash();
    if (registerMainWindowOpener)
        registerMainWindowOpener();
}

void MainView::didBecomeActive()
{
    m_model.refreshAccess();
    m_services.trackActivity(QStringLiteral("window"));
}

qint64 MainView::largeMegabytes() const
{
    // The same reading as the list's threshold.
    return LargeFileSetting::megabytes(m_settings);
}

QString MainView::titleText() const { return m_title->text(); }
QString MainView::subtitleText() const { return m_subtitle->text(); }
QString MainView::statusLineText() const { return m_status->fullText(); }
bool MainView::spinnerShown() const { return !m_spinner->isHidden(); }

void MainView::schedule()
{
    m_refresh.schedule();
}

void MainView::flush()
{
    m_refresh.flush();
}

void MainView::refresh()
{
    m_refresh.cancel();
    refreshHeader();
    refreshStatus();
}

void MainView::refreshHeader()
{
    const Page page = m_model.page();
    m_title->setText(Pages::title(page));
    m_subtitle->setText(pageSubtitle(page, m_services.largeFileLabel(largeMegabytes())));
    const HeaderButtons b = headerButtons(page, m_model.busy());
    const struct {
        QPushButton *button;
        bool visible;
        bool enabled;
    } wanted[] = {
        {m_cancel, b.cancel, true},
        {m_chooseFolder, b.chooseFolder, b.enabled},
        {m_findApplications, b.findApplications, b.enabled},
        {m_scanJunk, b.scanJunk, b.enabled},
    };
    // What appears first; then a focused button that goes away hands its focus to the header's
    // first usable button, else to the view (left alone, Qt would move it along the chain to the
    // sidebar, with a keyboard ring); then what goes.
    for (const auto &w : wanted) {
        if (w.visible)
            w.button->setVisible(true);
        if (w.enabled)
            w.button->setEnabled(true);
    }
    QWidget *focused = QApplication::focusWidget();
    for (const auto &w : wanted) {
        if (w.button != focused || (w.visible && w.enabled))
            continue;
        const auto next = std::find_if(std::begin(wanted), std::end(wanted), [](const auto &o) { return o.visible && o.enabled; });
        if (next != std::end(wanted))
            next->button->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
    for (const auto &w : wanted) {
        if (!w.visible)
            w.button->setVisible(false);
        if (!w.enabled)
            w.button->setEnabled(false);
    }
}

void MainView::refreshStatus()
{
    const bool busy = m_model.busy();
    m_spinner->setVisible(busy);
    m_shield->setVisible(!busy);
    m_status->setFullText(statusText(m_model.page(), m_model.status()));
}

void MainView::refreshTheme()
{
    const ThemeColors theme = m_services.theme();
    m_shield->setPixmap(Symbols::pixmap(VELLUMO_SYMBOL("checkmark.shield"), 14, theme.accent, devicePixelRatioF()));
    m_cancel->setStyleSheet(Style::buttonSheet(false, theme.accent));
    m_chooseFolder->setStyleSheet(Style::buttonSheet(false, theme.accent));
    const qreal ratio = devicePixelRatioF();
    m_chooseFolder->setIcon(headerIcon(Symbols::icon(VELLUMO_SYMBOL("folder.badge.plus"), Style::white(0.92)), ratio));
    for (QPushButton *b : {m_findApplications, m_scanJunk})
        b->setStyleSheet(Style::buttonSheet(true, theme.accent));
    const QColor onAccent = Style::readableOn(theme.accent);
    m_findApplications->setIcon(headerIcon(Symbols::icon(VELLUMO_SYMBOL("app.badge"), onAccent), ratio));
    m_scanJunk->setIcon(headerIcon(Symbols::icon(VELLUMO_SYMBOL("sparkles"), onAccent), ratio));
}

void MainView::rebuildPage()
{
    if (m_page) {
        m_pageSlot->setContent(nullptr);
        m_page->hide();
        m_page->deleteLater();
        m_page = nullptr;
    }
    const Page page = m_model.page();
    if (m_services.makePage)
        m_page = m_services.makePage(page, m_model, this);
    if (!m_page) {
        // Until the page's own view is wired in, the page area names the page.
        m_page = new QWidget(this);
        auto *layout = new QVBoxLayout(m_page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = Style::plainLabel(Pages::title(page), Style::font(15, Style::Weight::medium), Style::white(0.3), m_page);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    m_page->setObjectName(QStringLiteral("page"));
    m_pageSlot->setContent(m_page);
    m_page->show();
    m_page->installEventFilter(this);
    fitMinimumToPage();
    // The notice floats over every page.
    if (m_toast)
        m_toast->raise();
}

void MainView::fitMinimumToPage()
{
    // The designed minimum, wider when the page needs more width than that leaves it (a page
    // taller than the window scrolls instead), never more than the screen has, frame included,
    // and none while maximized.
    QSize minimum = kMinimumSize;
    if (m_page) {
        const QMargins margins = m_mainColumn->contentsMargins();
        const int needed = m_sidebar->minimumWidth() + margins.left() + margins.right() + m_page->minimumSizeHint().width()
                           + m_pageSlot->verticalScrollBar()->sizeHint().width();
        minimum.setWidth(std::max(minimum.width(), needed));
    }
    if (m_fit)
        minimum = m_fit->minimum(minimum);
    if (minimum != minimumSize())
        setMinimumSize(minimum);
}

bool MainView::eventFilter(QObject *watched, QEvent *event)
{
    // The page's content changed what it needs.
    if (watched == m_page && event->type() == QEvent::LayoutRequest)
        m_fitMinimum.schedule();
    return QWidget::eventFilter(watched, event);
}

QWidget *MainView::topmostSheet() const
{
    for (QDialog *sheet : {m_uninstallSheet.data(), m_reviewSheet.data()})
        if (sheet && sheet->isVisible())
            return sheet;
    return const_cast<MainView *>(this);
}

void MainView::syncAlert()
{
    if (m_syncingAlert)
        return;
    const std::optional<QString> &message = m_model.message();
    if (!message) {
        if (m_alert) {
            QPointer<QMessageBox> alert = m_alert;
            m_alert = nullptr;
            alert->done(QMessageBox::Ok);
            alert->deleteLater();
        }
        return;
    }
    if (!m_alert) {
        // Over the sheet when one is up, so a refusal from a sheet is seen at once.
        m_alert = new QMessageBox(topmostSheet());
        m_alert->setWindowTitle(QStringLiteral("Vellumo"));
        m_alert->setTextFormat(Qt::PlainText);
        m_alert->setIcon(QMessageBox::NoIcon);
        m_alert->setStandardButtons(QMessageBox::Ok);
        m_alert->setWindowModality(Qt::WindowModal);
        m_alert->setFont(Style::font(13));
        QMessageBox *box = m_alert;
        connect(box, &QDialog::finished, this, [this, box] {
            if (m_alert == box) {
                m_alert = nullptr;
                box->deleteLater();
            }
            // Dismissed by the button or by other means: the message goes either way.
            m_syncingAlert = true;
            m_model.setMessage(std::nullopt);
            m_syncingAlert = false;
        });
    }
    // The message is outside text (errors, names): plain text only, through the display rule.
    m_alert->setText(DisplayText::drawableLines(*message));
    PlainTextLabels::apply(m_alert);
    if (!m_alert->isVisible())
        m_alert->open();
}

void MainView::syncSheet(bool shown, QPointer<QDialog> &sheet, bool review)
{
    if (!shown) {
        if (sheet) {
            QPointer<QDialog> closing = sheet;
            sheet = nullptr;
            closing->done(QDialog::Rejected);
            closing->deleteLater();
        }
        return;
    }
    if (sheet)
        return;
    auto *dialog = new QDialog(this);
    dialog->setWindowTitle(review ? tr("Review") : tr("Uninstall"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setObjectName(review ? QStringLiteral("reviewSheet") : QStringLiteral("uninstallSheet"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // A fresh sheet for each presentation.
    const auto &factory = review ? m_services.makeReviewSheet : m_services.makeUninstallSheet;
    QWidget *content = factory ? factory(m_model, dialog) : nullptr;
    if (!content) {
        content = placeholderSheet(dialog->windowTitle(), dialog);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        layout->addWidget(content, 1);
        layout->addWidget(buttons);
        buttons->setContentsMargins(24, 0, 24, 24);
        dialog->resize(560, 360);
    } else {
        layout->addWidget(content, 1);
        // The sheet is as large as its content says, and follows it when it grows.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
    // The sheet lists names and paths: outside text.
    PlainTextLabels::apply(dialog);
    connect(dialog, &QDialog::finished, this, [this, dialog, review] {
        QPointer<QDialog> &slot = review ? m_reviewSheet : m_uninstallSheet;
        if (slot == dialog) {
            slot = nullptr;
            dialog->deleteLater();
        }
        if (review)
            m_model.setShowReview(false);
        else
            m_model.setShowUninstall(false);
    });
    sheet = dialog;
    dialog->open();
}

void MainView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemeColors theme = m_services.theme();
    // From the bottom-leading corner to the top-trailing one.
    QLinearGradient gradient(rect().bottomLeft(), rect().topRight());
    gradient.setColorAt(0, theme.bottom);
    gradient.setColorAt(1, theme.top);
    p.fillRect(rect(), gradient);
}

void MainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        // After the first frame, so the window appears at once.
        QTimer::singleShot(0, this, &MainView::startupTask);
    }
}
