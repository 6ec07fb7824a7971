/*
 * Starts an X server, and a window manager or a Wayland compositor on it, as child processes, and
 * trades text lines with a second run of the test program. PrivateX comes first: its display name
 * goes into the environment of jwm, weston and xdotool, and weston in turn yields a socket and an
 * X display for its own clients. PrivateX and Weston do their starting in the constructor and
 * leave a failure in error(), to be read before the object is used. Between the two test
 * processes, send() feeds hear() on the child's side and say() feeds line() in the parent.
 */
#include "Desktop.h"

#include "../app/AppTestSupport.h"
#include "ChildProcesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace Desktop {

namespace {

// Whether the root window of an X display carries all these properties.
bool rootHas(const QString &display, const QList<const char *> &properties)
{
    // xcb_connect returns a connection object even when it fails, so the error is asked for
    // separately and the disconnect below runs in both cases.
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool all = !xcb_connection_has_error(c);
    if (all) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        for (const char *name : properties) {
            // The 1 means "only if it exists": a name nobody has interned yet gives no atom, and
            // asking does not create it.
            auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t a = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
            free(atom);
            auto *value = a == XCB_ATOM_NONE
                              ? nullptr
                              : xcb_get_property_reply(c, xcb_get_property(c, 0, root, a, XCB_ATOM_ANY, 0, 1), nullptr);
            // A property that is not set still gets a reply, with type None, so the type decides
            // and not the pointer. One unit of data is requested because the value itself is not
            // looked at.
            all = all && value && value->type != XCB_ATOM_NONE;
            free(value);
        }
    }
    xcb_disconnect(c);
    return all;
}

} // namespace

// ---- PrivateX ----

PrivateX::PrivateX(QSize size) : m_size(size)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        m_error = QStringLiteral("Xvfb or xdotool is missing: run scripts/setup");
        return;
    }
    // A free display, told back through a pipe; the server stays as it is when its last client
    // leaves (a reset then would turn the next client away).
    const QString screen = QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height());
    endWithThisProcess(m_server);
    m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                          screen, QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // Waits for a whole line, so that a display number is not read half written. On failure the
    // display name stays empty.
    if (!m_server.waitForStarted() || !waitUntil([this] { return m_server.canReadLine(); }, 20000)) {
        m_error = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        return;
    }
    // The server writes the bare number: "7" and a newline become ":7".
    m_display = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
}

PrivateX::~PrivateX()
{
    // The window manager is a client of the server, so it goes first, while its display still
    // exists.
    endGently(m_windowManager);
    endGently(m_server);
}

bool PrivateX::startWindowManager()
{
    const QString jwm = QStandardPaths::findExecutable(QStringLiteral("jwm"));
    if (jwm.isEmpty()) {
        m_error = QStringLiteral("jwm is missing: run scripts/setup");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("HOME"), m_home.path()); // no ~/.jwmrc there: jwm's defaults, its tray at the bottom
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    endWithThisProcess(m_windowManager);
    m_windowManager.start(jwm, {});
    // It manages the screen once it names itself on the root, and has set the work area.
    const auto managed = [this] { return rootHas(m_display, {"_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"}); };
    // Each try opens and closes a connection of its own, which the server outlives because of
    // -noreset.
    if (!m_windowManager.waitForStarted() || !waitUntil(managed, 20000)) {
        m_error = QStringLiteral("jwm did not take the screen %1: ").arg(m_display)
                  + QString::fromLocal8Bit(m_windowManager.readAll());
        return false;
    }
    return true;
}

// Blocks until xdotool ends, for 10 seconds at most, so a chain of steps with sleeps must fit in
// that: 20 steps of 0.03 s take about 0.6 s.
bool PrivateX::xdotool(const QStringList &arguments) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// ---- Weston ----

Weston::Weston(const PrivateX &x, QSize output) : m_output(output)
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty()) {
        m_error = QStringLiteral("weston is missing: run scripts/setup");
        return;
    }
    // The XDG rules want the runtime directory open to its owner alone, mode 0700.
    QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_weston.setProcessEnvironment(env);
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    const QString name = QStringLiteral("wayland-vellumo");
    endWithThisProcess(m_weston);
    m_weston.start(weston, {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
                            QStringLiteral("--xwayland"), QStringLiteral("--no-config"), QStringLiteral("--idle-time=0"),
                            QStringLiteral("--socket=") + name, QStringLiteral("--width=%1").arg(output.width()),
                            QStringLiteral("--height=%1").arg(output.height())});
    // Output arrives in pieces and readAll empties the pipe, so the pieces are gathered here: the
    // awaited line may span two reads, and a failure can show the whole log.
    QString log;
    const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    const QString socket = QDir(m_runtime.path()).filePath(name);
    const bool ready = m_weston.waitForStarted() && waitUntil([&] {
        log += QString::fromLocal8Bit(m_weston.readAll());
        return m_weston.state() == QProcess::Running && QFile::exists(socket) && listening.match(log).hasMatch();
    }, 20000);
    if (!ready) {
        m_error = QStringLiteral("weston did not start:\n") + log;
        return;
    }
    // Set only once weston is ready, so both names stay empty after a failure.
    m_socket = socket;
    m_xDisplay = listening.match(log).captured(1);
}

