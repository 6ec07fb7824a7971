// The activity page with fixture readings, live and paused.
#include "ActivityModel.h"
#include "ActivityChart.h"
#include "ActivityView.h"
#include "TipOverlay.h"
#include "ShellServices.h"
#include "SnapshotSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A small machine: a few applications with helpers and some plain processes.
ResourceSample fixtureReading(int tick, bool hostile = false)
{
    struct P {
        qint32 pid;
        const char *path;
        quint64 cpuPerTick; // nanoseconds of CPU per 2 s
        quint64 rss;
        qint32 threads;
    };
    static const P processes[] = {
        {101, "/Applications/Mail.app/Contents/MacOS/Mail", 90'000'000, 310'000'000, 24},
        {102, "/Applications/Mail.app/Contents/XPCServices/Web.xpc/Contents/MacOS/Web", 40'000'000, 120'000'000, 9},
        {201, "/Applications/Safari.app/Contents/MacOS/Safari", 420'000'000, 820'000'000, 41},
        {202, "/Applications/Safari.app/Contents/Helpers/Renderer", 260'000'000, 540'000'000, 18},
        {203, "/Applications/Safari.app/Contents/Helpers/Networking", 30'000'000, 60'000'000, 7},
        {301, "/Applications/Xcode.app/Contents/MacOS/Xcode", 1'100'000'000, 2'400'000'000, 63},
        {401, "/Applications/Music.app/Contents/MacOS/Music", 12'000'000, 190'000'000, 15},
        {501, "/Applications/A very long application name that does not fit.app/Contents/MacOS/Long", 2'000'000,
         40'000'000, 3},
        {601, "/usr/sbin/cupsd", 1'000'000, 8'000'000, 3},
        {602, "/home/user/.local/bin/sync-daemon", 5'000'000, 22'000'000, 4},
    };
    // Programs whose names would act if shown as they are.
    static const P hostileProcesses[] = {
        {701, "/home/user/bin/\u202Egnp.exe", 700'000'000, 900'000'000, 5},
        {702, "/Applications/\u202Eppa.Notes.app/Contents/MacOS/Notes", 500'000'000, 700'000'000, 6},
        {703, "/home/user/bin/two\nlines", 300'000'000, 500'000'000, 2},
        {704, "/home/user/bin/\u05e2\u05d1\u05e8\u05d9\u05ea\u202Efdp.exe", 200'000'000, 300'000'000, 3},
        {705, "/home/user/\u2067x\u2069/tab\there", 100'000'000, 200'000'000, 1},
    };
    ResourceSample s;
    // One tick stands for two seconds, here and in the processor times below. The reading depends
    // on the tick alone, so every run draws the same picture.
    s.uptime = 5000 + tick * 2;
    // Processor time is a running total, so use follows from the difference between two readings:
    // 420'000'000 ns more in 2 s is 21 % of one core. The start value is the same in each reading
    // of a process, so it stays recognisable from one tick to the next.
    for (const P &p : processes)
        s.processes.append(ProcessReading{p.pid, 1'700'000'000'000'000ULL + quint64(p.pid), QString::fromUtf8(p.path),
                                          p.cpuPerTick * quint64(tick), p.rss, p.threads, 501});
    if (hostile)
        for (const P &p : hostileProcesses)
            s.processes.append(ProcessReading{p.pid, 1'700'000'000'000'000ULL + quint64(p.pid), QString::fromUtf8(p.path),
                                              p.cpuPerTick * quint64(tick), p.rss, p.threads, 501});
    // Busy share wandering between about 10 % and 45 %.
    static const int busy[] = {12, 18, 25, 31, 44, 38, 22, 15, 19, 27, 35, 29, 17, 11, 24, 33};
    quint32 busyTicks = 0;
    for (int i = 0; i <= tick; ++i)
        busyTicks += quint32(busy[i % 16] * 8);
    // The counters are running totals of 800 per tick, and the fixture adds the busy figure times
    // 8. At tick 1 that is 96 + 144 = 240 busy and 1360 for the rest. The step from tick 0 is 144
    // of 800, or 18 %.
    s.cpuTicks = {busyTicks, 0, quint32((tick + 1) * 800) - busyTicks, 0};
    s.activeMemory = 9'400'000'000ULL;
    s.unreadable = 3;
    return s;
}

} // namespace

