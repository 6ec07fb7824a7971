/*
 * Turns the free space and the alert state into the tray item's icon and tooltip. The plain
 * functions work from their arguments alone; currentIcon() and currentToolTip() read the shared
 * status model and alert monitor and pass those values on. No result is kept, so a changed state
 * shows when they are called again.
 */
#include "MenuBarLabel.h"

#include "ByteCountFormatter.h"
#include "MenuBarPanel.h"
#include "StatusModel.h"
#include "StorageAlertMonitor.h"
#include "Style.h"
#include "Symbols.h"

#include <QCoreApplication>

namespace MenuBarLabel {

QString symbolName(bool pastAlertLimit)
{
    return pastAlertLimit ? QStringLiteral("externaldrive.badge.exclamationmark") : QStringLiteral("internaldrive");
}

QIcon icon(bool pastAlertLimit)
{
    return Symbols::icon(symbolName(pastAlertLimit),
                         pastAlertLimit ? Style::color(Style::Color::orange) : Style::color(Style::Color::primaryText));
}

QString toolTip(qint64 available, bool pastAlertLimit, const StorageAlertRule &rule)
{
    QString text = QCoreApplication::translate("MenuBarLabel", "Vellumo, ") + ByteCountFormatter::file(available)
        + QCoreApplication::translate("MenuBarLabel", " available");
    // The rule is read only in this branch; below the limit its content has no effect on the text.
    if (pastAlertLimit)
        text += QLatin1Char('\n') + MenuBarPanel::alertText(rule);
    return text;
}

QIcon currentIcon()
{
    return icon(StatusModel::shared().isPastAlertLimit());
}

QString currentToolTip()
{
    const StatusModel &status = StatusModel::shared();
    return toolTip(status.available(), status.isPastAlertLimit(), StorageAlertMonitor::shared().rule());
}

} // namespace MenuBarLabel
