/*
 * Gives the test framework readable text for strings, levels and verdicts in failure messages,
 * through PrintTo overloads that argument-dependent lookup finds in the namespace of the type
 * being printed.
 */
#pragma once

#include "SafeToDelete.h"

#include <QString>

#include <ostream>

// Readable failure messages for the values these tests compare.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace SafeToDelete {
inline void PrintTo(Level level, std::ostream *out)
{
    *out << title(level).toStdString();
}
inline void PrintTo(const Verdict &v, std::ostream *out)
{
    *out << "{" << title(v.level).toStdString() << " | " << v.summary.toStdString();
    for (const QString &r : v.reasons)
        *out << " | " << r.toStdString();
    *out << "}";
}
} // namespace SafeToDelete