VELLUMO_SNAPSHOTS(activity)
{
    // Shared by the sampler and the clock, so the displayed time moves on by two seconds with each
    // reading.
    auto tick = std::make_shared<int>(0);
    ActivityModel::Services services;
    services.sample = [tick](std::stop_token) { return fixtureReading((*tick)++); };
    // The pause is cut to one turn of the event loop, so a minute of readings takes moments. With
    // the context given, Qt drops the call if that object is destroyed first.
    services.sleep = [](std::chrono::milliseconds, QObject *context, std::function<void()> then) {
        QTimer::singleShot(0, context, std::move(then));
    };
    services.now = [tick] { return QDateTime(QDate(2026, 3, 14), QTime(9, 41, 0)).addSecs(*tick * 2); };
    services.frontmostPid = [] { return std::optional<qint32>(201); };
    services.userID = 501;
    auto *model = new ActivityModel(services);

    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, ThemeColors::fallback().bottom);
    frame.setPalette(palette);
    auto *layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(28, 24, 28, 24);
    ActivityView::Environment env;
    env.accent = [] { return ThemeColors::fallback().accent; };
    env.physicalMemory = 17'179'869'184ULL;
    env.ownPid = 1;
    auto *view = new ActivityView(model, env, &frame);
    layout->addWidget(view);
    frame.resize(1000, 820);
    frame.show();

    // Live: a minute of history.
    QElapsedTimer waited;
    waited.start();
    // Thirty readings of two seconds make up the minute. The limit of ten real seconds keeps a
    // stalled model from hanging the run.
    while (model->history().size() < 30 && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    bool ok = true;
    // Stopped before the refresh, so no further reading can change the page between the pictures.
    model->stop();
    view->refreshNow();
    // The save stands on the left of &&, so it runs even after an earlier one failed. One bad
    // picture does not cost the others.
    ok = ctx.save(frame, QStringLiteral("activity-live")) && ok;
    // The chart's tip over a point.
    TipOverlay::setAnimated(false);
    // The plot area is read after the page was shown and saved, when its layout is settled. The
    // tip is placed at 40 % of the plot's width, and animation is off so that it is complete in
    // the picture.
    const QRectF plot = view->chart()->plotArea();
    view->chart()->hoverChanged(QPoint(int(plot.left() + plot.width() * 0.4), 30));
    ok = ctx.save(frame, QStringLiteral("activity-live-tip")) && ok;
    // Ends the hover, so the tip does not stay on the next picture.
    view->chart()->hoverChanged(std::nullopt);

    model->setPaused(true);
    model->setAppsOnly(false);
    model->setSort({ResourceSort::Column::memory, false});
    view->refreshNow();
    ok = ctx.save(frame, QStringLiteral("activity-paused-processes")) && ok;

    // Names that would act if shown as they are: each on one line, its extension in place.
    *tick = 0;
    // Both models use the same counter. The first one is stopped by now, so only the new one moves
    // it on from zero.
    services.sample = [tick](std::stop_token) { return fixtureReading((*tick)++, true); };
    auto *hostileModel = new ActivityModel(services);
    auto *hostileView = new ActivityView(hostileModel, env, &frame);
    delete layout->replaceWidget(view, hostileView); // the old item is ours
    // Replacing a widget in a layout neither hides nor deletes it. The old page stays a child of
    // the frame and would be painted along with the new one.
    view->hide();
    hostileView->show();
    waited.restart();
    // Three readings are enough here: use needs the difference between two, and no long chart is
    // wanted.
    while (hostileModel->history().size() < 3 && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    hostileModel->stop();
    // Some of these programs are not in an application bundle, so the list has to include plain
    // processes.
    hostileModel->setAppsOnly(false);
    hostileView->refreshNow();
    ok = ctx.save(frame, QStringLiteral("activity-hostile-names")) && ok;
    return ok;
}
