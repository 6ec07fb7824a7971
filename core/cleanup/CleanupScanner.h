#pragma once

#include "CleanupTypes.h"
#include "PlatformProfile.h"
#include "ScanProgress.h"

#include <QDateTime>

#include <stop_token>

// Walks the cleanup categories under a home folder and sizes every candidate. Reads only.
namespace CleanupScanner {

// One group per category, in the order given (empty groups included), and the names of the
// categories that met a read error. Throws only Cancelled; stop is checked before each source.
// progress is handed to every disk scan; profile chooses the folders the disk scans skip.
// A symbolic link is never a candidate, whether it is a source itself or found in one.
CleanupResult scan(const QString &home, const QList<CleanupCategory> &categories, const QDateTime &now,
                   ScanProgress *progress = nullptr, std::stop_token stop = {},
                   const PlatformProfile *profile = nullptr);

// "dmg", "pkg" or "mpkg", in any letter case.
bool isInstaller(const QString &path);

} // namespace CleanupScanner
