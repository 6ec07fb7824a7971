// The Linux wording over the main window: every page, the sidebar and the status line name
// this computer's things; without the catalogue the designed texts show. Link buttons show
// only when their address can be opened here.
#include "AppTestSupport.h"
#include "WordingCheck.h"

#include "../menubar/MenubarFixture.h"
#include "AccessBanner.h"
#include "ActivityModel.h"
#include "ActivityView.h"
#include "BrowserRules.h"
#include "BrowserView.h"
#include "MainView.h"
#include "OverviewView.h"
#include "ShellServices.h"
#include "SidebarView.h"
#include "StorageAlerts.h"

#include <QApplication>
#include <QLayout>

#include <gtest/gtest.h>

namespace {

StorageAlertRule enabledRule()
{
    StorageAlertRule rule = StorageAlertRule::defaultRule();
    rule.enabled = true;
    return rule;
}

// The main window with the app's own pages over fixture sources.
struct WindowFixture : ModelFixture {
    StatusFixture status;
    ShellServices services;
    std::unique_ptr<MainView> view;

    WindowFixture()
    {
        status.files = {fileEntry(QStringLiteral("/home/test/Movies/holiday.mov"), 4'200'000'000)};
        services.storageAlertRule = &enabledRule;
        services.makePage = [this](Page page, AppModel &model, QWidget *parent) -> QWidget * {
            if (page == Page::overview) {
                OverviewView::Sources sources;
                sources.status = status.status.get();
                sources.alertRule = &enabledRule;
                sources.observeAlertRule = [](QObject *, std::function<void()>) {};
                sources.revealFile = [](const QString &) {};
                return new OverviewView(model, sources, parent);
            }
            if (page == Page::activity) {
                ActivityModel::Services s;
                s.sample = [](std::stop_token) { return ResourceSample{}; };
                s.sleep = [](std::chrono::milliseconds, QObject *, std::function<void()>) {};
                s.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(9, 41)); };
                s.frontmostPid = [] { return std::optional<qint32>(); };
                ActivityView::Environment env;
                env.accent = [] { return QColor(Qt::green); };
                return new ActivityView(new ActivityModel(s), env, parent);
            }
            if (!BrowserRules::serves(page))
                return nullptr;
            auto *browser = new BrowserView(model, BrowserView::Look{}, parent);
            if (QWidget *place = browser->accessBannerSlot())
                place->layout()->addWidget(new AccessBanner(model, place));
            return browser;
        };
        model->setTrashBytes(2'000'000'000);
        view = std::make_unique<MainView>(*model, services, *settings, QStringLiteral("1.2.3"));
        view->show();
    }
    // The texts of every page, as each is shown in turn.
    QStringList pageTexts()
    {
        QStringList texts;
        for (Page page : Pages::all()) {
            model->setPage(page);
            view->flush();
            waitUntil([&] { return page != Page::overview || status.status->largestLoaded(); }, 2000);
            QApplication::processEvents();
            texts << view->subtitleText() << view->statusLineText() << WordingCheck::widgetTexts(view.get());
        }
        return texts;
    }
};

} // namespace

TEST(Wording, MainWindowPagesNameThisComputersThings)
{
    const WordingCheck::Catalogue catalogue;
    ASSERT_TRUE(catalogue.installed());
    const WordingCheck::Requests requests;
    WindowFixture f;
    const QStringList texts = f.pageTexts();
    EXPECT_EQ(WordingCheck::platformNames(texts), QStringList());
    const auto asked = requests.texts();
    ASSERT_GT(asked.size(), 100) << "the translators were asked for the pages' texts";
    EXPECT_EQ(WordingCheck::platformNames(asked), QStringList());
    // A sample of what the catalogue says instead, each part of the designed text kept.
    for (const char *expected : {"A little breathing room for your computer.", "Live CPU and memory usage on your computer.",
                                 "Resource readings stay on this computer.", "Made for a lighter computer",
                                 "Your files stay on your computer.\nYou decide what goes.", "Whole computer",
                                 "From the file index · click a file to reveal it"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_TRUE(texts.contains(QStringLiteral("Empty the Trash in your file manager to free 2 GB. Click to open it.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Alerts you when your computer is below 50 GB free. Click to change.")));
}

TEST(Wording, WithoutTheCatalogueTheDesignedTextsShow)
{
    {
        const WordingCheck::Catalogue catalogue;
        ASSERT_EQ(MainView::pageSubtitle(Page::overview, QString()), QStringLiteral("A little breathing room for your computer."));
    }
    WindowFixture f;
    const QStringList texts = f.pageTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("A little breathing room for your Mac.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Whole Mac")));
    EXPECT_FALSE(WordingCheck::platformNames(texts).isEmpty());
}

TEST(Wording, LinkButtonsShowOnlyWithAnAddress)
{
    ModelFixture f;
    ShellServices services;
    const struct {
        const char *address;
        bool shown;
    } cases[] = {
        {"", false},
        {"https://example.com/coffee", true},
    };
    for (const auto &c : cases) {
        services.donationUrl = QUrl(QString::fromUtf8(c.address));
        SidebarView sidebar(*f.model, services, QStringLiteral("dev"));
        EXPECT_EQ(!sidebar.donationLink()->isHidden(), c.shown) << c.address;
    }
}
