#pragma once

#include <QObject>

#include <csignal>
#include <iterator>

class QSocketNotifier;

// The session's requests to end the app (SIGTERM at a logout or a kill, SIGHUP when its
// terminal goes, SIGINT for Ctrl+C in it) turned into received() on the GUI thread, where the
// app quits as Ctrl+Q quits it: the handlers only write the signal into a pipe the event loop
// reads. One at a time; made by the app's start after the application object and lives until
// the process ends, the previous handling coming back when it is destroyed.
class QuitSignals final : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[std::size(kSignals)] = {};
};
