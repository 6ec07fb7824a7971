// A long name never widens a page or a sheet: a 255-byte file name (common among downloads) and
// a 4,000-byte path on every page and sheet, each at its window's size.
#include "AppTestSupport.h"

#include "../menubar/MenubarFixture.h"
#include "../review/FakeLanguageModel.h"
#include "AccessBanner.h"
#include "ActivityModel.h"
#include "ActivityView.h"
#include "BrowserRules.h"
#include "BrowserView.h"
#include "DisplayText.h"
#include "DrawnText.h"
#include "ElidingComboBox.h"
#include "MainView.h"
#include "MenuBarPanel.h"
#include "OutsideTextLabel.h"
#include "OverviewView.h"
#include "RemovalReviewSheet.h"
#include "ShellServices.h"
#include "SmartCleanReview.h"
#include "SmartCleaner.h"
#include "Toast.h"
#include "UninstallSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const QString kHome = QStringLiteral("/home/test");

// 255 bytes with no place to break a line (no space, no hyphen), as a downloaded file's name
// often is.
QString longName(const QString &extension = QStringLiteral(".mov"))
{
    QString name;
    while (name.size() < 255)
        name += QStringLiteral("holiday_video_final_version_");
    // The piece is 28 characters, so the loop stops at ten pieces, 280 characters. The cut makes
    // room for the extension: 251 + 4 for ".mov", or 255 + 0 when it is empty. The text is ASCII,
    // so characters and bytes agree.
    return name.left(255 - extension.size()) + extension;
}

// A file 4,000 bytes deep: its folders, outermost first, and the file.
QStringList deepChain()
{
    QStringList chain;
    QString path = kHome;
    // The home path has 10 characters and a folder adds 35, so the loop stops after 113 folders,
    // at 3,965. The file's part then takes the remaining 35: 6 for "/clip-", 25 of x and 4 for
    // ".mov", which makes 4,000 exactly. The 10 subtracted there is the fixed 6 + 4, so a change
    // to either text must change it too.
    for (int i = 0; path.size() < 4000 - 40; ++i) {
        path += QStringLiteral("/nested_folder_with_a_long_name_%1").arg(i, 3, 10, QLatin1Char('0'));
        chain << path;
    }
    chain << path + QStringLiteral("/clip-") + QString(4000 - path.size() - 10, QLatin1Char('x')) + QStringLiteral(".mov");
    return chain;
}

DiskEntry deepFile() { return fileEntry(deepChain().last(), 120'000'000); }
DiskEntry longFile() { return fileEntry(kHome + QLatin1Char('/') + longName(), 150'000'000); }

// The deep file inside its folders.
DiskEntry deepTree()
{
    const QStringList chain = deepChain();
    DiskEntry inner = deepFile();
    // Built from the inside out: the chain's last item is the file, so the walk starts one before
    // it, at the innermost folder, and wraps the result so far in a parent at each step. What is
    // returned is the outermost folder, a direct child of the home folder.
    for (qsizetype i = chain.size() - 2; i >= 0; --i)
        inner = folderEntry(chain[i], {inner});
    return inner;
}

// The home folder: the long-named file biggest, the space spread out (no item holds 40%).
DiskEntry fixtureRoot()
{
    // The files add up to 690 MB and the biggest is 150 MB, about 22%, well short of 40%.
    QList<DiskEntry> children{longFile(), deepTree(), fileEntry(kHome + QStringLiteral("/a.mov"), 140'000'000),
                              fileEntry(kHome + QStringLiteral("/b.mov"), 140'000'000),
                              fileEntry(kHome + QStringLiteral("/c.mov"), 140'000'000)};
    DiskEntry::sortBySizeThenName(children);
    return folderEntry(kHome, children);
}

InstalledApplication longApplication()
{
    // Both the name and the last part of the path have 255 characters. The identifier, with its
    // prefix in front, is 12 longer still.
    const QString name = longName(QString());
    return {name, QStringLiteral("org.example.") + name, kHome + QStringLiteral("/Applications/") + longName(QStringLiteral(".app"))};
}

