// The five disk-browser pages, empty and filled, over a fixture model of their own.
#include "AccessBanner.h"
#include "BrowserView.h"
#include "MainView.h"
#include "SnapshotSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>

namespace {

// Draws the disk-browser pages from made-up data and saves a picture of each state. leaf() and
// tree() build entries, which fixtureHome(), foundEntries() and fixtureReport() shape into a scan,
// a search result and an application report. One local AppModel and one MainView serve the whole
// run, so order matters: state set for one picture carries into the next unless it is put back.
// Searches finish through the event loop, hence waitFor(). The snapshot returns false if a save or
// a wait failed.
DiskEntry leaf(const QString &parent, const QString &name, qint64 bytes)
{
    return DiskEntry(parent + QLatin1Char('/') + name, bytes, false, false, std::nullopt, {}, false);
}

// A folder's size is the sum of its direct children, so nested folders are built from the inside
// out. The incomplete flag is not taken from the children: Projects is marked incomplete while the
// home above it is not.
DiskEntry tree(const QString &path, QList<DiskEntry> children, bool incomplete = false)
{
    qint64 total = 0;
    for (const DiskEntry &c : children)
        total += c.bytes();
    DiskEntry::sortBySizeThenName(children);
    return DiskEntry(path, total, true, false, std::nullopt, std::move(children), incomplete);
}

// A home with awkward names: bytes that are not UTF-8, a line break, a right-to-left mark,
// a 255-byte name, and a link.
DiskEntry fixtureHome()
{
    const QString home = QStringLiteral("/home/ada");
    const QString videos = home + QStringLiteral("/Videos");
    // A lone 0xE9 byte is not valid UTF-8, so that name goes through DiskEntry::make, which takes
    // the parent path and the raw bytes separately.
    const DiskEntry::ParentPath parent(home);
    // The sizes add up to 8,253,008,192 bytes. The link and .profile are both 4096 bytes, so the
    // sort has to place those two by name.
    return tree(home, {
        tree(videos, {leaf(videos, QStringLiteral("trip.mov"), 4'200'000'000), leaf(videos, QStringLiteral("talk.mp4"), 900'000'000)}),
        tree(home + QStringLiteral("/Downloads"), {leaf(home + QStringLiteral("/Downloads"), QStringLiteral("image.iso"), 2'700'000'000)}),
        tree(home + QStringLiteral("/Projects"), {leaf(home + QStringLiteral("/Projects"), QStringLiteral("build.log"), 310'000'000)}, true),
        DiskEntry::make(parent, QByteArrayView("caf\xe9-latin1.txt"), 52'000'000, false, false, false, 0, {}, false),
        leaf(home, QStringLiteral("two\nlines.txt"), 41'000'000),
        leaf(home, QStringLiteral("\u200Fעברית report.pdf"), 30'000'000),
        leaf(home, QString(255, QLatin1Char('n')), 20'000'000),
        DiskEntry(home + QStringLiteral("/current"), 4096, false, true, std::nullopt, {}, false),
        leaf(home, QStringLiteral(".profile"), 4096),
    });
}

// Each name holds "ame" in a different way: three times in one name, with an accent in "Amé",
// inside the word "GAME", and in a file under a dot folder. The folder has size 0 and keeps it,
// because the sizing stub returns it unchanged.
QList<DiskEntry> foundEntries()
{
    const QString home = QStringLiteral("/home/ada");
    return {
        leaf(home + QStringLiteral("/Music"), QStringLiteral("America – Ame ame.flac"), 48'000'000),
        DiskEntry(home + QStringLiteral("/Documents/Améliorations"), 0, true, false, std::nullopt, {}, false),
        leaf(home + QStringLiteral("/Games"), QStringLiteral("GAME save.dat"), 1'200'000),
        DiskEntry(home + QStringLiteral("/.ssh/name"), 2048, false, false, std::nullopt, {}, false),
    };
}

// The three areas come to 310 MB: 180 for the bundle, 90 for the cache and 40 for support. The
// support tree is the incomplete one, and the warning names that same path, so the two must change
// together.
ApplicationReport fixtureReport(const InstalledApplication &app)
{
    const QString home = QStringLiteral("/home/ada");
    ApplicationReport report;
    report.application = app;
    const QString cache = home + QStringLiteral("/Library/Caches/com.example.Sketch");
    const QString support = home + QStringLiteral("/Library/Application Support/Sketch");
    report.areas = {
        {{app.path, QStringLiteral("Application"), ApplicationDataKind::bundle, false},
         tree(app.path, {leaf(app.path, QStringLiteral("Contents"), 180'000'000)})},
        {{cache, QStringLiteral("Caches"), ApplicationDataKind::cache, false},
         tree(cache, {leaf(cache, QStringLiteral("Cache.db"), 90'000'000)})},
        {{support, QStringLiteral("Application Support"), ApplicationDataKind::support, true},
         tree(support, {leaf(support, QStringLiteral("Library.sqlite"), 40'000'000)}, true)},
    };
    report.warnings = {support + QStringLiteral(": Permission denied")};
    return report;
}

// Runs the event loop until the condition holds or three seconds have passed. The last call to
// done() decides the result, so a condition met during the final pass still counts.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

VELLUMO_SNAPSHOTS(browser)
{
    // The static copy outlives the window built on it. It is initialised on the first run, and
    // makePage, which captures nothing, is set again on each run.
    static ShellServices services = ctx.services;
    services.makePage = [](Page page, AppModel &model, QWidget *parent) -> QWidget * {
        if (!BrowserRules::serves(page))
            return nullptr;
        auto *view = new BrowserView(model, BrowserView::Look{}, parent);
        // The slot may be null, but when there is one it must already have a layout, since the
        // banner is added to it without a check.
        if (QWidget *place = view->accessBannerSlot())
            place->layout()->addWidget(new AccessBanner(model, place));
        return view;
    };
    AppModel::Environment env = ctx.model.environment();
    // The query is ignored: "zzz" would get the same four entries as "ame".
    env.spotlightSearch = [](const QString &, const QString &, const QSet<QString> &, qint64, std::stop_token) {
        return foundEntries();
    };
    env.sizeFoundFolder = [](const DiskEntry &found, std::stop_token) { return found; };
    AppModel model([](const QString &) {}, [](const QString &) {}, ctx.settings, env);
    MainView window(model, services, ctx.settings, QStringLiteral("1.0.0"));
    // The window lives on the stack, so Qt must not delete it when it closes.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(MainView::kDefaultSize);
    bool ok = true;
    auto shot = [&](Page page, const QString &name) {
        if (model.page() != page)
            model.setPage(page);
        // The window is flushed before the page, so that pending changes are drawn before the
        // picture is taken.
        window.flush();
        if (auto *browser = qobject_cast<BrowserView *>(window.pageWidget()))
            browser->flush();
        // The save stands before "&& ok" so that it still runs after an earlier failure; the other
        // way round, one failed picture would skip the rest.
        ok = ctx.save(window, QStringLiteral("browser-") + name) && ok;
    };

    // Empty: before any scan.
    for (Page page : {Page::explorer, Page::cleanup, Page::large, Page::applications, Page::find})
        shot(page, Pages::title(page).toLower().replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral("-empty"));

    // Filled.
    model.setRoot(fixtureHome());
    shot(Page::explorer, QStringLiteral("explorer"));
    // Both selected names contain an "o", the search text set next.
    model.setSelected({QStringLiteral("/home/ada/Videos"), QStringLiteral("/home/ada/two\nlines.txt")});
    model.setSearch(QStringLiteral("o"));
    shot(Page::explorer, QStringLiteral("explorer-filtered-selection"));
    model.open(model.root()->children().first());
    shot(Page::explorer, QStringLiteral("explorer-drilled"));
    model.setBusy(true);
    model.goBack(0);
    shot(Page::explorer, QStringLiteral("explorer-busy"));
    model.setBusy(false);

    const QString home = QStringLiteral("/home/ada");
    JunkGroup caches{QStringLiteral("Application caches"), QStringLiteral("cpu"), QStringLiteral("Apps rebuild these files when they need them."),
                     {leaf(home + QStringLiteral("/.cache"), QStringLiteral("thumbnails"), 310'000'000)}};
    JunkGroup logs{QStringLiteral("Application logs"), QStringLiteral("doc.text"), QStringLiteral("Diagnostic history."),
                   {leaf(home + QStringLiteral("/.local/state"), QStringLiteral("app.log"), 42'000'000)}};
    JunkGroup builds{QStringLiteral("Developer build data"), QStringLiteral("hammer"), QStringLiteral("Build products."), {}};
    model.setGroups({caches, logs, builds});
    model.setJunkScanned(true);
    shot(Page::cleanup, QStringLiteral("cleanup"));
    // A group is chosen by the first string of its JunkGroup. This one has no entries, which gives
    // the empty-group picture.
    model.setGroupID(QStringLiteral("Developer build data"));
    shot(Page::cleanup, QStringLiteral("cleanup-empty-group"));
    model.setHasFullDiskAccess(false);
    model.setGroupID(QStringLiteral("Application caches"));
    shot(Page::cleanup, QStringLiteral("cleanup-access-banner"));
    // Access is put back so that the later pages are not captured in the no-access state.
    model.setHasFullDiskAccess(true);

    shot(Page::large, QStringLiteral("large"));

    const InstalledApplication app{QStringLiteral("Sketch"), QStringLiteral("com.example.Sketch"), QStringLiteral("/Applications/Sketch.app")};
    model.setApplications({app, {QStringLiteral("Notes"), QStringLiteral("com.example.Notes"), QStringLiteral("/Applications/Notes.app")}});
    model.setApplicationsLoaded(true);
    // Applications are identified by path, and the reports below use the same key. The first
    // picture is taken before a report exists, the second with it.
    model.setApplicationID(app.path);
    shot(Page::applications, QStringLiteral("applications-chosen"));
    model.setApplicationReports({{app.path, fixtureReport(app)}});
    shot(Page::applications, QStringLiteral("applications"));

    // Names that would act if shown as they are: each on one line, its extension in place.
    const QString hostileFolder = home + QStringLiteral("/\u202Egpj.exe folder");
    model.setRoot(tree(home, {
        tree(hostileFolder, {leaf(hostileFolder, QStringLiteral("\u202Egnp.exe"), 800'000'000)}),
        leaf(home, QStringLiteral("\u202Egnp.exe"), 600'000'000),
        leaf(home, QStringLiteral("\u202Agpj\u202C.exe"), 500'000'000),
        leaf(home, QStringLiteral("\u2067x\u2069.exe"), 400'000'000),
        leaf(home, QStringLiteral("two\nlines\ttab.txt"), 300'000'000),
        leaf(home, QStringLiteral("c1\u0085\u009Bname"), 200'000'000),
        leaf(home, QStringLiteral("עברית.pdf"), 580'000'000),
        leaf(home, QStringLiteral("עברית\u202Efdp.exe"), 560'000'000),
    }));
    shot(Page::explorer, QStringLiteral("explorer-hostile-names"));
    model.open(model.root()->children().first());
    shot(Page::explorer, QStringLiteral("explorer-hostile-folder"));

    model.setPage(Page::find);
    model.setFindQuery(QStringLiteral("ame"));
    window.flush();
    // Both tests are needed: finding() alone could be false before the search has started, and the
    // query alone does not show that it has ended.
    ok = waitFor([&] { return model.foundQuery() == QStringLiteral("ame") && !model.finding(); }) && ok;
    shot(Page::find, QStringLiteral("find"));
    model.setFindQuery(QStringLiteral("zzz"));
    model.setFindDeep(false);
    ok = waitFor([&] { return model.foundQuery() == QStringLiteral("zzz") && !model.finding(); }) && ok;
    // Results are cleared after the wait, because a search landing later could fill them again.
    model.setFindResults({});
    shot(Page::find, QStringLiteral("find-no-matches"));
    return ok;
}
