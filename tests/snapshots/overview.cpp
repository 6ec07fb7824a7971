// The overview page with fixture data: a fresh start before anything is known, and a page
// whose cards are filled (readings, a clean-up scan, applications, largest files, a folder).
#include "OverviewView.h"
#include "SettingsStore.h"
#include "SnapshotSupport.h"
#include "StatusModel.h"
#include "ThemePaint.h"
#include "ThemeStore.h"
#include "TipOverlay.h"

#include <QApplication>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <mutex>

namespace {

// Renders the overview page twice, once with nothing known and once with filled cards, and saves
// both. render() joins two sources: an AppModel, which fillModel() loads with a scan, clean-up
// groups and applications, and a StatusFixture, which supplies processor, memory and large-file
// readings. The model is filled before the page is built, while the status readings arrive later
// through the event loop, so the filled run waits for them. Sizes here are decimal, with a GB of
// 1,000,000,000 bytes.
constexpr qint64 GB = 1'000'000'000;

DiskEntry fileEntry(const QString &path, qint64 bytes)
{
    return DiskEntry(path, bytes, false, false, std::nullopt, {}, false);
}

DiskEntry folderEntry(const QString &path, QList<DiskEntry> children)
{
    qint64 total = 0;
    for (const DiskEntry &c : children)
        total += c.bytes();
    DiskEntry::sortBySizeThenName(children);
    return DiskEntry(path, total, true, false, std::nullopt, std::move(children), false);
}

// The window's gradient behind the page, with the main window's margins.
class Backdrop final : public QWidget
{
public:
    // The layout makes the page a child of the backdrop, which then deletes it. With margins of
    // 24, the page gets 952 by 1132 of the 1000 by 1180.
    explicit Backdrop(QWidget *page)
    {
        resize(1000, 1180);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(page);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ThemePaint::background(ThemeStore::shared().theme(), rect()));
    }
};

// The time is given as a running total in seconds and stored in nanoseconds. The start value is
// the same for all, so a pid has the same start in both readings and can be taken for the same
// process.
ProcessReading process(qint32 pid, const char *path, double cpuSeconds, quint64 memory)
{
    ProcessReading r;
    r.pid = pid;
    r.started = 1000;
    r.path = QString::fromLatin1(path);
    r.cpuNanoseconds = quint64(cpuSeconds * 1e9);
    r.residentBytes = memory;
    r.threads = 8;
    return r;
}