// Puts the model in the state that finished scans would leave, results and "loaded" flags
// together, so the pages have content to lay out without a scan. It runs before the main view is
// made.
void fill(AppModel &model)
{
    model.setRoot(fixtureRoot());
    model.setTrashBytes(2'000'000'000);
    model.setGroups({JunkGroup{QStringLiteral("Application caches"), QStringLiteral("folder"), QString(), {longFile(), deepFile()}}});
    model.setJunkScanned(true);
    // Selects the group by the same title it was given above; the two strings must stay equal.
    model.setGroupID(QStringLiteral("Application caches"));

    const InstalledApplication app = longApplication();
    ApplicationReport report;
    report.application = app;
    // The two areas cover both kinds of length: the application's own path ends in a 255-character
    // name, and the support area holds the whole nested tree. Both also carry the long name as
    // their label text.
    report.areas = {ApplicationArea{ApplicationLocation{app.path, longName(QString()), ApplicationDataKind::bundle, false},
                                    folderEntry(app.path, {fileEntry(app.path + QStringLiteral("/f"), 5'000'000)})},
                    ApplicationArea{ApplicationLocation{deepChain().first(), longName(QString()), ApplicationDataKind::support, true},
                                    deepTree()}};
    // A running sentence that ends in the 4,000-character path, so plain message text is put to
    // the test as well as names in rows.
    report.warnings = {QStringLiteral("Could not read ") + deepChain().last()};
    model.setApplications({app});
    model.setApplicationsLoaded(true);
    // The application's path serves as its ID here and as the key of its report below. With two
    // different values the selected application would have no report.
    model.setApplicationID(app.path);
    model.setApplicationReports({{app.path, report}});
}

AppModel::Environment environment()
{
    AppModel::Environment env = fakeEnvironment();
    // Whatever is searched for, the answer is these two entries, so the find page lists both a
    // long name and a deep path.
    env.spotlightSearch = [](const QString &, const QString &, const QSet<QString> &, qint64, std::stop_token) {
        return QList<DiskEntry>{longFile(), deepFile()};
    };
    env.sizeFoundFolder = [](const DiskEntry &e, std::stop_token) { return e; };
    return env;
}

// Every item's verdict quotes its name.
SafetyCheck::Environment safety()
{
    SafetyCheck::Environment env;
    // Answers for all paths asked about, keyed by path. The headline and the reason both quote the
    // full path, so the deep file puts 4,000 characters into each of the two texts.
    env.computeVerdicts = [](const QStringList &paths) {
        QHash<QString, SafeToDelete::Verdict> out;
        for (const QString &p : paths)
            out.insert(p, SafeToDelete::Verdict{SafeToDelete::Level::review, QStringLiteral("Check ") + DisplayText::isolated(p),
                                                {DisplayText::isolated(p) + QStringLiteral(" is in use.")}});
        return out;
    };
    env.trackChecked = [](qint64, const QString &) {};
    auto model = std::make_shared<FakeLanguageModel>();
    env.explanations.model = model;
    env.explanations.preferredLanguages = [] { return QStringList{QStringLiteral("en-US")}; };
    env.explanations.buildPrompt = [](const DiskEntry &entry, const SafeToDelete::Verdict &) { return entry.path(); };
    env.explanations.trackExplained = [](const QString &) {};
    return env;
}

// The main window with the app's pages and sheets over the fixture, at its designed size: held in
// a window of that size, since it keeps itself inside its screen and the test's screen is smaller.
struct WindowFixture : ModelFixture {
    // Members are destroyed in reverse order: the window goes first, and its pages with it, while
    // the status and services they point to are still alive. The model, held by the base, outlives
    // them all. Keep window below the other two.
    StatusFixture status;
    ShellServices services;
    QWidget window;
    MainView *view = nullptr;

    WindowFixture() : ModelFixture(environment())
    {
        // Set before the view is made, so the first page that asks the status fixture for files or
        // programs already gets the long ones.
        status.files = {longFile(), deepFile()};
        status.programs = {longApplication().path + QStringLiteral("/Contents/MacOS/") + longName(QString())};
        // Called by the main view for the page it needs. The overview and activity pages are built
        // on the fixture's fakes, pages that BrowserRules serves share one browser view, and the
        // rest give null.
        services.makePage = [this](Page page, AppModel &model, QWidget *parent) -> QWidget * {
            if (page == Page::overview) {
                OverviewView::Sources sources;
                sources.status = status.status.get();
                sources.alertRule = [] { return StorageAlertRule::defaultRule(); };
                sources.observeAlertRule = [](QObject *, std::function<void()>) {};
                sources.revealFile = [](const QString &) {};
                return new OverviewView(model, sources, parent);
            }
            if (page == Page::activity) {
                ActivityModel::Services s;
                s.sample = [this](std::stop_token) {
                    ResourceSample r;
                    r.processes = status.worker->readings(1);
                    return r;
                };
                // The callback is dropped, so work that the model puts off through this service
                // doesn't run and the page holds still while it is measured.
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
            // The slot may be null, and then no banner is made.
            if (QWidget *place = browser->accessBannerSlot())
                place->layout()->addWidget(new AccessBanner(model, place));
            return browser;
        };
        services.makeReviewSheet = [](AppModel &model, QWidget *parent) -> QWidget * {
            return new RemovalReviewSheet(model, safety(), parent);
        };
        services.makeUninstallSheet = [](AppModel &model, QWidget *parent) -> QWidget * { return new UninstallSheet(model, parent); };
        fill(*model);
        view = new MainView(*model, services, *settings, QStringLiteral("1.2.3"));
        // The window owns the view, and the view pointer is used throughout the test, so closing
        // the view must not delete it.
        view->setAttribute(Qt::WA_DeleteOnClose, false);
        auto *layout = new QVBoxLayout(&window);
        // Without margins the view gets the whole window, so sizing the window to kDefaultSize
        // gives the view just that size.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(MainView::kDefaultSize);
        window.show();
    }
    void settleView()
    {
        // Repeated because handling the events of one round can bring on further layout changes;
        // measured too early, widths may not be the final ones.
        for (int i = 0; i < 3; ++i) {
            view->flush();
            settle();
        }
    }
};

// What is shown of a widget: its class, name and text.
QString described(const QWidget *w)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(w))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        text = button->text();
    // The text is cut to 40 characters to keep a failure message readable when the culprit holds a
    // 4,000-character path.
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() + QStringLiteral(" “")
        + text.left(40) + QStringLiteral("”");
}

