/*
 * Keeps the settings in a hash in memory and mirrors them to a JSON file. The constructor loads
 * the file once; typed reads then look only at the hash, and each set, or remove of a present key,
 * rewrites the whole file through save(). toJson and fromJson are a pair: a change to one form
 * needs the same change in the other, or values change type between runs. What load() finds wrong
 * decides whether save() may write at all, through m_writable and m_lastError.
 */
#include "SettingsStore.h"

#include "FileContents.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>
#include <cstring>

namespace {

// Dates and data have no JSON form of their own: they are stored as tagged objects.
const QLatin1String kDateTag("$date");
const QLatin1String kDataTag("$data");
const QLatin1String kDoubleTag("$double");

// Bools, integers and strings map straight to JSON; the other supported types become an object
// with a single tag member, which fromJson looks for.
QJsonValue toJson(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        // JSON has no infinity or NaN, so these go in as text such as "inf" and fromJson parses
        // the text back.
        if (!std::isfinite(d))
            return QJsonObject{{kDoubleTag, QString::number(d)}};
        // Finite doubles are tagged too: a bare 2.0 would come back from fromJson as the integer
        // 2, and integerValue would then accept it.
        return QJsonObject{{kDoubleTag, d}};
    }
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QDateTime:
        // The instant is kept to the millisecond, but not the zone it was given in: it reads back
        // as UTC.
        return QJsonObject{{kDateTag, v.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QByteArray:
        return QJsonObject{{kDataTag, QString::fromLatin1(v.toByteArray().toBase64())}};
    // A value of an unsupported type is written as null, which the next load keeps as Type::Other.
    default:
        return QJsonValue();
    }
}

// An invalid QVariant means "not a form toJson writes"; load() then keeps the raw JSON instead of
// dropping it.
QVariant fromJson(const QJsonValue &j)
{
    switch (j.type()) {
    case QJsonValue::Bool:
        return j.toBool();
    case QJsonValue::Double: {
        const double d = j.toDouble();
        // A bare whole number up to 2^53 in size, where doubles still hold every integer, becomes
        // an integer: 7 gives 7, while 7.5 stays a double. The bound also keeps a number like
        // 1e300 out of the cast, which could not hold it.
        if (std::floor(d) == d && std::fabs(d) <= 9007199254740992.0)
            return qlonglong(d);
        return d;
    }
    case QJsonValue::String:
        return j.toString();
    case QJsonValue::Object: {
        const QJsonObject o = j.toObject();
        // A tagged value has exactly one member, so an object with more is not taken for one even
        // if it holds a tag.
        if (o.size() != 1)
            return QVariant();
        if (o.contains(kDateTag)) {
            const QDateTime t = QDateTime::fromString(o.value(kDateTag).toString(), Qt::ISODateWithMs);
            return t.isValid() ? QVariant(t) : QVariant();
        }
        if (o.contains(kDataTag))
            return QByteArray::fromBase64(o.value(kDataTag).toString().toLatin1());
        if (o.contains(kDoubleTag)) {
            const QJsonValue d = o.value(kDoubleTag);
            if (d.isDouble())
                return d.toDouble();
            bool ok = false;
            const double parsed = d.toString().toDouble(&ok);
            return ok ? QVariant(parsed) : QVariant();
        }
        return QVariant();
    }
    default:
        return QVariant();
    }
}

// Not owned: the store set here must outlive its use, and be reset to nullptr before it is
// destroyed.
SettingsStore *g_standardOverride = nullptr;

} // namespace

// Leaves m_path empty, which makes save() return at once, and never calls load().
SettingsStore::SettingsStore(std::nullptr_t, QObject *parent) : QObject(parent) {}

SettingsStore::SettingsStore(const QString &filePath, QObject *parent) : QObject(parent), m_path(filePath)
{
    load();
}

std::unique_ptr<SettingsStore> SettingsStore::inMemory()
{
    return std::unique_ptr<SettingsStore>(new SettingsStore(nullptr, nullptr));
}

QString SettingsStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Vellumo/settings.json");
}

QString SettingsStore::instanceLockPath()
{
    return Paths::appending(Paths::parent(defaultFilePath()), QStringLiteral("instance.lock"));
}

SettingsStore &SettingsStore::standard()
{
    if (g_standardOverride)
        return *g_standardOverride;
    // Created on the first call made without an override, and never deleted, so references to it
    // stay valid until the process ends.
    static SettingsStore *store = new SettingsStore(defaultFilePath());
    return *store;
}

