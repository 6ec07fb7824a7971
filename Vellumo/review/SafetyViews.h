#pragma once

#include "SafeToDelete.h"

#include <QColor>
#include <QString>

// How a safe-to-delete level is shown: its tint, its title on a row, and the sentence of the
// summary banner over several items.
namespace SafetyViews {
QColor tint(SafeToDelete::Level level);
QString rowTitle(SafeToDelete::Level level);
QString summarySentence(SafeToDelete::Level level);
} // namespace SafetyViews
