#pragma once

#include "DiskEntry.h"
#include "PlatformProfile.h"
#include "ScanProgress.h"

#include <stop_token>

// Measures a file or a folder tree: allocated sizes, hard links counted once per scan,
// every folder's children sorted largest first. Reads only; follows no symbolic link.
namespace DiskScanner {

// Throws Cancelled when stop is requested, std::system_error when the root cannot be
// examined (ENOENT for a missing root). Unreadable folders below come back empty and
// incomplete. profile chooses the system folders skipped below the root (current() if null).
DiskEntry scan(const QString &path, ScanProgress *progress = nullptr, std::stop_token stop = {},
               const PlatformProfile *profile = nullptr);

} // namespace DiskScanner
