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
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// An unset VELLUMO_SOURCE_DIR reads as an empty string, so the path then starts at the root and
// the mistake shows up as a failed open in readText.
QString sourceFile(const QString &relative)
{
    return qEnvironmentVariable("VELLUMO_SOURCE_DIR") + QLatin1Char('/') + relative;
}

// EXPECT rather than ASSERT, since gtest's fatal checks need a function returning void. A file
// that cannot be opened therefore marks the test failed and yields empty text, and the caller goes
// on with that.
QString readText(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Runs a real `cmake --install` of the finished build into a throwaway prefix, then looks at the
// files that arrive there. The programs must already be built.
TEST(Install, PutsTheAppItsToolInformationListEntryAndIconInTheirPlaces)
{
    const QString tools = qEnvironmentVariable("VELLUMO_TOOLS_DIR");
    ASSERT_FALSE(tools.isEmpty());
    // The build directory is the parent of the tools directory: /b/tools gives /b. A trailing
    // slash would break this, because /b/tools/ gives /b/tools again.
    const QString build = QFileInfo(tools).dir().absolutePath();
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix.path()});
    // The wait also returns false when cmake could not be started, so the exit code below is read
    // only after a run that ended.
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    // The execute permission counts as well as the file, so installing a program as plain data
    // fails here.
    for (const char *program : {"bin/Vellumo", "bin/vellumo-mdfind"}) {
        const QFileInfo info(prefix.filePath(QString::fromLatin1(program)));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
    }
    // Text that does not parse gives an empty object, whose values read as empty strings, so
    // broken JSON fails the comparison instead of crashing.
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
    // The whole line is compared, quotes included, so an extra argument or a path fixed before the
    // install would fail. For a prefix of /tmp/p the line is Exec="/tmp/p/bin/Vellumo".
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"") + prefix.filePath(QStringLiteral("bin/Vellumo")) + QLatin1Char('"')))
        << qPrintable(entry.join(QLatin1Char('\n')));
}

// Calls the CMake function directly from a small driver script, so the settings can be varied
// without configuring the whole project. The JSON is then parsed and the header compiled, which
// checks the values as their readers receive them.
TEST(BuildSettings, QuotesAndBackslashesReachTheAppAsGiven)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString feed = QStringLiteral("https://updates.example/feed\"x\\y.json");
    // The value is maker\"; evil. Escaping just the quote would give \\", an escaped backslash
    // followed by a quote that ends the literal early, so backslashes need escaping too. The
    // semicolon is CMake's list separator and would split an unquoted argument.
    const QString handle = QStringLiteral("maker\\\"; evil");
    const QString driver = dir.filePath(QStringLiteral("write.cmake"));
    {
        QFile f(driver);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The inner scope closes the file before cmake reads it. Passing both paths to one arg()
        // call fills the two places in a single pass, so a path containing %2 is not substituted
        // again.
        f.write(QStringLiteral("include(\"%1\")\nvellumo_write_build_files(\"%2\" \"1.2.3\")\n")
                    .arg(sourceFile(QStringLiteral("resources/BuildFiles.cmake")), dir.path())
                    .toUtf8());
    }
    // The settings come before -P because cmake's script mode sees only the definitions that
    // precede the script. Returns the exit code with the error output, leaving the caller to
    // decide whether failure is expected.
    const auto configure = [&](const QStringList &settings) {
        QProcess cmake;
        cmake.start(QStringLiteral("cmake"), settings + QStringList{QStringLiteral("-P"), driver});
        EXPECT_TRUE(cmake.waitForFinished(30000));
        return std::pair(cmake.exitCode(), QString::fromUtf8(cmake.readAllStandardError()));
    };
    const auto [code, errors] = configure({QStringLiteral("-DVELLUMO_UPDATE_FEED_URL=") + feed,
                                           QStringLiteral("-DVELLUMO_SOCIAL_HANDLE=") + handle});
    ASSERT_EQ(code, 0) << qPrintable(errors);

    // Comparing the decoded value also catches text escaped twice, which parses without an error
    // but keeps extra backslashes.
    QJsonParseError error;
    const QJsonDocument info = QJsonDocument::fromJson(readText(dir.filePath(QStringLiteral("AppInfo.json"))).toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    EXPECT_EQ(info.object().value(QStringLiteral("SUFeedURL")).toString(), feed);
    EXPECT_EQ(info.object().value(QStringLiteral("CFBundleShortVersionString")).toString(), QStringLiteral("1.2.3"));

    // The header compiles, and its literal holds the value as given.
    const QString compiler = QStandardPaths::findExecutable(QStringLiteral("c++"));
    ASSERT_FALSE(compiler.isEmpty());
    const QString check = dir.filePath(QStringLiteral("check.cpp"));
    {
        QFile f(check);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The assertions are evaluated by the compiler, so -fsyntax-only is enough and nothing has
        // to be linked or run. The raw string takes the handle without escapes, which works as
        // long as it does not contain )". The feedback endpoint was not passed in, so its literal
        // must be empty.
        f.write("#include \"BuildConfig.h\"\n"
                "constexpr bool same(const char *a, const char *b) { return *a == *b && (!*a || same(a + 1, b + 1)); }\n"
                "static_assert(same(BuildConfig::socialHandle, R\"(" + handle.toUtf8() + ")\"));\n"
                "static_assert(same(BuildConfig::feedbackEndpoint, \"\"));\n");
    }
    QProcess compile;
    compile.start(compiler, {QStringLiteral("-std=c++20"), QStringLiteral("-fsyntax-only"), QStringLiteral("-I") + dir.path(), check});
    ASSERT_TRUE(compile.waitForFinished(60000));
    EXPECT_EQ(compile.exitCode(), 0) << compile.readAllStandardError().toStdString();

    // A line break cannot be written in either file: the configure stops and names the setting.
    const auto [refused, message] = configure({QStringLiteral("-DVELLUMO_MAKER_DOMAIN=vellumo.example\nx")});
    // The name is checked besides the exit code, so a run that fails for another reason does not
    // pass as a refusal.
    EXPECT_NE(refused, 0);
    EXPECT_TRUE(message.contains(QStringLiteral("VELLUMO_MAKER_DOMAIN"))) << qPrintable(message);
}

