// The Linux wording over the main window: every page, the sidebar and the status line name
// this computer's things; without the catalogue the designed texts show. Link buttons show
// only when their address can be opened here.
#include "AppTestSupport.h"
#include "WordingCheck.h"

#include "../menubar/MenubarFixture.h"
#include "SchemeHandlers.h"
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
#include <QFile>
#include <QLayout>
#include <QPushButton>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

StorageAlertRule enabledRule()
{
    StorageAlertRule rule = StorageAlertRule::defaultRule();
    rule.enabled = true;
    return rule;
}

AppModel::Environment withFullTrash()
{
    AppModel::Environment env = fakeEnvironment();
    env.scanTrash = [](const QString &path, std::stop_token) {
        return DiskEntry(path, 2'000'000'000, true, false, std::nullopt, {}, false);
    };
    return env;
}

// The main window with the app's own pages over fixture sources.
struct WindowFixture : ModelFixture {
    StatusFixture status;
    ShellServices services;
    std::unique_ptr<MainView> view;

    WindowFixture() : ModelFixture(withFullTrash())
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

TEST(Wording, CatalogueChangesOnlyThePlatformNames)
{
    QFile file(qEnvironmentVariable("VELLUMO_SOURCE_DIR") + QStringLiteral("/resources/wording/linux.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // What stays of a text once its words and spaces are gone: quotes, ellipses, dots, line
    // breaks, placeholders and figures, in order.
    const auto marks = [](const QString &text) {
        QString out;
        for (const QChar c : text)
            if (!c.isLetter() && c != QLatin1Char(' '))
                out += c;
        return out;
    };
    QXmlStreamReader xml(&file);
    QString source;
    int entries = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QString translation = xml.readElementText();
            ++entries;
            // The one sentence rewritten: without a notification service, what this desktop lacks.
            if (!source.startsWith(QLatin1String("Notifications need the installed app"))) {
                EXPECT_EQ(marks(translation).toStdString(), marks(source).toStdString()) << source.toStdString();
            }
            EXPECT_NE(translation, source);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(entries, 30);
}

TEST(Wording, LinkButtonsShowOnlyWithAnAddressThisDesktopOpens)
{
    // The banner's "Open Privacy Settings" opens a System Settings address.
    for (bool handled : {false, true}) {
        const SchemeHandlers desktop(handled ? QStringList{QStringLiteral("x-apple.systempreferences")} : QStringList());
        ModelFixture f;
        AccessBanner banner(*f.model);
        EXPECT_EQ(!banner.openSettingsButton()->isHidden(), handled);
    }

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
