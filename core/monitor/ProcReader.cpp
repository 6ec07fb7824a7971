/*
 * Reads figures about processes and the system from a proc tree. Paths are resolved against one
 * directory descriptor, opened in the constructor; readFile() loads a file into a string and the
 * parsers above it pick numbers out through views. process() yields raw ticks and pages, and
 * startTime() and cpuNanoseconds() turn ticks into time with the constructor's tick rate. Failed
 * reads give an empty or zero result, while pids() throws. The boot time is cached behind a mutex.
 */
#include "ProcReader.h"

#include "Paths.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// Succeeds only when the whole text is a number that fits T: "12a", an empty text and an overflow
// all fail.
template <typename T>
bool parseNumber(std::string_view text, T &out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The number after "key" at the start of a line, skipping blanks ("MemTotal:   16 kB").
std::optional<quint64> lineValue(std::string_view text, std::string_view key)
{
    size_t at = 0;
    while (true) {
        at = text.find(key, at);
        if (at == std::string_view::npos)
            return std::nullopt;
        if (at == 0 || text[at - 1] == '\n')
            break;
        // A match in the middle of a line doesn't count; the search goes on behind it.
        at += key.size();
    }
    size_t p = at + key.size();
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    size_t end = p;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    quint64 value = 0;
    if (end == p || !parseNumber(text.substr(p, end - p), value))
        return std::nullopt;
    return value;
}

// Splits text at blanks into at most max words.
size_t words(std::string_view text, std::string_view *out, size_t max)
{
    // The words are views into text and last only as long as its buffer is unchanged. Reading
    // stops at the line break, so a short first line never borrows words from the next.
    size_t n = 0;
    size_t p = 0;
    while (n < max) {
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        if (p >= text.size() || text[p] == '\n')
            break;
        size_t end = p;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n')
            ++end;
        out[n++] = text.substr(p, end - p);
        p = end;
    }
    return n;
}

void pidFile(char *buffer, size_t size, pid_t pid, const char *name)
{
    // The longest result used here, "2147483647/status", takes 18 bytes with its terminator and
    // fits the callers' 32.
    snprintf(buffer, size, "%d/%s", int(pid), name);
}

// stat: "pid (comm) state ppid ...". The name may hold spaces, parentheses and line breaks,
// so the fields are read after the last ")".
bool parseStat(std::string_view text, ProcReader::Process &p)
{
    // In "7 (a) b) S 1 ..." the name is "a) b"; S is then field 0 and the parent, 1, is field 1.
    const size_t close = text.rfind(')');
    if (close == std::string_view::npos)
        return false;
    std::string_view fields[22];
    if (words(text.substr(close + 1), fields, 22) < 22)
        return false;
    // Counted from the state field: ppid 1, utime 11, stime 12, num_threads 17, starttime 19, rss 21.
    quint64 utime = 0, stime = 0;
    qint64 threads = 0, rss = 0, parent = 0;
    if (!parseNumber(fields[1], parent) || !parseNumber(fields[11], utime) || !parseNumber(fields[12], stime) || !parseNumber(fields[17], threads)
        || !parseNumber(fields[19], p.startTicks) || !parseNumber(fields[21], rss))
        return false;
    p.cpuTicks = utime + stime;
    // Read as signed 64-bit and clamped, so a negative value becomes 0 instead of wrapping.
    p.parentPid = qint32(std::clamp<qint64>(parent, 0, INT32_MAX));
    p.threads = qint32(std::clamp<qint64>(threads, 0, INT32_MAX));
    p.residentPages = quint64(std::max<qint64>(rss, 0));
    return true;
}

// status: "Uid:\treal\teffective\tsaved\tfilesystem".
bool parseStatusUid(std::string_view text, quint32 &uid)
{
    // The last such line: only the name, which comes first, holds outside text.
    size_t at = text.rfind("\nUid:");
    // The match begins at the line break, so step over it to the U.
    if (at != std::string_view::npos)
        ++at;
    else if (text.substr(0, 4) == "Uid:")
        at = 0;
    else
        return false;
    // Two words are enough: the second is the effective user, the one reported.
    std::string_view ids[2];
    const size_t lineEnd = text.find('\n', at);
    const std::string_view line = text.substr(at + 4, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - at - 4);
    return words(line, ids, 2) == 2 && parseNumber(ids[1], uid);
}

} // namespace

