/*
 * Exercises PropertyList both on raw bytes, through parseDictionary(), and on files in a
 * FixtureTree, through readDictionary(). Well-formed lists come from AppFixtures::plist(), while
 * odd binary ones are built by nesting ascii() and container() inside assembleBinary(), where an
 * object's place in the list is the number that references use. Several refusals are paired with a
 * similar input that must be read, which shows that the refusal has the intended cause.
 */
#include "AppFixtures.h"
#include "FileSystem.h"
#include "PropertyList.h"

#include <QDateTime>
#include <QVariantList>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

using AppFixtures::Format;

namespace {

// A binary property list assembled from raw objects (marker byte and payload, references as
// one-byte object numbers), so that tests can build shapes no writer produces.
QByteArray assembleBinary(const QList<QByteArray> &objects, int top = 0)
{
    // The layout is an 8-byte header, the objects, the offset table and the trailer. For a
    // dictionary D1 01 00 and the key 51 6B, the objects start at 8 and 11, the table at 13, and
    // it holds 00 08 00 0B.
    QByteArray out("bplist00");
    QList<int> offsets;
    for (const QByteArray &object : objects) {
        offsets.append(int(out.size()));
        out += object;
    }
    const int table = int(out.size());
    // Offsets are two bytes, high byte first, so each object must start below 65536.
    for (int offset : offsets) {
        out += char(offset >> 8);
        out += char(offset & 0xFF);
    }
    // The trailer must be exactly 32 bytes, as readers find it from the end: 6 zeros, 2 sizes and
    // three 8-byte numbers.
    out += QByteArray(6, '\0');
    out += char(2); // offset size
    out += char(1); // reference size
    const auto be64 = [&out](quint64 v) {
        for (int i = 7; i >= 0; --i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    // The order is fixed: object count, number of the top object, position of the offset table.
    be64(quint64(objects.size()));
    be64(quint64(top));
    be64(quint64(table));
    return out;
}

QByteArray ascii(const QByteArray &text)
{
    // Up to 14 characters, the length fits in the marker's low four bits: "a" becomes 51 61.
    if (text.size() < 15)
        return char(0x50 | text.size()) + text;
    // A low half of F says that the length follows as an integer object, here one byte. The 18
    // characters of "CFBundleIdentifier" start with 5F 10 12.
    return QByteArray("\x5F\x10", 2) + char(text.size()) + text; // up to 255 bytes
}

QByteArray container(char kind, const QList<int> &refs)
{
    // A dictionary counts pairs and lists all its keys before its values: {1, 2, 3, 3} gives D2 01
    // 02 03 03, keys 1 and 2 both with value 3. The count has only four bits and F is reserved, so
    // keep it below 15.
    QByteArray bytes(1, char(kind | char(kind == char(0xD0) ? refs.size() / 2 : refs.size())));
    for (int r : refs)
        bytes += char(r);
    return bytes;
}

} // namespace

TEST(PropertyList, ReadsDictionariesInBothFormats)
{
    const AppFixtures::Entries entries = {
        {"CFBundleIdentifier", QStringLiteral("com.example.notes")},
        {"Count", 42},
        {"Negative", -7},
        {"Flag", true},
        {"Ratio", 0.5},
        {"Types", QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
        {"Nested", QVariantMap{{"Inner", QStringLiteral("Café ’quoted’")}}},
    };
    for (Format format : {Format::xml, Format::binary}) {
        SCOPED_TRACE(format == Format::xml ? "xml" : "binary");
        FixtureTree tree;
        const QString path = tree.file("Info.plist", AppFixtures::plist(entries, format));
        const std::optional<QVariantMap> dict = PropertyList::readDictionary(path);
        ASSERT_TRUE(dict);
        EXPECT_EQ(dict->value("CFBundleIdentifier"), QVariant(QStringLiteral("com.example.notes")));
        EXPECT_EQ(dict->value("CFBundleIdentifier").typeId(), QMetaType::QString);
        // Integers are compared by value, which leaves open the integer type they are stored in.
        EXPECT_EQ(dict->value("Count").toLongLong(), 42);
        EXPECT_EQ(dict->value("Negative").toLongLong(), -7);
        // The type is checked first because toBool() would also be true for a number 1.
        EXPECT_EQ(dict->value("Flag").typeId(), QMetaType::Bool);
        EXPECT_TRUE(dict->value("Flag").toBool());
        EXPECT_DOUBLE_EQ(dict->value("Ratio").toDouble(), 0.5);
        EXPECT_EQ(dict->value("Types").toList(), (QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_EQ(dict->value("Nested").toMap().value("Inner").toString(), QStringLiteral("Café ’quoted’"));
    }
}

TEST(PropertyList, RefusesWhatIsNotADictionaryList)
{
    const QByteArray xmlDict = AppFixtures::plist({{"CFBundleIdentifier", QStringLiteral("com.example.a")}}, Format::xml);
    const QByteArray binDict = AppFixtures::plist({{"CFBundleIdentifier", QStringLiteral("com.example.a")}}, Format::binary);
    // The out-of-range case names object 7 as the value where only objects 0 and 1 exist. Cutting
    // 5 bytes off the binary list leaves its trailer incomplete.
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("not a property list at all")},
        {"xml array at the top",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>"},
        {"xml string at the top", "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>a</string></plist>"},
        {"truncated xml", xmlDict.left(xmlDict.size() / 2)},
        {"truncated binary", binDict.left(binDict.size() - 5)},
        {"binary header only", QByteArray("bplist00")},
        {"binary array at the top", assembleBinary({container(char(0xA0), {1}), ascii("a")})},
        {"binary reference out of range", assembleBinary({container(char(0xD0), {1, 7}), ascii("k")})},
        {"json", QByteArray("{\"CFBundleIdentifier\": \"com.example.a\"}")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PropertyList::parseDictionary(c.data));
    }
}

TEST(PropertyList, RefusesTextHoldingANul)
{
    // libplist would cut "com.a<NUL>x" down to "com.a", another application's identifier,
    // and stops the whole program on a key holding a NUL.
    const QByteArray key = ascii("CFBundleIdentifier");
    // The explicit length of 7 keeps the NUL and the x, as a bare literal would end at the NUL.
    EXPECT_FALSE(PropertyList::parseDictionary(assembleBinary({container(char(0xD0), {1, 2}), key, ascii(QByteArray("com.a\0x", 7))})));
    const QByteArray utf16 = QByteArray("\x63\0\x6F\0\0\0\x78\0", 8); // "co<NUL>x" little-endian
    QByteArray bigEndian;
    // Binary lists store UTF-16 with the high byte first, so each pair is swapped: 63 00 becomes
    // 00 63.
    for (qsizetype i = 0; i < utf16.size(); i += 2)
        bigEndian += QByteArray(1, utf16[i + 1]) + utf16[i];
    // In the marker 64, the 6 means UTF-16 text and the 4 counts code units, not the 8 bytes.
    EXPECT_FALSE(PropertyList::parseDictionary(assembleBinary({container(char(0xD0), {1, 2}), key, char(0x64) + bigEndian})));
    EXPECT_FALSE(PropertyList::parseDictionary(assembleBinary({container(char(0xD0), {1, 2}), ascii(QByteArray("CFBundleIdentifier\0z", 20)), ascii("com.a")})));
    // An array rather than a pointer, so that sizeof covers the text beyond the inner NUL; the 1
    // taken off below is the terminator.
    static const char xml[] = "<plist><dict><key>CFBundleIdentifier</key><string>com.a\0x</string></dict></plist>";
    EXPECT_FALSE(PropertyList::parseDictionary(QByteArray(xml, sizeof xml - 1)));
    // The same lists without the NUL are read.
    EXPECT_TRUE(PropertyList::parseDictionary(assembleBinary({container(char(0xD0), {1, 2}), key, ascii("com.a.x")})));
    const std::optional<QVariantMap> other =
        PropertyList::parseDictionary("<plist><dict><key>CFBundleIdentifier</key><string>com.a&#7;x</string></dict></plist>");
    ASSERT_TRUE(other);
    // A control character other than NUL has to come through unchanged.
    EXPECT_EQ(other->value("CFBundleIdentifier").toString(), QStringLiteral("com.a\u0007x"));
}

TEST(PropertyList, RefusesCyclesAndExplosiveSharing)
{
    // An array holding itself, and a dictionary whose value is the dictionary.
    EXPECT_FALSE(PropertyList::parseDictionary(assembleBinary({container(char(0xD0), {1, 2}), ascii("k"), container(char(0xA0), {2})})));
    EXPECT_FALSE(PropertyList::parseDictionary(assembleBinary({container(char(0xD0), {1, 0}), ascii("k")})));

    // Forty arrays each holding the next twice: 2^40 values once copied out.
    QList<QByteArray> objects = {container(char(0xD0), {1, 2}), ascii("k")};
    // The arrays are objects 2 to 41, and the last one points at the leaf, object 42. The whole
    // list takes only 256 bytes, so a limit on input size cannot catch it.
    for (int i = 2; i < 42; ++i)
        objects.append(container(char(0xA0), {i + 1, i + 1}));
    objects.append(ascii("leaf"));
    EXPECT_FALSE(PropertyList::parseDictionary(assembleBinary(objects)));

    // Sharing within the limits is fine: one text referenced by two keys.
    const std::optional<QVariantMap> shared =
        PropertyList::parseDictionary(assembleBinary({container(char(0xD0), {1, 2, 3, 3}), ascii("a"), ascii("b"), ascii("same")}));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->value("a").toString(), QStringLiteral("same"));
    EXPECT_EQ(shared->value("b").toString(), QStringLiteral("same"));
}

TEST(PropertyList, RefusesDeepNestingWithoutCrashing)
{
    // Binary: a chain of single-element arrays far deeper than any real list.
    QList<QByteArray> objects = {container(char(0xD0), {1, 2}), ascii("k")};
    // The leaf becomes object 250, which still fits the one-byte references; a chain past 255
    // would wrap around.
    for (int i = 2; i < 250; ++i)
        objects.append(container(char(0xA0), {i + 1}));
    objects.append(ascii("leaf"));
    EXPECT_FALSE(PropertyList::parseDictionary(assembleBinary(objects)));

    // XML: as deep as the size limit allows (which overflows a default thread stack in the parser).
    const QByteArray head = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>";
    const QByteArray tail = "</dict></plist>";
    // One level costs 15 bytes, 7 for the opening tag and 8 for the closing one. The division
    // rounds down, so the text stays within the limit and cannot be refused for its size.
    const qsizetype levels = (PropertyList::maximumBytes - head.size() - tail.size()) / 15;
    const QByteArray deep = head + QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels) + tail;
    ASSERT_LE(deep.size(), PropertyList::maximumBytes);
    EXPECT_FALSE(PropertyList::parseDictionary(deep));

    // Ordinary nesting is read.
    const QByteArray shallow = head + QByteArray("<array>").repeated(20) + "<string>x</string>"
                               + QByteArray("</array>").repeated(20) + tail;
    EXPECT_TRUE(PropertyList::parseDictionary(shallow));
}

TEST(PropertyList, CapsTheFileSize)
{
    FixtureTree tree;
    // XML is used because a binary list has its trailer in the last 32 bytes, and padding would
    // push it out of place.
    const QByteArray body = AppFixtures::plist({{"CFBundleIdentifier", QStringLiteral("com.example.a")}}, Format::xml);
    // Whitespace after the list pads it to the exact size.
    const QByteArray atLimit = body + QByteArray(PropertyList::maximumBytes - body.size(), ' ');
    ASSERT_EQ(atLimit.size(), PropertyList::maximumBytes);
    EXPECT_TRUE(PropertyList::readDictionary(tree.file("limit.plist", atLimit)));
    EXPECT_FALSE(PropertyList::readDictionary(tree.file("over.plist", atLimit + ' ')));
}

TEST(PropertyList, ReadsOnlyRegularFiles)
{
    FixtureTree tree;
    const QByteArray body = AppFixtures::plist({{"CFBundleIdentifier", QStringLiteral("com.example.a")}}, Format::binary);
    const QString real = tree.file("real.plist", body);
    // A link to a regular file is followed, so the rule applies to the target and not to the link.
    EXPECT_TRUE(PropertyList::readDictionary(tree.symlink("link.plist", real)));
    EXPECT_FALSE(PropertyList::readDictionary(tree.path("missing.plist")));
    EXPECT_FALSE(PropertyList::readDictionary(tree.mkdir("folder.plist")));
    // A FIFO would block a plain open until some writer came along.
    const QString fifo = tree.path("fifo.plist");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(PropertyList::readDictionary(fifo));
    // This device never reaches an end, so reading it whole would not finish.
    EXPECT_FALSE(PropertyList::readDictionary(QStringLiteral("/dev/zero")));

    FileSystem::FaultScope faults;
    // The same file was read through the link above, so only the injected fault can explain the
    // refusal.
    faults.fail(real, EACCES, FileSystem::Open);
    EXPECT_FALSE(PropertyList::readDictionary(real));
}
