#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SettingsStore, TypedValuesRoundTripThroughTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/settings.json");
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    {
        SettingsStore store(path);
        store.setBool("flag", true);
        store.setInteger("count", 42);
        store.setDouble("ratio", 0.25);
        store.setDouble("whole", 3.0);
        store.setString("name", QString::fromUtf8("Caf\xC3\xA9 ’quoted”"));
        store.setDate("when", when);
        store.setData("blob", QByteArray("\x00\x01{}", 4));
    }
    SettingsStore store(path);
    EXPECT_EQ(store.boolValue("flag"), true);
    EXPECT_EQ(store.integerValue("count"), 42);
    EXPECT_EQ(store.doubleValue("ratio"), 0.25);
    EXPECT_EQ(store.type("whole"), SettingsStore::Type::Double);
    EXPECT_EQ(store.stringValue("name"), QString::fromUtf8("Caf\xC3\xA9 ’quoted”"));
    EXPECT_EQ(store.dateValue("when"), when);
    EXPECT_EQ(store.dataValue("blob"), QByteArray("\x00\x01{}", 4));
    // Missing and wrongly typed reads are told apart.
    EXPECT_EQ(store.type("absent"), SettingsStore::Type::Missing);
    EXPECT_FALSE(store.boolValue("count").has_value());
    EXPECT_TRUE(store.contains("count"));
    EXPECT_FALSE(store.contains("absent"));
}

TEST(SettingsStore, ChangedFiresOnlyWhenTheValueChanges)
{
    auto store = SettingsStore::inMemory();
    QSignalSpy spy(store.get(), &SettingsStore::changed);
    store->setInteger("largeFileThresholdMB", 100);
    store->setInteger("largeFileThresholdMB", 100);
    store->setBool("largeFileThresholdMB", true); // same key, other type: a change
    store->remove("largeFileThresholdMB");
    store->remove("largeFileThresholdMB");
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "largeFileThresholdMB");
}

TEST(SettingsStore, CorruptFileIsSetAsideAndDefaultsUsed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    for (const QByteArray &bad : {QByteArray("{not json"), QByteArray("[1,2,3]"), QByteArray("\xff\xfe\x00")}) {
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bad);
        }
        SettingsStore store(path);
        EXPECT_FALSE(store.contains("x"));
        EXPECT_FALSE(QFile::exists(path)) << "the damaged file is moved aside, not left to be overwritten";
        const QStringList aside = QDir(dir.path()).entryList({"settings.json.corrupt-*"});
        ASSERT_FALSE(aside.isEmpty());
        QFile kept(dir.filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bad);
        kept.close();
        store.setBool("x", true);
        EXPECT_TRUE(QFile::exists(path));
        for (const QString &name : aside)
            QFile::remove(dir.filePath(name));
        QFile::remove(path);
    }
}

TEST(SettingsStore, UnknownValuesInTheFileSurviveOtherWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"storageAlertRule": [1, 2], "other": {"nested": true}})");
    }
    SettingsStore store(path);
    EXPECT_EQ(store.type("storageAlertRule"), SettingsStore::Type::Other);
    store.setBool("flag", true);
    SettingsStore again(path);
    EXPECT_EQ(again.type("storageAlertRule"), SettingsStore::Type::Other);
    EXPECT_EQ(again.type("other"), SettingsStore::Type::Other);
    EXPECT_EQ(again.boolValue("flag"), true);
}

TEST(SettingsStore, StandardStoreCanBeReplacedForTests)
{
    auto store = SettingsStore::inMemory();
    SettingsStore::setStandardForTesting(store.get());
    EXPECT_EQ(&SettingsStore::standard(), store.get());
    SettingsStore::setStandardForTesting(nullptr);
    // The real store lives under the test-mode config folder, never the user's.
    EXPECT_TRUE(SettingsStore::defaultFilePath().contains("qttest") || SettingsStore::defaultFilePath().contains("vellumo-test"))
        << SettingsStore::defaultFilePath().toStdString();
}

TEST(SettingsStore, UnknownValuesOfEveryJsonTypeSurviveEveryWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    const QByteArray unknown = R"({
        "anArray": [1, "two", {"three": null}],
        "anObject": {"nested": [true, false]},
        "emptyArray": [],
        "emptyObject": {},
        "aNull": null,
        "badDate": {"$date": "not a date"},
        "dateWithMore": {"$date": "2024-01-01T00:00:00Z", "more": 1},
        "badDouble": {"$double": "many"},
        "appDataAccessAllowed": ["yes"],
        "removalMovesToTrash": {"value": false},
        "telemetryDay": {"$date": 17}
    })";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(unknown);
    }
    const QJsonObject original = QJsonDocument::fromJson(unknown).object();
    ASSERT_EQ(original.size(), 11);
    SettingsStore store(path);
    store.setBool("flag", true);
    store.setInteger("count", 3);
    store.remove("count");
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(written.readAll()).object();
    for (auto it = original.begin(); it != original.end(); ++it) {
        EXPECT_EQ(saved.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(store.type(it.key()), SettingsStore::Type::Other) << it.key().toStdString();
    }
    EXPECT_EQ(saved.value("flag"), QJsonValue(true));
}