// What makes window wider than width, or lets its content scroll sideways: its minimum, a
// shown widget past its right edge, a horizontal scroll bar with room to scroll. The folder
// trail scrolls sideways by design and is left out.
QStringList overflow(QWidget *window, int width)
{
    QStringList faults;
    // The three checks differ: the hint is what the content asks for, the minimum is what has been
    // imposed on the window, and the width is what it has already grown to. A window can fail one
    // and pass the others.
    if (window->minimumSizeHint().width() > width)
        faults << QStringLiteral("minimum size hint %1").arg(window->minimumSizeHint().width());
    if (window->minimumWidth() > width)
        faults << QStringLiteral("minimum width %1").arg(window->minimumWidth());
    if (window->width() > width)
        faults << QStringLiteral("width %1").arg(window->width());
    const QRect inside(0, 0, width, window->height());
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Parts hidden within the window take no room. Child windows, such as an open sheet, have
        // their own frame and are measured in their own case.
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        bool sideways = false;
        // The walk starts at the widget itself, so the trail's scroll area is left out along with
        // all it holds. The match is on the exact class name: renaming the class, or deriving from
        // it, would bring the trail back into the check.
        for (QWidget *p = w; p && p != window && !sideways; p = p->parentWidget())
            sideways = QByteArray(p->metaObject()->className()) == "SidewaysScrollArea";
        if (sideways)
            continue;
        // A maximum of 0 means that the content fits. Anything above is the number of pixels by
        // which it can be pushed sideways.
        if (auto *bar = qobject_cast<QScrollBar *>(w); bar && bar->orientation() == Qt::Horizontal && bar->maximum() > 0)
            faults << QStringLiteral("scrolls sideways by %1: ").arg(bar->maximum()) + described(bar->parentWidget());
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        // QRect::right() is the last pixel inside, so for a width of 1000 the limit is 999. A
        // widget at 900 that is 100 wide ends at 999 and passes; at 101 wide it ends at 1000 and
        // is past the edge. One that starts at 1000 is out of sight altogether.
        if (r.right() > inside.right() && r.left() <= inside.right())
            faults << QStringLiteral("past the edge at %1: ").arg(r.right()) + described(w);
        else if (r.left() > inside.right())
            faults << QStringLiteral("out of sight at %1: ").arg(r.left()) + described(w);
    }
    // One wide child can push many others out, so repeats are dropped and the first eight faults
    // are enough to show where it starts.
    faults.removeDuplicates();
    return faults.mid(0, 8);
}

} // namespace