// Two readings two seconds apart: 37 % busy, three busy applications, 9.87 GB in use.
QList<ResourceSample> readings()
{
    // Processor figures come from differences between the two: 374 of 1000 ticks is 37.4%. The
    // first process goes from 10 to 10.9 seconds, so 0.9 seconds over 2 is 45% of one core; the
    // others come to 25% and 2.5%.
    ResourceSample first, second;
    first.uptime = 100;
    second.uptime = 102;
    first.cpuTicks = {0, 0, 0, 0};
    second.cpuTicks = {374, 0, 626, 0};
    first.activeMemory = second.activeMemory = 9'870'000'000;
    first.processes = {process(11, "/Applications/Firefox.app/Contents/MacOS/firefox", 10, 1'200'000'000),
                       process(12, "/Applications/Visual Studio Code.app/Contents/MacOS/code", 5, 900'000'000),
                       process(13, "/Applications/Music.app/Contents/MacOS/Music", 1, 300'000'000)};
    second.processes = {process(11, "/Applications/Firefox.app/Contents/MacOS/firefox", 10.9, 1'200'000'000),
                        process(12, "/Applications/Visual Studio Code.app/Contents/MacOS/code", 5.5, 900'000'000),
                        process(13, "/Applications/Music.app/Contents/MacOS/Music", 1.05, 300'000'000)};
    return {first, second};
}

// Holds a StatusModel together with the readings it will be fed. The queue and its lock are shared
// pointers because the sample function keeps its own copies, which stay valid even if a call
// outlasts the fixture.
struct StatusFixture {
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<QList<ResourceSample>> queue = std::make_shared<QList<ResourceSample>>();
    // Declared last, so the model is destroyed before the fixture lets go of the queue and the
    // lock.
    std::unique_ptr<StatusModel> status;

    StatusFixture(bool filled)
    {
        if (filled)
            *queue = readings();
        StatusModel::Services s;
        s.sample = [lock = lock, queue = queue](std::stop_token) {
            // The lock makes the empty check and the removal one step, should sample be called
            // from more than one thread.
            std::lock_guard guard(*lock);
            // Once the queue is used up, or when the fixture is not filled, the answer is a blank
            // sample.
            return queue->isEmpty() ? ResourceSample{} : queue->takeFirst();
        };
        // The capacity is set in both runs, so it is known even on the fresh start. It repeats the
        // figures in render(), and the two should stay equal.
        s.readVolume = [] { return VolumeCapacity{500 * GB, 185 * GB}; };
        s.largeFileThreshold = [] { return qint64(100'000'000); };
        if (filled) {
            s.largeFileQuery = [](const QString &, qint64, int) {
                const QString home = QStringLiteral("/home/ada");
                return QList<DiskEntry>{fileEntry(home + QStringLiteral("/Videos/trip.mov"), 4'200'000'000),
                                        fileEntry(home + QStringLiteral("/Downloads/debian-12.5.0-amd64-DVD-1.iso"), 3'900'000'000),
                                        fileEntry(home + QStringLiteral("/Videos/talk.mp4"), 900'000'000),
                                        fileEntry(home + QStringLiteral("/Backups/photos-2023.tar"), 450'000'000),
                                        fileEntry(home + QStringLiteral("/notes.zip"), 120'000'000)};
            };
        }
        s.evaluateAlerts = [](qint64, qint64) {};
        s.isAlertTriggered = [](qint64, qint64) { return false; };
        // The sampler's first pause ends at once so two readings exist; later pauses never end.
        auto fired = std::make_shared<int>(0);
        s.sleep = [fired](std::chrono::milliseconds interval, QObject *context, std::function<void()> then) {
            // The interval is tested first, so pauses of other lengths do not use up the one that
            // may end. A second ending would ask for a third reading, and the empty queue would
            // give a blank one.
            if (interval == std::chrono::milliseconds(2000) && (*fired)++ == 0)
                QTimer::singleShot(0, context, std::move(then));
        };
        // This is 17,179,869,184 bytes, so the 9.87 GB in use is about 57% of it.
        s.physicalMemory = 16ull << 30;
        s.home = QStringLiteral("/home/ada");
        status = std::make_unique<StatusModel>(std::move(s));
    }
};

// Gives the model what a finished scan, clean-up search and application check would leave behind.
// The folders add up to 11.4 GB plus the 12,000 bytes of notes.txt.
void fillModel(AppModel &model)
{
    const QString home = QStringLiteral("/home/ada");
    model.setRoot(folderEntry(home, {
        folderEntry(home + QStringLiteral("/Videos"), {fileEntry(home + QStringLiteral("/Videos/trip.mov"), 4'200'000'000),
                                                       fileEntry(home + QStringLiteral("/Videos/talk.mp4"), 900'000'000)}),
        folderEntry(home + QStringLiteral("/Downloads"), {fileEntry(home + QStringLiteral("/Downloads/image.iso"), 3'900'000'000)}),
        folderEntry(home + QStringLiteral("/Projects"), {fileEntry(home + QStringLiteral("/Projects/build.tar"), 1'300'000'000)}),
        folderEntry(home + QStringLiteral("/Music"), {fileEntry(home + QStringLiteral("/Music/album.flac"), 700'000'000)}),
        folderEntry(home + QStringLiteral("/Pictures"), {fileEntry(home + QStringLiteral("/Pictures/a.raw"), 400'000'000)}),
        fileEntry(home + QStringLiteral("/notes.txt"), 12'000),
    }));
    // The index keeps entry paths within a group apart, ending in -0, -1 and so on. The six groups
    // below come to 5.73 GB.
    const auto group = [&](const char *name, QList<qint64> sizes) {
        JunkGroup g{QString::fromLatin1(name), QStringLiteral("cpu"), QString(), {}};
        int i = 0;
        for (qint64 s : sizes)
            g.entries << fileEntry(home + QStringLiteral("/.cache/%1-%2").arg(g.id).arg(i++), s);
        return g;
    };
    model.setGroups({group("Application caches", {1'800'000'000, 700'000'000}), group("Developer data", {2'100'000'000}),
                     group("Old installers", {900'000'000}), group("Logs", {120'000'000, 30'000'000}),
                     group("Trash", {60'000'000}), group("Mail attachments", {20'000'000})});
    model.setJunkScanned(true);
    QList<InstalledApplication> apps;
    QHash<QString, ApplicationReport> reports;
    const QList<std::pair<const char *, qint64>> sizes = {{"Xcode", 12'400'000'000}, {"Docker", 4'100'000'000},
                                                          {"Firefox", 900'000'000},  {"Blender", 760'000'000},
                                                          {"Music", 120'000'000},    {"Notes", 40'000'000}};
    for (const auto &[name, bytes] : sizes) {
        InstalledApplication app{QString::fromLatin1(name), QString(), QStringLiteral("/Applications/%1.app").arg(QLatin1String(name))};
        apps << app;
        ApplicationReport r;
        r.application = app;
        // One area covers the whole application, and its entry has no children, so the report's
        // size is just the number from the table.
        r.areas << ApplicationArea{ApplicationLocation{app.path, app.name}, fileEntry(app.path, bytes)};
        reports.insert(app.path, r);
    }
    // These 48 have no report, so the page gets 54 applications of which six have known sizes,
    // 18.32 GB in all.
    for (int i = 0; i < 48; ++i)
        apps << InstalledApplication{QStringLiteral("Tool %1").arg(i), QString(), QStringLiteral("/opt/tool%1.app").arg(i)};
    model.setApplications(apps);
    model.setApplicationsLoaded(true);
    model.setApplicationReports(reports);
}

// The objects are declared in the order they depend on each other: settings, model, status, then
// the backdrop with the page. They are destroyed in reverse, so the page goes before the model and
// status it points to.
bool render(SnapshotContext &ctx, bool filled, bool withoutAccess, const QString &name)
{
    TipOverlay::setAnimated(false);
    const std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    AppModel::Environment env;
    env.home = QStringLiteral("/home/ada");
    env.readHomeVolumeCapacity = [] { return std::pair<qint64, qint64>(500 * GB, 185 * GB); };
    // The flag is turned round here: withoutAccess true makes the check answer false.
    env.hasFullDiskAccess = [withoutAccess](const QString &) { return !withoutAccess; };
    env.largeFileThresholdBytes = [] { return qint64(100'000'000); };
    AppModel model([](const QString &) {}, [](const QString &) {}, *settings, env);
    // Access is refreshed before the page is built, so that the page does not start from an older
    // state.
    model.refreshAccess();
    if (filled)
        fillModel(model);
    StatusFixture status(filled);

    OverviewView::Sources sources;
    sources.status = status.status.get();
    sources.alertRule = [] { return StorageAlertRule::defaultRule(); };
    // The rule stays the same during the run, so there is nothing to report to the observer.
    sources.observeAlertRule = [](QObject *, std::function<void()>) {};
    sources.revealFile = [](const QString &) {};
    auto *page = new OverviewView(model, sources);
    Backdrop backdrop(page);
    backdrop.show();
    if (filled) {
        // Let both readings and the file search land.
        for (int i = 0; i < 200 && !(status.status->cpu() && status.status->largestLoaded()); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }
    // Pending updates are applied before the save, or the picture could lag behind the readings.
    page->flush();
    return ctx.save(backdrop, name);
}

} // namespace

VELLUMO_SNAPSHOTS(overview)
{
    bool ok = render(ctx, false, true, QStringLiteral("overview-fresh-start"));
    // The render is called before "&& ok", so the filled page is still saved if the fresh one
    // failed.
    ok = render(ctx, true, false, QStringLiteral("overview-filled")) && ok;
    return ok;
}
