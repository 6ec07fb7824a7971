/*
 * Turns Qt values into libplist trees, serializes them, and lays the result out on disk as the
 * smallest bundle the application tests need. A recursive converter makes one node for each value;
 * the writer hangs those nodes under one dictionary and frees them all together. The bundle maker
 * writes just the keys its caller set, so a test can leave out a name or the identifier.
 */
#include "AppFixtures.h"

#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <cstdlib>

namespace AppFixtures {

namespace {

plist_t node(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        return plist_new_string(utf8.constData());
    }
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
        // The node type is unsigned, so integer entries are expected to be zero or positive.
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList())
            plist_array_append_item(array, node(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), node(it.value()));
        return dict;
    }
    // A type without a case, such as QStringList, becomes an empty text, so the containers never
    // receive a null node.
    default:
        return plist_new_string("");
    }
}

} // namespace

QByteArray plist(const Entries &entries, Format format)
{
    plist_t dict = plist_new_dict();
    for (const auto &[key, value] : entries)
        plist_dict_set_item(dict, key.toUtf8().constData(), node(value));
    char *out = nullptr;
    uint32_t length = 0;
    if (format == Format::xml)
        plist_to_xml(dict, &out, &length);
    else
        plist_to_bin(dict, &out, &length);
    // Copies the buffer with its explicit length, as binary output may hold zero bytes; libplist's
    // allocation can then be freed.
    QByteArray bytes(out, qsizetype(length));
    std::free(out);
    // The dictionary owns the nodes added to it, so this one call releases the nested ones too.
    plist_free(dict);
    return bytes;
}

QString makeBundle(FixtureTree &tree, const QString &relative, const Bundle &bundle)
{
    Entries entries;
    if (bundle.identifier)
        entries.emplace_back("CFBundleIdentifier", *bundle.identifier);
    if (bundle.displayName)
        entries.emplace_back("CFBundleDisplayName", *bundle.displayName);
    if (bundle.name)
        entries.emplace_back("CFBundleName", *bundle.name);
    entries.emplace_back("CFBundleExecutable", QStringLiteral("main"));
    tree.file(relative + QStringLiteral("/Contents/Info.plist"), plist(entries, bundle.format));
    tree.file(relative + QStringLiteral("/Contents/MacOS/main"), qint64(100));
    return tree.path(relative);
}

} // namespace AppFixtures
