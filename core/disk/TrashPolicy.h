#pragma once

#include "PlatformProfile.h"

#include <QString>

// Whether an item may be moved to the Trash or deleted at all. Refuses the inside of
// application bundles, the system areas with everything in them, the top-level folders,
// the home folder, its standard folders and the well-known Library and developer folders
// (those folders themselves, not their contents).
namespace TrashPolicy {

// path: the item's absolute path; profile: the platform's lists, built for the user's home.
// Reads only the symbolic links of the item's parent folders; callable from any thread.
// A path that is not absolute, or whose parent folders cannot be resolved, is refused.
bool allowsTrash(const QString &path, const PlatformProfile &profile);

} // namespace TrashPolicy
