#include "App.h"
#include "AppServices.h"
#include "AppInfo.h"
#include "BuildConfig.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QUrl>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    App::configure(app);

    // One instance per user: a second launch brings the first one forward and leaves.
    const QString instanceName = SingleInstance::defaultName();
    if (SingleInstance::notifyRunning(instanceName))
        return 0;
    SingleInstance instance(instanceName);
    instance.listen();

    ShellServices services = AppServices::shellServices();
    const QUrl donation(QString::fromUtf8(BuildConfig::donationUrl));
    if (donation.scheme() == QLatin1String("https"))
        services.donationUrl = donation;

    App::Options options;
    options.appInfo = AppInfo::load();
    App shell(std::move(services), SettingsStore::standard(), std::move(options));
    QObject::connect(&instance, &SingleInstance::activationRequested, &shell, &App::showMainWindow);
    shell.start();
    return app.exec();
}
