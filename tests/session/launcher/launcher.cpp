// The app's real start with test hooks, for the process tests of the session folder.
// Prints "shown notifications=0|1" once the main window is shown, "tray shown" or "tray none"
// once the tray is known, and "activated" when a later launch asks to come forward; quits
// when its standard input ends. With
// VELLUMO_TEST_PAUSE_BEFORE_LISTEN_MS it pauses between the instance check and listening.
//
// Once started it also takes commands on its standard input, one a line:
//   key KEYS     a key sequence ("Ctrl+,") typed into the main window
//   click NAME   clicks the visible button of that accessible name
//   close CLASS  closes the visible windows of that class, as their title bar's close does
//   remove trash|delete FOLDER
//                removes the items in FOLDER as a confirmed review does (to the Trash or for
//                good), and prints "removing" once the run is under way
//   find walk|index QUERY
//                searches the home folder for QUERY by walking every folder, or through the
//                search tool (the one in VELLUMO_TOOLS_DIR when that is set)
// and prints "window CLASS" when a window of the app has come on screen (once the event loop
// has run after it was shown, so a GUI thread held up in between holds the line up too).
#include "App.h"
#include "DiskScanner.h"
#include "Launch.h"
#include "MainView.h"
#include "Model.h"
#include "Spotlight.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeySequence>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// Reports the app's windows as they come on screen.
class WindowReporter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            const Qt::WindowType type = widget->windowType();
            if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip)
                QTimer::singleShot(0, this, [name = QByteArray(widget->metaObject()->className())] { say("window " + name); });
        }
        return false;
    }
};

QList<QWidget *> visibleWindows(const QByteArray &className)
{
    QList<QWidget *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (className.isEmpty() || widget->metaObject()->className() == className))
            found.append(widget);
    return found;
}

void run(App &app, const QByteArray &line)
{
    const qsizetype space = line.indexOf(' ');
    const QByteArray command = line.left(space);
    const QByteArray argument = space < 0 ? QByteArray() : line.mid(space + 1);
    if (command == "key" && app.mainWindow()) {
        QTest::keySequence(app.mainWindow(), QKeySequence::fromString(QString::fromUtf8(argument)));
    } else if (command == "click") {
        for (QWidget *window : visibleWindows({}))
            for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
                if (button->isVisible() && button->accessibleName() == QString::fromUtf8(argument))
                    return button->click();
    } else if (command == "close") {
        for (QWidget *window : visibleWindows(argument))
            window->close();
    } else if (command == "remove") {
        const qsizetype split = argument.indexOf(' ');
        AppModel &model = app.model();
        model.setRemovalMovesToTrash(argument.left(split) == "trash");
        model.setPending(DiskScanner::scan(QString::fromUtf8(argument.mid(split + 1))).children());
        model.removePending();
        say(model.removing() ? "removing" : "not removing");
    } else if (command == "find") {
        AppModel &model = app.model();
        model.setFindScope(NameSearch::Scope::home);
        const qsizetype split = argument.indexOf(' ');
        model.setFindDeep(argument.left(split) == "walk");
        model.setFindQuery(QString::fromUtf8(argument.mid(split + 1)));
        model.find();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("VELLUMO_TOOLS_DIR"))
        Spotlight::setToolPathForTesting(qEnvironmentVariable("VELLUMO_TOOLS_DIR") + QStringLiteral("/vellumo-mdfind"));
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
        qApp->installEventFilter(new WindowReporter(&app));
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        auto pending = std::make_shared<QByteArray>();
        QObject::connect(input, &QSocketNotifier::activated, &app, [input, pending, &app] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                input->setEnabled(false);
                QCoreApplication::quit();
                return;
            }
            pending->append(buffer, n);
            qsizetype end;
            while ((end = pending->indexOf('\n')) >= 0) {
                const QByteArray line = pending->left(end).trimmed();
                pending->remove(0, end + 1);
                run(app, line);
            }
        });
    };
    hooks.activationRequested = [] { say("activated"); };
    return Launch::run(argc, argv, hooks);
}
