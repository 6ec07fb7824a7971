/*
 * Writes a short text report when the process dies from a fatal signal and posts it on a later
 * start. start() prepares the folder, installs the handlers and sends the reports left by earlier
 * runs; handleFatalSignal() writes a new one and then lets the signal take its earlier course. The
 * two halves meet through files: crash-*.partial while being written, crash-*.txt once complete.
 * The handler reads its folder and version from static buffers, which installHandlers() must fill
 * before it registers any signal. close() undoes the installation and deletes the reports.
 */
#include "CrashReporter.h"

#include "FileContents.h"
#include "Paths.h"
#include "TelemetryModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iterator>

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything the handler touches is set up beforehand in static storage: a signal handler may
// only call async-signal-safe functions, so no allocation, no locks, no Qt.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kSignalCount = int(std::size(kFatalSignals));
constexpr int kMaxFrames = 64;
// Must hold the handler's whole call chain. The five Text buffers and the read buffer in
// writeReport() and writeModules() already take about 26 KB, so large locals added there count
// against this size.
constexpr size_t kAltStackSize = 64 * 1024;
constexpr qint64 kMaxReportBytes = 64 * 1024;
// Also the mark by which sendPendingReports() recognises a report: after a change here, reports
// still waiting with the old first line are deleted unsent.
const char kHeader[] = "Vellumo crash report\n";

// The 64 bytes held back leave room for the file name: "/crash-", up to 20 digits, "-", up to 10
// digits and ".partial" come to 46.
char g_folder[PATH_MAX - 64];
char g_version[64];
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
// Not cleared again, so a process writes at most one report.
std::atomic_flag g_handling = ATOMIC_FLAG_INIT;
alignas(16) char g_altStack[kAltStackSize];

// A fixed buffer that text is appended to without allocating; overlong text is cut.
struct Text {
    char data[PATH_MAX + 256];
    size_t size = 0;

    void add(const char *s)
    {
        while (*s && size + 1 < sizeof data)
            data[size++] = *s++;
        data[size] = '\0';
    }
    void add(char c)
    {
        if (size + 1 < sizeof data)
            data[size++] = c;
        data[size] = '\0';
    }
    // Collects the digits from the lowest up and then adds them in reverse: 255 in base 16 with
    // four digits is stored as f, f, 0, 0 and comes out as "00ff". The base may be at most 16.
    void number(unsigned long long value, unsigned base, int minimumDigits = 1)
    {
        char digits[32];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && n < int(sizeof digits));
        while (n < minimumDigits && n < int(sizeof digits))
            digits[n++] = '0';
        while (n > 0)
            add(digits[--n]);
    }
};

// Continues after a short or interrupted write. Other errors end it silently, as the handler has
// nobody to tell.
void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

// Empties the buffer as well, so one Text serves for line after line.
void writeText(int fd, Text &text)
{
    writeAll(fd, text.data, text.size);
    text.size = 0;
    text.data[0] = '\0';
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "?";
    }
}

// The executable mappings of /proc/self/maps as "start-end offset name", with the file's
// name only: folders could hold the user's name.
void writeModules(int out)
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // A line of the file may be split between two reads, so the parsing state lives outside the
    // read loop.
    char buffer[4096];
    char fields[3][40] = {}; // range, permissions, offset
    size_t lengths[3] = {};
    char name[128];
    size_t nameLength = 0;
    int field = 0; // 0..4 the leading fields, 5 the path
    Text line;
    const auto reset = [&] {
        field = 0;
        lengths[0] = lengths[1] = lengths[2] = 0;
        nameLength = 0;
    };
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                // Keeps mappings whose third permission letter is "x". A line "1000-2000 r-xp
                // 00000400 08:01 42 /usr/lib/libfoo.so" comes out as "1000-2000 00000400
                // libfoo.so". The length test comes first because fields still holds text from the
                // previous line.
                if (lengths[1] >= 3 && fields[1][2] == 'x') {
                    fields[0][lengths[0]] = fields[2][lengths[2]] = name[nameLength] = '\0';
                    line.add(fields[0]);
                    line.add(' ');
                    line.add(fields[2]);
                    line.add(' ');
                    line.add(nameLength > 0 ? name : "-");
                    line.add('\n');
                    writeText(out, line);
                }
                reset();
            } else if (field < 5) {
                if (c == ' ') {
                    // Device and inode are not stored and so have no length; each space simply
                    // steps past them.
                    if (field > 2 || lengths[field] > 0)
                        ++field;
                } else if (field <= 2 && lengths[field] + 1 < sizeof fields[field]) {
                    fields[field][lengths[field]++] = c;
                }
            } else if (c == '/') {
                // The padding before the path is skipped while the name is empty. A name without
                // "/", such as "[vdso]", is kept whole.
                nameLength = 0; // keep only the last component
            } else if (!(c == ' ' && nameLength == 0) && nameLength + 1 < sizeof name) {
                name[nameLength++] = c;
            }
        }
    }
    ::close(fd);
}

