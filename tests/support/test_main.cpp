// Shared main of every test executable: isolates the run from the real home, settings,
// Trash and session bus before anything reads them, pins the locale, then runs GoogleTest
// under a QApplication on the offscreen platform, with the app's plural forms installed.
#include "Fixtures.h"
#include "SessionBus.h"
#include "Wording.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

namespace {

// Unix sockets take paths of at most 107 bytes, and the tests make theirs up to 50 bytes below
// the temporary folder (runtime folders, buses, fixtures). A $TMPDIR longer than this is
// swapped, for this process and what it starts, for a private folder in /tmp. Not for a test's
// child that ends without cleaning up (a crash, _Exit): the test that starts it keeps and
// removes its temporary folder, and says so with this variable.
constexpr qsizetype kLongestTemporaryFolder = 107 - 50;
constexpr const char *kTemporaryFolderKept = "VELLUMO_TEST_TMPDIR_KEPT_BY_PARENT";

} // namespace

int main(int argc, char **argv)
{
    QByteArray temporary = QFile::encodeName(QDir::tempPath());
    QByteArray swapped;
    if (temporary.size() > kLongestTemporaryFolder && !getenv(kTemporaryFolderKept)) {
        QByteArray own = "/tmp/vellumo-XXXXXX";
        if (::mkdtemp(own.data())) {
            swapped = temporary = own;
            setenv("TMPDIR", own.constData(), 1);
        }
    }
    QByteArray root = temporary + "/vellumo-test-XXXXXX";
    if (!::mkdtemp(root.data()))
        return 2;
    const auto folder = [&](const char *name) {
        const QByteArray path = root + "/" + name;
        QDir().mkpath(QFile::decodeName(path));
        return path;
    };
    setenv("HOME", folder("home").constData(), 1);
    setenv("XDG_CONFIG_HOME", folder("home/.config").constData(), 1);
    setenv("XDG_DATA_HOME", folder("home/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", folder("home/.cache").constData(), 1);
    setenv("XDG_STATE_HOME", folder("home/.local/state").constData(), 1);
    const QByteArray runtime = folder("runtime");
    QFile::setPermissions(QFile::decodeName(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    // Tests that need a bus start their own (PrivateBus); never the user's. An address that
    // fails at once rather than none: with none, Qt on an X display would have libdbus start a
    // daemon of its own that outlives the test.
    if (!getenv("VELLUMO_TEST_KEEP_BUS"))
        setenv("DBUS_SESSION_BUS_ADDRESS", SessionBus::unreachableAddress().constData(), 1);
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellumo"));
    QApplication::setOrganizationName(QStringLiteral("Vellumo"));
    // As at the app's start: counted texts read in the right number.
    Wording::installPluralForms();
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    removeTree(swapped.isEmpty() ? root : swapped); // by the names' bytes, whatever the tests left
    return failed;
}
