/*
 * A mutex guards one count and one flag, so many steps run together until holdSteps raises the
 * flag and waits for the count to fall to zero.
 */
#include "UnbrokenStep.h"

#include <condition_variable>
#include <mutex>

namespace {

struct Steps {
    std::mutex mutex;
    std::condition_variable changed;
    int underWay = 0;
    bool held = false;
};

Steps &steps()
{
    // Never destroyed: workers left behind at the process's end may still be in one.
    static auto *s = new Steps;
    return *s;
}

} // namespace

UnbrokenStep::UnbrokenStep()
{
    Steps &s = steps();
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] { return !s.held; });
    ++s.underWay;
}

UnbrokenStep::~UnbrokenStep()
{
    Steps &s = steps();
    std::lock_guard lock(s.mutex);
    if (--s.underWay == 0)
        s.changed.notify_all();
}

void UnbrokenStep::holdSteps()
{
    Steps &s = steps();
    std::unique_lock lock(s.mutex);
    // Raised before the wait, or new steps could keep the count above zero.
    s.held = true;
    s.changed.wait(lock, [&] { return s.underWay == 0; });
}
