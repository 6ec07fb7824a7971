/*
 * Turns storage, CPU and memory figures into a text and a bar fraction, with fuller wording for
 * the panel where the forms differ. The functions keep no state; a missing CPU or memory figure
 * gives a placeholder text and fraction 0.
 */
#include "StatusMeters.h"

#include "ByteCountFormatter.h"

#include <QCoreApplication>

namespace StatusMeters {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("StatusMeters", text);
}
} // namespace

Meter storage(Form form, qint64 available, qint64 capacity, double usedFraction)
{
    QString value = ByteCountFormatter::file(available) + tr(" free");
    if (form == Form::panel)
        value = ByteCountFormatter::file(available) + tr(" free of ") + ByteCountFormatter::file(capacity);
    return {value, usedFraction};
}

Meter cpu(Form form, std::optional<double> cpu)
{
    if (!cpu)
        return {form == Form::panel ? tr("Measuring…") : QStringLiteral("…"), 0};
    // The figure is a percentage: 37.4 reads "37%" and fills 0.374 of the bar.
    return {QString::asprintf("%.0f%%", *cpu), *cpu / 100.0};
}

Meter memory(Form form, std::optional<quint64> active, quint64 physical)
{
    if (!active)
        return {QStringLiteral("…"), 0};
    QString value = ByteCountFormatter::file(qint64(*active));
    if (form == Form::panel)
        value += tr(" of ") + ByteCountFormatter::memory(physical);
    return {value, double(*active) / double(physical == 0 ? 1 : physical)};
}

} // namespace StatusMeters
