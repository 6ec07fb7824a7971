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
#include "BrowserPanels.h"
#include "BrowserRules.h"
#include "BrowserView.h"
#include "CleanupScanner.h"
#include "MainView.h"
#include "NameSearch.h"
#include "OverviewView.h"
#include "SafeToDelete.h"
#include "ScanPanels.h"
#include "ShellServices.h"
#include "SidebarView.h"
#include "StorageAlerts.h"
#include "SummaryViews.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Switched on, so that the alert tile states its limit instead of inviting the user to set one up.
// The "below 50 GB free" expected further down comes from the default rule.
StorageAlertRule enabledRule()
{
    StorageAlertRule rule = StorageAlertRule::defaultRule();
    rule.enabled = true;
    return rule;
}

// Reports 2 GB for any path, the same amount WindowFixture sets on the model, so a Trash scan
// during the test leaves the tile's text as it is.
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
    // The status source and the services come before the view, so the view and its pages are
    // destroyed while these still exist.
    StatusFixture status;
    ShellServices services;
    std::unique_ptr<MainView> view;

    WindowFixture() : ModelFixture(withFullTrash())
    {
        // One large file, so the overview's list has a row to show.
        status.files = {fileEntry(QStringLiteral("/home/test/Movies/holiday.mov"), 4'200'000'000)};
        services.storageAlertRule = &enabledRule;
        // Builds the pages on sources that return fixed data or do nothing, so their texts do not
        // depend on this machine. Each widget is created with the given parent. A page that is
        // neither overview nor activity, and that BrowserRules does not serve, gets nullptr.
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
                // Drops the callback, so whatever waits on this sleep does not go on.
                s.sleep = [](std::chrono::milliseconds, QObject *, std::function<void()>) {};
                // A fixed clock keeps any time shown the same from run to run.
                s.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(9, 41)); };
                s.frontmostPid = [] { return std::optional<qint32>(); };
                ActivityView::Environment env;
                env.accent = [] { return QColor(Qt::green); };
                return new ActivityView(new ActivityModel(s), env, parent);
            }
            if (!BrowserRules::serves(page))
                return nullptr;
            auto *browser = new BrowserView(model, BrowserView::Look{}, parent);
            // Not every browser page has a place for the banner, so a null slot is skipped. Where
            // there is one, it must already have a layout.
            if (QWidget *place = browser->accessBannerSlot())
                place->layout()->addWidget(new AccessBanner(model, place));
            return browser;
        };
        // The figure behind "free 2 GB" in the expected Trash tooltip.
        model->setTrashBytes(2'000'000'000);
        view = std::make_unique<MainView>(*model, services, *settings, QStringLiteral("1.2.3"));
        view->show();
    }
    // The texts of every page, as each is shown in turn.
    QStringList pageTexts()
    {
        // Collects all pages into one list, so a caller can tell that a text is shown somewhere,
        // but not on which page.
        QStringList texts;
        for (Page page : Pages::all()) {
            model->setPage(page);
            view->flush();
            // Only the overview is waited for, until its largest files are loaded; for other pages
            // the condition holds at once. If the time runs out, the texts are read as they are.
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
    // The catalogue and the recorder both come before the window, so texts looked up while the
    // pages are being built are translated and recorded too.
    const WordingCheck::Catalogue catalogue;
    ASSERT_TRUE(catalogue.installed());
    const WordingCheck::Requests requests;
    WindowFixture f;
    const QStringList texts = f.pageTexts();
    EXPECT_EQ(WordingCheck::platformNames(texts), QStringList());
    const auto asked = requests.texts();
    // Without this, a recorder that caught nothing would let the next check pass on an empty list.
    // The requests can include texts that the pages did not show in this state.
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

TEST(Wording, WhatOnlyAMacHasIsSaidInThisComputersTerms)
{
    const WordingCheck::Catalogue catalogue;
    ModelFixture f;
    InstalledApplication editor;
    editor.name = QStringLiteral("Editor");
    editor.path = QStringLiteral("/nonexistent/Editor.app");
    const struct {
        // A function and not a finished text, so each row builds its widget or sets the model only
        // when its turn comes, with the catalogue in force. The U+2068 and U+2069 in the expected
        // texts are Unicode isolates around an inserted name, which keep its writing direction
        // from disturbing the sentence.
        const char *where;
        std::function<QString()> shown;
        const char *text;
    } cases[] = {
        {"the Trash tile when the Trash cannot be read", [] { return SidebarStatusTiles::trashTile(std::nullopt, false).toolTip; },
         "Can’t measure: your account isn’t allowed to read the Trash folder."},
        {"the protected-data question",
         [&] { return ScanPanels::protectedDataPrompt(editor)->informativeText(); },
         "\u2068Editor\u2069 keeps some of its data in a protected folder that your account may not be allowed to read. Vellumo "
         "measures what your permissions let it read and leaves out the rest.\n\nVellumo only reads the size of "
         "\u2068Editor\u2069’s files, and nothing leaves your computer."},
        {"the device backups' note",
         [] {
             GroupGrid grid([](const QString &) {});
             // Taken by position: if the categories are reordered, this index must follow. A group
             // without entries is enough, because the note comes from the category.
             const CleanupCategory &backups = CleanupCategory::all()[7];
             grid.setGroups({JunkGroup{backups.name, backups.icon, backups.note, {}}}, backups.name, ThemeColors::fallback());
             return grid.note()->text();
         },
         "Local device backups made by your file manager. A backup may be your only copy of that device's data. Remove "
         "only backups you no longer need."},
        {"the Find page's deep search", [&] { return FindPanel(*f.model).findChild<QCheckBox *>()->text(); },
         "Include hidden and app data folders"},
        {"the Find page's deep search tooltip", [&] { return FindPanel(*f.model).findChild<QCheckBox *>()->toolTip(); },
         "Also walks folders the file index skips, such as ~/.config and other hidden folders. Slower, but finds everything."},
        // Built from the scope's title, lowered: the catalogue's title, not the raw value.
        {"a deep search of the whole computer that found nothing",
         [&] {
             // The query and the found query are the same text, so the detail speaks of a search
             // that has finished. The scope's title "Whole computer" is lowered inside the
             // sentence.
             f.model->setPage(Page::find);
             f.model->setFindScope(NameSearch::Scope::mac);
             f.model->setFindDeep(true);
             f.model->setFindQuery(QStringLiteral("x"));
             f.model->setFoundQuery(QStringLiteral("x"));
             return BrowserRules::emptyDetail(*f.model, QString());
         },
         "Nothing named “\u2068x\u2069” in whole computer."},
        {"an iPhone update's verdict",
         [] {
             // The reasons are joined with a bar, so a second one would show up as "|" and fail
             // the comparison: exactly one is expected.
             return SafeToDelete::classifyPath(QStringLiteral("/home/test/Music/iPhone_17.0_Restore.ipsw"), {}, {},
                                               QStringLiteral("/home/test"))
                 .reasons.join(QLatin1Char('|'));
         },
         "It can be downloaded again whenever the device needs it."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.shown().toStdString(), c.text) << c.where;
}

TEST(Wording, WithoutTheCatalogueTheDesignedTextsShow)
{
    {
        // Lives only in this block. The assertion shows that the catalogue really was in force, so
        // the designed texts found afterwards come from its removal and not from its never having
        // loaded.
        const WordingCheck::Catalogue catalogue;
        ASSERT_EQ(MainView::pageSubtitle(Page::overview, QString()), QStringLiteral("A little breathing room for your computer."));
    }
    WindowFixture f;
    const QStringList texts = f.pageTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("A little breathing room for your Mac.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Whole Mac")));
    // Also tests the checker: it must find platform names here for its empty result in the
    // catalogue test to mean anything.
    EXPECT_FALSE(WordingCheck::platformNames(texts).isEmpty());
}

TEST(Wording, CatalogueChangesOnlyThePlatformNames)
{
    // If the variable is unset, the path starts at /resources and the assertion below stops the
    // test.
    QFile file(qEnvironmentVariable("VELLUMO_SOURCE_DIR") + QStringLiteral("/resources/wording/linux.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // What stays of a text once its words and spaces are gone: quotes, ellipses, dots, line
    // breaks, placeholders and figures, in order.
    const auto marks = [](const QString &text) {
        // For example, "A little breathing room for your Mac." and the same sentence ending in
        // "computer." both come down to ".", while a lost full stop or a changed %1 would differ.
        // Only the plain space is dropped, so a line break or a no-break space counts as a mark.
        QString out;
        for (const QChar c : text)
            if (!c.isLetter() && c != QLatin1Char(' '))
                out += c;
        return out;
    };
    // The sentences rewritten where this desktop has no such thing: what it lacks (a notification
    // service), what cannot be read here and why, what happens instead, a home folder's own
    // places for ~/Library, and where a device's update comes from again.
    const QStringList rewritten = {
        QStringLiteral("Notifications need the installed app"),
        QStringLiteral("macOS hides Trash, device backups"),
        QStringLiteral("%1 keeps some of its data in a folder macOS protects."),
        QStringLiteral("Needs Full Disk Access to measure."),
        QStringLiteral("Launch at login works only for the installed app"),
        QStringLiteral("Also walks folders Spotlight skips, such as ~/Library"),
        QStringLiteral("Finder downloads it again when it needs it."),
    };
    // Each translation is compared with the source read last, so the source has to come before its
    // translation in every message.
    QXmlStreamReader xml(&file);
    QString source;
    int entries = 0;
    QStringList rewrittenFound;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QString translation = xml.readElementText();
            ++entries;
            // Compares the opening words only, so the list above need not repeat whole sentences.
            // Each opening must therefore fit a single source.
            const auto isRewritten = [&](const QString &start) { return source.startsWith(start); };
            if (const auto found = std::find_if(rewritten.begin(), rewritten.end(), isRewritten); found != rewritten.end())
                rewrittenFound << *found;
            else
                EXPECT_EQ(marks(translation).toStdString(), marks(source).toStdString()) << source.toStdString();
            // An entry equal to its source would change nothing. This holds for the rewritten
            // sentences too.
            EXPECT_NE(translation, source);
        }
    }
    // The catalogue's order is not the list's order, so both are sorted. Duplicates are kept: a
    // sentence found twice makes the list longer and fails, just as a missing one does.
    rewrittenFound.sort();
    QStringList expected = rewritten;
    expected.sort();
    EXPECT_EQ(rewrittenFound, expected) << "each rewritten sentence is in the catalogue once";
    // Broken XML also ends the loop, because atEnd() is true after an error. Without this check
    // the rest of the file could go unread unnoticed.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Catches a catalogue that is well formed but has lost most of its entries.
    EXPECT_GT(entries, 30);
}

TEST(Wording, LinkButtonsShowOnlyWithAnAddressThisDesktopOpens)
{
    // The banner's "Open Privacy Settings" opens a System Settings address.
    for (bool handled : {false, true}) {
        // Declared before the banner, so the handler is or is not there by the time the button is
        // set up.
        const SchemeHandlers desktop(handled ? QStringList{QStringLiteral("x-apple.systempreferences")} : QStringList());
        ModelFixture f;
        AccessBanner banner(*f.model);
        // The banner itself is not shown here, so isVisible() would be false in both cases.
        // isHidden() tells whether the button was hidden on its own account.
        EXPECT_EQ(!banner.openSettingsButton()->isHidden(), handled);
    }

    // The protected-data question's "Open Full Disk Access" opens the same kind of address.
    for (bool handled : {false, true}) {
        const SchemeHandlers desktop(handled ? QStringList{QStringLiteral("x-apple.systempreferences")} : QStringList());
        InstalledApplication editor;
        editor.name = QStringLiteral("Editor");
        // The question is built but not run, so the test can read its buttons without waiting for
        // an answer.
        const std::unique_ptr<QMessageBox> prompt = ScanPanels::protectedDataPrompt(editor);
        QStringList buttons;
        for (const QAbstractButton *button : prompt->buttons())
            buttons << button->text();
        QStringList expected{QStringLiteral("Continue"), QStringLiteral("Skip Protected Data")};
        if (handled)
            expected << QStringLiteral("Open Full Disk Access");
        // QMessageBox arranges its buttons by role and platform style, so only which ones are
        // there is compared, not their order.
        buttons.sort();
        expected.sort();
        EXPECT_EQ(buttons, expected);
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
        // A new sidebar for each row, built after the address is set, so the test does not rely on
        // a later change being noticed.
        SidebarView sidebar(*f.model, services, QStringLiteral("dev"));
        EXPECT_EQ(!sidebar.donationLink()->isHidden(), c.shown) << c.address;
    }
}
