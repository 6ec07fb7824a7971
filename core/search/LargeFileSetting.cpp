/*
 * Turns a stored or given megabyte count into a bounded threshold, then into bytes or a label.
 */
#include "LargeFileSetting.h"

#include "ByteCountFormatter.h"
#include "SettingsStore.h"

#include <cmath>

namespace LargeFileSetting {

qint64 clamp(qint64 megabytes)
{
    return qBound(minimumMegabytes, megabytes, maximumMegabytes);
}

qint64 megabytes(const SettingsStore &settings)
{
    // Zero is below the minimum, so a missing or non-finite value ends as the default.
    qint64 stored = 0;
    if (const auto integer = settings.integerValue(key)) {
        stored = *integer;
    } else if (const auto real = settings.doubleValue(key)) {
        // A whole number written as a double by hand still means that number.
        if (std::isfinite(*real))
            stored = *real >= double(maximumMegabytes) ? maximumMegabytes : qint64(std::trunc(*real));
    }
    // Too small gives 100, not 1; too large is capped.
    return stored < minimumMegabytes ? defaultMegabytes : clamp(stored);
}

qint64 thresholdBytes(const SettingsStore &settings)
{
    return megabytes(settings) * 1'000'000;
}

qint64 bytesForMegabytes(qint64 megabytes)
{
    // Clamping first keeps the product within 10^12, so it cannot overflow.
    return clamp(megabytes) * 1'000'000;
}

QString label(qint64 megabytes)
{
    return ByteCountFormatter::file(bytesForMegabytes(megabytes));
}

} // namespace LargeFileSetting
