#include "Tasks.h"

#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Freeing a tree of a hundred thousand entries takes about this long; a release of a few rows,
// microseconds.
constexpr qint64 kLargeReleaseNs = 10'000'000;

std::atomic<int> queuedReleases{0};
// Touched by the release pool's one thread only.
qint64 freeingSinceTrim = 0;

} // namespace

namespace Tasks::detail {

void keepAllocatorThresholds()
{
#ifdef __GLIBC__
    // glibc raises both thresholds whenever a large block is freed (a scan's list of a million
    // entries), up to 32 MiB for mapping a block of its own and 64 MiB for trimming an arena.
    // Past that, what each worker thread frees stays resident in its arena, and every rescan,
    // on other threads, grows the process by more. Fixed, large blocks are mapped and unmapped
    // on their own and freed space at an arena's end goes back at once.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 20);
#endif
}

void releaseQueued() { queuedReleases.fetch_add(1); }

void releaseDone(qint64 freeingNs)
{
    freeingSinceTrim += freeingNs;
    // One trim after a burst (the old tree, its rows, its filter index), not one per release.
    if (queuedReleases.fetch_sub(1) != 1 || freeingSinceTrim < kLargeReleaseNs)
        return;
    freeingSinceTrim = 0;
#ifdef __GLIBC__
    // Free space inside the arenas, between what is still in use, is given back too.
    ::malloc_trim(0);
#endif
}

} // namespace Tasks::detail
