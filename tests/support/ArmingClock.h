#pragma once

// A clock for the windows that hold back confirming keys and clicks (ConfirmArming), moved only
// by the test, so a second passes without sleeping. The steady clock comes back when it goes.
#include "ConfirmArming.h"

#include <chrono>

struct SteppedArmingClock {
    qint64 now = 1'000'000;

    SteppedArmingClock()
    {
        ConfirmArming::setClock([this] { return now; });
    }
    ~SteppedArmingClock() { ConfirmArming::setClock({}); }
    SteppedArmingClock(const SteppedArmingClock &) = delete;
    SteppedArmingClock &operator=(const SteppedArmingClock &) = delete;

    void pass(std::chrono::milliseconds time) { now += time.count(); }
    // Past the hold of a window shown and activated until now.
    void passHold() { pass(ConfirmArming::kDelay); }
};