void SettingsStore::setStandardForTesting(SettingsStore *store)
{
    g_standardOverride = store;
}

void SettingsStore::load()
{
    // Far more than the app's few keys ever take; anything larger is not ours.
    constexpr qint64 kMaxBytes = 1024 * 1024;
    const FileContents::Owned file = FileContents::readOwned(m_path, kMaxBytes);
    // A missing file leaves the store empty and writable, so the first save creates it.
    if (file.state == FileContents::Owned::State::missing)
        return;
    if (file.state == FileContents::Owned::State::unreadable) {
        // The contents are unknown, so writing the near-empty hash would destroy them; each later
        // save() reports this error instead.
        m_writable = false;
        m_lastError = QString::fromLocal8Bit(std::strerror(file.error));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = file.state == FileContents::Owned::State::usable
                                  ? QJsonDocument::fromJson(file.contents, &error)
                                  : QJsonDocument();
    // The state is tested by itself because a corrupt file is never parsed and so leaves error at
    // NoError. Valid JSON whose top level is not an object, such as an array, counts as damaged
    // too.
    if (file.state == FileContents::Owned::State::corrupt || error.error != QJsonParseError::NoError
        || !doc.isObject()) {
        // Keep the damaged file (or whatever stands in its place) for the user instead of
        // writing over or through it.
        if (!FileContents::setAside(m_path)) {
            m_writable = false;
            m_lastError = tr("the file could not be read or set aside");
        }
        // The store starts empty either way; once the file is set aside, the next save writes a
        // new one.
        return;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant v = fromJson(it.value());
        if (v.isValid())
            m_values.insert(it.key(), v);
        else
            // The iterator gives a reference type: stored as a value, the save path knows it.
            m_values.insert(it.key(), QVariant::fromValue(QJsonValue(it.value()))); // kept, of no known type
    }
}

void SettingsStore::save()
{
    if (m_path.isEmpty())
        return;
    if (!m_writable) {
        emit writeFailed(m_lastError);
        return;
    }
    QJsonObject object;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        // Raw JSON kept by load() goes back as it was; toJson knows no such type and would turn it
        // into null.
        if (it.value().metaType() == QMetaType::fromType<QJsonValue>())
            object.insert(it.key(), it.value().value<QJsonValue>());
        else
            object.insert(it.key(), toJson(it.value()));
    }
    if (!FileContents::ensureOwnedFolder(Paths::parent(m_path))) {
        m_lastError = tr("its folder is not a folder of yours");
        emit writeFailed(m_lastError);
        return;
    }
    if (!FileContents::writeOwned(m_path, QJsonDocument(object).toJson(QJsonDocument::Indented), &m_lastError))
        emit writeFailed(m_lastError);
}

SettingsStore::Type SettingsStore::type(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return Type::Missing;
    switch (it->typeId()) {
    case QMetaType::Bool: return Type::Bool;
    case QMetaType::LongLong: return Type::Integer;
    case QMetaType::Double: return Type::Double;
    case QMetaType::QString: return Type::String;
    case QMetaType::QDateTime: return Type::Date;
    case QMetaType::QByteArray: return Type::Data;
    default: return Type::Other; // kept from the file, of no type the app writes
    }
}

std::optional<bool> SettingsStore::boolValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return std::nullopt;
}

std::optional<qint64> SettingsStore::integerValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    return std::nullopt;
}

std::optional<double> SettingsStore::doubleValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    // Integers count as doubles because a whole number written by hand, such as 3, loads as an
    // integer.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    return std::nullopt;
}

std::optional<QString> SettingsStore::stringValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<QDateTime> SettingsStore::dateValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return std::nullopt;
}

std::optional<QByteArray> SettingsStore::dataValue(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

void SettingsStore::set(const QString &key, const QVariant &value)
{
    const auto it = m_values.constFind(key);
    // Worked out before the insert, which replaces the old value. The types are compared as well,
    // since QVariant finds integer 1 and double 1.0 equal, though typed reads tell them apart.
    const bool same = it != m_values.constEnd() && it->typeId() == value.typeId() && *it == value;
    m_values.insert(key, value);
    // Saves even when the value is the same, which gives an earlier failed write another try.
    // changed follows the save, so on failure listeners get writeFailed first.
    save();
    if (!same)
        emit changed(key);
}

void SettingsStore::remove(const QString &key)
{
    // Removing a missing key neither writes the file nor signals.
    if (m_values.remove(key) > 0) {
        save();
        emit changed(key);
    }
}
