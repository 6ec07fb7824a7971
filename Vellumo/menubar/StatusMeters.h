#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The value texts and fractions of the storage, CPU and memory meters, for the menu-bar panel
// (long forms) and the floating monitor (short forms), from the status model's figures.
namespace StatusMeters {

struct Meter {
    QString value;
    double fraction = 0;
    bool operator==(const Meter &) const = default;
};

enum class Form { panel, monitor };

// panel: "120 GB free of 500 GB"; monitor: "120 GB free". Fraction: the used share.
Meter storage(Form form, qint64 available, qint64 capacity, double usedFraction);
// "37%"; without a figure "Measuring…" (panel) or "…" (monitor) and an empty bar.
Meter cpu(Form form, std::optional<double> cpu);
// panel: "9.4 GB of 16 GB" (installed memory in binary units); monitor: "9.4 GB";
// without a figure "…". Fraction: active ÷ installed, an installed 0 taken as 1.
Meter memory(Form form, std::optional<quint64> active, quint64 physical);

} // namespace StatusMeters
