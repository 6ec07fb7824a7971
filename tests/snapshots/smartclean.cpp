// Smart Clean: the button in each state and size, the review window and the settings section.
#include "ConfirmArming.h"
#include "ListedEntries.h"
#include "SettingsStore.h"
#include "SmartCleanButton.h"
#include "SmartCleanReview.h"
#include "SmartCleanReviewWindow.h"
#include "SmartCleanSettingsSection.h"
#include "SmartCleaner.h"
#include "SnapshotSupport.h"
#include "ThemePaint.h"
#include "ThemeStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace {

using Kind = SmartCleaner::State::Kind;

// The buttons are saved without the app's window behind them, so this widget supplies the themed
// background. It fills its whole rectangle at each paint, with a brush made for that same
// rectangle.
class Backdrop final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ThemePaint::background(ThemeStore::shared().theme(), rect()));
    }
};

// A presenter that shows nothing. The cleaner can reach its review without a window opening, and
// the driver then confirms from code what a user would confirm there.
struct NoWindow final : SmartCleaner::Presenter {
    void show(const SmartCleaner::Review &, SmartCleaner &) override {}
    void hide() override {}
    bool isVisible() const override { return false; }
};

// The condition is asked before any event is handled, so one that already holds returns at once
// and leaves the queue alone. After 30 seconds without success it returns false.
bool pump(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A fixture home whose cache exists and is listed as a scan lists it, so that the clean step
// removes it for real (for good even "to the Trash": no Trash is touched).
struct Driven {
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    // Both gates start with no permits, so a scan or a removal blocks at its gate until one is
    // released. That is how a busy state is held still for a picture. The closures keep their own
    // shared pointers to them.
    std::shared_ptr<QSemaphore> scanGate = std::make_shared<QSemaphore>(0);
    std::shared_ptr<QSemaphore> removeGate = std::make_shared<QSemaphore>(0);
    std::unique_ptr<SmartCleaner> cleaner;

    // The flags choose how a run ends: scanThrows makes the scan fail, empty makes it find
    // nothing, and toTrash sets the stored choice before the cleaner is built.
    Driven(bool scanThrows, bool empty, bool toTrash)
    {
        const QString home = dir.path();
        const QString cache = home + QStringLiteral("/Library/Caches/com.example.editor");
        QDir().mkpath(cache);
        settings->setBool(SmartClean::movesToTrashKey(), toTrash);
        SmartCleaner::Services s;
        s.home = home;
        s.profile = PlatformProfile::linux(home);
        const QList<DiskEntry> found = {folderEntry(cache, {}).withBytes(1'240'000'000)};
        // The state remains scanning for as long as this waits for a permit. With empty set the
        // result still has its group, but no items in it. Everything is captured by value, so the
        // scan doesn't reach into the driver from its thread.
        s.scan = [gate = scanGate, found, scanThrows, empty](const QString &, const QList<CleanupCategory> &, const QDateTime &) {
            gate->acquire();
            if (scanThrows)
                throw std::runtime_error("unreadable");
            CleanupResult r;
            r.groups.append(JunkGroup{QStringLiteral("Application caches"), {}, {}, empty ? QList<DiskEntry>{} : found});
            return r;
        };
        s.remove = [gate = removeGate](AppModel::RemovalRequest &request, bool) {
            gate->acquire();
            AppModel::defaultDeletePermanently(request);
        };
        // The callback is discarded, so no step that the cleaner puts off through this service is
        // carried out.
        s.sleep = [](std::chrono::milliseconds, QObject *, std::function<void()>) {};
        s.settings = settings.get();
        s.presenter = std::make_shared<NoWindow>();
        cleaner = std::make_unique<SmartCleaner>(std::move(s));
    }
    // A driver may end while a scan or a removal is still blocked. The permits let it through, far
    // more than the single item needs, and the wait lets it finish. This runs before the members
    // are destroyed, so the folder, the settings and the cleaner are still there for the work.
    ~Driven()
    {
        scanGate->release(100);
        removeGate->release(100);
        pump([this] { return !cleaner->state().isBusy(); });
    }

    // Takes the controller to the state; busy states stay busy until the driver goes.
    bool reach(Kind kind)
    {
        // Each kind stops at its own point: idle before the start, scanning with the scan gate
        // still shut, and cleaning with the removal gate still shut.
        if (kind == Kind::idle)
            return true;
        cleaner->start();
        if (kind == Kind::scanning)
            return true;
        scanGate->release();
        if (!pump([this] { return cleaner->state().kind != Kind::scanning; }))
            return false;
        // Reviewing, nothing and failed are the ways a scan can end, and the constructor's flags
        // decide which one it is. So the state is compared here instead of being steered any
        // further.
        if (kind != Kind::cleaning && kind != Kind::done)
            return cleaner->state().kind == kind;
        // The review is dereferenced, so cleaning and done need a driver whose scan neither throws
        // nor comes back empty. All of the plan's items are confirmed.
        cleaner->confirm(cleaner->review()->plan.items, SmartClean::movesToTrash(*settings));
        if (kind == Kind::cleaning)
            return true;
        // One permit is enough because the scan finds a single item, so there is one removal to
        // let through.
        removeGate->release();
        return pump([this] { return cleaner->state().kind == Kind::done; });
    }
};

SmartClean::Plan samplePlan()
{
    const QString home = QStringLiteral("/home/ada");
    SmartClean::Plan plan;
    struct Row {
        const char *path;
        qint64 bytes;
        const char *category;
        const char *summary;
    };
    // The paths start with a slash because they are joined directly to the home folder. Several
    // rows share a category, so the review has sections with more than one item, and the last name
    // is too long for its row.
    const Row rows[] = {
        {"/Library/Caches/com.spotify.client", 1'840'000'000, "Application caches", "Spotify’s cache"},
        {"/Library/Developer/Xcode/DerivedData/Vellumo-abcdef", 1'210'000'000, "Xcode build data", "Xcode build data"},
        {"/.cache/pip", 640'000'000, "Developer package caches", "A tool cache"},
        {"/Library/Caches/com.apple.Safari", 310'000'000, "Application caches", "Safari’s cache"},
        {"/.npm/_cacache", 220'000'000, "Developer package caches", "Npm’s download cache"},
        {"/Library/Logs/DiagnosticReports", 42'000'000, "Application logs", "Log files"},
        {"/Library/Caches/a-very-long-folder-name-that-needs-to-be-truncated-in-the-middle-of-the-row", 12'000'000,
         "Application caches", "A cache"},
    };
    // Categories and summaries are looked up by full path, so the keys must equal the paths of the
    // items. foundBytes is summed along the way and comes to 4'274'000'000. The texts are read as
    // UTF-8 because of the curly apostrophes.
    for (const Row &r : rows) {
        const QString path = home + QString::fromUtf8(r.path);
        plan.items.append(folderEntry(path, {}).withBytes(r.bytes));
        plan.categories.insert(path, QString::fromUtf8(r.category));
        plan.summaries.insert(path, QString::fromUtf8(r.summary));
        plan.foundBytes += r.bytes;
    }
    plan.skippedRunning = 2;
    return plan;
}

} // namespace

VELLUMO_SNAPSHOTS(smartclean)
{
    bool ok = true;
    struct StateShot {
        Kind kind;
        const char *name;
        bool scanThrows = false;
        bool empty = false;
        bool toTrash = false;
    };
    // The flags are given by position. In "done-trashed" the two false values leave the scan
    // normal and the final true picks the Trash, which is all that sets it apart from
    // "done-deleted".
    const StateShot shots[] = {
        {Kind::idle, "idle"},          {Kind::scanning, "scanning"},      {Kind::reviewing, "reviewing"},
        {Kind::cleaning, "cleaning"},  {Kind::nothing, "nothing", false, true},
        {Kind::failed, "failed", true}, {Kind::done, "done-deleted"},     {Kind::done, "done-trashed", false, false, true},
    };
    // Every state at the overview's size, on one sheet and one file each. The drivers outlive
    // the buttons: each one's end runs the event loop, which paints what is still shown.
    std::vector<std::unique_ptr<Driven>> drivers;
    Backdrop sheet;
    auto *grid = new QGridLayout(&sheet);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(24);
    int i = 0;
    for (const StateShot &shot : shots) {
        auto driver = std::make_unique<Driven>(shot.scanThrows, shot.empty, shot.toTrash);
        // A state that isn't reached fails the run, but the button is still drawn as it is and the
        // other states follow.
        if (!driver->reach(shot.kind)) {
            std::fprintf(stderr, "smartclean: could not reach %s\n", shot.name);
            ok = false;
        }
        Backdrop single;
        auto *column = new QVBoxLayout(&single);
        column->setContentsMargins(20, 20, 20, 20);
        // The layout hands the button to its widget, which deletes it. The single picture and the
        // sheet each need a button of their own, and both watch the same cleaner.
        column->addWidget(new SmartCleanButton(104, *driver->cleaner));
        single.resize(280, 220);
        ok = ctx.save(single, QStringLiteral("smartclean-button-") + QLatin1String(shot.name)) && ok;

        auto *cell = new QWidget;
        auto *cellColumn = new QVBoxLayout(cell);
        cellColumn->addWidget(new SmartCleanButton(104, *driver->cleaner, cell));
        auto *caption = new QLabel(QString::fromUtf8(shot.name), cell);
        caption->setAlignment(Qt::AlignHCenter);
        cellColumn->addWidget(caption);
        // Four to a row: the eight states fill two rows, and "failed", at index 5, lands in row 1,
        // column 1.
        grid->addWidget(cell, i / 4, i % 4);
        ++i;
        // Moving the pointer doesn't move the driver, so the button on the sheet still refers to a
        // valid cleaner.
        drivers.push_back(std::move(driver));
    }
    sheet.resize(1000, 520);
    ok = ctx.save(sheet, QStringLiteral("smartclean-button-states")) && ok;

    // The three sizes the status surfaces use.
    Driven idle(false, false, false);
    // Declared after the driver it shows, so the buttons are gone before that driver ends.
    Backdrop sizes;
    auto *row = new QHBoxLayout(&sizes);
    for (const qreal d : {104.0, 92.0, 70.0})
        row->addWidget(new SmartCleanButton(d, *idle.cleaner), 0, Qt::AlignTop);
    sizes.resize(700, 220);
    ok = ctx.save(sizes, QStringLiteral("smartclean-button-sizes")) && ok;

    // The review window: fresh, then with a section unticked and the Trash chosen.
    for (const bool edited : {false, true}) {
        auto settings = SettingsStore::inMemory();
        if (edited)
            settings->setBool(SmartClean::movesToTrashKey(), true);
        // The window needs a cleaner to refer to, and the first driver's was never started. What
        // it shows comes from the sample plan handed over next.
        SmartCleanReviewWindow window(*drivers.front()->cleaner, *settings);
        window.present(SmartCleaner::Review{QUuid::createUuid(), samplePlan()});
        // As it looks once it has been in front for its second: the remove button drawn live.
        ok = pump([&] { return window.isActiveWindow(); }) && ok;
        // The wait for the window to become active comes first, on the real clock. The clock is
        // then fixed at twice the arming delay from now, so the delay has passed without the test
        // sitting through it.
        const qint64 later = ConfirmArming::now() + 2 * ConfirmArming::kDelay.count();
        ConfirmArming::setClock([later] { return later; });
        if (edited) {
            // A section is addressed by its position and an item by its full path, which must be
            // spelled as in the sample plan.
            window.content()->setSectionSelected(1, false);
            window.content()->setItemSelected(QStringLiteral("/home/ada/.cache/pip"), false);
        }
        ok = ctx.save(window, edited ? QStringLiteral("smartclean-review-edited") : QStringLiteral("smartclean-review")) && ok;
        // The clock is shared by all windows, so it is put back before the next one is activated;
        // otherwise that one would start from the fixed time.
        ConfirmArming::setClock({});
        window.hide();
    }

    // The settings section in both positions.
    for (const bool toTrash : {false, true}) {
        auto settings = SettingsStore::inMemory();
        settings->setBool(SmartClean::movesToTrashKey(), toTrash);
        Backdrop pane;
        auto *column = new QVBoxLayout(&pane);
        column->addWidget(new SmartCleanSettingsSection(*settings));
        // Takes up the spare height, so the section stays at the top at its own height.
        column->addStretch();
        pane.resize(560, 200);
        ok = ctx.save(pane, toTrash ? QStringLiteral("smartclean-settings-trash") : QStringLiteral("smartclean-settings-delete"))
             && ok;
    }
    return ok;
}
