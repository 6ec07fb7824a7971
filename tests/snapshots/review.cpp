// The removal review sheet (Trash on and off) and the uninstall sheet with its running banner.
#include "DetailedExplanations.h"
#include "ListedEntries.h"
#include "RemovalReviewSheet.h"
#include "ReviewList.h"
#include "SnapshotSupport.h"
#include "UninstallSheet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

// The items under review, in a home at home.
QList<DiskEntry> reviewItems(const QString &home = QStringLiteral("/home/ada"))
{
    // The order matters: the checked picture reads the pending item at index 2 and scrolls to
    // index 2, expecting the thumbnails folder both times. The fourth path is very long and the
    // last name holds a line break and a right-to-left override (U+202E), so the rows are also
    // drawn with text that could upset their layout.
    return {fileEntry(home + QStringLiteral("/Videos/trip.mov"), 4'200'000'000),
            fileEntry(home + QStringLiteral("/Downloads/image.iso"), 2'700'000'000),
            folderEntry(home + QStringLiteral("/.cache/thumbnails"), {}).withBytes(310'000'000),
            fileEntry(home + QStringLiteral("/Projects/archive/2019/clients/northwind/deliverables/final/really-final/"
                                            "presentation-with-a-very-long-name-v12-approved.key"),
                      48'000'000),
            fileEntry(home + QStringLiteral("/Downloads/two\nlines \u202Egpj.exe"), 12'000)};
}

// The same items made for real in a temporary home, then listed there so that a removal takes
// them. Empty when they could not be made.
QList<DiskEntry> madeReviewItems(const QString &home)
{
    // A folder entry gets its own path made. For a file entry the parent is made first and the
    // file is then created empty by opening it for writing; the QFile closes at the end of each
    // pass. Two items share Downloads, which works because mkpath also succeeds on a folder that
    // exists.
    for (const DiskEntry &e : reviewItems(home)) {
        QFile file(e.path());
        if (!QDir().mkpath(e.isDirectory() ? e.path() : e.parentPath()) || (!e.isDirectory() && !file.open(QIODevice::WriteOnly)))
            return {};
    }
    // The list is built again now that the paths exist. It still passes the fixture sizes, so
    // trip.mov is given 4'200'000'000 bytes while the file on disk is empty, and the picture shows
    // large figures without filling the disk.
    return reviewItems(home);
}

// Uses one path for both the location and its entry, so the two can't disagree. The entry is a
// folder without children whose size is then set by hand, even where the path is that of a plist
// file.
ApplicationArea area(const QString &path, const QString &title, ApplicationDataKind kind, qint64 bytes, bool inferred = false)
{
    return ApplicationArea{ApplicationLocation{path, title, kind, inferred}, folderEntry(path, {}).withBytes(bytes)};
}

// A model that answers at once with a fixed explanation, in three snapshots.
class WrittenModel final : public LanguageModel
{
public:
    Availability availability() const override { return Availability::available; }
    QString respond(const Request &, const std::function<void(const QString &)> &onPartial, std::stop_token) override
    {
        // The answer is one JSON object with three text values. The request and the stop token are
        // ignored, so the same text comes back whatever is asked.
        const QString answer = QStringLiteral(
            "{\"whatItIs\": \"Thumbnails that your photo viewer and file manager made of your pictures, so folders open quickly.\", "
            "\"whatItsFor\": \"They let apps show previews without reading every full-size image again.\", "
            "\"ifDeleted\": \"Nothing you made is lost. Apps make new thumbnails as you browse, which can be a little slower the first time.\"}");
        // Each partial is a longer prefix of the same answer, not a separate piece. A cut at 60
        // ends inside the first value and one at 200 inside the second, so the receiver has to
        // cope with JSON that isn't closed yet; the last cut is the whole text.
        for (int cut : {60, 200, int(answer.size())})
            onPartial(answer.left(cut));
        return answer;
    }
};

// Keeps the event loop turning while waiting, so that results queued for this thread can arrive.
// It gives up after 30 seconds. The condition is asked once more at the end, so the result is its
// state at that moment and a timeout gives false.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

} // namespace

VELLUMO_SNAPSHOTS(review)
{
    // Throughout, the new result stands before "&& ok". The call therefore runs even after an
    // earlier failure, and one bad picture doesn't stop the ones after it.
    bool ok = true;
    AppModel &model = ctx.model;
    // The model is shared with the renderers that run later, so its page and Trash choice are kept
    // here and put back at the end.
    const Page page = model.page();
    const bool toTrash = model.removalMovesToTrash();
    model.setPending(reviewItems());
    // The page changes together with the Trash choice: explorer with the Trash on, applications
    // with it off. Both are set before the sheet is built, and each pass builds a new sheet.
    for (const bool trash : {true, false}) {
        model.setRemovalMovesToTrash(trash);
        model.setPage(trash ? Page::explorer : Page::applications);
        RemovalReviewSheet sheet(model);
        ok = ctx.save(sheet, trash ? QStringLiteral("review-sheet-trash") : QStringLiteral("review-sheet-delete")) && ok;
    }

    // While the removal runs, over items made for the purpose: the third item's removal is held
    // until the picture is taken. Each goes for good, even "to the Trash", so no Trash is touched.
    {
        // Declared first in this block and so destroyed last: the folder outlasts the model and
        // the sheet that work on its contents.
        QTemporaryDir home;
        // The waiting loop and the line that ends it run on different threads, hence the atomics.
        // The operation holds its own shared pointers, so both stay valid for as long as a copy of
        // it exists.
        auto held = std::make_shared<std::atomic<bool>>(true);
        auto started = std::make_shared<std::atomic<int>>(0);
        const AppModel::RemovalOperation remove = [held, started](AppModel::RemovalRequest &request) {
            // Calls one and two go straight through to the deletion and call three waits here. The
            // progress therefore rests at two done with the third under way, which is the moment
            // the picture shows.
            if (++*started == 3)
                while (*held)
                    QThread::msleep(1);
            AppModel::defaultDeletePermanently(request);
        };
        // A separate model on a copy of the shared environment, with only the home replaced. Real
        // deletions then concern the temporary folder, and the shared model's own list is left
        // alone.
        AppModel::Environment env = model.environment();
        env.home = home.path();
        AppModel running(remove, remove, ctx.settings, env);
        running.setPage(Page::explorer);
        running.setRemovalMovesToTrash(true);
        const QList<DiskEntry> items = madeReviewItems(home.path());
        // An empty list means the fixture could not be made, which already counts as a failure.
        ok = !items.isEmpty() && ok;
        running.setPending(items);
        running.setShowReview(true);
        RemovalReviewSheet sheet(running);
        running.removePending();
        // Waits for exactly two, the count at which the held third call keeps it. Taking the
        // picture sooner would show a figure that depends on timing.
        ok = waitFor([&] { return running.removalProgress().done == 2; }) && ok;
        sheet.resize(sheet.sizeHint());
        QApplication::processEvents();
        ok = ctx.save(sheet, QStringLiteral("review-sheet-removing")) && ok;
        *held = false;
        // The hold has to be lifted before this wait, or the third call would never return.
        // Waiting for the end also keeps the model, the sheet and the folder in place until the
        // removal is through with them.
        ok = waitFor([&] { return !running.removing(); }) && ok;
        // The progress alone doesn't prove a deletion, so the disk is asked about each path. One
        // that still exists is named and fails the run.
        for (const DiskEntry &e : items) {
            if (QFileInfo::exists(e.path())) {
                std::fprintf(stderr, "review: %s was not removed\n", qPrintable(e.path()));
                ok = false;
            }
        }
    }

    // After "Safe to delete?": mixed levels, one row without a verdict, one explanation written.
    {
        model.setRemovalMovesToTrash(true);
        model.setPage(Page::explorer);
        SafetyCheck::Environment env;
        // The verdicts are fixed and the paths asked about are ignored. The keys must match the
        // paths in reviewItems character for character. The item with the line break in its name
        // has no entry here, which gives the row without a verdict.
        env.computeVerdicts = [](const QStringList &) {
            using L = SafeToDelete::Level;
            return QHash<QString, SafeToDelete::Verdict>{
                {QStringLiteral("/home/ada/Videos/trip.mov"),
                 {L::review, QStringLiteral("A video you may want to keep."), {QStringLiteral("Personal media isn’t rebuilt once it’s gone."),
                                                                               QStringLiteral("Last opened 3 days ago.")}}},
                {QStringLiteral("/home/ada/Downloads/image.iso"),
                 {L::likelySafe, QStringLiteral("An installer image."), {QStringLiteral("Deleting it doesn’t remove what was installed.")}}},
                {QStringLiteral("/home/ada/.cache/thumbnails"), {L::safe, QStringLiteral("A cache that apps rebuild."), {}}},
                {QStringLiteral("/home/ada/Projects/archive/2019/clients/northwind/deliverables/final/really-final/"
                                "presentation-with-a-very-long-name-v12-approved.key"),
                 {L::keep, QStringLiteral("A document of yours."), {QStringLiteral("Documents are the only copy unless you backed them up.")}}}};
        };
        env.explanations.model = std::make_shared<WrittenModel>();
        // The prompt is just the path; its content doesn't matter because WrittenModel doesn't
        // read the request.
        env.explanations.buildPrompt = [](const DiskEntry &entry, const SafeToDelete::Verdict &) { return entry.path(); };
        RemovalReviewSheet sheet(model, env);
        QStringList paths;
        for (const DiskEntry &e : model.pending())
            paths << e.path();
        sheet.safety().check(paths);
        // Both halves are needed: not running could also be true with no result, and the verdicts
        // are dereferenced just below.
        ok = waitFor([&] { return !sheet.safety().running() && sheet.safety().verdicts().has_value(); }) && ok;
        const DiskEntry thumbnails = model.pending()[2];
        sheet.safety().explanations().explain(thumbnails, sheet.safety().verdicts()->value(thumbnails.path()));
        // The state may be absent at first and passes through partial text before it is done, so
        // the wait asks for the finished kind and not merely for a state.
        ok = waitFor([&] {
                 const auto state = sheet.safety().explanations().state(thumbnails.path());
                 return state && state->kind == DetailedExplanations::State::Kind::done;
             }) && ok;
        // The size is taken after the verdicts and the explanation have arrived, so that the hint
        // can account for them. Scrolling comes after the resize because the scroll position
        // depends on the size of the view.
        sheet.flush();
        sheet.resize(sheet.sizeHint());
        QApplication::processEvents();
        sheet.list()->scrollTo(sheet.rows()->index(2));
        ok = ctx.save(sheet, QStringLiteral("review-sheet-checked")) && ok;
    }
    model.setPending({});

    const QString bundle = QStringLiteral("/home/ada/Applications/Sketchbook.app");
    const InstalledApplication app{QStringLiteral("Sketchbook"), QStringLiteral("org.example.Sketchbook"), bundle};
    ApplicationReport report;
    report.application = app;
    // The areas differ on purpose: one is marked as inferred and has a long path, and the last
    // lies outside the home folder. Together they come to 541'008'000 bytes.
    report.areas = {area(bundle, QStringLiteral("Application"), ApplicationDataKind::bundle, 412'000'000),
                    area(QStringLiteral("/home/ada/Library/Caches/org.example.Sketchbook"), QStringLiteral("Caches"),
                         ApplicationDataKind::cache, 96'000'000),
                    area(QStringLiteral("/home/ada/Library/Application Support/Sketchbook/Brushes and Palettes/Imported/2024"),
                         QStringLiteral("Application Support"), ApplicationDataKind::support, 31'000'000, true),
                    area(QStringLiteral("/home/ada/Library/Preferences/org.example.Sketchbook.plist"), QStringLiteral("Preferences"),
                         ApplicationDataKind::settings, 8'000),
                    area(QStringLiteral("/usr/share/sketchbook"), QStringLiteral("Shared data"), ApplicationDataKind::support, 2'000'000)};
    // The bundle path is both the key of the report and the application's ID, so the two must stay
    // the same string. The application, its report and the choice are all in place before the
    // uninstall review is asked for.
    model.setApplications({app});
    model.setApplicationReports({{bundle, report}});
    model.setApplicationID(bundle);
    model.setRemovalMovesToTrash(true);
    model.reviewUninstall();
    {
        UninstallSheet sheet(model);
        // The running look is switched on directly on the sheet; no removal is started for this
        // picture.
        sheet.stopWatching();
        sheet.setRunning(true);
        sheet.resize(sheet.sizeHint());
        ok = ctx.save(sheet, QStringLiteral("uninstall-sheet-running")) && ok;
    }
    // Takes the uninstall fixtures out of the shared model again before the saved Trash choice and
    // page go back, so the next renderer doesn't inherit them.
    model.setShowUninstall(false);
    model.setUninstallSelection({});
    model.setApplicationID(QString());
    model.setApplicationReports({});
    model.setApplications({});
    model.setRemovalMovesToTrash(toTrash);
    model.setPage(page);
    return ok;
}
