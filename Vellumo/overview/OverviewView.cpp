/*
 * Builds the overview page as a column of banner, storage header and a two-column grid of five
 * cards, and ties its visibility to the status model. Showing and hiding the widget lead to
 * appear() and disappear(), which add and remove one viewer in matched pairs. Card presses go
 * through openPage() to the app model. A changed large-file threshold starts a new search only
 * while the page shows.
 */
#include "OverviewView.h"

#include "AccessBanner.h"
#include "DashboardCard.h"
#include "LargeFileSetting.h"
#include "OverviewCards.h"
#include "SettingsStore.h"
#include "StatusModel.h"
#include "StorageAlertMonitor.h"
#include "StorageHeader.h"
#include "Style.h"
#include "UrlOpener.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace {
constexpr int kCardHeight = 230;
constexpr int kSpacing = 14;
} // namespace

OverviewView::Sources OverviewView::Sources::standard()
{
    Sources s;
    s.status = &StatusModel::shared();
    // Reads the rule at each call, so a later change is picked up.
    s.alertRule = [] { return StorageAlertMonitor::shared().rule(); };
    s.observeAlertRule = [](QObject *receiver, std::function<void()> slot) {
        // With receiver as the context object, Qt drops the connection when the receiver is
        // destroyed.
        QObject::connect(&StorageAlertMonitor::shared(), &StorageAlertMonitor::ruleChanged, receiver, std::move(slot));
    };
    s.revealFile = [](const QString &path) { UrlOpener::reveal(path); };
    return s;
}

// The status source must be set, since it is dereferenced here and whenever the page shows or
// hides. The body uses m_sources because the parameter has been moved from.
OverviewView::OverviewView(AppModel &model, Sources sources, QWidget *parent)
    : QWidget(parent), m_model(model), m_sources(std::move(sources))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The main window's page column scrolls the page: the page keeps its full size here.
    auto *body = new QWidget(this);
    outer->addWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    m_banner = new AccessBanner(model, body);
    column->addWidget(m_banner);
    m_header = new StorageHeader(model, m_sources.alertRule, m_sources.observeAlertRule, body);
    column->addWidget(m_header);

    auto *grid = new QGridLayout;
    grid->setSpacing(kSpacing);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, 10);
    grid->setColumnMinimumWidth(1, 10);
    const auto card = [&](const char *icon, const QString &title, std::function<void()> action, QWidget *content) {
        auto *c = new DashboardCard(QString::fromLatin1(icon), title, std::nullopt, std::move(action), body);
        c->setContent(content);
        c->setFixedHeight(kCardHeight);
        // Taken before the card is appended, so the order of the calls below is the order on the
        // page: the third card has index 2 and lands in row 1, column 0; the fifth starts row 2.
        const int index = int(m_cards.size());
        grid->addWidget(c, index / 2, index % 2);
        m_cards << c;
    };
    StatusModel &status = *m_sources.status;
    m_cleanup = new CleanupCardContent(model);
    card("sparkles", tr("Clean up"), [this] { openPage(Page::cleanup); }, m_cleanup);
    m_activity = new ActivityCardContent(status);
    card("waveform.path.ecg", tr("Activity"), [this] { openPage(Page::activity); }, m_activity);
    m_applications = new ApplicationsCardContent(model);
    card("app.badge", tr("Applications"), [this] { openPage(Page::applications); }, m_applications);
    // The threshold is passed as a function, so the card can ask for the current setting instead
    // of keeping an old one.
    m_largest = new LargestFilesCardContent(status, [this] { return largeMegabytes(); }, m_sources.revealFile);
    // The target is chosen at the press, because the model may gain or lose its root after the
    // page is built.
    card("chart.bar.xaxis", tr("Largest files"), [this] { openPage(largestFilesPage(m_model)); }, m_largest);
    m_explorer = new ExplorerCardContent(model);
    card("folder", tr("File explorer"), [this] { openPage(Page::explorer); }, m_explorer);
    column->addLayout(grid);
    // Takes up spare height, keeping the cards together at the top.
    column->addStretch(1);

    connect(&model.defaults(), &SettingsStore::changed, this, [this](const QString &key) {
        if (key == LargeFileSetting::key && m_viewing)
            m_sources.status->loadLargestFiles();
    });
}

OverviewView::~OverviewView()
{
    // A page destroyed while showing still gives back its viewer; after a normal hide this does
    // nothing. The status model must therefore outlive the page.
    disappear();
}

Page OverviewView::largestFilesPage(const AppModel &model)
{
    return model.root() ? Page::large : Page::explorer;
}

bool OverviewView::isPastAlertLimit() const { return m_header->isPastAlertLimit(); }

void OverviewView::flush()
{
    m_header->flush();
    m_cleanup->flush();
    m_activity->flush();
    m_applications->flush();
    m_largest->flush();
    m_explorer->flush();
}

void OverviewView::openPage(Page page)
{
    // Pressing a card for the page already open leaves the model untouched.
    if (m_model.page() != page)
        m_model.setPage(page);
}

qint64 OverviewView::largeMegabytes() const
{
    // A value of another type reads as the default, as a bound setting would.
    return m_model.defaults().integerValue(LargeFileSetting::key).value_or(LargeFileSetting::defaultMegabytes);
}

void OverviewView::appear()
{
    // Repeated show events count as one viewer, which keeps the add and remove calls balanced.
    if (m_viewing)
        return;
    m_viewing = true;
    m_sources.status->addViewer();
    // Showing the page again reuses a list that is already loaded.
    if (!m_sources.status->largestLoaded())
        m_sources.status->loadLargestFiles();
}

void OverviewView::disappear()
{
    // Hiding and destruction both come here, so the flag stops the viewer from being removed
    // twice.
    if (!m_viewing)
        return;
    m_viewing = false;
    m_sources.status->removeViewer();
}

void OverviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    appear();
}

void OverviewView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    disappear();
}
