#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// Marks a symbol name kept in a table, so the symbol test finds it like a direct call.
#define VELLUMO_SYMBOL(name) QStringLiteral(name)

// Symbols by their design names ("sparkles", "folder.badge.plus"), drawn from the SVGs of
// Debian's bootstrap-icons that the build copies into the app's resources, tinted when drawn.
namespace Symbols {

// Every name the table knows, in table order.
QStringList names();
bool exists(const QString &name);
// The resource path of the name's SVG; empty for an unknown name.
QString resourcePath(const QString &name);

// The symbol filled with one colour, pixelSize device-independent pixels square.
// An unknown name gives a transparent pixmap of that size.
QPixmap pixmap(const QString &name, int pixelSize, const QColor &color, qreal devicePixelRatio = 1.0);
// An icon that renders the symbol in the colour at any size.
QIcon icon(const QString &name, const QColor &color);

} // namespace Symbols
