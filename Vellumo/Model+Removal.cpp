// Review, removal, uninstall and quitting. Filled in by the removal flows; until then
// nothing is removed.
#include "Model.h"

#include <stdexcept>

namespace {
// Shared by both default removers. Throwing instead of returning keeps a caller from taking an
// untouched item for a removed one.
[[noreturn]] void unavailable()
{
    throw std::runtime_error("Removing items is not available in this build.");
}
} // namespace

// Ignores the path and throws std::runtime_error, so the caller has to be ready to catch it.
void AppModel::defaultMoveToTrash(const QString &) { unavailable(); }

void AppModel::defaultDeletePermanently(const QString &) { unavailable(); }

void AppModel::reviewSelection() {}

void AppModel::removePending() {}

void AppModel::applyRemoval(const QSet<QString> &, qint64, bool) {}

// The result is empty whatever the two lists hold; neither trail is passed through.
QList<DiskEntry> AppModel::resolveTrail(const QList<DiskEntry> &, const QList<DiskEntry> &) { return {}; }

// Gives a null QString for any count, size or flag.
QString AppModel::removalSummaryTitle(qsizetype, qint64, bool) { return QString(); }

void AppModel::showRemovalToast(const QString &, bool, const QStringList &) {}

void AppModel::showFailureDetails(const QString &) {}

void AppModel::reviewUninstall() {}

QList<ApplicationArea> AppModel::selectedApplicationAreas() const { return {}; }

bool AppModel::isApplicationRunning(const InstalledApplication &) const { return false; }

void AppModel::quitSelectedApplication() {}

void AppModel::uninstallSelectedApplication() {}
