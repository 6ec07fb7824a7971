// Renders each screen of the app with fixture data into PNG files, without a display.
#include "App.h"
#include "MainView.h"
#include "SettingsStore.h"
#include "ShellServices.h"
#include "SnapshotSupport.h"
#include "Toast.h"
#include "ToastOverlay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Joins the name to the parent with a slash, so the parent must be given without one at the end.
DiskEntry file(const QString &parent, const QString &name, qint64 bytes)
{
    return DiskEntry(parent + QLatin1Char('/') + name, bytes, false, false, std::nullopt, {}, false);
}

// The size is the sum of the children, so the figures agree at each level. Videos comes to
// 5'100'000'000 bytes and the home folder to 7'800'012'000. The sum is taken before the children
// are moved into the entry, and a folder without children gets zero.
DiskEntry folder(const QString &path, QList<DiskEntry> children)
{
    qint64 total = 0;
    for (const DiskEntry &c : children)
        total += c.bytes();
    DiskEntry::sortBySizeThenName(children);
    return DiskEntry(path, total, true, false, std::nullopt, std::move(children), false);
}

// A scanned home folder, clean-up groups and figures for the volume and the Trash.
void fill(AppModel &model)
{
    const QString home = QStringLiteral("/home/ada");
    model.setRoot(folder(home, {
        folder(home + QStringLiteral("/Videos"), {file(home + QStringLiteral("/Videos"), QStringLiteral("trip.mov"), 4'200'000'000),
                                                    file(home + QStringLiteral("/Videos"), QStringLiteral("talk.mp4"), 900'000'000)}),
        folder(home + QStringLiteral("/Downloads"), {file(home + QStringLiteral("/Downloads"), QStringLiteral("image.iso"), 2'700'000'000)}),
        file(home, QStringLiteral("notes.txt"), 12'000),
    }));
    JunkGroup caches{QStringLiteral("Application caches"), QStringLiteral("cpu"), QStringLiteral("Apps rebuild these files."),
                     {file(home + QStringLiteral("/.cache"), QStringLiteral("thumbnails"), 310'000'000)}};
    JunkGroup logs{QStringLiteral("Application logs"), QStringLiteral("doc.text"), QStringLiteral("Diagnostic history."),
                   {file(home + QStringLiteral("/.local/state"), QStringLiteral("app.log"), 42'000'000)}};
    model.setGroups({caches, logs});
    model.setJunkScanned(true);
    model.setTrashReadable(true);
    model.setTrashBytes(1'500'000);
    // This text is written by hand and isn't derived from the entries above; changing the fixtures
    // doesn't change it.
    model.setStatus(QStringLiteral("Scan complete · 1,234 items · /home/ada"));
}

// main reads this map without filling it, so the renderers register before main begins. A static
// inside a function is built at its first use, which makes that work in whatever order the source
// files are initialised. The map also sorts by name, so review runs before settings, and settings
// before smartclean.
std::map<std::string, SnapshotRenderer> &renderers()
{
    static std::map<std::string, SnapshotRenderer> all;
    return all;
}

// A title such as "Large files" becomes "large-files", fit for a file name.
QString slug(Page page) { return Pages::title(page).toLower().replace(QLatin1Char(' '), QLatin1Char('-')); }

} // namespace

// Shows the widget and then handles events three times, because layout and painting can queue
// further events that one pass might leave behind. The widget stays shown afterwards. Paths
// written go to the standard output and failures to the error output, so the list of pictures
// stays free of messages.
bool SnapshotContext::save(QWidget &widget, const QString &name) const
{
    widget.show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QString path = QDir(out).filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool registerSnapshots(const char *name, SnapshotRenderer renderer)
{
    // A second registration under the same name replaces the first. The constant result lets the
    // call serve as the initial value of a variable, which is a way to run it before main.
    renderers()[name] = std::move(renderer);
    return true;
}

int main(int argc, char *argv[])
{
    // Anything but exactly one argument leaves this empty and ends in the usage text with exit
    // code 2, as does an empty argument. Other failures exit with 1.
    const QString arg = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (arg.isEmpty()) {
        std::fprintf(stderr, "usage: vellumo-snapshots <output folder> | --check\n");
        return 2;
    }
    // Whatever the app's parts save or cache goes to a home of its own that goes afterwards,
    // never the user's; no desktop service is asked anything.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "snapshots: no temporary folder\n");
        return 1;
    }
    // The variables are set before the application object exists, so that Qt and the app's parts
    // find these folders from the start.
    const QByteArray home = QFile::encodeName(scratch.filePath(QStringLiteral("home")));
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path())); // private to us, as it must be
    qputenv("DBUS_SESSION_BUS_ADDRESS", "");
    // Offscreen, on a screen that holds the main window at its designed size (the platform's
    // own is 800 pixels square, and windows keep inside their screen).
    QFile screen(scratch.filePath(QStringLiteral("screen.json")));
    // The file is still open when the platform plugin reads it by name, so it has to be flushed;
    // otherwise its text could still be sitting in the buffer.
    if (!screen.open(QIODevice::WriteOnly)
        || screen.write(R"({"screens": [{"name": "snapshots", "width": 1920, "height": 1200}]})") < 0 || !screen.flush()) {
        std::fprintf(stderr, "snapshots: could not write %s\n", qPrintable(screen.fileName()));
        return 1;
    }
    // Qt picks its platform while the application object is being built, so this must come before
    // that line.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen.fileName()));

    QApplication app(argc, argv);
    App::configure(app);
    // --check renders into that folder too: the suite's proof that every screen and state can
    // still be reached.
    const QString out = arg == QLatin1String("--check") ? scratch.filePath(QStringLiteral("out")) : arg;
    // Also succeeds when the folder is already there, so a second run can write into the same one.
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "snapshots: could not make %s\n", qPrintable(out));
        return 1;
    }

    const std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();
    ShellServices services;
    services.storageAlertRule = [] {
        StorageAlertRule rule;
        rule.enabled = true;
        rule.freeGigabytes = 50;
        return rule;
    };
    AppModel::Environment env;
    env.home = QStringLiteral("/home/ada");
    // The same volume for each run: 42 GB free out of 500 GB. That lies below the 50 GB of the
    // alert rule above.
    env.readHomeVolumeCapacity = [] { return std::pair<qint64, qint64>(500'000'000'000, 42'000'000'000); };
    env.hasFullDiskAccess = [](const QString &) { return true; };
    // At 100 MB, the two videos and the disk image count as large and notes.txt, with 12'000
    // bytes, doesn't.
    env.largeFileThresholdBytes = [] { return qint64(100'000'000); };
    // Both removal operations do nothing, so a removal on this shared model deletes no file,
    // whatever the paths in it may be.
    AppModel model([](const QString &) {}, [](const QString &) {}, *settings, env);
    fill(model);

    bool ok = true;
    MainView window(model, services, *settings, QStringLiteral("1.0.0"));
    SnapshotContext ctx{model, services, *settings, window, out};
    // The window lives on the stack, so Qt must not delete it when it closes.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(MainView::kDefaultSize);
    // Without animation a notice is at its final place at once, and the picture doesn't depend on
    // when it is taken.
    window.toastOverlay()->setAnimated(false);
    // The busy flag is cleared after the page is set, so it is off for the picture whatever the
    // change of page did. The flush comes last, once the model has its final values.
    for (Page page : Pages::all()) {
        model.setPage(page);
        model.setBusy(false);
        window.flush();
        ok = ctx.save(window, QStringLiteral("main-") + slug(page)) && ok;
    }

    // Busy, with a warning notice.
    model.setPage(Page::cleanup);
    model.setBusy(true);
    model.setStatus(QStringLiteral("Looking for cleanup candidates · 12,345 items · 1.2 GB"));
    model.setToast(Toast::make(Toast::Kind::warning, QStringLiteral("Deleted 2 items · 352 MB"),
                               QStringLiteral("1 item could not be removed: thumbnails: Permission denied")));
    window.flush();
    ok = ctx.save(window, QStringLiteral("main-busy-warning-toast")) && ok;

    // Idle, with a success notice and its action.
    model.setBusy(false);
    model.setPage(Page::explorer);
    model.setStatus(QStringLiteral("Moved 3 items to Trash · 4.2 GB"));
    model.setToast(Toast::make(Toast::Kind::success, QStringLiteral("Moved 3 items to Trash · 4.2 GB"), Toast::openTrashDetail(),
                               Toast::openTrashAction()));
    window.flush();
    ok = ctx.save(window, QStringLiteral("main-idle-success-toast")) && ok;
    // The notice is cleared before the other renderers run, since they are given the same model
    // and window.
    model.setToast(std::nullopt);

    // Each renderer runs even when one before it failed. A failure is reported by name and
    // remembered for the exit code.
    for (auto &[name, render] : renderers()) {
        if (!render(ctx)) {
            std::fprintf(stderr, "snapshots: %s failed\n", name.c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