Weston::~Weston()
{
    endGently(m_weston);
}

// With an output of 1000x700 the pointer goes to 1020,720 and then to 500,350. The X screen must
// therefore reach more than 20 pixels past the output both ways, as 1100x800 does. The pointer is
// left at the output's centre.
bool Weston::enterPointer(const PrivateX &x) const
{
    const auto moveTo = [&x](int left, int top) {
        return x.xdotool({QStringLiteral("mousemove"), QString::number(left), QString::number(top)});
    };
    return moveTo(m_output.width() + 20, m_output.height() + 20) && moveTo(m_output.width() / 2, m_output.height() / 2);
}

// ---- Child ----

Child::Child(const QString &filter, const QString &scenario, const QStringList &environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), scenario);
    for (const QString &entry : environment) {
        // "NAME=value" sets a variable, split at the first "=" so that the value may hold more of
        // them; a bare "NAME" removes it, as "DISPLAY" does to keep a native Wayland client off X.
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0)
            env.remove(entry);
        else
            env.insert(entry.left(equals), entry.mid(equals + 1));
    }
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    endWithThisProcess(m_process);
    m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    // The result is not kept: a child that did not start is not running, and line() then returns
    // nothing.
    m_process.waitForStarted();
}

Child::~Child()
{
    endGently(m_process);
}

// Lines that do not match are passed over for good, though output() keeps them. After "ok shown"
// and "grab 40 12", line("grab ") gives "40 12", and a later line("ok ") no longer finds the
// first. Callers must ask in the order the child speaks.
std::optional<QString> Child::line(const QString &prefix, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        qsizetype newline;
        while ((newline = m_output.indexOf(QLatin1Char('\n'), m_read)) >= 0) {
            const QString text = m_output.mid(m_read, newline - m_read);
            m_read = newline + 1;
            if (text.startsWith(prefix))
                return text.mid(prefix.size()).trimmed();
        }
        // Checked after the scan above, so that a line that came in with the child's end is still
        // found.
        const qint64 left = ms - timer.elapsed();
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return std::nullopt;
        // Waits in slices of at most 200 ms, so the child's state and the time left are looked at
        // again in between.
        m_process.waitForReadyRead(int(std::min<qint64>(left, 200)));
        m_output += QString::fromLocal8Bit(m_process.readAll());
    }
}

void Child::send(const QString &line)
{
    m_process.write((line + QLatin1Char('\n')).toLocal8Bit());
    // QProcess only queues the write; waiting here pushes it out without an event loop.
    m_process.waitForBytesWritten(5000);
}

// Closes the child's input first, so no send() can follow. The exit code means something only
// after this returns true.
bool Child::finish(int ms)
{
    m_process.closeWriteChannel();
    const bool finished = m_process.waitForFinished(ms);
    m_output += QString::fromLocal8Bit(m_process.readAll());
    return finished;
}

// ---- the child's side ----

QString childScenario()
{
    return qEnvironmentVariable(Child::variable);
}

void say(const QString &line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    // Into a pipe stdout is buffered in blocks: without the flush the parent would wait for a line
    // still held here.
    std::fflush(stdout);
}

std::optional<QString> hear(const QString &prefix, int ms)
{
    // Kept between calls: lines that arrived after the matching one wait here for the next hear(),
    // while those before it are dropped.
    static QByteArray buffer;
    // Done once, at the first call. A blocking read would hold up the event handling, and the
    // timeout, until the parent wrote something.
    static const bool nonBlocking = ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK) == 0;
    Q_UNUSED(nonBlocking);
    std::optional<QString> heard;
    waitUntil([&] {
        char chunk[256];
        ssize_t n;
        // Ends on an empty pipe (-1) and on a closed one (0) alike; in both cases the wait goes on
        // until ms have passed.
        while ((n = ::read(0, chunk, sizeof chunk)) > 0)
            buffer.append(chunk, n);
        qsizetype newline;
        while ((newline = buffer.indexOf('\n')) >= 0) {
            const QString text = QString::fromLocal8Bit(buffer.left(newline));
            buffer.remove(0, newline + 1);
            if (text.startsWith(prefix)) {
                heard = text.mid(prefix.size()).trimmed();
                return true;
            }
        }
        return false;
    }, ms);
    return heard;
}

} // namespace Desktop
