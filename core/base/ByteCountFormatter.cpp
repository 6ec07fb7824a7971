/*
 * Both entry points hand a magnitude and a base (1000 or 1024) to one shared formatter, which
 * picks the unit, rounds to that unit's decimals and trims trailing zeros in the default locale.
 */
#include "ByteCountFormatter.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

// Units from KB upwards; KB shows whole numbers, MB one decimal, GB and above two.
const char *const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
const int kDecimals[] = {0, 1, 2, 2, 2, 2};
constexpr int kUnitCount = 6;

QString number(double value, int decimals)
{
    const QLocale locale;
    QString text = locale.toString(value, 'f', decimals);
    if (decimals > 0) {
        const QString point = locale.decimalPoint();
        if (text.contains(point)) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            // The point goes only once the zeros after it are gone: "2.00" becomes "2", while
            // "1.50" stops at "1.5".
            if (text.endsWith(point))
                text.chop(point.size());
        }
    }
    return text;
}

QString format(long double bytes, long double base, bool negative)
{
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes < base) {
        const auto whole = static_cast<long long>(bytes);
        return sign + QLocale().toString(whole) + (whole == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }
    long double value = bytes / base;
    int unit = 0;
    // With base 1000, 999,950 bytes is 999.95 KB, which rounds to 1000, so it moves on and shows
    // as "1 MB"; 999,499 stays "999 KB". The last unit takes whatever is left, however large.
    while (unit < kUnitCount - 1) {
        // A value that rounds to 1000 (or 1024) of this unit is shown in the next one.
        const long double scale = std::pow(10.0L, kDecimals[unit]);
        const long double rounded = std::round(value * scale) / scale;
        if (rounded < base)
            break;
        value /= base;
        ++unit;
    }
    return sign + number(static_cast<double>(value), kDecimals[unit]) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

} // namespace

namespace ByteCountFormatter {

QString file(qint64 bytes)
{
    const bool negative = bytes < 0;
    // Widened before negating, because the lowest qint64 has no positive counterpart in its own
    // type.
    const long double magnitude = negative ? -static_cast<long double>(bytes) : static_cast<long double>(bytes);
    return format(magnitude, 1000.0L, negative);
}

QString memory(quint64 bytes)
{
    return format(static_cast<long double>(bytes), 1024.0L, false);
}

} // namespace ByteCountFormatter
