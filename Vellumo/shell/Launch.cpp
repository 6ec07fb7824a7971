#include "Launch.h"

#include "App.h"
#include "AppInfo.h"
#include "AppServices.h"
#include "BuildConfig.h"
#include "BuildLinks.h"
#include "ContactSettings.h"
#include "GraphicalSession.h"
#include "QuitSignals.h"
#include "SessionBus.h"
#include "SettingsStore.h"
#include "Spotlight.h"
#include "Tasks.h"
#include "UnbrokenStep.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>

#include <unistd.h>

namespace {

// How long the end waits for the work under way to stop (a scan, a search, a removal's item),
// so that the process is gone within a few seconds of a quit, whatever a folder does.
constexpr std::chrono::milliseconds kWorkAfterQuit{3000};

// The app from the instance check to the end of its event loop.
int runApp(QuitSignals &quitSignals, const Launch::Hooks &hooks)
{
    // One instance per settings folder: a later launch brings the first one forward and leaves.
    SingleInstance instance(SingleInstance::defaultName(), SingleInstance::defaultLockPath());
    instance.setBeforeListen(hooks.beforeListen);
    switch (instance.claim()) {
    case SingleInstance::Claim::first:
        break;
    case SingleInstance::Claim::handedOver:
        return 0;
    case SingleInstance::Claim::failed:
        qWarning("Vellumo: another instance holds the lock but does not answer");
        return 1;
    }

    ShellServices services = AppServices::shellServices();
    const QUrl donation(QString::fromUtf8(BuildConfig::donationUrl));
    if (donation.scheme() == QLatin1String("https"))
        services.donationUrl = donation;
    const ContactLinks links = ContactLinks::fromBuild();
    const bool mail = links.mailTo().has_value();
    services.feedbackReach = {BuildLinks::feedbackEndpoint().has_value() || mail, links.socialProfile.has_value(),
                              links.community.has_value(), mail};

    App::Options options;
    options.appInfo = AppInfo::load();
    App shell(std::move(services), SettingsStore::standard(), std::move(options));
    QObject::connect(&quitSignals, &QuitSignals::received, &shell, &App::quit);
    QObject::connect(&instance, &SingleInstance::activationRequested, &shell, &App::showMainWindow);
    if (hooks.activationRequested)
        QObject::connect(&instance, &SingleInstance::activationRequested, &shell, hooks.activationRequested);
    shell.start();
    if (hooks.started)
        QTimer::singleShot(0, &shell, [&shell, &hooks] { hooks.started(shell); });
    // The app's end stops the work it runs: the model's removal after the item under way, its
    // scans and searches at their next item.
    return QApplication::exec();
}

// Waits a bounded time for the work under way; what is still running then (a call into a
// folder that does not answer) is left behind: the process ends without it, once no removal
// is in the middle of a step, and the search tools it ran end with it. The settings are
// written as they change, so nothing is lost.
void endWork(int status)
{
    if (Tasks::workPool().waitForDone(int(kWorkAfterQuit.count())))
        return;
    Spotlight::killRunning();
    UnbrokenStep::holdSteps();
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace

namespace Launch {

int run(int argc, char **argv, const Hooks &hooks)
{
    // Without a display Qt would abort with a hint about reinstalling; say what is missing.
    if (!GraphicalSession::reachable(argc, argv)) {
        const QString line = QCoreApplication::translate("Launch", "Vellumo needs a graphical session: no display found.");
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return 1;
    }
    // Before anything in the process uses D-Bus (the platform plugin may, as the tray does).
    SessionBus::prepare();

    QApplication app(argc, argv);
    App::configure(app);
    // A logout or a kill from here on quits as Ctrl+Q does.
    QuitSignals quitSignals;
    const int status = runApp(quitSignals, hooks);
    endWork(status);
    return status;
}

} // namespace Launch
