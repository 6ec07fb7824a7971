#pragma once

#include <QByteArray>
#include <QString>

// Runs one untrusted information list through everything that reads it: the property-list
// reader, the application reader and the candidate locations. Returns what went wrong (a
// location outside the home folder, a control character in a path...), or an empty text.
// Shared by the fuzz target and the replay of its findings.
QString checkInformationList(const QByteArray &data);
