#pragma once

// Starting and ending the daemons a test runs (a bus, an X server, a window manager) so that
// none outlives the test or leaves its socket behind.
#include <QProcess>

// The process gets SIGTERM when the test process dies, killed or not. Call before start(), on
// the thread that lives as long as the process should: the signal comes when the thread that
// started it ends.
void endWithThisProcess(QProcess &process);

// Ends the process with SIGTERM, which lets a daemon remove its socket; SIGKILL if it stays.
void endGently(QProcess &process);
