// What the build installs, and what the README says about building: run against the build the
// tests come from.
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QString sourceFile(const QString &relative)
{
    return qEnvironmentVariable("VELLUMO_SOURCE_DIR") + QLatin1Char('/') + relative;
}

QString readText(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(Install, PutsTheAppItsToolInformationListEntryAndIconInTheirPlaces)
{
    const QString tools = qEnvironmentVariable("VELLUMO_TOOLS_DIR");
    ASSERT_FALSE(tools.isEmpty());
    const QString build = QFileInfo(tools).dir().absolutePath();
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix.path()});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    for (const char *program : {"bin/Vellumo", "bin/vellumo-mdfind"}) {
        const QFileInfo info(prefix.filePath(QString::fromLatin1(program)));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
    }
    const QJsonObject information =
        QJsonDocument::fromJson(readText(prefix.filePath(QStringLiteral("share/vellumo/AppInfo.json"))).toUtf8()).object();
    EXPECT_EQ(information.value(QStringLiteral("CFBundleName")).toString(), QStringLiteral("Vellumo"));
    EXPECT_TRUE(QFileInfo(prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/vellumo.svg"))).isFile());

    // The entry starts the installed app, by the prefix given to the install, with the icon's name.
    const QStringList entry =
        readText(prefix.filePath(QStringLiteral("share/applications/vellumo.desktop"))).split(QLatin1Char('\n'));
    EXPECT_EQ(entry.value(0), QStringLiteral("[Desktop Entry]"));
    EXPECT_TRUE(entry.contains(QStringLiteral("Type=Application")));
    EXPECT_TRUE(entry.contains(QStringLiteral("Name=Vellumo")));
    EXPECT_TRUE(entry.contains(QStringLiteral("Icon=vellumo")));
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"") + prefix.filePath(QStringLiteral("bin/Vellumo")) + QLatin1Char('"')))
        << qPrintable(entry.join(QLatin1Char('\n')));
}

TEST(Readme, ShowsTheInstallCommandAndEveryBuildSettingWithItsDefault)
{
    const QString readme = readText(sourceFile(QStringLiteral("README.md")));
    EXPECT_TRUE(readme.contains(QStringLiteral("cmake --install build --prefix")));
    // set(NAME "DEFAULT" CACHE ...) in the top CMakeLists.txt.
    const QRegularExpression setting(QStringLiteral("set\\((VELLUMO_[A-Z_]+) \"([^\"]*)\" CACHE"));
    int count = 0;
    for (const QRegularExpressionMatch &m : setting.globalMatch(readText(sourceFile(QStringLiteral("CMakeLists.txt"))))) {
        ++count;
        const QString name = m.captured(1);
        const QString value = m.captured(2).isEmpty() ? QStringLiteral("empty") : QLatin1Char('`') + m.captured(2) + QLatin1Char('`');
        EXPECT_TRUE(readme.contains(QStringLiteral("| `") + name + QStringLiteral("` | ") + value + QStringLiteral(" |")))
            << qPrintable(name) << " = " << qPrintable(value);
    }
    EXPECT_GE(count, 9);
}
