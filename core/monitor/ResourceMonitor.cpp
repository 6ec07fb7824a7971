/*
 * Turns readings from a proc folder into per-process or per-application rows, and sends quit
 * signals to the processes behind them. A caller takes a sample, keeps it, and passes it back
 * beside the next one, because the CPU rates are differences between two samples. rows() groups
 * the readings and fills in what canQuit() and a polite quit need later, and sort() orders the
 * result. Quitting runs from a row's identities through terminate(), then waitForExit() and a
 * second terminate() in endLeftovers(). Pid and start time travel together throughout, so that a
 * pid the kernel has handed out again is not mistaken for the process that was sampled.
 */
#include "ResourceMonitor.h"

#include "Cancellation.h"
#include "Paths.h"
#include "PlatformProfile.h"
#include "ProcReader.h"
#include "TextOrder.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

std::optional<QString> ProcessReading::bundlePath() const
{
    static const QString marker = QStringLiteral(".app/");
    // The first match is the outermost bundle: "/opt/A.app/lib/B.app/run" gives "/opt/A.app", so
    // helpers nested inside a bundle share the row of the application around them. The slash in
    // the marker keeps a file merely ending in ".app" from counting as a folder.
    const qsizetype at = path.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    return path.left(at) + QStringLiteral(".app");
}

void ResourceSort::select(Column chosen)
{
    if (chosen == column) {
        ascending = !ascending;
        return;
    }
    column = chosen;
    ascending = chosen == Column::name;
}