TEST(LongNames, NoPageOrSheetGrowsWiderThanItsWindow)
{
    WindowFixture f;
    MainView &view = *f.view;
    f.settleView();
    const int width = MainView::kDefaultSize.width();

    struct Case {
        const char *name;
        // Shows the page or sheet; returns its window and the width it must keep.
        std::function<std::pair<QWidget *, int>()> show;
    };
    // Owns the windows that the main view doesn't open. Giving it the tray panel destroys the
    // smart clean review before it.
    std::unique_ptr<QWidget> standalone;
    SmartCleaner::Services cleanerServices;
    cleanerServices.settings = f.settings.get();
    SmartCleaner cleaner(std::move(cleanerServices));
    // Returns a function that is run later, when its case comes up. The page is captured by value,
    // since the parameter is gone by then; the fixture and the width outlive the cases and are
    // captured by reference.
    const auto page = [&](Page p) {
        return [&, p] {
            f.model->setPage(p);
            f.settleView();
            // On the other pages the condition holds at once. The overview loads its largest files
            // after it is shown, so the view is settled again once they have arrived, and not
            // measured while the list is still empty.
            waitUntil([&] { return p != Page::overview || f.status.status->largestLoaded(); }, 2000);
            f.settleView();
            return std::pair<QWidget *, int>(&f.window, width);
        };
    };
    // The width to keep is the one the sheet has now, so what can fail is its minimum or its
    // contents. A sheet that didn't open gives a null window, which the loop reports under the
    // case's name.
    const auto sheet = [&](QWidget *shown) { return std::pair<QWidget *, int>(shown, shown ? shown->width() : 0); };
    // The cases run in this order on one fixture and build on each other: the uninstall case
    // closes the removal review, and the smart clean case closes the uninstall sheet. Moving a
    // case means moving that step as well.
    const Case cases[] = {
        {"overview", page(Page::overview)},
        {"activity", page(Page::activity)},
        {"explorer", page(Page::explorer)},
        {"explorer, deep in the trail",
         [&] {
             QList<DiskEntry> trail;
             DiskEntry folder = f.model->root()->children().at(1);
             while (folder.isDirectory()) {
                 trail << folder;
                 folder = folder.children().first();
             }
             f.model->setTrail(trail);
             return page(Page::explorer)();
         }},
        {"large files", page(Page::large)},
        {"find",
         [&] {
             f.model->setPage(Page::find);
             // The query is the start of the long name, though the fake search returns its two
             // entries for any text.
             f.model->setFindQuery(QStringLiteral("holiday"));
             f.model->find();
             return page(Page::find)();
         }},
        {"clean up", page(Page::cleanup)},
        {"applications", page(Page::applications)},
        {"notice",
         [&] {
             // The notice covers both lengths at once: the 255-character name in its title and the
             // 4,000-character path in the line below.
             f.model->setToast(Toast::make(Toast::Kind::warning, QStringLiteral("Couldn’t move ") + DisplayText::isolated(longName()),
                                           AppModel::removalFailureLine(deepFile().path(), QStringLiteral("Permission denied"))));
             return page(Page::explorer)();
         }},
        {"removal review",
         [&] {
             // The items are set before the sheet is asked for, so it opens with both of them.
             f.model->setPending({longFile(), deepFile()});
             f.model->setShowReview(true);
             waitUntil([&] { return view.reviewSheet() && view.reviewSheet()->isVisible(); });
             f.settleView();
             return sheet(view.reviewSheet());
         }},
        {"uninstall",
         [&] {
             f.model->setShowReview(false);
             // Acts on the application selected in fill(), whose report is already in the model.
             f.model->reviewUninstall();
             waitUntil([&] { return view.uninstallSheet() && view.uninstallSheet()->isVisible(); });
             // The banner that names the running application, with its Quit button.
             if (auto *content = view.uninstallSheet()->findChild<UninstallSheet *>())
                 content->setRunning(true);
             f.settleView();
             return sheet(view.uninstallSheet());
         }},
        {"smart clean review",
         [&] {
             f.model->setShowUninstall(false);
             SmartClean::Plan plan;
             plan.items = {longFile(), deepFile()};
             for (const DiskEntry &e : plan.items) {
                 // The total comes to 270 MB. Categories and summaries are keyed by the entry's
                 // path, so both must use the same path as the item they describe.
                 plan.foundBytes += e.bytes();
                 plan.categories.insert(e.path(), longName(QString()));
                 plan.summaries.insert(e.path(), DisplayText::isolated(e.path()) + QStringLiteral(" is rebuilt on its own."));
             }
             standalone = std::make_unique<SmartCleanReview>(SmartCleaner::Review{QUuid::createUuid(), plan}, cleaner, *f.settings);
             standalone->show();
             settle();
             return sheet(standalone.get());
         }},
        {"tray panel",
         [&] {
             MenuBarPanel::Environment env;
             env.accent = [] { return QColor(Qt::green); };
             env.alertRule = [] { return StorageAlertRule::defaultRule(); };
             // Both fixture files, at 150 and 120 MB, are above this limit.
             env.largeFileMegabytes = [] { return qint64(100); };
             env.largeFileLabel = [](qint64 mb) { return QString::number(mb) + QStringLiteral(" MB"); };
             env.trackActivity = [](const QString &) {};
             env.setSmartCleanerModel = [](AppModel *) {};
             env.floating = [] { return false; };
             env.toggleFloating = [] {};
             env.reveal = [](const QString &) { return true; };
             standalone = std::make_unique<MenuBarPanel>(*f.status.status, *f.model, env);
             standalone->show();
             waitUntil([&] { return f.status.status->largestLoaded(); });
             settle();
             return sheet(standalone.get());
         }},
    };
    for (const Case &c : cases) {
        // The page or sheet is put on screen here, one case at a time, and not while the table is
        // being built.
        const auto [window, keep] = c.show();
        ASSERT_TRUE(window) << c.name;
        QApplication::processEvents();
        // Comparing the joined faults with an empty text makes a failure print them all, one to a
        // line.
        EXPECT_EQ(overflow(window, keep).join(QLatin1Char('\n')).toStdString(), "") << c.name << " at " << keep << " px";
        // The case shows the long name, in a label or painted.
        const QString shown = DrawnText::held(window).join(QLatin1Char('\n')) + DrawnText::painted(window).pieces.join(QString());
        // Guards against an empty pass: a page that shows nothing would also fit its window. The
        // first 24 characters, "holiday_video_final_vers", are few enough to be left when the name
        // is elided.
        EXPECT_TRUE(shown.contains(longName().left(24))) << c.name;
    }
}

