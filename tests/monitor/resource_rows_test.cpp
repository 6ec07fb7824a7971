// Rates, rows, order and the quit rule, over samples made up in memory.
#include "PlatformProfile.h"
#include "ResourceMonitor.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// The user id that the rows are judged against. It is passed in, so the id of the account running
// the tests plays no part.
constexpr quint32 kUser = 501;

// The default start time is the same in each call, so two readings with one pid count as the same
// process unless a test says otherwise. The parent stays at its default and is set afterwards
// where it matters.
ProcessReading reading(qint32 pid, const QString &path, quint64 cpuNs = 0, quint64 rss = 1000, qint32 threads = 1,
                       quint32 uid = kUser, quint64 started = 1000)
{
    return ProcessReading{pid, started, path, cpuNs, rss, threads, uid};
}

// Without ticks the sample looks like one whose host figures could not be read. Uptime is in
// seconds, and rates divide by its difference.
ResourceSample sampleAt(double uptime, QList<ProcessReading> processes, QList<quint32> ticks = {})
{
    ResourceSample s;
    s.uptime = uptime;
    s.processes = std::move(processes);
    s.cpuTicks = std::move(ticks);
    return s;
}

// The pointer leads into the given list, so the list has to outlive it and stay unchanged. A
// missing id gives null, which callers check before reading a field.
const ResourceRow *rowWithID(const QList<ResourceRow> &rows, const QString &id)
{
    for (const ResourceRow &r : rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Builds a row directly for the sorting test, without going through samples.
ResourceRow row(const QString &id, const QString &name, std::optional<double> cpu, quint64 memory = 0, qint64 threads = 0)
{
    ResourceRow r;
    r.id = id;
    r.name = name;
    r.path = id;
    r.cpu = cpu;
    r.memory = memory;
    r.threads = threads;
    return r;
}

// Reduces rows to their ids, so an order can be compared and printed as plain strings.
QStringList ids(const QList<ResourceRow> &rows)
{
    QStringList out;
    for (const ResourceRow &r : rows)
        out.append(r.id);
    return out;
}

} // namespace

// The first path holds two bundles, and the outer one wins, which later groups helpers with their
// application.
TEST(ResourceMonitor, BundlePathIsTheOutermostBundle)
{
    // The extension matches in any case but comes out as .app, so Tool.APP and Tool.app share one
    // key. Something has to follow the bundle in the path, and the dot is needed: a folder called
    // myapp is no bundle.
    const struct {
        const char *path;
        std::optional<QString> bundle;
    } cases[] = {
        {"/Applications/Studio.app/Contents/Applications/Viewer.app/Contents/MacOS/Viewer", "/Applications/Studio.app"},
        {"/Users/me/Tools/Tool.APP/Contents/MacOS/Tool", "/Users/me/Tools/Tool.app"},
        {"/opt/Editor.App/bin/editor", "/opt/Editor.app"},
        {"/usr/libexec/agent", std::nullopt},
        {"/Applications/Studio.app", std::nullopt}, // the bundle itself, not a file inside it
        {"/srv/myapp/run", std::nullopt},
        {"Process 4242", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reading(1, c.path).bundlePath(), c.bundle) << c.path;
}

TEST(ResourceMonitor, FirstSampleHasNoRatesButFillsTheRest)
{
    // The readings are not in pid order, so the row is looked up by its id and not by its place.
    const auto now = sampleAt(10, {reading(7, "/usr/bin/tool", 5'000'000'000, 4096, 3), reading(3, "/bin/sh", 1, 100, 1)},
                              {1, 2, 3, 4});
    // A rate needs two samples. The ticks are present here, so the missing earlier sample is the
    // only reason for no value.
    EXPECT_FALSE(ResourceMonitor::systemCPU(now, std::nullopt));
    const auto rows = ResourceMonitor::rows(now, std::nullopt, false, kUser);
    ASSERT_EQ(rows.size(), 2);
    const ResourceRow *tool = rowWithID(rows, "7");
    ASSERT_TRUE(tool);
    // Absent, not 0: a process with 5 seconds of CPU time behind it must not be shown as idle.
    EXPECT_FALSE(tool->cpu);
    EXPECT_EQ(tool->memory, 4096u);
    EXPECT_EQ(tool->threads, 3);
    EXPECT_EQ(tool->pids, QList<qint32>{7});
    EXPECT_EQ(tool->name, "tool");
    EXPECT_EQ(tool->path, "/usr/bin/tool");
    EXPECT_TRUE(tool->userOwned);
}

// A rate is the CPU time gained over the uptime gained, as a percentage of one core. From 1 to 3
// seconds of CPU in 2 seconds of uptime is 100 percent, and 1 to 5 seconds is 200, so values above
// 100 are normal.
TEST(ResourceMonitor, PerProcessRatesAndWhenTheyAreAbsent)
{
    // Previous at uptime 100; each case gives the current reading of pid 9 and the current uptime.
    const ProcessReading before = reading(9, "/usr/bin/worker", 1'000'000'000, 1, 1, kUser, 555);
    // A rate is left out when the two readings cannot belong together. Start 556 in place of 555
    // means that the pid went to another process. Equal uptimes would divide by zero, and CPU time
    // that fell by a single nanosecond would wrap, being unsigned.
    const struct {
        const char *what;
        ProcessReading now;
        double uptime;
        std::optional<double> cpu;
    } cases[] = {
        {"one core for 2 s", reading(9, "/usr/bin/worker", 3'000'000'000, 1, 1, kUser, 555), 102, 100.0},
        {"two cores", reading(9, "/usr/bin/worker", 5'000'000'000, 1, 1, kUser, 555), 102, 200.0},
        {"idle", reading(9, "/usr/bin/worker", 1'000'000'000, 1, 1, kUser, 555), 102, 0.0},
        {"pid reused", reading(9, "/usr/bin/worker", 3'000'000'000, 1, 1, kUser, 556), 102, std::nullopt},
        {"same uptime", reading(9, "/usr/bin/worker", 3'000'000'000, 1, 1, kUser, 555), 100, std::nullopt},
        {"clock went back", reading(9, "/usr/bin/worker", 3'000'000'000, 1, 1, kUser, 555), 99, std::nullopt},
        {"cpu time went down", reading(9, "/usr/bin/worker", 999'999'999, 1, 1, kUser, 555), 102, std::nullopt},
    };
    const auto previous = sampleAt(100, {before});
    for (const auto &c : cases) {
        const auto rows = ResourceMonitor::rows(sampleAt(c.uptime, {c.now}), previous, false, kUser);
        ASSERT_EQ(rows.size(), 1) << c.what;
        if (c.cpu) {
            // Stops before the next line reads an optional that holds nothing.
            ASSERT_TRUE(rows[0].cpu) << c.what;
            EXPECT_DOUBLE_EQ(*rows[0].cpu, *c.cpu) << c.what;
        } else {
            EXPECT_FALSE(rows[0].cpu) << c.what;
        }
    }
    // A process that was not there before has no rate either.
    const auto fresh = ResourceMonitor::rows(sampleAt(102, {reading(10, "/usr/bin/new", 5)}), previous, false, kUser);
    // The pid has no earlier reading, so its whole CPU time must not be counted as spent in the
    // last interval.
    EXPECT_FALSE(fresh[0].cpu);
}

// With the flag set, processes are gathered by outermost bundle and their figures added up. The
// agent lies in no bundle and gets no row, which leaves two of four processes' groups.
TEST(ResourceMonitor, ApplicationRowsGroupHelpersOfTheOutermostBundle)
{
    const QString studio = "/Applications/Studio.app/Contents/MacOS/Studio";
    const QString viewer = "/Applications/Studio.app/Contents/Applications/Viewer.app/Contents/MacOS/Viewer";
    // Tool is missing from this sample, which later leaves its row without a rate.
    const auto previous = sampleAt(50, {reading(30, studio, 0), reading(12, viewer, 0), reading(40, "/usr/libexec/agent")});
    const auto current = sampleAt(52, {
                                          reading(30, studio, 1'000'000'000, 100, 4),
                                          reading(12, viewer, 500'000'000, 50, 2),
                                          reading(40, "/usr/libexec/agent", 0, 10, 1),
                                          reading(41, "/Users/me/Tool.APP/Contents/MacOS/tool", 0, 7, 1, 0),
                                      });
    const auto apps = ResourceMonitor::rows(current, previous, true, kUser);
    ASSERT_EQ(apps.size(), 2);
    const ResourceRow *s = rowWithID(apps, "/Applications/Studio.app");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "Studio");
    EXPECT_EQ(s->path, "/Applications/Studio.app");
    // The pids are sorted, while the identities on the next line keep the order of the readings,
    // with 30 before 12.
    EXPECT_EQ(s->pids, (QList<qint32>{12, 30}));
    EXPECT_EQ(s->processes, (QList<ProcessIdentity>{{30, 1000}, {12, 1000}}));
    ASSERT_TRUE(s->cpu);
    // The two processes gained 1.0 and 0.5 seconds of CPU in 2 seconds: 1.5 / 2 is 75 percent.
    EXPECT_DOUBLE_EQ(*s->cpu, 75.0);
    EXPECT_EQ(s->memory, 150u);
    EXPECT_EQ(s->threads, 6);
    EXPECT_TRUE(s->userOwned);

    // The viewer's parent is not inside the bundle: both are asked by a quit.
    EXPECT_EQ(s->topProcesses, s->processes);

    const ResourceRow *tool = rowWithID(apps, "/Users/me/Tool.app");
    ASSERT_TRUE(tool);
    // The name comes from the bundle, not from the executable, which is written with a small t.
    EXPECT_EQ(tool->name, "Tool");
    EXPECT_FALSE(tool->cpu); // new since the previous sample
    // Its process was given user id 0, which is not the user asked for.
    EXPECT_FALSE(tool->userOwned);

    // Without the flag every process is its own row, keyed by its pid.
    const auto processes = ResourceMonitor::rows(current, previous, false, kUser);
    EXPECT_EQ(processes.size(), 4);
    const ResourceRow *agent = rowWithID(processes, "40");
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->name, "agent");
    ASSERT_TRUE(agent->cpu);
    // The agent was seen in both samples and used no CPU, so its rate is a real 0 and not absent.
    EXPECT_DOUBLE_EQ(*agent->cpu, 0.0);
}

// A process is at the top when its parent is not a member of the same application. Asking those is
// meant to be enough, as helpers hang below them.
TEST(ResourceMonitor, AQuitAsksOnlyTheTopProcessesOfAnApplication)
{
    const QString studio = "/Applications/Studio.app/Contents/MacOS/Studio";
    const QString helper = "/Applications/Studio.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper";
    // Sets the parent after the fact, because the shared helper does not take one.
    const auto child = [](qint32 pid, const QString &path, qint32 parent) {
        ProcessReading r = reading(pid, path);
        r.parentPid = parent;
        return r;
    };
    // In pid order, as the table is read: helpers may come before the process that started them.
    const auto current = sampleAt(52, {child(8, helper, 30), child(30, studio, 1), child(31, helper, 30),
                                       child(32, helper, 31), child(40, "/usr/bin/sh", 30), child(41, helper, 40),
                                       child(50, studio, 2), child(60, helper, 60)});
    const auto apps = ResourceMonitor::rows(current, std::nullopt, true, kUser);
    ASSERT_EQ(apps.size(), 1);
    // Eight processes were given. The shell lies outside the bundle and is left out, although an
    // application process started it.
    EXPECT_EQ(apps[0].processes.size(), 7);
    // Processes 8, 31 and 32 have a parent in the bundle and drop out. Process 41 stays because
    // its direct parent is the shell; ancestors further up are not looked at. The parent of 50 is
    // not in the sample, and 60 names itself as parent, which must not make it vanish.
    EXPECT_EQ(apps[0].topProcesses, (QList<ProcessIdentity>{{30, 1000}, {41, 1000}, {50, 1000}, {60, 1000}}));
    // A row of one process is its own top.
    const auto processes = ResourceMonitor::rows(current, std::nullopt, false, kUser);
    for (const ResourceRow &row : processes)
        EXPECT_EQ(row.topProcesses, row.processes) << qPrintable(row.id);
}

TEST(ResourceMonitor, OneMemberWithoutRateLeavesTheApplicationWithout)
{
    // Both paths share the outermost bundle Mail.app, so they form one row although the helper
    // sits in a bundle of another kind.
    const QString main = "/Applications/Mail.app/Contents/MacOS/Mail";
    const QString helper = "/Applications/Mail.app/Contents/XPCServices/Helper.xpc/Contents/MacOS/Helper";
    const auto previous = sampleAt(1, {reading(5, main, 0, 1, 1, kUser, 10), reading(6, helper, 0, 1, 1, kUser, 10)});
    // pid 6 now belongs to another process.
    const auto current = sampleAt(3, {reading(5, main, 100, 1, 1, kUser, 10), reading(6, helper, 100, 1, 1, kUser, 99)});
    const auto rows = ResourceMonitor::rows(current, previous, true, kUser);
    ASSERT_EQ(rows.size(), 1);
    // The first member does have a rate. Showing it alone would pass off a part as the whole, so
    // the sum is absent as soon as one member's rate is.
    EXPECT_FALSE(rows[0].cpu);
}

// Measured against the first reading, the gain is 0.5 seconds in 1 second, or 50 percent. Had the
// second reading replaced it, the result would be 150.
TEST(ResourceMonitor, PreviousSampleWithRepeatedPidKeepsItsFirstReading)
{
    const auto previous = sampleAt(1, {reading(5, "/bin/a", 1'000'000'000), reading(5, "/bin/a", 0)});
    const auto rows = ResourceMonitor::rows(sampleAt(2, {reading(5, "/bin/a", 1'500'000'000)}), previous, false, kUser);
    ASSERT_TRUE(rows[0].cpu);
    EXPECT_DOUBLE_EQ(*rows[0].cpu, 50.0);
}

// The name is the last part of the path, cut at its last dot. That takes .11 off python3.11, too.
// A leading dot does not count, as nothing would be left, and a name without a dot stays whole.
TEST(ResourceMonitor, NamesDropTheLastExtension)
{
    const struct {
        const char *path;
        const char *name;
    } cases[] = {
        {"/Library/Agents/com.example.Agent.Worker", "com.example.Agent"},
        {"Process 4242", "Process 4242"},
        {"/usr/bin/python3.11", "python3"},
        {"/home/me/.hidden", ".hidden"},
        {"/usr/bin/my tool", "my tool"},
    };
    for (const auto &c : cases) {
        // The pid matches the made-up path in the second case; for the other cases it has no
        // meaning.
        const auto rows = ResourceMonitor::rows(sampleAt(1, {reading(4242, c.path)}), std::nullopt, false, kUser);
        EXPECT_EQ(rows[0].name, c.name) << c.path;
    }
}

// Ticks come as user, system, idle and nice. In the first case they grow by 10, 10, 60 and 20, so
// 40 of 100 are busy. The counters are 32 bits wide and may wrap: from 0xFFFFFFF0 to 0x10 is 32
// ticks and from 0xFFFFFFFF to 0x1F is 32 as well, which gives 50 percent.
TEST(ResourceMonitor, SystemCPU)
{
    const struct {
        const char *what;
        QList<quint32> before;
        QList<quint32> after;
        // Absent when the total did not move, since there is nothing to divide by, or when either
        // list does not hold exactly four counters.
        std::optional<double> cpu;
    } cases[] = {
        {"partly busy", {100, 100, 100, 100}, {110, 110, 160, 120}, 40.0},
        {"nice counts as busy", {0, 0, 0, 0}, {0, 0, 50, 50}, 50.0},
        {"all idle", {5, 5, 5, 5}, {5, 5, 105, 5}, 0.0},
        {"wrapped counters", {0xFFFFFFF0u, 0, 0xFFFFFFFFu, 0}, {0x10u, 0, 0x1Fu, 0}, 50.0},
        {"nothing elapsed", {1, 2, 3, 4}, {1, 2, 3, 4}, std::nullopt},
        {"previous unreadable", {}, {1, 2, 3, 4}, std::nullopt},
        {"current unreadable", {1, 2, 3, 4}, {}, std::nullopt},
        {"wrong count", {1, 2, 3}, {4, 5, 6}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto cpu = ResourceMonitor::systemCPU(sampleAt(2, {}, c.after), sampleAt(1, {}, c.before));
        // Once both sides are known to agree on having a value, the comparison below may read
        // both.
        ASSERT_EQ(cpu.has_value(), c.cpu.has_value()) << c.what;
        if (cpu) {
            EXPECT_DOUBLE_EQ(*cpu, *c.cpu) << c.what;
        }
    }
}

// Ties in the chosen column fall back to the name and then to the id. The rows have ties at each
// level: two at 5.0 with different names, and two called same that differ only in their ids.
TEST(ResourceMonitor, SortOrdersByColumnThenNameThenID)
{
    // Names compare without regard to case, so beta comes before Gamma, and numbers inside them by
    // value, so file2 comes before file10.
    const QList<ResourceRow> rows = {
        row("30", "beta", 5.0, 300, 2),  row("31", "alpha", std::nullopt, 100, 9),
        row("32", "Gamma", 5.0, 200, 2), row("4", "file10", 1.0, 300, 1),
        row("5", "file2", 1.0, 50, 1),   row("21", "same", 2.0, 10, 1),
        row("12", "same", 2.0, 10, 1),
    };
    using C = ResourceSort::Column;
    // Direction applies to the chosen column only. With CPU descending, 12 still comes before 21,
    // and even with names descending equal names keep rising ids. A missing rate counts as lowest:
    // last when descending, first when ascending.
    const struct {
        C column;
        bool ascending;
        QStringList order;
    } cases[] = {
        {C::cpu, false, {"30", "32", "12", "21", "5", "4", "31"}},
        {C::cpu, true, {"31", "5", "4", "12", "21", "30", "32"}},
        {C::name, true, {"31", "30", "5", "4", "32", "12", "21"}},
        {C::name, false, {"12", "21", "32", "4", "5", "30", "31"}},
        {C::memory, false, {"30", "4", "32", "31", "5", "12", "21"}},
        {C::threads, true, {"5", "4", "12", "21", "30", "32", "31"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(ResourceMonitor::sort(rows, {c.column, c.ascending})), c.order)
            << int(c.column) << " ascending " << c.ascending;
}

TEST(ResourceMonitor, SelectingAColumn)
{
    using C = ResourceSort::Column;
    // The order of the list is checked too, not just its members.
    EXPECT_EQ(ResourceSort::allColumns(), (QList<C>{C::name, C::cpu, C::memory, C::threads}));
    // A fresh sort puts the busiest rows first.
    const ResourceSort start;
    EXPECT_EQ(start, (ResourceSort{C::cpu, false}));
    // Choosing the current column turns its direction round. Choosing another one starts with that
    // column's own direction, ascending for the name and descending for the figures, whatever the
    // direction was before. So memory ascending followed by threads gives threads descending.
    const struct {
        ResourceSort from;
        C chosen;
        ResourceSort to;
    } cases[] = {
        {{C::cpu, false}, C::cpu, {C::cpu, true}},       {{C::cpu, true}, C::cpu, {C::cpu, false}},
        {{C::cpu, false}, C::name, {C::name, true}},     {{C::name, true}, C::memory, {C::memory, false}},
        {{C::memory, true}, C::threads, {C::threads, false}}, {{C::threads, false}, C::cpu, {C::cpu, false}},
    };
    for (const auto &c : cases) {
        ResourceSort s = c.from;
        s.select(c.chosen);
        EXPECT_EQ(s, c.to) << int(c.from.column) << " -> " << int(c.chosen);
    }
}

// A row may be quit only if it belongs to the user, does not hold this application's own process,
// has a real path and matches nothing on the platform's list. The cases below go through these
// conditions one at a time.
TEST(ResourceMonitor, QuitRule)
{
    const QStringList mac = PlatformProfile::macOS("/Users/me").neverQuitPrefixes;
    // The whole of /usr/ is on this list, which is why a tool under /usr/local/bin can be quit by
    // the Linux rule but not by this one.
    EXPECT_EQ(mac, (QStringList{"/System/Library/", "/System/iOSSupport/", "/usr/", "/sbin/", "/bin/", "/Library/Apple/"}));
    const QStringList linux = PlatformProfile::linux("/home/me").neverQuitPrefixes;
    const qint32 own = 777;

    // The defaults describe a row that passes the conditions on owner and process, so in most
    // cases the path alone decides.
    const auto make = [](const QString &path, QList<qint32> pids = {10}, bool userOwned = true) {
        ResourceRow r;
        r.id = path;
        r.path = path;
        r.pids = std::move(pids);
        r.userOwned = userOwned;
        return r;
    };
    // Each case carries one answer for each platform's list. They part where a path means
    // something on only one of them: a window manager in the home folder is protected on Linux,
    // where it is known by name, but is an ordinary program by the macOS list.
    const struct {
        const char *what;
        ResourceRow row;
        bool macOS;
        bool linux;
    } cases[] = {
        {"an application", make("/Applications/Editor.app"), true, true},
        {"own tool under /usr/local/bin", make("/usr/local/bin/mytool"), false, true},
        {"system daemon", make("/usr/libexec/secd"), false, false},
        {"systemd user manager", make("/usr/lib/systemd/systemd"), false, false},
        {"display server", make("/usr/lib/xorg/Xorg"), false, false},
        {"message bus", make("/usr/bin/dbus-daemon"), false, false},
        {"audio", make("/usr/bin/pipewire"), false, false},
        {"sbin", make("/usr/sbin/cupsd"), false, false},
        {"a user's program in /usr/bin", make("/usr/bin/python3.11"), false, true},
        {"system library", make("/System/Library/CoreServices/Dock.app"), false, false},
        {"Apple library", make("/Library/Apple/usr/bin/tool"), false, false},
        {"unreadable path", make("Process 4242"), false, false},
        {"holds the application itself", make("/Applications/Vellumo.app", {10, own}), false, false},
        {"one member of another user", make("/Applications/Editor.app", {10, 11}, false), false, false},
        {"home tool", make("/home/me/bin/tool"), true, true},
        // The session's own programs, matched exactly: a user's program that merely starts with
        // one's name stays quittable.
        {"a user's nested X server", make("/usr/bin/Xephyr"), false, true},
        // Virtual X servers: a remote or headless session (this app's, perhaps) runs on them.
        {"a virtual X server", make("/usr/bin/Xvfb"), false, false},
        {"a VNC X server", make("/usr/bin/Xvnc"), false, false},
        {"a TigerVNC X server", make("/usr/bin/Xtigervnc"), false, false},
        {"an older VNC X server", make("/usr/bin/Xvnc4"), false, false},
        {"a program named like a compositor", make("/usr/bin/swaybg"), false, true},
        {"plasma startup", make("/usr/bin/startplasma-x11"), false, false},
        // The session's programs are known by name wherever they were installed.
        {"a window manager built into /usr/local", make("/usr/local/bin/openbox"), false, false},
        {"a window manager copied into the home", make("/home/me/.local/bin/jwm"), true, false},
        {"a portal backend elsewhere", make("/opt/portals/xdg-desktop-portal-gtk"), true, false},
        {"a program whose name ends like one", make("/home/me/bin/myopenbox"), true, true},
        {"a program in a folder named like one", make("/home/me/openbox/tool"), true, true},
    };
    // Window managers, desktops and session services, wherever distributions put them.
    for (const char *path :
         {"/usr/bin/X", "/usr/bin/Xorg", "/usr/bin/i3", "/usr/bin/openbox", "/usr/bin/awesome", "/usr/bin/cinnamon",
          "/usr/bin/marco", "/usr/bin/budgie-wm", "/usr/bin/xfce4-panel", "/usr/bin/xfdesktop", "/usr/bin/jwm",
          "/usr/bin/fluxbox", "/usr/bin/icewm", "/usr/bin/xmonad", "/usr/bin/dwm", "/usr/bin/bspwm", "/usr/bin/mutter",
          "/usr/bin/metacity", "/usr/bin/labwc", "/usr/bin/wayfire", "/usr/bin/river",
          "/usr/bin/gnome-keyring-daemon", "/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gtk",
          "/usr/lib/xdg-desktop-portal", "/usr/lib/xdg-desktop-portal-kde", "/usr/bin/xdg-desktop-portal",
          "/usr/bin/xdg-desktop-portal-wlr", "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"})
        EXPECT_FALSE(ResourceMonitor::canQuit(make(QString::fromLatin1(path)), own, linux)) << path;
    // Folders end in "/" and hold everything below; any other entry is one program.
    for (const QString &entry : linux) {
        // An entry without a leading slash could not match a program by its full path.
        EXPECT_TRUE(entry.startsWith(QLatin1Char('/'))) << qPrintable(entry);
        if (!entry.endsWith(QLatin1Char('/'))) {
            // A single-program entry must match the program itself, and the next line makes sure
            // it does not act as a prefix: with -mine added, the name belongs to some other
            // program, which may be quit.
            EXPECT_FALSE(ResourceMonitor::canQuit(make(entry), own, linux)) << qPrintable(entry);
            EXPECT_TRUE(ResourceMonitor::canQuit(make(entry + QStringLiteral("-mine")), own, linux)) << qPrintable(entry);
        }
    }
    for (const auto &c : cases) {
        EXPECT_EQ(ResourceMonitor::canQuit(c.row, own, mac), c.macOS) << c.what;
        EXPECT_EQ(ResourceMonitor::canQuit(c.row, own, linux), c.linux) << c.what;
        // Called without a list, the rule has to give the same answers as with the Linux one.
        EXPECT_EQ(ResourceMonitor::canQuit(c.row, own), c.linux) << c.what;
    }
}

TEST(ResourceMonitor, IdentitiesCompareAndHashBothFields)
{
    // The two equal values are separate objects, and each of the others differs from them in
    // exactly one field.
    const ProcessIdentity a{5, 100}, b{5, 100}, otherStart{5, 101}, otherPid{6, 100};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, otherStart);
    EXPECT_NE(a, otherPid);
    // Equal values must hash alike, or a set could keep both. Different values may share a hash,
    // so nothing is asked of them here.
    EXPECT_EQ(qHash(a), qHash(b));
    // Four values go in and the repeated one collapses. A comparison by pid alone would leave two,
    // which would confuse a process with a later one that was given its pid.
    const QSet<ProcessIdentity> set{a, b, otherStart, otherPid};
    EXPECT_EQ(set.size(), 3);
}
