#pragma once

#include <QString>

namespace Bundles {
// Whether a folder of this name (or path) is a package the system shows as one item:
// application and plug-in bundles, document packages, libraries.
bool isPackageName(const QString &nameOrPath);
}
