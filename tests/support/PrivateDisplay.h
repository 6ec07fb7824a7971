#pragma once

#include <QProcess>
#include <QString>

// An X server of the test's own (Xvfb) on a free display, told back through a pipe; display
// stays empty when it did not start. Ended with the object.
struct PrivateDisplay {
    QProcess server;
    QString display;

    PrivateDisplay()
    {
        // Without -noreset the server resets whenever its last client leaves, and turns away
        // whoever connects meanwhile: a test that connects now and then has no client between.
        server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"});
        if (!server.waitForStarted(10000))
            return;
        // The number may come in more than one read: only a whole line names the display.
        while (!server.canReadLine()) {
            if (!server.waitForReadyRead(20000))
                return;
        }
        display = ":" + QString::fromUtf8(server.readLine()).trimmed();
    }
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;
    ~PrivateDisplay()
    {
        server.terminate();
        if (!server.waitForFinished(10000)) {
            server.kill();
            server.waitForFinished(10000);
        }
    }
};
