#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class SettingsStore;

// What counts as a large file: one user setting in whole megabytes (decimal, 1 MB =
// 1,000,000 bytes). Any stored value is clamped when read; views store what the user picks.
namespace LargeFileSetting {

inline const QString key = QStringLiteral("largeFileThresholdMB");
inline constexpr qint64 defaultMegabytes = 100;
inline constexpr qint64 minimumMegabytes = 1;
inline constexpr qint64 maximumMegabytes = 1'000'000;
inline const QList<qint64> presets = {50, 100, 200, 500, 1000, 2000, 5000};

// Raised to 1 and lowered to 1,000,000.
qint64 clamp(qint64 megabytes);
// The stored value, clamped; missing, below 1 or of another type gives the default.
qint64 megabytes(const SettingsStore &settings);
qint64 thresholdBytes(const SettingsStore &settings);
qint64 bytesForMegabytes(qint64 megabytes);
// The clamped value as a file size ("100 MB", "1 GB").
QString label(qint64 megabytes);

} // namespace LargeFileSetting
