#pragma once

#include "ApplicationTypes.h"
#include "PlatformProfile.h"
#include "ScanProgress.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stop_token>

// Finds installed applications, the places in the home folder where each keeps data, and
// measures them into a report. Keeps no state; every operation may run on any thread.
namespace ApplicationScanner {

// Every ".app" bundle under the roots (root order; bundles, hidden entries and symbolic links
// are not entered), sorted by name in the Finder's order. Unreadable roots and folders are
// passed over. Throws Cancelled.
QList<InstalledApplication> installedApplications(const QStringList &roots, std::stop_token stop = {});

// The application of one bundle, or none when it has no readable information list with an
// identifier.
std::optional<InstalledApplication> readApplication(const QString &bundlePath);
// The application described by an information list already read (bundlePath gives the
// fallback name); none without a text identifier.
std::optional<InstalledApplication> applicationFromInfo(const QVariantMap &info, const QString &bundlePath);

// Whether a name can be used as one folder name: not empty, not "." or "..", no "/" and no
// control character.
bool isSafeComponent(const QString &name);

// The places to measure for an application, shortest path first, none inside another.
// Lists at most three folders; tests no existence.
QList<ApplicationLocation> candidateLocations(const InstalledApplication &app, const QString &home);
inline QList<ApplicationLocation> locations(const InstalledApplication &app, const QString &home)
{
    return candidateLocations(app, home);
}

// Whether "Library/Containers" in the home folder holds a folder named exactly like the
// application's identifier.
bool containerExists(const InstalledApplication &app, const QString &home);
inline bool hasContainer(const InstalledApplication &app, const QString &home)
{
    return containerExists(app, home);
}

// Measures every candidate location that exists (sandbox containers only when included).
// Problems become warnings; only cancellation throws (Cancelled). profile chooses the folders
// the disk scanner skips (current() when null).
ApplicationReport report(const InstalledApplication &app, const QString &home, bool includeContainers,
                         ScanProgress *progress = nullptr, std::stop_token stop = {},
                         const PlatformProfile *profile = nullptr);

// Extension manifests larger than this are not read.
inline constexpr qint64 maximumManifestBytes = 999999;

} // namespace ApplicationScanner
