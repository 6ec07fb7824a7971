#pragma once

#include "StorageAlerts.h"

#include <QIcon>
#include <QString>

class StatusModel;

// The tray item: a drive symbol that carries a warning while the volume is past the user's
// alert limit, and a tooltip with the free space (the menu-bar title and its spoken label).
namespace MenuBarLabel {

// "externaldrive.badge.exclamationmark" past the limit, else "internaldrive".
QString symbolName(bool pastAlertLimit);
QIcon icon(bool pastAlertLimit);
// "Vellumo, 120 GB available" (+ the alert line past the limit).
QString toolTip(qint64 available, bool pastAlertLimit, const StorageAlertRule &rule);
// The same over the shared status model and alert rule.
QIcon currentIcon();
QString currentToolTip();

} // namespace MenuBarLabel
