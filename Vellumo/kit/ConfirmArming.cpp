/*
 * Measures how long a window has stayed shown and active from one stored start time, read against
 * a clock shared by the whole process.
 */
#include "ConfirmArming.h"

#include <algorithm>

namespace {

ConfirmArming::Clock &setClockSlot()
{
    static ConfirmArming::Clock own;
    return own;
}

} // namespace

qint64 ConfirmArming::now()
{
    if (const Clock &set = setClockSlot())
        return set();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ConfirmArming::setClock(Clock clock) { setClockSlot() = std::move(clock); }

void ConfirmArming::restart() { m_since = now(); }

void ConfirmArming::stop() { m_since.reset(); }

bool ConfirmArming::armed() const { return m_since && now() - *m_since >= kDelay.count(); }

std::optional<qint64> ConfirmArming::remaining() const
{
    if (!m_since)
        return std::nullopt;
    // With 300 ms elapsed this gives 700; past 1000 the difference turns negative and is held at
    // 0.
    return std::max<qint64>(0, kDelay.count() - (now() - *m_since));
}
