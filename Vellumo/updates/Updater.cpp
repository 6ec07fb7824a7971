/*
 * Forwards update requests and settings to an UpdateController and turns its observer calls into
 * Qt signals. After start(), each report reads canCheckForUpdates() and queues the value to the
 * application object's thread, where setCanCheck() stores it. Without the feed entry in the
 * information, start() and checkForUpdates() do nothing.
 */
#include "Updater.h"

#include "AppInfo.h"
#include "FeedUpdateController.h"

#include <QCoreApplication>
#include <QPointer>

Updater::Updater(const QJsonObject &information, std::unique_ptr<UpdateController> controller, QObject *parent)
    : QObject(parent), m_available(information.contains(feedEntry)), m_controller(std::move(controller))
{
}

Updater::~Updater()
{
    // A report still on its way finds no observer.
    if (m_controller)
        m_controller->setCanCheckObserver({});
}

Updater &Updater::shared()
{
    // Created on first use and never deleted, so its destructor does not run at exit.
    static Updater *instance = [] {
        const QJsonObject info = AppInfo::load();
        return new Updater(info, std::make_unique<FeedUpdateController>(FeedUpdateController::Options::forApp(info)));
    }();
    return *instance;
}

void Updater::start()
{
    if (!m_available || m_started)
        return;
    m_started = true;
    QPointer<Updater> self(this);
    UpdateController *controller = m_controller.get();
    // Reads the value where the report arrives, then hands it to the GUI thread.
    const auto report = [self, controller] {
        const bool value = controller->canCheckForUpdates();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, value] {
                if (self)
                    self->setCanCheck(value);
            },
            Qt::QueuedConnection);
    };
    // The observer is set after the controller starts, so changes made during its start() go
    // unheard; the report() call below passes on the value they led to.
    m_controller->start();
    m_controller->setCanCheckObserver(report);
    report();
}

bool Updater::automaticChecks() const
{
    return m_controller->automaticallyChecks();
}

void Updater::setAutomaticChecks(bool on)
{
    m_controller->setAutomaticallyChecks(on);
    emit automaticChecksChanged();
}

void Updater::checkForUpdates()
{
    if (m_available)
        m_controller->checkForUpdates();
}

void Updater::setCanCheck(bool canCheck)
{
    // Repeated reports of the same value end here, so canCheckChanged means a real change.
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    emit canCheckChanged(canCheck);
}