ProcReader::ProcReader(const QString &root, quint64 ticksPerSecond, quint64 pageSize) : m_root(root)
{
    // A failure doesn't throw here. The error is kept for pids() to report, and the other readers
    // find no descriptor and return nothing.
    m_dirfd = ::open(Paths::encoded(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirfd < 0)
        m_openError = errno;
    const long hz = sysconf(_SC_CLK_TCK);
    const long page = sysconf(_SC_PAGESIZE);
    // Zero means ask the system, with 100 ticks and 4096 bytes as the last resort.
    m_ticksPerSecond = ticksPerSecond ? ticksPerSecond : quint64(hz > 0 ? hz : 100);
    m_pageSize = pageSize ? pageSize : quint64(page > 0 ? page : 4096);
}

ProcReader::~ProcReader()
{
    if (m_dirfd >= 0)
        ::close(m_dirfd);
}

const ProcReader &ProcReader::system()
{
    static const ProcReader reader;
    return reader;
}

bool ProcReader::readFile(const char *relative, std::string &out, size_t limit) const
{
    out.clear();
    if (m_dirfd < 0)
        return false;
    const int fd = ::openat(m_dirfd, relative, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    size_t used = 0;
    // The string's whole capacity serves as the read buffer, so a caller that passes the same
    // string again saves allocations.
    if (out.capacity() < 4096)
        out.reserve(4096);
    out.resize(out.capacity());
    bool ok = true;
    while (true) {
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        used += size_t(n);
        // Only a read of 0 bytes marks the end, so a full buffer must grow before the next read. A
        // 5000-byte file fills 4096 bytes, then 904 of the doubled buffer. A buffer that is full
        // at limit or more is a failure.
        if (used == out.size()) {
            if (out.size() >= limit) {
                ok = false;
                break;
            }
            out.resize(out.size() * 2);
        }
    }
    ::close(fd);
    // On failure the text is emptied, so no caller parses half a file.
    out.resize(ok ? used : 0);
    return ok;
}

std::vector<pid_t> ProcReader::pids() const
{
    if (m_dirfd < 0)
        throw std::system_error(m_openError, std::generic_category(), "process list");
    // Opened anew for each call: the listing gets its own read position, and closedir() closes
    // this descriptor while m_dirfd stays open.
    const int fd = ::openat(m_dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // Saved first, because close() may change errno.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw std::system_error(error, std::generic_category(), "process list");
    }
    std::vector<pid_t> out;
    out.reserve(1024);
    while (const dirent *e = ::readdir(dir)) {
        pid_t pid = 0;
        // Skips entries that aren't processes, such as "self" and "meminfo".
        if (e->d_name[0] >= '1' && e->d_name[0] <= '9' && parseNumber(std::string_view(e->d_name), pid) && pid > 0)
            out.push_back(pid);
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<ProcReader::Process> ProcReader::process(pid_t pid, std::string &scratch) const
{
    char path[32];
    Process p;
    pidFile(path, sizeof path, pid, "stat");
    if (!readFile(path, scratch) || !parseStat(scratch, p))
        return std::nullopt;
    // The second read overwrites scratch, so stat has to be parsed before it; p holds numbers, not
    // views. A process that ends between the two reads gives no result.
    pidFile(path, sizeof path, pid, "status");
    if (!readFile(path, scratch) || !parseStatusUid(scratch, p.uid))
        return std::nullopt;
    return p;
}

std::optional<QString> ProcReader::executable(pid_t pid) const
{
    if (m_dirfd < 0)
        return std::nullopt;
    char path[32];
    pidFile(path, sizeof path, pid, "exe");
    char target[4096];
    // readlinkat() adds no terminator, so n is the only length. Kernel threads have no executable
    // and end here.
    const ssize_t n = ::readlinkat(m_dirfd, path, target, sizeof target);
    if (n <= 0)
        return std::nullopt;
    std::string_view link(target, size_t(n));
    link = link.substr(0, link.find('\0'));
    // The kernel marks an executable replaced on disk (an upgrade); keep the path it ran from.
    constexpr std::string_view deleted = " (deleted)";
    // A file's real name may end this way too, so the mark is removed only when nothing exists
    // under the full name.
    if (link.size() > deleted.size() && link.substr(link.size() - deleted.size()) == deleted) {
        struct stat st;
        const std::string full(link);
        if (::lstat(full.c_str(), &st) != 0)
            link.remove_suffix(deleted.size());
    }
    return Paths::decoded(QByteArrayView(link.data(), qsizetype(link.size())));
}

std::optional<quint64> ProcReader::startTime(const Process &process) const
{
    const auto boot = bootTime();
    if (!boot)
        return std::nullopt;
    const quint64 hz = m_ticksPerSecond;
    // Microseconds since the epoch. Whole seconds and the rest are converted apart, which keeps
    // the products small: 12345 ticks at 100 a second are 123000000 + 450000 after boot.
    return *boot * 1000000 + process.startTicks / hz * 1000000 + process.startTicks % hz * 1000000 / hz;
}

std::optional<quint64> ProcReader::startTime(pid_t pid) const
{
    char path[32];
    pidFile(path, sizeof path, pid, "stat");
    std::string text;
    // Only stat is read, so the uid stays unset; the start time doesn't need it.
    Process p;
    if (!readFile(path, text) || !parseStat(text, p))
        return std::nullopt;
    return startTime(p);
}

quint64 ProcReader::cpuNanoseconds(const Process &process) const
{
    const quint64 hz = m_ticksPerSecond;
    // Split as in startTime(), since ticks times 1000000000 could overflow: 250 ticks at 100 a
    // second give 2000000000 + 500000000.
    return process.cpuTicks / hz * 1000000000 + process.cpuTicks % hz * 1000000000 / hz;
}

std::optional<quint64> ProcReader::bootTime() const
{
    std::lock_guard lock(m_bootMutex);
    // Kept once read, so a process gets the same start time on each call. A failed read leaves it
    // empty and the next call tries again.
    if (!m_bootTime) {
        std::string text;
        if (readFile("stat", text))
            m_bootTime = lineValue(text, "btime");
    }
    return m_bootTime;
}

QList<quint32> ProcReader::cpuTicks() const
{
    std::string text;
    // The blank matters: "cpu " is the sum over all processors, "cpu0" a single one.
    if (!readFile("stat", text) || text.compare(0, 4, "cpu ") != 0)
        return {};
    std::string_view fields[8];
    const size_t n = words(std::string_view(text).substr(4), fields, 8);
    if (n < 4)
        return {};
    // Columns after the fourth may be missing and then count as 0.
    quint64 v[8] = {};
    for (size_t i = 0; i < n; ++i)
        if (!parseNumber(fields[i], v[i]))
            return {};
    // user nice system idle iowait irq softirq steal; guest time is already in user.
    const quint64 user = v[0], nice = v[1], system = v[2] + v[5] + v[6] + v[7], idle = v[3] + v[4];
    // Cut to 32 bits, so the counters wrap. An unsigned difference of two readings still holds
    // across one wrap: from 4294967290 to 4 is 10.
    return {quint32(user), quint32(system), quint32(idle), quint32(nice)};
}

std::optional<quint64> ProcReader::activeMemory() const
{
    std::string text;
    if (!readFile("meminfo", text))
        return std::nullopt;
    const auto total = lineValue(text, "MemTotal:");
    const auto available = lineValue(text, "MemAvailable:");
    if (!total || !available)
        return std::nullopt;
    // The file counts in KiB. The comparison keeps the unsigned subtraction from wrapping: 16000
    // total and 6000 available give 10000 * 1024 bytes.
    return (*total > *available ? *total - *available : 0) * 1024;
}

quint64 ProcReader::physicalMemory() const
{
    std::string text;
    if (!readFile("meminfo", text))
        return 0;
    return lineValue(text, "MemTotal:").value_or(0) * 1024;
}

double ProcReader::uptime()
{
    // This clock also counts the time spent suspended, which CLOCK_MONOTONIC leaves out.
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        return 0;
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
