#pragma once

#include "Fixtures.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>
#include <ostream>
#include <utility>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Hand-made application bundles and property lists for the application tests.
namespace AppFixtures {

enum class Format { xml, binary };

using Entries = std::vector<std::pair<QString, QVariant>>;

// A property list whose top level is a dictionary of the given entries (text, integers,
// booleans, lists and nested dictionaries), written by libplist in the given format.
QByteArray plist(const Entries &entries, Format format);

struct Bundle {
    std::optional<QString> identifier;
    std::optional<QString> displayName;
    std::optional<QString> name;
    Format format = Format::xml;
};

// A bundle folder at relative (e.g. "Applications/Notes.app") with Contents/Info.plist and a
// small executable; returns its absolute path.
QString makeBundle(FixtureTree &tree, const QString &relative, const Bundle &bundle);

} // namespace AppFixtures
