#pragma once

// Long walks of the disk run a little below the window's thread: on a machine with few cores the
// scheduler then hands the GUI thread a core as soon as it wakes, instead of sharing it with every
// walker. Lowering is one-way for an unprivileged thread, so a pool thread stays lowered; it only
// ever runs background work.
namespace WorkerPriority {

// Lowers the calling thread (never raises it).
void lowerThisThread();

} // namespace WorkerPriority
