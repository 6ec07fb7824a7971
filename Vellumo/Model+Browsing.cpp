// Navigation and the derived views of the browser pages. Filled in by the browsing flow;
// until then every view is empty.
#include "Model.h"

std::optional<DiskEntry> AppModel::currentFolder() const { return std::nullopt; }

void AppModel::open(const DiskEntry &) {}

void AppModel::goBack(qsizetype) {}

QList<DiskEntry> AppModel::visibleEntries() const { return {}; }

QList<DiskEntry> AppModel::selectedEntries() const { return {}; }

QString AppModel::viewTitle() const { return QString(); }

std::optional<qint64> AppModel::viewBytes() const { return std::nullopt; }

QString AppModel::displayName(const QString &) const { return QString(); }

QString AppModel::areaTitle(const QString &) const { return QString(); }

bool AppModel::canRemove(const DiskEntry &) const { return false; }

QString AppModel::applicationHint() const { return QString(); }

std::optional<InstalledApplication> AppModel::selectedApplication() const { return std::nullopt; }
