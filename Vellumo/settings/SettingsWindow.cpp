/*
 * Builds a tabbed window and keeps its selected tab, title and height in step with a shared
 * navigation object. A tab change, from a click or from the navigation, runs through one handler
 * that stores the tab, renames the window and refits it. The app's instance sits behind a weak
 * static pointer, which open() fills and existing() reads.
 */
#include "SettingsWindow.h"

#include "GeneralSettings.h"
#include "SettingsForm.h"
#include "SettingsPage.h"
#include "Style.h"
#include "Symbols.h"
#include "ThemePaint.h"
#include "ThemeStore.h"
#include "WindowFit.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A QPointer clears itself when the window is destroyed, so open() then builds a new one and
// existing() gives null, not a dangling pointer.
QPointer<SettingsWindow> &appWindow()
{
    static QPointer<SettingsWindow> window;
    return window;
}

SettingsPage *makePage(QWidget *content)
{
    auto *form = new SettingsForm;
    if (content)
        form->addSection(content);
    return new SettingsPage(form);
}

} // namespace

SettingsWindow::SettingsWindow(const SettingsServices &services, QWidget *parent)
    : QWidget(parent, Qt::Window), m_services(services), m_tabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("SettingsWindow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    m_tabs->setDocumentMode(true);
    m_tabs->tabBar()->setExpanding(false);
    layout->addWidget(m_tabs);

    struct TabSpec {
        QString title;
        QString symbol;
        QWidget *content;
    };
    // The order must match the values of SettingsNavigation::Tab, since indexes are cast to it and
    // back. A missing factory gives null content but still a page, so later tabs keep their index.
    const QList<TabSpec> specs = {
        {tr("General"), VELLUMO_SYMBOL("gearshape"), new GeneralSettings(m_services)},
        {tr("Feedback"), VELLUMO_SYMBOL("bubble.left.and.text.bubble.right"),
         m_services.makeFeedbackForm ? m_services.makeFeedbackForm(nullptr) : nullptr},
        {tr("Contact"), VELLUMO_SYMBOL("person.crop.circle.badge.questionmark"),
         m_services.makeContactForm ? m_services.makeContactForm(nullptr) : nullptr},
    };
    for (const TabSpec &spec : specs) {
        SettingsPage *page = makePage(spec.content);
        m_pages << page;
        m_tabs->addTab(page, Symbols::icon(spec.symbol, Style::color(Style::Color::primaryText)), spec.title);
    }
    // Set before currentChanged is connected, so the starting tab is not written back to the
    // navigation; the title is therefore set by hand.
    m_tabs->setCurrentIndex(int(m_services.navigation->tab()));
    setWindowTitle(m_tabs->tabText(m_tabs->currentIndex()));

    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        m_services.navigation->setTab(SettingsNavigation::Tab(index));
        setWindowTitle(m_tabs->tabText(index));
        fitToCurrentTab();
    });
    // This cannot loop: setCurrentIndex() emits nothing when the index is already current, which
    // ends the round trip.
    connect(m_services.navigation, &SettingsNavigation::tabChanged, this,
            [this](SettingsNavigation::Tab tab) { m_tabs->setCurrentIndex(int(tab)); });

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    connect(m_services.themes, &ThemeStore::themeChanged, this, &SettingsWindow::applyAccent);
    applyAccent();

    setMinimumWidth(int(SettingsPageLayout::minimumWidth));
    // The window, its frame included, fits the screen; the form scrolls inside.
    m_fit = new WindowFit(this, [this] {
        setMinimumSize(m_fit->minimum(QSize(int(SettingsPageLayout::minimumWidth), 0)));
        fitToCurrentTab();
    });
    // The 400 is provisional: the fit takes over this width and works out the height.
    resize(int(SettingsPageLayout::idealWidth), 400);
    fitToCurrentTab();
}

SettingsWindow &SettingsWindow::open(const SettingsServices &services)
{
    QPointer<SettingsWindow> &window = appWindow();
    if (!window)
        window = new SettingsWindow(services);
    // An existing window keeps the services it was built with; from a later call only the
    // navigation's tab is read.
    window->m_tabs->setCurrentIndex(int(services.navigation->tab()));
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    return *window;
}

SettingsWindow *SettingsWindow::existing()
{
    return appWindow();
}

SettingsPage *SettingsWindow::page(SettingsNavigation::Tab tab) const
{
    return m_pages.value(int(tab));
}

void SettingsWindow::fitToCurrentTab()
{
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return; // the window system gives the size

    auto *current = qobject_cast<SettingsPage *>(m_tabs->currentWidget());
    if (!current)
        return;
    const int chrome = m_tabs->tabBar()->sizeHint().height() + layout()->contentsMargins().top()
                       + layout()->contentsMargins().bottom();
    const int width = std::max(this->width(), minimumWidth());
    // The ideal height depends on the width, so the width is settled first. With a chrome of 40
    // and an ideal height of 700 the size is 740 high; room for 600 cuts it to 600.
    const QSize size(width, chrome + current->idealHeight(width));
    resize(m_fit ? size.boundedTo(m_fit->room()) : size);
}

void SettingsWindow::applyAccent()
{
    // Every control in every tab takes the accent: switches, sliders, selections, focus.
    QPalette p = palette();
    p.setColor(QPalette::Highlight, ThemePaint::accent(m_services.themes->theme()));
    // Derived from the Highlight set just above, so the order matters.
    p.setColor(QPalette::HighlightedText, Style::readableOn(p.color(QPalette::Highlight)));
    setPalette(p);
    update();
}
