#include "WorkerPriority.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace WorkerPriority {

namespace {
constexpr int kNice = 5;
}

void lowerThisThread()
{
    // On Linux the nice value is per thread, addressed by the thread's id.
    const id_t self = id_t(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && now < kNice)
        setpriority(PRIO_PROCESS, self, kNice);
}

} // namespace WorkerPriority
