#pragma once

#include <QString>
#include <QtGlobal>

// Sizes as the user reads them. File style: decimal units ("Zero KB", "1 byte", "999 bytes",
// "12 KB", "2.5 MB", "1.23 GB"). Memory style: the same shape with binary units, for the
// installed physical memory. Both use the default locale's separators.
namespace ByteCountFormatter {
QString file(qint64 bytes);
QString memory(quint64 bytes);
}
