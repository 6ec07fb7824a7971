#include "PropertyList.h"

#include "FileContents.h"

#include <QDateTime>
#include <QThread>
#include <QVariantList>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// libplist parses XML nesting by recursion; a megabyte of nested XML needs a few megabytes
// of stack, more than a pool thread may have. Every level needs a "<", so a list with few of
// them is parsed where it is; others on a thread of their own with room to spare (only the
// pages touched are committed). Binary lists are held to maximumDepth beforehand.
constexpr qsizetype kTagsParsedInPlace = 4096;
constexpr uint kParseStackBytes = 64u * 1024 * 1024;

quint64 bigEndian(const uchar *p, int bytes)
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// libplist 2.2 copies an object once per reference to it and checks nesting by walking the
// path, so a binary list of a few hundred bytes can ask for billions of values, or for time
// quadratic in its depth. The object graph is checked before libplist sees it: every
// reference in range, no cycle, nesting and expanded size within the limits.
class BinaryGraphCheck
{
public:
    BinaryGraphCheck(const uchar *data, quint64 size) : m_data(data), m_size(size) {}

    bool bounded()
    {
        if (m_size < 8 + 32)
            return false;
        const uchar *trailer = m_data + m_size - 32;
        m_offsetBytes = trailer[6];
        m_refBytes = trailer[7];
        m_count = bigEndian(trailer + 8, 8);
        const quint64 top = bigEndian(trailer + 16, 8);
        m_table = bigEndian(trailer + 24, 8);
        if (m_offsetBytes < 1 || m_offsetBytes > 8 || m_refBytes < 1 || m_refBytes > 8)
            return false;
        if (m_count == 0 || m_count > quint64(PropertyList::maximumValues) || top >= m_count)
            return false;
        const quint64 end = m_size - 32;
        if (m_table < 8 || m_table > end || (end - m_table) / quint64(m_offsetBytes) < m_count)
            return false;
        return walk(top);
    }

private:
    struct Frame {
        quint64 object;
        quint64 refs;     // references of this container
        quint64 refStart; // byte offset of the first reference
        quint64 next = 0; // the next reference to visit
        quint64 expanded = 1;
        int depth = 1;
    };

    // The references of an object: none for a scalar; false when the object is malformed
    // (or is text holding a NUL).
    bool references(quint64 object, quint64 &count, quint64 &start) const
    {
        count = 0;
        const quint64 offset = bigEndian(m_data + m_table + object * quint64(m_offsetBytes), m_offsetBytes);
        if (offset < 8 || offset >= m_table)
            return false;
        const uchar marker = m_data[offset];
        const int type = marker >> 4;
        const bool isText = type == 0x5 || type == 0x6 || type == 0x7;
        if (!isText && type != 0xA && type != 0xB && type != 0xC && type != 0xD)
            return true;
        quint64 n = marker & 0x0F;
        quint64 p = offset + 1;
        if (n == 0x0F) {
            if (p >= m_table || (m_data[p] >> 4) != 0x1)
                return false;
            const int bytes = 1 << (m_data[p] & 0x0F);
            if (bytes > 8 || m_table - p - 1 < quint64(bytes))
                return false;
            n = bigEndian(m_data + p + 1, bytes);
            p += 1 + quint64(bytes);
        }
        if (isText) {
            // libplist ends text at a NUL ("com.example.a<NUL>b" would come back as another
            // application's identifier) and aborts on a key holding one. Such a list is refused.
            const quint64 unit = type == 0x6 ? 2 : 1;
            if (n > (m_table - p) / unit)
                return false;
            for (quint64 i = 0; i < n; ++i) {
                const uchar *c = m_data + p + i * unit;
                if (c[0] == 0 && (unit == 1 || c[1] == 0))
                    return false;
            }
            return true;
        }
        const quint64 perEntry = type == 0xD ? 2 : 1;
        if (n > (m_table - p) / quint64(m_refBytes) / perEntry)
            return false;
        count = n * perEntry;
        start = p;
        return true;
    }

    quint64 reference(const Frame &f) const
    {
        return bigEndian(m_data + f.refStart + f.next * quint64(m_refBytes), m_refBytes);
    }

