#pragma once

#include <QHash>
#include <QString>

// Reads the string fields of a JSON object that may still be arriving: the text may be cut
// anywhere (inside a key, a value, an escape) and may have text before the object (a model's
// preamble or a code fence). A string value cut short gives what has arrived so far; a cut
// escape is left out until it is complete. Values that are not strings are skipped.
// Never throws; garbage gives an empty map.
namespace PartialJson {
QHash<QString, QString> stringFields(const QString &text);
}