void writeReport(int signal)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    Text base;
    base.add(g_folder);
    base.add("/crash-");
    base.number((unsigned long long)now.tv_sec, 10);
    base.add('-');
    base.number((unsigned long long)getpid(), 10);
    Text partial = base;
    partial.add(".partial");
    Text finished = base;
    finished.add(".txt");

    // O_EXCL makes the open fail if anything already has this name, so an existing file is not
    // overwritten.
    const int fd = ::open(partial.data, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // The umask may have removed bits from the mode given to open(); this sets exactly 0600.
    fchmod(fd, 0600);
    Text text;
    text.add(kHeader);
    text.add("version: ");
    text.add(g_version);
    text.add("\nsignal: ");
    text.number((unsigned long long)signal, 10);
    text.add(" (");
    text.add(signalName(signal));
    text.add(")\nframes:\n");
    writeText(fd, text);
    void *frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i) {
        text.add("0x");
        text.number(reinterpret_cast<uintptr_t>(frames[i]), 16, 16);
        text.add('\n');
        writeText(fd, text);
    }
    // Libraries are loaded at varying addresses, so the frames above can be traced to code only
    // with these ranges and offsets.
    text.add("modules:\n");
    writeText(fd, text);
    writeModules(fd);
    ::close(fd);
    ::rename(partial.data, finished.data);
}

// The position found here is also the signal's place in g_previous.
int indexOf(int signal)
{
    for (int i = 0; i < kSignalCount; ++i) {
        if (kFatalSignals[i] == signal)
            return i;
    }
    return -1;
}

void handleFatalSignal(int signal, siginfo_t *, void *)
{
    // sa_mask is empty, so a different fatal signal raised while the report is being written
    // enters here again; it skips the report and goes straight to the earlier disposition.
    if (!g_handling.test_and_set())
        writeReport(signal);
    // Die as we would have: the earlier disposition gets the signal once this returns.
    const int i = indexOf(signal);
    if (i >= 0)
        sigaction(signal, &g_previous[i], nullptr);
    // The signal is blocked while its own handler runs, so this one stays pending until the
    // return. It is needed because a signal sent by abort() or kill() does not recur by itself, as
    // a faulting instruction would.
    raise(signal);
}

// Refuses a text that does not fit with its final zero byte instead of cutting it: a shortened
// folder would be a different folder. The caller trims the version beforehand, so that one always
// fits.
bool copyInto(char *target, size_t capacity, const QByteArray &source)
{
    if (size_t(source.size()) + 1 > capacity)
        return false;
    std::memcpy(target, source.constData(), size_t(source.size()));
    target[source.size()] = '\0';
    return true;
}

bool installHandlers(const QString &folder, const QString &version)
{
    if (g_installed)
        return true;
    if (!copyInto(g_folder, sizeof g_folder, Paths::encoded(folder))
        || !copyInto(g_version, sizeof g_version, version.toUtf8().left(sizeof g_version - 1)))
        return false;
    // The first backtrace() loads the unwinder; the handler must not be the one to do that.
    void *warmUp[2];
    backtrace(warmUp, 2);
    // A stack overflow leaves no stack for the handler: give it its own, unless one is set.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t alternate{};
        alternate.ss_sp = g_altStack;
        alternate.ss_size = kAltStackSize;
        sigaltstack(&alternate, nullptr);
    }
    struct sigaction action{};
    action.sa_sigaction = handleFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Comes last, since a signal may arrive as soon as the first handler is registered.
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kFatalSignals[i], &action, &g_previous[i]);
    g_installed = true;
    return true;
}

