// The name-search flow of the find page. Filled in by the find flow; until then it does nothing.
#include "Model.h"

void AppModel::find(TaskHandle) {}

void AppModel::appendFindBatch(const QList<DiskEntry> &) {}

void AppModel::measureFoundFolders(TaskHandle) {}
