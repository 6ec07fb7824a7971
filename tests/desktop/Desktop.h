// Real window systems for the tests of this folder: a private X server (Xvfb) of a given size,
// with a window manager (jwm) or with a Wayland compositor inside it (weston, which also runs an
// X server, XWayland, for X11 clients). The pointer and the keyboard are driven with xdotool on
// the X server, which weston reads like any input. The app's windows run in a child copy of
// the test program that reports what it saw in lines, and waits for the parent's lines.
//
// Every process is started by the object that owns it and ended by its id when that goes, or
// when the test process dies first, even killed outright.
#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace Desktop {

class PrivateX
{
public:
    explicit PrivateX(QSize size);
    ~PrivateX();
    PrivateX(const PrivateX &) = delete;
    PrivateX &operator=(const PrivateX &) = delete;

    // Empty when the server runs; else why it does not.
    QString error() const { return m_error; }
    QString display() const { return m_display; }
    QSize size() const { return m_size; }

    // Starts jwm and waits until it manages the screen (it names itself on the root window).
    bool startWindowManager();
    // Runs xdotool with these arguments on this display; whether it succeeded.
    bool xdotool(const QStringList &arguments) const;

private:
    QSize m_size;
    QString m_error;
    QString m_display;
    QTemporaryDir m_home;
    QProcess m_server;
    QProcess m_windowManager;
};

// weston in a window of the X server, at its top left corner, with XWayland.
class Weston
{
public:
    Weston(const PrivateX &x, QSize output);
    ~Weston();
    Weston(const Weston &) = delete;
    Weston &operator=(const Weston &) = delete;

    QString error() const { return m_error; }
    // The compositor's socket as an absolute path (what WAYLAND_DISPLAY may hold).
    QString waylandSocket() const { return m_socket; }
    // XWayland's display, ":N".
    QString xDisplay() const { return m_xDisplay; }
    QSize output() const { return m_output; }

    // The next pointer moves and presses land where they say: weston follows the X pointer by
    // its motion since it entered the window, so the pointer leaves the window and comes back.
    bool enterPointer(const PrivateX &x) const;

private:
    QSize m_output;
    QString m_error;
    QString m_socket;
    QString m_xDisplay;
    QTemporaryDir m_runtime;
    QProcess m_weston;
};

// The child copy of this program, running the tests named by filter with the scenario's
// variable set; lines to and from it.
class Child
{
public:
    static inline const char *const variable = "VELLUMO_DESKTOP_CHILD";

    Child(const QString &filter, const QString &scenario, const QStringList &environment);
    ~Child();

    // The next line from the child that starts with prefix (the prefix taken off), waiting up
    // to ms; nothing when the child ends or the time passes first.
    std::optional<QString> line(const QString &prefix, int ms = 20000);
    void send(const QString &line);
    // Waits for the end; the child's whole output so far.
    bool finish(int ms = 30000);
    int exitCode() const { return m_process.exitCode(); }
    qint64 pid() const { return m_process.processId(); }
    QString output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
    qsizetype m_read = 0;
};

// The child's side: which scenario it runs (empty in the parent), its lines out and in.
QString childScenario();
void say(const QString &line);
// The next line from the parent starting with prefix, handling events while waiting.
std::optional<QString> hear(const QString &prefix, int ms = 20000);

} // namespace Desktop
