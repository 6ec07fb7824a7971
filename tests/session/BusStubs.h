#pragma once

// Session buses that misbehave, for the start's process tests: a bus that answers each
// connection's Hello and then nothing, and a tray host on a private bus that answers, or that
// owns its name and never answers.
#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <thread>

// Listens on a socket of its own and speaks just enough D-Bus: accepts every client's
// authentication, answers the first message of each connection (Hello, which every client
// sends first) with a unique name, and never answers anything after it. Lives for one test's
// scope.
class HelloOnlyBus
{
public:
    HelloOnlyBus();
    ~HelloOnlyBus();
    HelloOnlyBus(const HelloOnlyBus &) = delete;
    HelloOnlyBus &operator=(const HelloOnlyBus &) = delete;

    bool isListening() const { return m_listen >= 0; }
    QByteArray address() const { return "unix:path=" + m_path; }

private:
    void serve();

    QTemporaryDir m_dir;
    QByteArray m_path;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

// The tray host's watcher object as a desktop's panel publishes it.
class TrayWatcherObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString &service) { m_items << service; }
    void RegisterStatusNotifierHost(const QString &) {}

private:
    QStringList m_items;
};

// Owns org.kde.StatusNotifierWatcher on the bus at address, with the watcher object on a
// thread of its own: one that runs (the host answers) or one that is stuck (every call to the
// host waits until the caller gives up). Lives for one test's scope.
class TrayHost
{
public:
    enum class Mode { answering, hung };
    TrayHost(const QString &address, Mode mode);
    ~TrayHost();
    TrayHost(const TrayHost &) = delete;
    TrayHost &operator=(const TrayHost &) = delete;

    bool isPublished() const { return m_published; }

private:
    QString m_connectionName;
    QSemaphore m_release;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<TrayWatcherObject> m_object;
    bool m_published = false;
};
