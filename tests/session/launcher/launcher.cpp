// The app's real start with test hooks, for the process tests of the session folder.
// Prints "shown notifications=0|1" once the main window is shown, "tray shown" or "tray none"
// once the tray is known, and "activated" when a later launch asks to come forward; quits
// when its standard input ends. With
// VELLUMO_TEST_PAUSE_BEFORE_LISTEN_MS it pauses between the instance check and listening.
#include "App.h"
#include "Launch.h"
#include "MainView.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>

#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    Launch::Hooks hooks;
    const int pause = qEnvironmentVariableIntValue("VELLUMO_TEST_PAUSE_BEFORE_LISTEN_MS");
    if (pause > 0)
        hooks.beforeListen = [pause] { QThread::msleep(pause); };
    hooks.started = [](App &app) {
        const bool visible = app.mainWindow() && app.mainWindow()->isVisible();
        say(QByteArray(visible ? "shown" : "no window") + " notifications="
            + (app.services().notificationsAvailable() ? "1" : "0"));
        const auto sayTray = [&app] { say(app.tray() == App::Tray::shown ? "tray shown" : "tray none"); };
        if (app.tray() == App::Tray::pending)
            QObject::connect(&app, &App::traySettled, &app, sayTray);
        else
            sayTray();
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, &app, [input] {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                input->setEnabled(false);
                QCoreApplication::quit();
            }
        });
    };
    hooks.activationRequested = [] { say("activated"); };
    return Launch::run(argc, argv, hooks);
}