TEST(LongNames, TheKitsLabelWrapsOrElidesAnyText)
{
    const QString sentence = QStringLiteral("The space is spread out. The biggest item is ") + DisplayText::isolated(longName())
        + QStringLiteral(" at 150 MB.");
    for (bool wrap : {true, false}) {
        OutsideTextLabel label(sentence, QFont(), Qt::white);
        label.setWordWrap(wrap);
        // A positive minimum would be passed up through the layouts and could widen the page, so
        // the label must ask for no width, wrapped or not.
        EXPECT_LE(label.minimumSizeHint().width(), 0) << wrap;
        // The height depends on the mode: wrapped text needs the height worked out for 300 px,
        // elided text that of its single line.
        label.resize(300, wrap ? label.heightForWidth(300) : label.sizeHint().height());
        const QStringList lines = label.shownText().split(QLatin1Char('\n'));
        // Lines are trimmed first, as a space left at a break takes no visible room.
        for (const QString &line : lines)
            EXPECT_LE(label.fontMetrics().horizontalAdvance(line.trimmed()), 300) << wrap << line.toStdString();
        if (wrap) {
            // Every character shown, the name broken where the line ends.
            EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), DisplayText::drawable(sentence).remove(QLatin1Char(' ')));
            EXPECT_GT(lines.size(), 3);
            // A smaller height would leave the last lines cut off.
            EXPECT_GE(label.heightForWidth(300), lines.size() * label.fontMetrics().height());
        } else {
            EXPECT_EQ(lines.size(), 1);
            // The mark may stand anywhere in the line, so the test doesn't depend on which end is
            // cut.
            EXPECT_TRUE(lines.first().contains(QChar(0x2026))) << lines.first().toStdString();
        }
    }
}

TEST(LongNames, TheApplicationPickerElidesItsChoice)
{
    ElidingComboBox picker;
    picker.addItem(longName(QString()));
    // 300 px is far too little for 255 characters, so the choice has to be shortened.
    picker.resize(300, picker.sizeHint().height());
    picker.show();
    settle();
    // What is painted is the elided choice, within the box.
    const QString shown = DrawnText::painted(&picker).lines.join(QString());
    EXPECT_EQ(shown, picker.shownText());
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(picker.fontMetrics().horizontalAdvance(shown), 300);
    // The first eight characters, "holiday_", must be left, so the cut falls later in the name and
    // the choice can still be recognized.
    EXPECT_TRUE(shown.startsWith(longName(QString()).left(8))) << shown.toStdString();
}
