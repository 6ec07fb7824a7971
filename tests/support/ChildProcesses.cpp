#include "ChildProcesses.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

void endWithThisProcess(QProcess &process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent died between the fork and the line above: no signal will come.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

void endGently(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}