// The alternate stack stays set; its memory is static and remains valid.
void uninstallHandlers()
{
    if (!g_installed)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kFatalSignals[i], &g_previous[i], nullptr);
    g_installed = false;
}

} // namespace

// Touches neither files nor signals; both wait for start().
LocalCrashReporter::LocalCrashReporter(const QString &reportFolder, const QString &version, QObject *parent)
    : QObject(parent), m_folder(reportFolder), m_version(version), m_sender(this)
{
}

LocalCrashReporter::~LocalCrashReporter()
{
    if (m_running)
        uninstallHandlers();
}

QString LocalCrashReporter::defaultFolder()
{
    return userStateFolder() + QStringLiteral("/crash-reports");
}

// Each refusal leaves m_running false, so a later call can try again.
void LocalCrashReporter::start(const CrashReporterOptions &options)
{
    if (m_running || !ServiceAddress::isAllowed(options.reportAddress))
        return;
    // A link or anything else in the folder's place is refused: its target's mode and files
    // are never touched.
    if (!FileContents::ensureOwnedFolder(m_folder))
        return;
    // The path is made absolute so that a later change of the working directory does not redirect
    // the report.
    if (!installHandlers(QFileInfo(m_folder).absoluteFilePath(), m_version))
        return;
    // Must be set before sendPendingReports(), which reads the address from it.
    m_options = options;
    m_running = true;
    sendPendingReports();
}

void LocalCrashReporter::close()
{
    if (!m_running)
        return;
    uninstallHandlers();
    m_running = false;
    // The dropped posts do not run their callbacks, so the count is reset here and
    // reportsHandled() is not emitted for them.
    m_sender.clear();
    m_outstanding = 0;
    // Consent was withdrawn: what was not sent yet is not kept for later.
    QDir dir(m_folder);
    for (const QString &name : dir.entryList({QStringLiteral("crash-*")}, QDir::Files | QDir::System))
        dir.remove(name);
}

void LocalCrashReporter::sendPendingReports()
{
    QDir dir(m_folder);
    // Reports cut short by a second fault never got their final name.
    for (const QString &name : dir.entryList({QStringLiteral("crash-*.partial")}, QDir::Files | QDir::System))
        dir.remove(name);
    // Sorted newest first, so the index in the loop below decides which reports are kept.
    // QDir::System adds broken links and special files, which are then removed as well.
    const QFileInfoList reports =
        dir.entryInfoList({QStringLiteral("crash-*.txt")}, QDir::Files | QDir::System, QDir::Time);
    QList<QPair<QString, QString>> toSend; // path, text
    for (int i = 0; i < reports.size(); ++i) {
        const QFileInfo &info = reports.at(i);
        const QString path = info.absoluteFilePath();
        // Reports beyond the limit get empty bytes, fail the header test and are deleted like
        // foreign or unreadable files.
        const QByteArray bytes =
            i < maximumKeptReports ? FileContents::readOwned(path, kMaxReportBytes).contents : QByteArray();
        if (!bytes.startsWith(kHeader)) {
            QFile::remove(path);
            continue;
        }
        toSend.append({path, QString::fromUtf8(bytes)});
    }
    m_outstanding = int(toSend.size());
    if (toSend.isEmpty()) {
        // Deferred to the event loop, so the signal arrives after start() has returned, as it does
        // when there are reports to post.
        QTimer::singleShot(0, this, &LocalCrashReporter::reportsHandled);
        return;
    }
    for (const auto &[path, text] : toSend) {
        const QJsonObject body{
            {QStringLiteral("platform"), AnalyticsClient::platformName()},
            {QStringLiteral("report"), text},
        };
        m_sender.post(m_options.reportAddress, body, [this, path](bool accepted) {
            if (accepted)
                QFile::remove(path); // otherwise kept for the next start
            // Failed posts count too, so the signal comes once, after the last answer, whether or
            // not the reports were accepted.
            if (--m_outstanding == 0)
                emit reportsHandled();
        });
    }
}
