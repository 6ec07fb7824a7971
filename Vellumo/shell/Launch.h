#pragma once

#include <functional>

class App;

// The app's start, from the process's first line to its end: a display must be there, the
// session bus is checked (it may neither hang the start nor be started for us), one instance
// per settings folder, then the application. A logout or a kill (SIGTERM, SIGHUP, SIGINT)
// quits it as Ctrl+Q does, and its end waits a few seconds at most for the work under way.
// main() runs it; tests run it with hooks from a launcher of their own.
namespace Launch {

struct Hooks {
    std::function<void()> beforeListen;        // between the instance check and listening
    std::function<void(App &)> started;        // once the main window is shown
    std::function<void()> activationRequested; // a later launch asked to come forward
};

// The process's exit status.
int run(int argc, char **argv, const Hooks &hooks = {});

} // namespace Launch
