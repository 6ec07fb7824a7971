#pragma once

// One step the process never ends in the middle of (a Trash move with its info file, one
// file's deletion), held on the worker for the step's length; cheap, an uncontended lock.
// A process that ends without waiting for its workers (one is stuck in a folder that does not
// answer) calls holdSteps() first: it waits for the steps under way and lets no new one begin.
class UnbrokenStep
{
public:
    UnbrokenStep();
    ~UnbrokenStep();
    UnbrokenStep(const UnbrokenStep &) = delete;
    UnbrokenStep &operator=(const UnbrokenStep &) = delete;

    // For the process's end only: a step that begins afterwards waits for ever.
    static void holdSteps();
};
