#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The user's settings: typed values under fixed keys, kept in one JSON file in the user's
// config folder and written atomically on every change. A read tells a missing key from a
// value of another type, so each setting can apply its own rule for both.
// A file that cannot be parsed is set aside (renamed with a ".corrupt-<time>" suffix) and the
// defaults are used; a file that cannot be read is never overwritten. A link to the user's own
// file or folder (a dotfile manager's) is followed and kept; a write that fails is signalled.
class SettingsStore final : public QObject
{
    Q_OBJECT
public:
    enum class Type { Missing, Bool, Integer, Double, String, Date, Data, Other };

    // A store over a JSON file (created on the first write).
    explicit SettingsStore(const QString &filePath, QObject *parent = nullptr);
    // A store that keeps its values in memory only (tests).
    static std::unique_ptr<SettingsStore> inMemory();

    // The app's store: <config>/Vellumo/settings.json, created on first use.
    static SettingsStore &standard();
    // Replaces the app's store (tests); pass nullptr to go back to the file store.
    static void setStandardForTesting(SettingsStore *store);
    static QString defaultFilePath();
    // The lock that keeps one instance of the app per settings folder, beside the settings.
    static QString instanceLockPath();

    Type type(const QString &key) const;
    bool contains(const QString &key) const { return m_values.contains(key); }
    // The raw value: bool, qlonglong, double, QString, QDateTime or QByteArray; invalid when missing.
    QVariant value(const QString &key) const { return m_values.value(key); }

    // Typed reads: nullopt when missing or of another type (integers read as doubles too).
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QDateTime> dateValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;

    // Writes store the value and save; changed(key) fires when the stored value changed.
    void setBool(const QString &key, bool value) { set(key, QVariant(value)); }
    void setInteger(const QString &key, qint64 value) { set(key, QVariant(qlonglong(value))); }
    void setDouble(const QString &key, double value) { set(key, QVariant(value)); }
    void setString(const QString &key, const QString &value) { set(key, QVariant(value)); }
    void setDate(const QString &key, const QDateTime &value) { set(key, QVariant(value)); }
    void setData(const QString &key, const QByteArray &value) { set(key, QVariant(value)); }
    void remove(const QString &key);

    QString filePath() const { return m_path; }
    // False when the file could not be read or set aside: then nothing is written to it.
    bool isWritable() const { return m_writable; }
    // The last save error, empty when the last save succeeded.
    QString lastError() const { return m_lastError; }

signals:
    void changed(const QString &key);
    // A change could not be written to the file (it stays in memory); reason is lastError().
    void writeFailed(const QString &reason);

private:
    SettingsStore(std::nullptr_t, QObject *parent);
    void set(const QString &key, const QVariant &value);
    void load();
    void save();

    QString m_path; // empty for the in-memory store
    QHash<QString, QVariant> m_values;
    bool m_writable = true;
    QString m_lastError;
};