namespace ResourceMonitor {

namespace {

QString displayName(const QString &path)
{
    QString name = Paths::lastComponent(path);
    const QString ext = Paths::extension(name);
    // The extra character is the dot: "Foo.app" with extension "app" loses four characters and
    // becomes "Foo".
    if (!ext.isEmpty())
        name.chop(ext.size() + 1);
    return name;
}

// Called directly: this C library declares the wrappers without C linkage.
int openPidfd(pid_t pid)
{
    // Returns a descriptor, or -1 with the reason in errno, which terminate() uses to tell a
    // process that is gone (ESRCH) from a kernel without the call (ENOSYS).
    return int(::syscall(SYS_pidfd_open, pid, 0u));
}

int sendSignal(int pidfd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

// Compares instead of subtracting, because the difference of two unsigned memory sizes would wrap
// when b is larger.
template <typename T>
int compareValues(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

ResourceSample sample(std::stop_token stop)
{
    return sample(std::move(stop), ProcReader::system());
}

// Lists the pids first and then reads them one by one, so a process may end between the two steps.
// Such a process is counted in unreadable and leaves no reading.
ResourceSample sample(std::stop_token stop, const ProcReader &reader)
{
    const std::vector<pid_t> pids = reader.pids();
    ResourceSample s;
    s.processes.reserve(qsizetype(pids.size()));
    std::string scratch;
    for (const pid_t pid : pids) {
        throwIfStopped(stop);
        const auto process = reader.process(pid, scratch);
        // The start time is half of a process's identity, so a process without one is left out
        // even when its other figures were read. An unknown boot time therefore makes every
        // process unreadable.
        const auto started = process ? reader.startTime(*process) : std::nullopt;
        if (!started) {
            ++s.unreadable;
            continue;
        }
        ProcessReading r;
        r.pid = pid;
        r.started = *started;
        const auto exe = reader.executable(pid);
        r.path = exe ? *exe : QStringLiteral("Process ") + QString::number(pid);
        r.cpuNanoseconds = reader.cpuNanoseconds(*process);
        r.residentBytes = process->residentPages * reader.pageSize();
        r.threads = process->threads;
        r.uid = process->uid;
        r.parentPid = process->parentPid;
        s.processes.append(std::move(r));
    }
    s.cpuTicks = reader.cpuTicks();
    s.activeMemory = reader.activeMemory();
    // Read after the walk, so the difference between two samples' uptimes is the time from the end
    // of one to the end of the next. rows() divides CPU time by it.
    s.uptime = ProcReader::uptime();
    return s;
}

// Works on the order user, system, idle, nice. Differences of 30, 10, 50 and 10 ticks make a total
// of 100, of which 50 are idle, so the result is 50 percent.
std::optional<double> systemCPU(const ResourceSample &current, const std::optional<ResourceSample> &previous)
{
    if (!previous || current.cpuTicks.size() != 4 || previous->cpuTicks.size() != 4)
        return std::nullopt;
    quint64 d[4];
    quint64 total = 0;
    for (int i = 0; i < 4; ++i) {
        // 32-bit differences: a counter that wrapped still gives the ticks since the last sample.
        d[i] = quint32(current.cpuTicks[i] - previous->cpuTicks[i]);
        total += d[i];
    }
    // Two samples within the same tick have no difference to divide by.
    if (total == 0)
        return std::nullopt;
    return double(total - d[2]) / double(total) * 100.0;
}

// The result can exceed 100: 1,500,000,000 ns of CPU time gained in one second is 150 percent, one
// and a half cores.
std::optional<double> cpuPercent(const ProcessReading &reading, const ProcessReading *previous, double elapsed)
{
    // A different start time means the pid was reused, and the old counter belongs to another
    // process. A counter lower than before would wrap in the unsigned subtraction. Writing the
    // test as !(elapsed > 0) rejects NaN as well as zero and negative intervals.
    if (!previous || previous->started != reading.started || !(elapsed > 0)
        || reading.cpuNanoseconds < previous->cpuNanoseconds)
        return std::nullopt;
    return double(reading.cpuNanoseconds - previous->cpuNanoseconds) / 1e9 / elapsed * 100.0;
}

QList<ResourceRow> rows(const ResourceSample &current, const std::optional<ResourceSample> &previous, bool appsOnly,
                        quint32 uid)
{
    return rows(current, previous, appsOnly, uid, ApplicationLookup());
}

// Makes one pass over the readings. Each gets a key (bundle path, application id or pid), and the
// first reading with a key creates the row and settles its name and path; later ones only add to
// its figures.
QList<ResourceRow> rows(const ResourceSample &current, const std::optional<ResourceSample> &previous, bool appsOnly,
                        quint32 uid, const ApplicationLookup &applications)
{
    // Holds pointers into the previous sample's list, which must stay unchanged while this map is
    // in use.
    QHash<qint32, const ProcessReading *> before;
    if (previous) {
        before.reserve(previous->processes.size());
        for (const ProcessReading &r : previous->processes)
            if (!before.contains(r.pid))
                before.insert(r.pid, &r);
    }
    const double elapsed = previous ? current.uptime - previous->uptime : 0;

    QList<ResourceRow> out;
    QList<QList<GroupMember>> members;
    // Maps a key to an index into out, not to a row, because appending to out can move the rows.
    // members grows in step with out, so the same index serves both.
    QHash<QString, qsizetype> groups;
    for (const ProcessReading &r : current.processes) {
        QString key;
        std::optional<ApplicationMatch> application;
        if (appsOnly) {
            if (auto bundle = r.bundlePath()) {
                key = std::move(*bundle);
            } else {
                // An empty lookup is allowed and recognises nothing, so a process outside a bundle
                // then gives no row.
                if (applications)
                    application = applications(r.path);
                if (!application)
                    continue;
                key = application->id;
            }
        } else {
            key = QString::number(r.pid);
        }
        const auto percent = cpuPercent(r, before.value(r.pid, nullptr), elapsed);

        auto slot = groups.find(key);
        if (slot == groups.end()) {
            ResourceRow row;
            row.id = key;
            row.path = application ? application->path : (appsOnly ? key : r.path);
            row.name = application ? application->name : displayName(row.path);
            // Starts as a present zero so that the first member's rate can be added to it.
            row.cpu = 0.0;
            row.userOwned = true;
            slot = groups.insert(key, out.size());
            out.append(std::move(row));
            members.append(QList<GroupMember>());
        }
        ResourceRow &row = out[*slot];
        row.pids.append(r.pid);
        // Once a member has no rate the sum stays absent, since a partial sum would understate the
        // application. Rates of 10 and 5 give 15; a third member first seen in this sample leaves
        // the row without a figure.
        if (row.cpu && percent)
            *row.cpu += *percent;
        else
            row.cpu.reset();
        row.memory += r.residentBytes;
        row.threads += r.threads;
        row.processes.append(ProcessIdentity{r.pid, r.started});
        members[*slot].append(GroupMember{ProcessIdentity{r.pid, r.started}, r.parentPid});
        // One process of another user is enough to make the whole row not the user's own, which
        // canQuit() then refuses.
        row.userOwned = row.userOwned && r.uid == uid;
    }
    for (qsizetype i = 0; i < out.size(); ++i) {
        std::sort(out[i].pids.begin(), out[i].pids.end());
        // Has to wait until all readings are grouped, because a parent may come later in the list
        // than its child.
        out[i].topProcesses = topProcesses(members[i]);
    }
    return out;
}

QList<ResourceRow> sort(QList<ResourceRow> rows, const ResourceSort &order)
{
    std::sort(rows.begin(), rows.end(), [&order](const ResourceRow &a, const ResourceRow &b) {
        int c = 0;
        switch (order.column) {
        case ResourceSort::Column::name:
            c = TextOrder::localizedStandardCompare(a.name, b.name);
            break;
        case ResourceSort::Column::cpu:
            // A missing rate ranks below a real 0 percent, so it comes last in descending order.
            c = compareValues(a.cpu.value_or(-1.0), b.cpu.value_or(-1.0));
            break;
        case ResourceSort::Column::memory:
            c = compareValues(a.memory, b.memory);
            break;
        case ResourceSort::Column::threads:
            c = compareValues(a.threads, b.threads);
            break;
        }
        // Direction applies to the chosen column only. Ties fall back to ascending name and then
        // id, which keeps equal rows from changing places between refreshes, as std::sort does not
        // preserve their order.
        if (c != 0)
            return order.ascending ? c < 0 : c > 0;
        if (const int n = TextOrder::localizedStandardCompare(a.name, b.name); n != 0)
            return n < 0;
        return TextOrder::plainCompare(a.id, b.id) < 0;
    });
    return rows;
}

bool canQuit(const ResourceRow &row, qint32 ownPid, const QStringList &neverQuitPrefixes)
{
    // A row holding the calling application's own pid is refused, or quitting it would end the
    // caller too.
    if (!row.userOwned || !row.path.startsWith(QLatin1Char('/')) || row.pids.contains(ownPid))
        return false;
    // A program is known by its name wherever it was installed (/usr/local/bin, ~/.local/bin).
    const QString name = Paths::lastComponent(row.path);
    return std::none_of(neverQuitPrefixes.begin(), neverQuitPrefixes.end(), [&](const QString &entry) {
        if (entry.endsWith(QLatin1Char('/')))
            return row.path.startsWith(entry);
        // With the entry "/usr/bin/foo", a program at "/usr/local/bin/foo" matches because "foo"
        // follows a slash; "oo" would not. The size test keeps the index passed to at() from going
        // below zero.
        return entry.endsWith(name) && entry.size() > name.size() && entry.at(entry.size() - name.size() - 1) == QLatin1Char('/');
    });
}

bool canQuit(const ResourceRow &row, qint32 ownPid)
{
    // The prefixes do not depend on the home folder.
    static const QStringList prefixes = PlatformProfile::linux(QDir::homePath()).neverQuitPrefixes;
    return canQuit(row, ownPid, prefixes);
}

// Collects all pids before testing any parent, so input order does not matter. For pids 10 (parent
// 1), 11 (parent 10) and 12 (parent 11), only 10 is returned. A process recorded as its own parent
// counts as top.
QList<ProcessIdentity> topProcesses(const QList<GroupMember> &members)
{
    QSet<qint32> pids;
    for (const GroupMember &m : members)
        pids.insert(m.identity.pid);
    QList<ProcessIdentity> top;
    for (const GroupMember &m : members) {
        if (m.parentPid == m.identity.pid || !pids.contains(m.parentPid))
            top.append(m.identity);
    }
    return top;
}

QList<qint32> terminate(const QList<ProcessIdentity> &processes, bool force)
{
    const int signal = force ? SIGKILL : SIGTERM;
    const ProcReader &reader = ProcReader::system();
    QList<qint32> failed;
    for (const ProcessIdentity &identity : processes) {
        if (identity.pid <= 0)
            continue; // never a process group or every process
        // The descriptor pins the process first; the start time then tells that it is still the
        // one identified, so a pid reused meanwhile is never signalled.
        const int fd = openPidfd(identity.pid);
        if (fd < 0 && errno == ESRCH)
            continue;
        // ENOSYS alone goes on without a descriptor, to be signalled by pid below; other errors
        // are reported as failures.
        if (fd < 0 && errno != ENOSYS) {
            failed.append(identity.pid);
            continue;
        }
        // An empty start time also compares unequal, so a process that has vanished is skipped
        // here like a reused pid.
        if (reader.startTime(identity.pid) != identity.started) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        const int rc = fd >= 0 ? sendSignal(fd, signal) : ::kill(identity.pid, signal);
        // Saved at once because close() may overwrite errno.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (rc != 0 && error != ESRCH)
            failed.append(identity.pid);
    }
    return failed;
}

bool waitForExit(const QList<ProcessIdentity> &processes, std::chrono::milliseconds limit, std::stop_token stop)
{
    const ProcReader &reader = ProcReader::system();
    // A pidfd reads as ready once its process has exited, zombie or not.
    std::vector<pollfd> running;
    const auto closeAll = [&running] {
        for (const pollfd &p : running)
            ::close(p.fd);
    };
    for (const ProcessIdentity &identity : processes) {
        if (identity.pid <= 0)
            continue;
        const int fd = openPidfd(identity.pid);
        if (fd < 0)
            continue; // gone already (or no pidfd: nothing to wait on)
        // Checked after opening, as in terminate(), so the descriptor waited on belongs to the
        // process that was identified.
        if (reader.startTime(identity.pid) != identity.started) {
            ::close(fd);
            continue;
        }
        running.push_back(pollfd{fd, POLLIN, 0});
    }
    // Measured on the steady clock, so setting the wall clock neither shortens nor extends the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // With nothing left to wait for, the result is true even when the limit is zero or a stop was
    // requested.
    while (!running.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || stop.stop_requested()) {
            closeAll();
            return false;
        }
        // Short slices, so a stop request is seen soon.
        const int n = ::poll(running.data(), nfds_t(running.size()), int(std::min<qint64>(left.count(), 100)));
        // An interrupted poll is not a failure: the entries still have revents at zero, so the
        // scan below removes none and the loop tries again.
        if (n < 0 && errno != EINTR) {
            closeAll();
            return false;
        }
        for (auto it = running.begin(); it != running.end();) {
            if (it->revents != 0) {
                ::close(it->fd);
                // erase() returns the next entry, so the iterator is not advanced here. Its
                // descriptor is closed first, because closeAll() reaches only those still in the
                // list.
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }
    return true;
}

// Sends nothing if the wait times out or is stopped, which leaves the helpers of a still running
// application alone. With an empty top list the signal goes out at once.
void endLeftovers(const QList<ProcessIdentity> &top, const QList<ProcessIdentity> &others,
                  std::chrono::milliseconds limit, std::stop_token stop)
{
    if (others.isEmpty() || !waitForExit(top, limit, stop))
        return;
    // terminate() skips those that went by themselves meanwhile, and reused pids.
    terminate(others, false);
}

} // namespace ResourceMonitor
