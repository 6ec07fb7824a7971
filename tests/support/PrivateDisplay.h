#pragma once

// A private X server (Xvfb) on a display number it picks itself, for one test's scope; it
// ends with the scope, or with the test process if that dies first.
#include "ChildProcesses.h"

#include <QProcess>
#include <QString>

class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        endWithThisProcess(m_server);
        // Without -noreset the server resets whenever its last client leaves, and turns away
        // whoever connects meanwhile: a test that connects now and then has no client between.
        m_server.start(QStringLiteral("Xvfb"),
                       {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"});
        if (!m_server.waitForStarted(10000))
            return;
        // The number may come in more than one read: only a whole line names the display.
        while (!m_server.canReadLine()) {
            if (!m_server.waitForReadyRead(20000))
                return;
        }
        m_name = ":" + QString::fromLatin1(m_server.readLine()).trimmed();
    }
    ~PrivateDisplay() { endGently(m_server); }
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    // The DISPLAY value, such as ":1"; empty when the server did not start.
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};
