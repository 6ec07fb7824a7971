// The scan flows of the model: progress ticker, cancel, folder and clean-up scans,
// application discovery and analysis. Filled in by the scan flows; until then they do nothing.
#include "Model.h"

void AppModel::startProgressTicker(ScanProgressPtr, const QString &) {}

void AppModel::cancelScan() {}

void AppModel::chooseFolder() {}

void AppModel::scanFolder(const QString &) {}

void AppModel::scanJunk() {}

void AppModel::discoverApplications() {}

void AppModel::inspectApplication() {}

void AppModel::analyzeSelectedApplication() {}

AppModel::ProtectedDataDecision AppModel::protectedDataDecision(const InstalledApplication &)
{
    return ProtectedDataDecision::stop;
}

void AppModel::rescan() {}
