#pragma once

#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>

// What checks for updates: started once at launch, says whether a check may start now (and
// when that changes, possibly from another thread), keeps its own automatic-check setting.
class UpdateController
{
public:
    virtual ~UpdateController() = default;
    virtual void start() = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    // A check the user asked for; the controller shows what it finds.
    virtual void checkForUpdates() = 0;
    // Called, on any thread, whenever canCheckForUpdates may have changed.
    virtual void setCanCheckObserver(std::function<void()> observer) = 0;
};

// The app's updates: available only when the information list has an update feed entry
// ("SUFeedURL"); otherwise nothing is ever started and canCheck stays false. One process-wide
// instance, created on first use; tests own theirs. GUI thread only.
class Updater final : public QObject
{
    Q_OBJECT
public:
    static inline const QString feedEntry = QStringLiteral("SUFeedURL");

    Updater(const QJsonObject &information, std::unique_ptr<UpdateController> controller, QObject *parent = nullptr);
    ~Updater() override;
    static Updater &shared();

    bool isAvailable() const { return m_available; }
    bool canCheck() const { return m_canCheck; }
    UpdateController &controller() { return *m_controller; }

    // The launch step: starts the controller and follows its can-check state. Only when available.
    void start();
    bool automaticChecks() const;
    void setAutomaticChecks(bool on);
    void checkForUpdates();

signals:
    void canCheckChanged(bool canCheck);
    void automaticChecksChanged();

private:
    void setCanCheck(bool canCheck);

    bool m_canCheck = false;
    bool m_available;
    bool m_started = false;
    std::unique_ptr<UpdateController> m_controller;
};
