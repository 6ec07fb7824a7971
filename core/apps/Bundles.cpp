/*
 * Tells packages from plain folders by the extension of the last path component, looked up in a
 * fixed set.
 */
#include "Bundles.h"

#include "Paths.h"

#include <QSet>

namespace Bundles {

bool isPackageName(const QString &nameOrPath)
{
    // Entries must be lower case: the lookup lowercases the extension first, so "Foo.APP" matches
    // "app".
    static const QSet<QString> extensions = {
        "app", "appex", "bundle", "component", "docset", "dsym", "framework", "kext", "mdimporter", "mpkg",
        "photoslibrary", "photolibrary", "aplibrary", "musiclibrary", "tvlibrary", "imovielibrary", "pkg",
        "playground", "plugin", "prefpane", "qlgenerator", "rtfd", "saver", "systemextension", "wdgt", "xcodeproj",
        "xcworkspace", "xcarchive", "xpc", "fcpbundle", "logicx", "band", "pages", "numbers", "key", "keynote",
        "scptd", "sparsebundle", "theater",
    };
    return extensions.contains(Paths::extension(Paths::lastComponent(nameOrPath)).toLower());
}

} // namespace Bundles