// Takes the settings from CMakeLists.txt itself, so adding one or changing a default there fails
// until the README table follows.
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
        // A default of abc for VELLUMO_X must appear as | `VELLUMO_X` | `abc` |, and an empty
        // default as the plain word empty. The spacing has to match exactly.
        const QString value = m.captured(2).isEmpty() ? QStringLiteral("empty") : QLatin1Char('`') + m.captured(2) + QLatin1Char('`');
        EXPECT_TRUE(readme.contains(QStringLiteral("| `") + name + QStringLiteral("` | ") + value + QStringLiteral(" |")))
            << qPrintable(name) << " = " << qPrintable(value);
    }
    // Guards against a pattern that no longer matches the file, which would leave the loop with
    // nothing to check. It is a lower bound, so further settings need no change here.
    EXPECT_GE(count, 9);
}

// Searches the sources as text. setText(QStringLiteral("Save")) is reported and
// setText(tr("Save")) is not. The literal must come first after the call's name, though a line
// break may stand before it. An empty literal is reported too. A new setter for visible text has
// to be added to the pattern to be covered.
TEST(Texts, TheAppPassesNoBareLiteralToAUserVisibleSetter)
{
    // Every user-visible text goes through tr() or QCoreApplication::translate(), so that a
    // platform's wording can come as a translation; the product's name is the same everywhere.
    const QRegularExpression bare(QStringLiteral(
        "\\b(setText|setToolTip|setWindowTitle|addAction|setStatus|setMessage|addButton|headerButton|plainLabel|"
        "setAccessibleName|setAccessibleDescription|setPlaceholderText|setLabelText|setTrailing|setInformativeText|"
        "startProgressTicker|chooseDirectory|StatusTile|Action\\{)\\(?\\s*QStringLiteral\\(\"([^\"]*)\"\\)"));
    QStringList found;
    for (const char *folder : {"shell", "model", "services", "kit"}) {
        const QDir dir(sourceFile(QStringLiteral("Vellumo/") + QLatin1String(folder)));
        // Lists the files directly in the folder, without entering subfolders.
        for (const QString &name : dir.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files)) {
            const QString text = readText(dir.filePath(name));
            for (const QRegularExpressionMatch &m : bare.globalMatch(text)) {
                // The exceptions are compared exactly, spaces included, so a longer text that
                // merely contains the product's name is still reported.
                if (m.captured(2) != QLatin1String("Vellumo") && m.captured(2) != QLatin1String("VELLUMO  /  "))
                    found << name + QStringLiteral(": ") + m.captured(0);
            }
        }
    }
    EXPECT_TRUE(found.isEmpty()) << qPrintable(found.join(QLatin1Char('\n')));
}