    bool walk(quint64 top)
    {
        enum State : uchar { unseen, open, done };
        std::vector<uchar> state(m_count, unseen);
        std::vector<quint64> expanded(m_count, 0);
        std::vector<int> depth(m_count, 0);
        std::vector<Frame> stack;

        const auto push = [&](quint64 object) {
            Frame f{object, 0, 0};
            if (!references(object, f.refs, f.refStart))
                return false;
            state[object] = open;
            stack.push_back(f);
            return int(stack.size()) <= PropertyList::maximumDepth;
        };
        if (!push(top))
            return false;
        while (!stack.empty()) {
            Frame &f = stack.back();
            if (f.next < f.refs) {
                const quint64 child = reference(f);
                ++f.next;
                if (child >= m_count || state[child] == open)
                    return false;
                if (state[child] == done) {
                    f.expanded += expanded[child];
                    f.depth = std::max(f.depth, depth[child] + 1);
                    if (f.expanded > quint64(PropertyList::maximumValues))
                        return false;
                    continue;
                }
                if (!push(child))
                    return false;
                continue;
            }
            const Frame finished = f;
            stack.pop_back();
            state[finished.object] = done;
            expanded[finished.object] = finished.expanded;
            depth[finished.object] = finished.depth;
            if (!stack.empty()) {
                Frame &parent = stack.back();
                parent.expanded += finished.expanded;
                parent.depth = std::max(parent.depth, finished.depth + 1);
                if (parent.expanded > quint64(PropertyList::maximumValues))
                    return false;
            }
        }
        return true;
    }

    const uchar *m_data;
    quint64 m_size;
    int m_offsetBytes = 0;
    int m_refBytes = 0;
    quint64 m_count = 0;
    quint64 m_table = 0;
};

struct PlistDeleter {
    void operator()(void *node) const { plist_free(plist_t(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct Conversion {
    qint64 values = 0;
    bool failed = false;

    QVariant value(plist_t node, int depth);

    QVariantMap dictionary(plist_t node, int depth)
    {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) {
            failed = true;
            return map;
        }
        for (;;) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            const QString name = QString::fromUtf8(key ? key : "");
            std::free(key);
            map.insert(name, value(item, depth + 1));
            if (failed)
                break;
        }
        std::free(it);
        return map;
    }
};

QVariant Conversion::value(plist_t node, int depth)
{
    if (failed || depth > PropertyList::maximumDepth || ++values > PropertyList::maximumValues) {
        failed = true;
        return QVariant();
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return QVariant(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // Negative integers are kept in two's complement.
        return QVariant(qint64(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return QVariant(v);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        return QVariant(text ? QString::fromUtf8(text, qsizetype(length)) : QString());
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t micro = 0;
        plist_get_date_val(node, &seconds, &micro);
        // Dates count from 2001-01-01 00:00:00 UTC.
        const qint64 ms = (qint64(seconds) + 978307200) * 1000 + micro / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return QVariant(bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray());
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return QVariant(quint64(v));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n && !failed; ++i)
            list.append(value(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT:
        return dictionary(node, depth);
    case PLIST_KEY:
    case PLIST_NONE:
        break;
    }
    return QVariant();
}

std::optional<QVariantMap> parseOnThisThread(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const auto size = uint32_t(data.size());
    plist_t raw = nullptr;
    if (plist_is_binary(data.constData(), size)) {
        if (!BinaryGraphCheck(bytes, size).bounded())
            return std::nullopt;
        plist_from_bin(data.constData(), size, &raw);
    } else {
        // No well-formed XML holds a NUL byte, and libplist would cut text short at one.
        if (data.contains('\0'))
            return std::nullopt;
        plist_from_xml(data.constData(), size, &raw);
    }
    const PlistPtr root(raw);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    Conversion conversion;
    conversion.values = 1;
    QVariantMap map = conversion.dictionary(root.get(), 1);
    if (conversion.failed)
        return std::nullopt;
    return map;
}

} // namespace

namespace PropertyList {

std::optional<QVariantMap> parseDictionary(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > maximumBytes)
        return std::nullopt;
    if (plist_is_binary(data.constData(), uint32_t(data.size())) || data.count('<') <= kTagsParsedInPlace)
        return parseOnThisThread(data);
    std::optional<QVariantMap> result;
    std::unique_ptr<QThread> parser(QThread::create([&result, &data] { result = parseOnThisThread(data); }));
    parser->setStackSize(kParseStackBytes);
    parser->start();
    parser->wait();
    return result;
}

std::optional<QVariantMap> readDictionary(const QString &path)
{
    const std::optional<QByteArray> data = FileContents::read(path, maximumBytes);
    if (!data)
        return std::nullopt;
    return parseDictionary(*data);
}

} // namespace PropertyList
