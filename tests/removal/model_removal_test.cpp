// The model's review, removal, uninstall and quit flows over fixture trees, with the real
// Trash mover and remover unless a case needs an operation that fails.
#include "ByteCountFormatter.h"
#include "DiskScanner.h"
#include "Model.h"
#include "NameSearch.h"
#include "Paths.h"
#include "RemovalError.h"
#include "Remover.h"
#include "SettingsStore.h"
#include "Spotlight.h"
#include "Trash.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../app/AppTestSupport.h"
#include "Fixtures.h"
#include "TreeSnapshot.h"

namespace {

DiskEntry scanned(const QString &path) { return DiskScanner::scan(path); }

QStringList pathsOf(const QList<DiskEntry> &entries)
{
    QStringList out;
    for (const DiskEntry &e : entries)
        out.append(e.path());
    return out;
}

// A found folder: measured size, no children.
DiskEntry foundFolder(const QString &path, qint64 bytes) { return DiskEntry(path, bytes, true, false, std::nullopt, {}, false); }

// A model whose home is a fixture folder, with its own Trash inside that home, fake volume
// figures that count their reads, and recording fakes for everything outside the model.
struct Removal {
    FixtureTree t;
    QString home = t.mkdir("home");
    QString homeTrash = home + "/.local/share/Trash";
    QString dataHome = t.mkdir("home/.local/share"); // as in any home: the Trash alone is new
    std::unique_ptr<SettingsStore> settings = SettingsStore::inMemory();

    // The removal operations; tests may replace them after the model is built.
    std::function<void(AppModel::RemovalRequest &)> moveOp = [this](AppModel::RemovalRequest &r) {
        Trash(homeTrash).moveToTrash(r.path, r.parent, &r.removedBytes);
    };
    std::function<void(AppModel::RemovalRequest &)> deleteOp = [](AppModel::RemovalRequest &r) {
        r.removedBytes = Remover::deletePermanently(r.path, r.parent).bytes;
    };
    QStringList calls;

    int volumeReads = 0;
    qint64 largeThreshold = 100'000'000;
    struct CleanedUp {
        qint64 bytes;
        qint64 items;
        QString source;
    };
    QList<CleanedUp> cleanedUp;
    QList<qint64> uninstalled;
    QList<RunningProcess> processes;
    QList<QList<ProcessIdentity>> terminated;
    // The second step of polite quits, (top, others), run on a worker.
    std::shared_ptr<std::mutex> leftoversLock = std::make_shared<std::mutex>();
    std::shared_ptr<QList<QPair<QList<ProcessIdentity>, QList<ProcessIdentity>>>> leftovers =
        std::make_shared<QList<QPair<QList<ProcessIdentity>, QList<ProcessIdentity>>>>();
    std::optional<QString> refusal;
    std::function<DiskEntry(const DiskEntry &, std::stop_token)> measure;
    std::atomic<int> trashMeasures{0}; // finished measurements of the home Trash

    std::unique_ptr<AppModel> model;

    // measureTrash: the model measures the fixture's home Trash with the real scanner;
    // otherwise it never measures it.
    explicit Removal(bool fakeProcesses = true, bool measureTrash = false)
    {
        AppModel::Environment env;
        env.home = home;
        env.trashFilesFolder = homeTrash + "/files";
        env.readHomeVolumeCapacity = [this] {
            ++volumeReads;
            return std::pair<qint64, qint64>(1000, 400 + volumeReads);
        };
        env.hasFullDiskAccess = [](const QString &) { return true; };
        env.largeFileThresholdBytes = [this] { return largeThreshold; };
        if (measureTrash)
            env.scanTrash = [this](const QString &path, std::stop_token stop) {
                const DiskEntry measured = DiskScanner::scan(path, nullptr, stop);
                ++trashMeasures;
                return measured;
            };
        RemovalServices &s = env.removal;
        s.trackCleanedUp = [this](qint64 b, qint64 n, const QString &source) { cleanedUp.append({b, n, source}); };
        s.trackAppUninstalled = [this](qint64 b) { uninstalled.append(b); };
        s.uninstallRefusal = [this](const InstalledApplication &) { return refusal; };
        if (fakeProcesses) {
            s.uid = 1000;
            s.processes = [this] { return processes; };
            s.terminate = [this](const QList<ProcessIdentity> &ids) { terminated.append(ids); };
            s.endLeftovers = [lock = leftoversLock, done = leftovers](const QList<ProcessIdentity> &top,
                                                                      const QList<ProcessIdentity> &others) {
                std::lock_guard guard(*lock);
                done->append({top, others});
            };
        }
        env.sizeFoundFolder = [this](const DiskEntry &e, std::stop_token stop) {
            return measure ? measure(e, stop) : NameSearch::sized(e, stop);
        };
        model = std::make_unique<AppModel>(
            [this](AppModel::RemovalRequest &r) {
                calls.append("trash " + r.path);
                moveOp(r);
            },
            [this](AppModel::RemovalRequest &r) {
                calls.append("delete " + r.path);
                deleteOp(r);
            },
            *settings, std::move(env));
        volumeReads = 0;
    }
    // The model's work on the pool calls back into this fixture (measures, removals, volume
    // reads), and a model that goes only cancels it: the fixture waits for the work under way.
    ~Removal()
    {
        model.reset();
        Tasks::workPool().waitForDone();
    }

    QString path(const QString &relative) const { return t.path(relative); }

    // Lists the entries as find results and puts them under review as they are.
    void review(const QList<DiskEntry> &entries)
    {
        model->setPage(Page::find);
        model->setFindResults(entries);
        model->setPending(entries);
        model->setShowReview(true);
    }
};

TEST(ReviewSelection, KeepsTheOutermostRemovableTickedRows)
{
    Removal r;
    const QString folderPath = r.t.mkdir("home/work/folder");
    const QString inside = r.t.file("home/work/folder/inside.txt", 10);
    const QString other = r.t.file("home/work/other.txt", 10);
    const QString areaRoot = r.t.mkdir("home/Library/Caches/com.example");
    r.model->setPage(Page::find);
    r.model->setFindResults({foundFolder(folderPath, 10), fileEntry(inside, 10), fileEntry(other, 10), foundFolder(areaRoot, 5)});
    ApplicationReport report;
    report.application = {"Example", "com.example", r.path("Applications/Example.app")};
    report.areas = {{{areaRoot, "Caches", ApplicationDataKind::cache, false}, foundFolder(areaRoot, 5)}};
    r.model->setApplicationReports({{report.application.path, report}});

    // A folder and a file inside it give the folder alone.
    r.model->setSelected({folderPath, inside});
    QSignalSpy shown(r.model.get(), &AppModel::showReviewChanged);
    ASSERT_TRUE(reviewAndWait(*r.model));
    EXPECT_EQ(pathsOf(r.model->pending()), QStringList{folderPath});
    EXPECT_TRUE(r.model->showReview());
    EXPECT_EQ(shown.count(), 1);

    // Only an application area root: nothing to review, the sheet stays closed.
    r.model->setShowReview(false);
    r.model->setSelected({areaRoot});
    ASSERT_TRUE(reviewAndWait(*r.model));
    EXPECT_TRUE(r.model->pending().isEmpty());
    EXPECT_FALSE(r.model->showReview());
}

// Linux's private folders are refused by the review as ~/Library is, whatever was ticked.
TEST(RemovePending, LinuxPrivateFoldersAreRefused)
{
    Removal r;
    QList<DiskEntry> items;
    for (const char *folder : {".ssh", ".gnupg", ".config", ".local/share", ".local/state"}) {
        r.t.file(QStringLiteral("home/%1/keep").arg(QLatin1String(folder)), 10);
        items.append(scanned(r.home + QLatin1Char('/') + QLatin1String(folder)));
    }
    const QString ok = r.t.file("home/notes.txt", 10);
    items.append(scanned(ok));
    r.review(items);

    ASSERT_TRUE(removeAndWait(*r.model));

    for (const DiskEntry &e : items.mid(0, 5))
        EXPECT_TRUE(exists(e.path() + "/keep")) << qPrintable(e.path());
    EXPECT_EQ(r.calls, QStringList{"trash " + ok});
    ASSERT_TRUE(r.model->toast());
    EXPECT_EQ(r.model->toast()->detail, "5 items couldn’t be moved.");
    r.model->toast()->action->perform();
    EXPECT_EQ(r.model->message(), QString("\u2068.ssh\u2069: protected location\n\u2068.gnupg\u2069: protected location\n"
                                          "\u2068.config\u2069: protected location\n"
                                          "\u2068share\u2069: protected location\n\u2068state\u2069: protected location"));
}

// A dotfile manager's ~/.config linked to ~/dotfiles/config, named by XDG_CONFIG_HOME or not:
// the link's target and the folder holding it never reach the review, and a removal asked for
// them anyway refuses them; the settings and the lock stay.
TEST(RemovePending, FoldersHoldingTheLinkedSettingsAreRefused)
{
    // The settings where the app keeps them (computed only: the model's store is in memory).
    const bool testMode = QStandardPaths::isTestModeEnabled();
    QStandardPaths::setTestModeEnabled(false);
    const auto restore = qScopeGuard([testMode] { QStandardPaths::setTestModeEnabled(testMode); });
    for (const bool named : {false, true}) {
        Removal r;
        const QString settingsFile = r.t.file("home/dotfiles/config/Vellumo/settings.json", 10);
        const QString lock = r.t.file("home/dotfiles/config/Vellumo/instance.lock", 0);
        r.t.symlink("home/.config", r.home + "/dotfiles/config");
        const QString ok = r.t.file("home/notes.txt", 10);
        const EnvironmentScope home("HOME", r.home.toUtf8());
        const EnvironmentScope config("XDG_CONFIG_HOME", named ? (r.home + "/.config").toUtf8() : QByteArray());
        const QList<DiskEntry> items = {scanned(r.home + "/dotfiles"), scanned(r.home + "/dotfiles/config"), scanned(ok)};
        r.model->setPage(Page::find);
        r.model->setFindResults(items);

        r.model->setSelected({items[1].path(), ok});
        ASSERT_TRUE(reviewAndWait(*r.model));
        EXPECT_EQ(pathsOf(r.model->pending()), QStringList{ok}) << "named: " << named;
        r.model->setSelected({items[0].path()});
        ASSERT_TRUE(reviewAndWait(*r.model));
        EXPECT_TRUE(r.model->pending().isEmpty()) << "named: " << named;

        r.review(items);
        ASSERT_TRUE(removeAndWait(*r.model));
        EXPECT_EQ(r.calls, QStringList{"trash " + ok}) << "named: " << named;
        EXPECT_TRUE(exists(settingsFile) && exists(lock)) << "named: " << named;
        ASSERT_TRUE(r.model->toast());
        EXPECT_EQ(r.model->toast()->detail, "2 items couldn’t be moved.");
    }
}

TEST(RemovePending, OneRefusedItemAmongTwo)
{
    Removal r;
    const QString refused = r.t.file("home/work/Tool.app/Contents/inside.txt", 100);
    const QString ok = r.t.file("home/work/notes.txt", 5000);
    const DiskEntry okEntry = scanned(ok);
    r.review({scanned(refused), okEntry});
    r.model->setTrashBytes(1000);
    QSignalSpy pending(r.model.get(), &AppModel::pendingChanged);

    ASSERT_TRUE(removeAndWait(*r.model));

    EXPECT_TRUE(exists(refused));
    EXPECT_FALSE(exists(ok));
    EXPECT_TRUE(exists(r.homeTrash + "/files/notes.txt"));
    EXPECT_EQ(r.calls, QStringList{"trash " + ok});
    EXPECT_EQ(r.model->status(), "Moved 1 item(s) to Trash. Remaining scan results are ready to review.");
    ASSERT_TRUE(r.model->toast());
    const Toast toast = *r.model->toast();
    EXPECT_EQ(toast.kind, Toast::Kind::warning);
    EXPECT_EQ(toast.title, "Moved 1 item to Trash · " + ByteCountFormatter::file(okEntry.bytes()));
    EXPECT_EQ(toast.detail, "1 item couldn’t be moved.");
    ASSERT_TRUE(toast.action);
    EXPECT_EQ(toast.action->title, "Details");
    EXPECT_FALSE(r.model->message());
    toast.action->perform();
    EXPECT_EQ(r.model->message(), QString("\u2068inside.txt\u2069: protected location"));
    EXPECT_EQ(r.model->trashBytes(), 1000); // measured again, not added up (nothing measures here)
    EXPECT_EQ(pathsOf(r.model->findResults()), QStringList{refused});
    EXPECT_TRUE(r.model->pending().isEmpty());
    EXPECT_EQ(pending.count(), 1);
    EXPECT_FALSE(r.model->showReview());
    EXPECT_EQ(r.volumeReads, 1);
    ASSERT_EQ(r.cleanedUp.size(), 1);
    EXPECT_EQ(r.cleanedUp[0].bytes, okEntry.bytes());
    EXPECT_EQ(r.cleanedUp[0].items, 1);
    EXPECT_EQ(r.cleanedUp[0].source, "find files");

    // The Details action holds the model weakly.
    const auto action = toast.action->perform;
    r.model.reset();
    action();
}

TEST(RemovePending, EveryItemFailingGivesTheAlertAndNoToast)
{
    Removal r;
    const QString a = r.t.file("home/work/a.txt", 10);
    const QString b = r.t.file("home/work/b.txt", 10);
    r.deleteOp = [](const QString &) { throw RemovalError(RemovalError::describe(EACCES), EACCES); };
    r.model->setRemovalMovesToTrash(false);
    r.review({scanned(a), scanned(b)});
    QSignalSpy groups(r.model.get(), &AppModel::groupsChanged);

    ASSERT_TRUE(removeAndWait(*r.model));

    EXPECT_FALSE(r.model->toast());
    EXPECT_EQ(r.model->message(), QString("\u2068a.txt\u2069: Permission denied\n\u2068b.txt\u2069: Permission denied"));
    EXPECT_EQ(r.model->status(), "Deleted 0 item(s). Remaining scan results are ready to review.");
    EXPECT_TRUE(r.cleanedUp.isEmpty());
    EXPECT_EQ(groups.count(), 0); // nothing removed: no list is touched
    EXPECT_EQ(r.volumeReads, 0);
    EXPECT_TRUE(r.model->pending().isEmpty());
    EXPECT_FALSE(r.model->showReview());
    EXPECT_TRUE(exists(a) && exists(b));
}

TEST(RemovePending, SuccessToastByChoice)
{
    for (const bool toTrash : {true, false}) {
        SCOPED_TRACE(toTrash);
        Removal r;
        const QString item = r.t.file("home/work/big.bin", 20000);
        const DiskEntry entry = scanned(item);
        r.model->setRemovalMovesToTrash(toTrash);
        r.review({entry});

        ASSERT_TRUE(removeAndWait(*r.model));

        EXPECT_FALSE(exists(item));
        EXPECT_EQ(exists(r.homeTrash + "/files/big.bin"), toTrash);
        ASSERT_TRUE(r.model->toast());
        const Toast toast = *r.model->toast();
        EXPECT_EQ(toast.kind, Toast::Kind::success);
        if (toTrash) {
            EXPECT_EQ(toast.title, "Moved 1 item to Trash · " + ByteCountFormatter::file(entry.bytes()));
            EXPECT_EQ(toast.detail, "Empty the Trash to free the space.");
            ASSERT_TRUE(toast.action);
            EXPECT_EQ(toast.action->title, "Open Trash");
        } else {
            EXPECT_EQ(toast.title, "Deleted 1 item · " + ByteCountFormatter::file(entry.bytes()));
            EXPECT_EQ(toast.detail, "Deleted permanently. The space is free now.");
            EXPECT_FALSE(toast.action);
            EXPECT_EQ(r.model->status(), "Deleted 1 item(s). Remaining scan results are ready to review.");
        }
    }
}

// The sidebar's figure is what the home Trash holds after the move: an item from another
// volume went to that volume's Trash and leaves it as it was; a deletion does not measure.
TEST(RemovePending, TrashFigureIsTheHomeTrashMeasuredAgain)
{
    struct Case {
        const char *name;
        bool toTrash;
        bool otherVolume;
    };
    for (const Case &c : {Case{"home Trash", true, false}, Case{"other volume's Trash", true, true},
                          Case{"deleted", false, false}}) {
        SCOPED_TRACE(c.name);
        Removal r(true, true);
        r.t.file("home/.local/share/Trash/files/old.bin", 4096);
        const QString volumeTrash = r.t.mkdir("volume/.Trash-1000/files");
        if (c.otherVolume)
            r.moveOp = [&](const QString &p) { ASSERT_TRUE(QFile::rename(p, Paths::appending(volumeTrash, Paths::lastComponent(p)))); };
        r.model->refreshTrash();
        ASSERT_TRUE(waitUntil([&] { return r.trashMeasures == 1 && r.model->trashBytes().has_value(); }));
        const qint64 before = *r.model->trashBytes();
        const QString item = r.t.file(c.otherVolume ? "volume/data/big.bin" : "home/work/big.bin", 200000);
        r.model->setRemovalMovesToTrash(c.toTrash);
        r.review({scanned(item)});

        ASSERT_TRUE(removeAndWait(*r.model));

        ASSERT_FALSE(exists(item));
        const qint64 homeTrash = scanned(r.homeTrash + "/files").bytes();
        EXPECT_EQ(homeTrash > before, c.toTrash && !c.otherVolume);
        const int measures = c.toTrash ? 2 : 1;
        EXPECT_TRUE(waitUntil([&] { return r.trashMeasures == measures && r.model->trashBytes() == homeTrash; }))
            << *r.model->trashBytes() << " shown, " << homeTrash << " in the home Trash";
        QCoreApplication::processEvents();
        EXPECT_EQ(r.model->trashBytes(), homeTrash);
    }
}

TEST(RemovePending, SelectionKeepsTheRowsStillVisible)
{
    Removal r;
    const QString a = r.t.file("home/work/a.txt", 10);
    const QString b = r.t.file("home/work/b.txt", 10);
    r.model->setPage(Page::find);
    r.model->setFindResults({scanned(a), scanned(b)});
    r.model->setSelected({a, b});
    ASSERT_TRUE(reviewAndWait(*r.model));
    r.model->setPending({scanned(a)});
    QSignalSpy selected(r.model.get(), &AppModel::selectedChanged);
    ASSERT_TRUE(removeAndWait(*r.model));
    EXPECT_EQ(r.model->selected(), QSet<QString>{b});
    EXPECT_EQ(selected.count(), 1);
}

// The check runs on a worker and lands later: what it reports is what is ticked and listed
// when it lands, and only the newest request lands.
TEST(ReviewSelection, OnlyTheNewestCheckOfTheCurrentRowsLands)
{
    struct Case {
        const char *name;
        std::function<void(Removal &, const QString &a, const QString &b)> meanwhile;
        QStringList pending; // by name; empty: the sheet stays closed
    };
    const Case cases[] = {
        {"nothing changes", [](Removal &, const QString &, const QString &) {}, {"a.txt"}},
        {"the ticks change", [](Removal &r, const QString &, const QString &b) { r.model->setSelected({b}); }, {"b.txt"}},
        {"the ticked row leaves the listing",
         [](Removal &r, const QString &, const QString &b) { r.model->setFindResults({scanned(b)}); }, {}},
        {"another page shows", [](Removal &r, const QString &, const QString &) { r.model->setPage(Page::explorer); }, {}},
        {"asked again", [](Removal &r, const QString &, const QString &) { r.model->reviewSelection(); }, {"a.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Removal r;
        const QString a = r.t.file("home/work/a.txt", 10);
        const QString b = r.t.file("home/work/b.txt", 10);
        r.model->setPage(Page::find);
        r.model->setFindResults({scanned(a), scanned(b)});
        r.model->setSelected({a});
        QSignalSpy pending(r.model.get(), &AppModel::pendingChanged);
        QSignalSpy shown(r.model.get(), &AppModel::showReviewChanged);

        r.model->reviewSelection();
        EXPECT_TRUE(r.model->preparingReview());
        c.meanwhile(r, a, b); // before any result can land: it lands through the event loop
        ASSERT_TRUE(waitUntil([&] { return !r.model->preparingReview(); }, 30000));

        QStringList names;
        for (const DiskEntry &e : r.model->pending())
            names << e.name();
        EXPECT_EQ(names, c.pending);
        EXPECT_EQ(pending.count(), 1) << "one result landed";
        EXPECT_EQ(r.model->showReview(), !c.pending.isEmpty());
        EXPECT_EQ(shown.count(), c.pending.isEmpty() ? 0 : 1);
    }
}

namespace {

// Holds a removal operation inside its call until opened; shared, so it outlives a model.
struct Gate {
    std::atomic<int> entered{0};
    std::atomic<bool> open{false};
    void pass()
    {
        ++entered;
        while (!open)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace

// The run goes on a worker: the model reports progress meanwhile, ignores a second start, and
// Cancel stops it after the item under way, whose removal is then reported as usual.
TEST(RemovePending, RunsOffTheGuiThreadAndStopsWhenCancelled)
{
    Removal r;
    QList<DiskEntry> items;
    for (const char *name : {"one.txt", "two.txt", "three.txt", "four.txt"})
        items << scanned(r.t.file(QString("home/work/") + name, 100));
    r.review(items);
    auto gate = std::make_shared<Gate>();
    r.moveOp = [&r, gate](const QString &p) {
        if (p.endsWith("two.txt"))
            gate->pass();
        Trash(r.homeTrash).moveToTrash(p);
    };
    QSignalSpy removing(r.model.get(), &AppModel::removingChanged);

    r.model->removePending();
    EXPECT_TRUE(r.model->removing());
    EXPECT_EQ(r.model->removalProgress(), (AppModel::RemovalProgress{0, 4}));
    ASSERT_TRUE(waitUntil([&] { return r.model->removalProgress().done == 1; }, 30000)) << "progress follows the run";
    EXPECT_EQ(gate->entered, 1);
    EXPECT_TRUE(r.model->showReview());
    EXPECT_EQ(r.model->pending().size(), 4);

    r.model->removePending(); // a second start while one runs does nothing
    r.model->cancelRemoval();
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return !r.model->removing(); }, 30000));

    EXPECT_FALSE(exists(items[0].path()));
    EXPECT_FALSE(exists(items[1].path())) << "the item under way finished";
    EXPECT_TRUE(exists(items[2].path()) && exists(items[3].path()));
    EXPECT_EQ(pathsOf(r.model->findResults()), pathsOf(items.mid(2)));
    EXPECT_EQ(r.model->status(), "Moved 2 item(s) to Trash. Remaining scan results are ready to review.");
    ASSERT_TRUE(r.model->toast());
    EXPECT_EQ(r.model->toast()->kind, Toast::Kind::success);
    EXPECT_FALSE(r.model->showReview());
    EXPECT_TRUE(r.model->pending().isEmpty());
    EXPECT_EQ(removing.count(), 2);
    ASSERT_EQ(r.cleanedUp.size(), 1);
    EXPECT_EQ(r.cleanedUp[0].items, 2);
}

// A permanent deletion stops between files: Cancel in the middle of a large folder shows the
// stop at once, the run returns with the rest of that folder where it was and the items after
// it untouched, and the summary says the folder was partly deleted and how much stayed.
TEST(RemovePending, CancelStopsADeletionInsideALargeFolder)
{
    Removal r;
    constexpr int kFiles = 20'000;
    const QString big = r.t.manyFiles("home/work/big", kFiles);
    const QString after = r.t.file("home/work/after.txt", 100);
    const DiskEntry bigEntry = scanned(big);
    r.review({bigEntry, scanned(after)});
    r.model->setRemovalMovesToTrash(false);
    // The app's deletion, counting its files where the test sees them as they go.
    auto seen = std::make_shared<std::atomic<qint64>>(0);
    r.deleteOp = [seen](AppModel::RemovalRequest &request) {
        request.filesDone = seen.get();
        AppModel::defaultDeletePermanently(request);
    };
    QSignalSpy stopping(r.model.get(), &AppModel::stoppingRemovalChanged);

    r.model->removePending();
    ASSERT_TRUE(waitUntil([&] { return *seen >= 50; }, 30000));
    r.model->cancelRemoval();
    EXPECT_TRUE(r.model->stoppingRemoval());
    EXPECT_EQ(stopping.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return !r.model->removing(); }, 30000));
    EXPECT_FALSE(r.model->stoppingRemoval());

    const qint64 left = FixtureTree::fileCount(big);
    EXPECT_GT(left, 0) << "the deletion went on to the end";
    EXPECT_EQ(left + *seen, kFiles);
    EXPECT_TRUE(exists(after));
    EXPECT_EQ(r.calls, QStringList{"delete " + big});
    const qint64 went = (kFiles - left) * FixtureTree::allocated(r.t.file("one-block", 1));
    EXPECT_EQ(r.model->message(), QString("\u2068big\u2069: partly deleted when stopped (%1 files deleted; %2 stayed)")
                                      .arg(QLocale().toString(kFiles - left), ByteCountFormatter::file(bigEntry.bytes() - went)));
    EXPECT_EQ(r.model->status(), "Deleted 0 item(s). Remaining scan results are ready to review.");
    EXPECT_FALSE(r.model->showReview());
}

// The worker prunes the tree and the selection it started from; when the model holds others by
// the time the run ends, those are pruned instead, as they are then.
TEST(RemovePending, WhatChangedDuringTheRunIsPrunedAsItIsAtTheEnd)
{
    for (const bool changeMeanwhile : {false, true}) {
        SCOPED_TRACE(changeMeanwhile);
        Removal r;
        const QString work = r.t.mkdir("home/work");
        const QString a = r.t.file("home/work/a.txt", 100);
        const QString b = r.t.file("home/work/b.txt", 200);
        r.model->setPage(Page::explorer);
        r.model->setRoot(scanned(work));
        r.model->setSelected({a, b});
        ASSERT_TRUE(reviewAndWait(*r.model));
        r.model->setPending({scanned(a)});
        auto gate = std::make_shared<Gate>();
        r.moveOp = [&r, gate](const QString &p) {
            gate->pass();
            Trash(r.homeTrash).moveToTrash(p);
        };
        r.model->removePending();
        ASSERT_TRUE(waitUntil([&] { return gate->entered == 1; }, 30000));
        QString c;
        if (changeMeanwhile) {
            // A newer scan of the folder, with one more file, and another selection.
            c = r.t.file("home/work/c.txt", 300);
            r.model->setRoot(scanned(work));
            r.model->setSelected({b, c});
        }
        gate->open = true;
        ASSERT_TRUE(waitUntil([&] { return !r.model->removing(); }, 30000));

        ASSERT_TRUE(r.model->root());
        const QStringList expected = changeMeanwhile ? QStringList{b, c} : QStringList{b}; // a block each: by name
        EXPECT_EQ(pathsOf(r.model->root()->children()), expected);
        EXPECT_EQ(r.model->rootCounts().files, expected.size());
        EXPECT_EQ(r.model->selected(), changeMeanwhile ? (QSet<QString>{b, c}) : QSet<QString>{b});
    }
}

TEST(RemovePending, NothingIsRemovedOnceTheModelIsGone)
{
    Removal r;
    const QString first = r.t.file("home/work/first.txt", 100);
    const QString second = r.t.file("home/work/second.txt", 100);
    auto gate = std::make_shared<Gate>();
    auto moved = std::make_shared<std::atomic<int>>(0);
    const QString trash = r.homeTrash;
    r.model = std::make_unique<AppModel>(
        [gate, moved, trash](const QString &p) {
            gate->pass();
            Trash(trash).moveToTrash(p);
            ++*moved;
        },
        [](const QString &) {}, *r.settings, r.model->environment());
    r.review({scanned(first), scanned(second)});

    r.model->removePending();
    ASSERT_TRUE(waitUntil([&] { return gate->entered == 1; }, 30000));
    r.model.reset();
    gate->open = true;
    Tasks::workPool().waitForDone();
    EXPECT_EQ(*moved, 1);
    EXPECT_FALSE(exists(first));
    EXPECT_TRUE(exists(second));
}

TEST(ApplyRemoval, ExplorerTrailIsCutAboveTheRemovedFolder)
{
    Removal r;
    r.t.file("home/proj/a/b/c.txt", 8192);
    r.t.file("home/proj/a/b/d.txt", 4096);
    r.t.file("home/proj/a/e.txt", 4096);
    r.t.file("home/proj/f.txt", 4096);
    const DiskEntry root = scanned(r.path("home/proj"));
    r.model->setRoot(root);
    r.model->setPage(Page::explorer);
    const DiskEntry a = root.children()[0];
    ASSERT_EQ(a.name(), "a");
    const DiskEntry b = a.children()[0];
    ASSERT_EQ(b.name(), "b");
    r.model->setTrail({a, b});
    r.model->setApplicationTrail({a}); // no report: this trail empties
    QSignalSpy trail(r.model.get(), &AppModel::trailChanged);

    ASSERT_TRUE(Remover::remove(b.path()).ok());
    r.model->applyRemoval({b.path()}, b.bytes(), false);

    ASSERT_EQ(pathsOf(r.model->trail()), QStringList{a.path()});
    EXPECT_EQ(r.model->trail()[0].bytes(), a.bytes() - b.bytes());
    EXPECT_EQ(pathsOf(r.model->trail()[0].children()), QStringList{r.path("home/proj/a/e.txt")});
    EXPECT_EQ(r.model->root()->bytes(), root.bytes() - b.bytes());
    EXPECT_EQ(r.model->rootCounts(), (AppModel::RootCounts{2, 1}));
    EXPECT_TRUE(r.model->applicationTrail().isEmpty());
    EXPECT_EQ(trail.count(), 1);

    // The root itself removed: no root, no trail.
    r.model->applyRemoval({root.path()}, root.bytes(), false);
    EXPECT_FALSE(r.model->root());
    EXPECT_TRUE(r.model->trail().isEmpty());
    EXPECT_EQ(r.model->rootCounts(), (AppModel::RootCounts{0, 0}));
}

TEST(ApplyRemoval, GroupsArePrunedAndResortedStably)
{
    Removal r;
    const QString base = "/data/caches";
    // zeta loses 400 of its 500 bytes and ties with alpha at 100; zeta came first and stays
    // first, although alpha sorts first by name.
    const DiskEntry zeta = folderEntry(base + "/zeta", {fileEntry(base + "/zeta/big", 400), fileEntry(base + "/zeta/small", 100)});
    const DiskEntry beta = fileEntry(base + "/beta", 300);
    const DiskEntry alpha = fileEntry(base + "/alpha", 100);
    const DiskEntry gone = fileEntry("/data/logs/gone", 50);
    r.model->setGroups({JunkGroup{"Application caches", "archivebox", "note", {zeta, beta, alpha}},
                        JunkGroup{"Logs", "doc", "note", {gone}}});
    r.model->setGroupID("Application caches");
    r.model->setCleanupTrail({zeta});

    r.model->applyRemoval({base + "/zeta/big", "/data/logs/gone"}, 450, true);

    ASSERT_EQ(r.model->groups().size(), 2);
    const JunkGroup &caches = r.model->groups()[0];
    EXPECT_EQ(caches.id, "Application caches");
    EXPECT_EQ(caches.icon, "archivebox");
    EXPECT_EQ(pathsOf(caches.entries), (QStringList{base + "/beta", base + "/zeta", base + "/alpha"}));
    EXPECT_EQ(caches.entries[1].bytes(), 100);
    EXPECT_TRUE(r.model->groups()[1].entries.isEmpty()); // an emptied group stays listed
    ASSERT_EQ(pathsOf(r.model->cleanupTrail()), QStringList{base + "/zeta"});
    EXPECT_EQ(pathsOf(r.model->cleanupTrail()[0].children()), QStringList{base + "/zeta/small"});

    // Another group selected: its entries are the fresh top level; zeta is not among them.
    r.model->setGroupID("Logs");
    r.model->setCleanupTrail({zeta});
    r.model->applyRemoval({"/elsewhere"}, 0, true);
    EXPECT_TRUE(r.model->cleanupTrail().isEmpty());
}

TEST(ApplyRemoval, NothingRemovedChangesNothing)
{
    Removal r;
    r.model->setTrashBytes(10);
    QSignalSpy groups(r.model.get(), &AppModel::groupsChanged);
    QSignalSpy found(r.model.get(), &AppModel::findResultsChanged);
    r.model->applyRemoval({}, 500, true);
    EXPECT_EQ(r.volumeReads, 0);
    EXPECT_EQ(groups.count(), 0);
    EXPECT_EQ(found.count(), 0);
    EXPECT_EQ(r.model->trashBytes(), 10);
}

TEST(ApplyRemoval, FindResultsArePrunedByPathAndHoldersMeasuredAgain)
{
    Removal r;
    const QString holder = r.t.mkdir("home/found/holder");
    r.t.file("home/found/holder/one.bin", 40960);
    r.t.file("home/found/holder/two.bin", 8192);
    const QString gone = r.t.mkdir("home/found/gone");
    r.t.file("home/found/gone/inner.txt", 10);
    const QString loose = r.t.file("home/found/loose.txt", 10);
    const DiskEntry holderMeasured = foundFolder(holder, scanned(holder).bytes());
    const DiskEntry untouched = foundFolder(r.path("home/other"), 12345); // never measured again
    const QString link = r.t.symlink("home/found/link", holder);
    const DiskEntry linkEntry = DiskEntry(link, 0, false, true, std::nullopt, {}, false);
    r.model->setFindResults({holderMeasured, fileEntry(holder + "/one.bin", 40960), foundFolder(gone, 4096),
                             fileEntry(gone + "/inner.txt", 10), untouched, fileEntry(loose, 10), linkEntry});

    ASSERT_TRUE(Remover::remove(holder + "/one.bin").ok());
    ASSERT_TRUE(Remover::remove(gone).ok());
    r.model->applyRemoval({holder + "/one.bin", gone}, 45000, false);

    // Removed items and what lay inside them are gone; the others keep their places and sizes.
    EXPECT_EQ(pathsOf(r.model->findResults()), (QStringList{holder, untouched.path(), loose, link}));
    EXPECT_EQ(r.model->findResults()[0].bytes(), holderMeasured.bytes());
    EXPECT_EQ(r.model->findResults()[1].bytes(), 12345);
    // The holder is measured again, off the GUI thread.
    const qint64 now = scanned(holder).bytes();
    ASSERT_LT(now, holderMeasured.bytes());
    ASSERT_TRUE(waitUntil([&] { return r.model->findResults()[0].bytes() == now; }));
    EXPECT_TRUE(r.model->findResults()[0].children().isEmpty());
    EXPECT_TRUE(r.model->findResults()[0].isDirectory());
    EXPECT_EQ(r.model->findResults()[1].bytes(), 12345);
}

TEST(ApplyRemoval, ANewerMeasuringOfAFoundFolderWins)
{
    Removal r;
    const QString holder = "/data/holder";
    std::atomic<int> calls{0};
    r.measure = [&](const DiskEntry &e, std::stop_token) {
        // The first measuring is slow and would report a stale size.
        const int n = ++calls;
        if (n == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return foundFolder(e.path(), n == 1 ? 111 : 222);
    };
    r.model->setFindResults({foundFolder(holder, 999), fileEntry(holder + "/a", 1), fileEntry(holder + "/b", 1)});
    r.model->applyRemoval({holder + "/a"}, 1, false);
    ASSERT_TRUE(waitUntil([&] { return calls >= 1; }));
    r.model->applyRemoval({holder + "/b"}, 1, false);
    ASSERT_TRUE(waitUntil([&] { return r.model->findResults()[0].bytes() == 222; }));
    settle(); // the slow first measuring ends and is handed back
    EXPECT_EQ(r.model->findResults()[0].bytes(), 222);
    // A measuring that finishes after its folder left the results changes nothing.
    std::atomic<bool> measured{false};
    r.measure = [&](const DiskEntry &e, std::stop_token) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        measured = true;
        return foundFolder(e.path(), 333);
    };
    r.model->setFindResults({foundFolder(holder, 999), fileEntry(holder + "/c", 1)});
    r.model->applyRemoval({holder + "/c"}, 1, false);
    r.model->setFindResults({fileEntry("/data/new", 5)});
    settle();
    ASSERT_TRUE(measured);
    EXPECT_EQ(pathsOf(r.model->findResults()), QStringList{"/data/new"});
}

TEST(ResolveTrail, FollowsTheFreshEntriesAndStopsAtTheFirstMissing)
{
    const DiskEntry c = folderEntry("/r/a/b/c", {fileEntry("/r/a/b/c/x", 5)});
    const DiskEntry b = folderEntry("/r/a/b", {c, fileEntry("/r/a/b/y", 7)});
    const DiskEntry a = folderEntry("/r/a", {b});
    const DiskEntry other = folderEntry("/r/o", {});
    const DiskEntry staleA = folderEntry("/r/a", {fileEntry("/r/a/old", 1000)});
    const DiskEntry staleB = folderEntry("/r/a/b", {});
    struct Case {
        const char *name;
        QList<DiskEntry> old;
        QList<DiskEntry> top;
        QStringList expected;
    } cases[] = {
        {"whole trail found", {staleA, staleB, c}, {other, a}, {"/r/a", "/r/a/b", "/r/a/b/c"}},
        {"cut at the first missing", {staleA, folderEntry("/r/a/gone", {}), c}, {a}, {"/r/a"}},
        {"empty top level", {staleA}, {}, {}},
        {"empty trail", {}, {a}, {}},
        {"first entry missing", {other, staleA}, {a}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QList<DiskEntry> trail = AppModel::resolveTrail(k.old, k.top);
        EXPECT_EQ(pathsOf(trail), k.expected);
        // The fresh entries, with their sizes, replace the old ones.
        if (!trail.isEmpty()) {
            EXPECT_TRUE(DiskEntry::identical(trail[0], a));
        }
    }
}

TEST(RemovalSummaryTitle, CountsSizeAndChoice)
{
    struct Case {
        qsizetype count;
        qint64 bytes;
        bool toTrash;
        QString expected;
    } cases[] = {
        {1, 2'100'000'000, true, "Moved 1 item to Trash · 2.1 GB"},
        {3, 2'500'000, false, "Deleted 3 items · 2.5 MB"},
        {0, 0, true, "Moved 0 items to Trash · Zero KB"},
        {12, 1, false, "Deleted 12 items · 1 byte"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppModel::removalSummaryTitle(c.count, c.bytes, c.toTrash), c.expected);
}

TEST(ShowRemovalToast, ManyFailuresCountedInTheDetail)
{
    Removal r;
    r.model->showRemovalToast("Deleted 2 items · 2 KB", false, {"a: x", "b: y", "c: z"});
    ASSERT_TRUE(r.model->toast());
    EXPECT_EQ(r.model->toast()->detail, "3 items couldn’t be deleted.");
    r.model->toast()->action->perform();
    EXPECT_EQ(r.model->message(), QString("a: x\nb: y\nc: z"));
    // Nothing removed, nothing failed: neither a toast nor the alert.
    Removal quiet;
    quiet.model->showRemovalToast(QString(), true, {});
    EXPECT_FALSE(quiet.model->toast());
    EXPECT_FALSE(quiet.model->message());
}

// ---- nothing but the chosen items changes ----

struct Hazards {
    QStringList chosen;         // what must be gone
    QList<DiskEntry> pending;   // what the review holds
    int expectedFailures = 0;
};

// A tree full of traps below home/work and home/outside. The review is built first; then the
// world changes under it (an item swapped for a link, one vanishing), as it may between the
// review and the click.
Hazards buildHazards(Removal &r)
{
    Hazards h;
    FixtureTree &t = r.t;
    t.file("home/outside/keep/data.txt", QByteArray("outside data"));
    t.file("home/outside/target/precious.txt", QByteArray("precious"));
    t.file("home/outside/file.txt", QByteArray("file outside"));
    t.file("home/work/neighbour.txt", QByteArray("neighbour"));
    t.file("home/work/chosen-neighbour.txt", QByteArray("not chosen: only its name is close"));
    t.file("home/work/line\nbreak.txt.keep", QByteArray("kept"));

    // A folder holding links that lead outside it, odd names and a name that is not UTF-8.
    t.file("home/work/chosen/a.txt", QByteArray("a"));
    t.file("home/work/chosen/deep/b.txt", QByteArray("b"));
    t.symlink("home/work/chosen/to-keep", t.path("home/outside/keep"));
    t.symlink("home/work/chosen/deep/to-file", t.path("home/outside/file.txt"));
    t.file("home/work/chosen/line\nbreak", QByteArray("nl"));
    const QByteArray rawInside = QFile::encodeName(t.path("home/work/chosen")) + "/bad\xff\xfe";
    EXPECT_EQ(::close(::open(rawInside.constData(), O_CREAT | O_WRONLY, 0600)), 0);
    // A file named with a line break, chosen on its own.
    const QString newline = t.file("home/work/line\nbreak.txt", QByteArray("nl2"));
    // A folder that will be swapped for a link to a folder outside.
    t.file("home/work/swapped/old.txt", QByteArray("old"));
    // A file that will vanish, under a name with a line break.
    const QString vanishing = t.file("home/work/gone\nsoon.txt", QByteArray("v"));
    // A name that is not UTF-8 reaches the model repaired; that path does not exist.
    const QByteArray rawAlone = QFile::encodeName(t.path("home/work")) + "/alone\xff";
    EXPECT_EQ(::close(::open(rawAlone.constData(), O_CREAT | O_WRONLY, 0600)), 0);

    const QString chosen = t.path("home/work/chosen");
    const QString swapped = t.path("home/work/swapped");
    h.pending = {scanned(chosen), scanned(newline), scanned(swapped), scanned(vanishing),
                 fileEntry(QFile::decodeName(rawAlone), 0)};
    h.chosen = {chosen, newline, swapped};
    h.expectedFailures = 2;

    EXPECT_TRUE(Remover::remove(swapped).ok());
    t.symlink("home/work/swapped", t.path("home/outside/target"));
    EXPECT_TRUE(Remover::remove(vanishing).ok());
    return h;
}

void checkOnlyChosenWent(bool toTrash)
{
    SCOPED_TRACE(toTrash ? "to the Trash" : "permanently");
    Removal r;
    const Hazards h = buildHazards(r);
    r.model->setRemovalMovesToTrash(toTrash);
    r.review(h.pending);
    const auto before = without(snapshot(r.home), {r.homeTrash});

    ASSERT_TRUE(removeAndWait(*r.model));

    EXPECT_EQ(without(snapshot(r.home), {r.homeTrash}), without(before, h.chosen));
    // The link that replaced a folder went, never what it led to.
    EXPECT_EQ(readAll(r.path("home/outside/target/precious.txt")), "precious");
    EXPECT_EQ(readAll(r.path("home/outside/keep/data.txt")), "outside data");
    EXPECT_TRUE(existsRaw(QFile::encodeName(r.path("home/work")) + "/alone\xff"));

    // Each failure is one line of the summary; the loop went on past them.
    ASSERT_TRUE(r.model->toast());
    EXPECT_EQ(r.model->toast()->kind, Toast::Kind::warning);
    EXPECT_EQ(r.model->toast()->detail, QString("%1 items couldn’t be %2.").arg(h.expectedFailures).arg(toTrash ? "moved" : "deleted"));
    r.model->toast()->action->perform();
    const QStringList lines = r.model->message()->split('\n');
    ASSERT_EQ(lines.size(), h.expectedFailures) << r.model->message()->toStdString();
    const QString missing = RemovalError::describe(ENOENT);
    EXPECT_EQ(lines[0], QString("\u2068gone\uFFFDsoon.txt\u2069: ") + missing);
    EXPECT_EQ(lines[1], QString("\u2068alone\uFFFD\u2069: ") + missing);
    EXPECT_EQ(r.model->status(), QString(toTrash ? "Moved 3 item(s) to Trash. Remaining scan results are ready to review."
                                                 : "Deleted 3 item(s). Remaining scan results are ready to review."));

    if (toTrash) {
        // Everything chosen is in the Trash, whole, and each info file leads back to where it was.
        const auto trashed = snapshot(r.homeTrash + "/files");
        const auto at = [&](const QByteArray &path) {
            const auto it = trashed.find(path.toStdString());
            return it == trashed.end() ? std::string("missing") : it->second;
        };
        EXPECT_EQ(at(QFile::encodeName(r.homeTrash + "/files/chosen/deep/to-file")),
                  "link:" + QFile::encodeName(r.path("home/outside/file.txt")).toStdString());
        EXPECT_NE(at(QFile::encodeName(r.homeTrash + "/files/chosen") + "/bad\xff\xfe"), "missing");
        EXPECT_EQ(at(QFile::encodeName(r.homeTrash + "/files/swapped")),
                  "link:" + QFile::encodeName(r.path("home/outside/target")).toStdString());
        for (const QString &item : h.chosen) {
            const QString info = readAll(r.homeTrash + "/info/" + item.section('/', -1) + ".trashinfo");
            const QRegularExpression path("\nPath=([^\n]+)\n");
            EXPECT_EQ(QUrl::fromPercentEncoding(path.match(info).captured(1).toLatin1()), item);
        }
    }
    // Names that are not UTF-8 are beyond the temporary folder's own clean-up.
    EXPECT_TRUE(Remover::remove(r.home).ok());
}

TEST(RemovalLeavesEverythingElse, ToTheTrash) { checkOnlyChosenWent(true); }

TEST(RemovalLeavesEverythingElse, Permanently) { checkOnlyChosenWent(false); }

TEST(RemovalLeavesEverythingElseUnprivileged, ReadOnlyFolderIsOneLine)
{
    for (const bool toTrash : {true, false}) {
        SCOPED_TRACE(toTrash);
        Removal r;
        const QString locked = r.t.file("home/work/locked/stuck.txt", QByteArray("stuck"));
        const QString lockedTree = r.t.path("home/work/tree");
        r.t.file("home/work/tree/free.txt", QByteArray("free"));
        r.t.file("home/work/tree/ro/held.txt", QByteArray("held"));
        const QString fine = r.t.file("home/work/fine.txt", QByteArray("fine"));
        r.t.chmod("home/work/locked", 0555);
        r.t.chmod("home/work/tree/ro", 0555);
        ASSERT_NE(::access(QFile::encodeName(r.path("home/work/locked")).constData(), W_OK), 0)
            << "fixture stays writable: run without the DAC capabilities";
        r.model->setRemovalMovesToTrash(toTrash);
        // Moving a folder out of a writable parent works even when it holds a read-only folder.
        r.review({scanned(locked), scanned(lockedTree), scanned(fine)});
        const auto before = without(snapshot(r.home), {r.homeTrash});

        ASSERT_TRUE(removeAndWait(*r.model));

        ASSERT_TRUE(r.model->toast());
        r.model->toast()->action->perform();
        const QStringList lines = r.model->message()->split('\n');
        EXPECT_EQ(lines.first(), "\u2068stuck.txt\u2069: " + RemovalError::describe(EACCES));
        EXPECT_FALSE(exists(fine));
        if (toTrash) {
            EXPECT_EQ(lines.size(), 1);
            EXPECT_EQ(without(snapshot(r.home), {r.homeTrash}), without(before, {fine, lockedTree}));
        } else {
            // What could be deleted inside the tree went; the read-only part stays, reported.
            ASSERT_EQ(lines.size(), 2);
            EXPECT_TRUE(lines[1].startsWith("\u2068tree\u2069: ro/held.txt: " + RemovalError::describe(EACCES))) << lines[1].toStdString();
            EXPECT_EQ(readAll(r.path("home/work/tree/ro/held.txt")), "held");
            EXPECT_EQ(without(snapshot(r.home), {r.homeTrash}),
                      without(before, {fine, r.path("home/work/tree/free.txt")}));
        }
        r.t.chmod("home/work/locked", 0755);
        if (exists(r.path("home/work/tree/ro")))
            r.t.chmod("home/work/tree/ro", 0755);
    }
}

TEST(DefaultRemovalOperations, MoveToTheUsersTrashAndDelete)
{
    // The test main points XDG_DATA_HOME at a temporary home: that Trash is the one used.
    FixtureTree t;
    const QString item = t.file("Report 2024.pdf", QByteArray("pdf"));
    AppModel::RemovalRequest toTrash{item, std::nullopt, std::nullopt};
    AppModel::defaultMoveToTrash(toTrash);
    const QString files = Trash::defaultHomeTrash() + "/files/Report 2024.pdf";
    EXPECT_FALSE(exists(item));
    EXPECT_EQ(readAll(files), "pdf");
    const QString info = readAll(Trash::defaultHomeTrash() + "/info/Report 2024.pdf.trashinfo");
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QString::fromLatin1(QUrl::toPercentEncoding(item, "/")) + "\n"))
        << info.toStdString();
    AppModel::RemovalRequest toDelete{files, std::nullopt, std::nullopt};
    AppModel::defaultDeletePermanently(toDelete);
    EXPECT_FALSE(exists(files));
    EXPECT_THROW(AppModel::defaultDeletePermanently(toDelete), RemovalError);
    EXPECT_THROW(AppModel::defaultMoveToTrash(toTrash), RemovalError);
}

// ---- uninstall ----

struct App {
    Removal r;
    InstalledApplication app;
    InstalledApplication other;
    QString bundle, support, caches, logs, prefs;
    ApplicationReport report;

    explicit App(bool fakeProcesses = true) : r(fakeProcesses)
    {
        r.t.file("Applications/Example.app/Contents/MacOS/example", 8192);
        r.t.file("home/Library/Application Support/Example/state.db", 16384);
        r.t.file("home/Library/Caches/com.example.app/cache.bin", 4096);
        r.t.file("home/Library/Logs/Example/run.log", 4096);
        bundle = r.path("Applications/Example.app");
        support = r.path("home/Library/Application Support/Example");
        caches = r.path("home/Library/Caches/com.example.app");
        logs = r.path("home/Library/Logs/Example");
        prefs = r.t.file("home/Library/Preferences/com.example.app.plist", 100);
        app = {"Example", "com.example.app", bundle};
        other = {"Other", "com.other", r.path("Applications/Other.app")};
        report.application = app;
        report.areas = {
            {{support, "Application Support", ApplicationDataKind::support, false}, scanned(support)},
            {{bundle, "Application", ApplicationDataKind::bundle, false}, scanned(bundle)},
            {{caches, "Caches", ApplicationDataKind::cache, false}, scanned(caches)},
            {{logs, "Logs", ApplicationDataKind::logs, true}, scanned(logs)},
            {{prefs, "Preferences", ApplicationDataKind::settings, false}, scanned(prefs)},
        };
        ApplicationReport otherReport;
        otherReport.application = other;
        r.model->setApplications({app, other});
        r.model->setApplicationReports({{app.path, report}, {other.path, otherReport}});
        r.model->setApplicationID(app.path);
        r.model->setPage(Page::applications);
    }
    AppModel &model() { return *r.model; }
};

TEST(ReviewUninstall, PreselectsOwnedLocationsThePolicyAllows)
{
    App a;
    a.model().reviewUninstall();
    // The name-matched logs are not preselected.
    EXPECT_EQ(a.model().uninstallSelection(), (QSet<QString>{a.support, a.bundle, a.caches, a.prefs}));
    EXPECT_TRUE(a.model().showUninstall());
    // The sheet lists the bundle first, then by size.
    QStringList order;
    for (const ApplicationArea &area : a.model().selectedApplicationAreas())
        order.append(area.tree.path());
    EXPECT_EQ(order, (QStringList{a.bundle, a.support, a.caches, a.logs, a.prefs}));

    // A preselected path the policy refuses is dropped.
    App protectedArea;
    ApplicationReport report = protectedArea.report;
    const QString library = protectedArea.r.path("home/Library/Caches");
    report.areas.append({{library, "Caches", ApplicationDataKind::cache, false}, scanned(library)});
    protectedArea.model().setApplicationReports({{protectedArea.app.path, report}});
    protectedArea.model().reviewUninstall();
    EXPECT_FALSE(protectedArea.model().uninstallSelection().contains(library));
    EXPECT_TRUE(protectedArea.model().uninstallSelection().contains(protectedArea.caches));
}

TEST(ReviewUninstall, RefusedOrNotAnalysedDoesNotOpen)
{
    App refused;
    refused.r.refusal = "Example is part of macOS and can't be removed.";
    refused.model().reviewUninstall();
    EXPECT_EQ(refused.model().message(), refused.r.refusal);
    EXPECT_FALSE(refused.model().showUninstall());

    App unanalysed;
    unanalysed.model().setApplicationID(unanalysed.other.path);
    QSignalSpy selection(&unanalysed.model(), &AppModel::uninstallSelectionChanged);
    QHash<QString, ApplicationReport> reports = unanalysed.model().applicationReports();
    reports.remove(unanalysed.other.path);
    unanalysed.model().setApplicationReports(reports);
    unanalysed.model().reviewUninstall();
    EXPECT_FALSE(unanalysed.model().showUninstall());
    EXPECT_FALSE(unanalysed.model().message());
    EXPECT_EQ(selection.count(), 0);
    EXPECT_TRUE(unanalysed.model().selectedApplicationAreas().isEmpty());
}

TEST(UninstallSelectedApplication, EverythingTickedRemovesTheApplication)
{
    App a;
    a.model().reviewUninstall();
    QSet<QString> all = a.model().uninstallSelection();
    all.insert(a.logs);
    a.model().setUninstallSelection(all);
    a.model().setApplicationTrail({a.report.areas[0].tree});
    a.model().setSelected({a.support + "/state.db"});
    a.model().setSearch("st");
    const auto before = without(snapshot(a.r.t.root()), {a.r.homeTrash});
    qint64 bytes = 0;
    for (const ApplicationArea &area : a.report.areas)
        bytes += area.tree.bytes();

    ASSERT_TRUE(uninstallAndWait(a.model()));

    EXPECT_EQ(without(snapshot(a.r.t.root()), {a.r.homeTrash}),
              without(before, {a.bundle, a.support, a.caches, a.logs, a.prefs}));
    EXPECT_EQ(a.model().status(), "Moved \u2068Example\u2069 and 4 related item(s) to Trash.");
    ASSERT_TRUE(a.model().toast());
    EXPECT_EQ(a.model().toast()->kind, Toast::Kind::success);
    EXPECT_EQ(a.model().toast()->title, "Uninstalled \u2068Example\u2069");
    EXPECT_EQ(a.model().applications().size(), 1);
    EXPECT_EQ(a.model().applications()[0].path, a.other.path);
    EXPECT_FALSE(a.model().applicationReports().contains(a.app.path));
    EXPECT_TRUE(a.model().applicationReports().contains(a.other.path));
    EXPECT_EQ(a.model().applicationID(), a.other.path);
    EXPECT_TRUE(a.model().applicationTrail().isEmpty());
    EXPECT_TRUE(a.model().selected().isEmpty());
    EXPECT_TRUE(a.model().search().isEmpty());
    EXPECT_FALSE(a.model().showUninstall());
    EXPECT_TRUE(a.model().uninstallSelection().isEmpty());
    EXPECT_EQ(a.r.uninstalled, QList<qint64>{bytes});
    EXPECT_TRUE(a.r.cleanedUp.isEmpty());

    // The last application gone: nothing is selected.
    App last;
    last.model().setApplications({last.app});
    last.model().setRemovalMovesToTrash(false);
    last.model().setUninstallSelection({last.bundle});
    ASSERT_TRUE(uninstallAndWait(last.model()));
    EXPECT_EQ(last.model().applicationID(), QString());
    EXPECT_EQ(last.model().status(), "Deleted \u2068Example\u2069 and 0 related item(s).");
}

TEST(UninstallSelectedApplication, OnlyTheCachesKeepsTheApplication)
{
    App a;
    a.model().setUninstallSelection({a.caches});
    a.model().setSelected({a.support});
    a.model().setSearch("Ex");
    ASSERT_TRUE(uninstallAndWait(a.model()));
    EXPECT_FALSE(exists(a.caches));
    EXPECT_TRUE(exists(a.bundle));
    EXPECT_EQ(a.model().status(), "Moved 1 item(s) related to \u2068Example\u2069 to Trash.");
    ASSERT_TRUE(a.model().toast());
    EXPECT_EQ(a.model().toast()->title, "Moved 1 item to Trash · " + ByteCountFormatter::file(a.report.areas[2].tree.bytes()));
    EXPECT_EQ(a.model().applications().size(), 2);
    EXPECT_EQ(a.model().applicationID(), a.app.path);
    QStringList areas;
    for (const ApplicationArea &area : a.model().applicationReports()[a.app.path].areas)
        areas.append(area.tree.path());
    EXPECT_EQ(areas, (QStringList{a.support, a.bundle, a.logs, a.prefs}));
    EXPECT_EQ(a.model().selected(), QSet<QString>{a.support});
    EXPECT_EQ(a.model().search(), "Ex");
    EXPECT_TRUE(a.r.uninstalled.isEmpty());
}

TEST(UninstallSelectedApplication, BundleThatWillNotMove)
{
    App a;
    a.r.moveOp = [&a](const QString &p) {
        if (p == a.bundle)
            throw RemovalError(RemovalError::describe(EPERM), EPERM);
        Trash(a.r.homeTrash).moveToTrash(p);
    };
    a.model().setUninstallSelection({a.bundle, a.support, a.caches});
    ASSERT_TRUE(uninstallAndWait(a.model()));
    EXPECT_TRUE(exists(a.bundle));
    EXPECT_FALSE(exists(a.support));
    EXPECT_FALSE(exists(a.caches));
    EXPECT_TRUE(a.model().status().startsWith("\u2068Example\u2069 isn’t fully uninstalled. Moved 2 items to Trash"))
        << a.model().status().toStdString();
    ASSERT_TRUE(a.model().toast());
    EXPECT_EQ(a.model().toast()->kind, Toast::Kind::warning);
    a.model().toast()->action->perform();
    // The fixture's bundle is root's, the fake user another.
    EXPECT_EQ(a.model().message(),
              QString("\u2068Example\u2069 is owned by the system or another user. Drag it to the Trash in Finder, which can ask for your password."));
    EXPECT_EQ(a.model().applications().size(), 2);
    EXPECT_FALSE(a.model().showUninstall());
}

TEST(UninstallSelectedApplication, NothingTickedClosesQuietly)
{
    App a;
    a.model().setShowUninstall(true);
    ASSERT_TRUE(uninstallAndWait(a.model()));
    EXPECT_FALSE(a.model().showUninstall());
    EXPECT_EQ(a.model().status(), "Moved 0 item(s) related to \u2068Example\u2069 to Trash.");
    EXPECT_FALSE(a.model().toast());
    EXPECT_FALSE(a.model().message());
    EXPECT_TRUE(a.r.calls.isEmpty());
}

TEST(UninstallSelectedApplication, ProtectedAreaIsOneLine)
{
    App a;
    ApplicationReport report = a.report;
    const QString library = a.r.path("home/Library/Caches");
    report.areas.append({{library, "Caches", ApplicationDataKind::cache, false}, scanned(library)});
    a.model().setApplicationReports({{a.app.path, report}});
    a.model().setUninstallSelection({library, a.support});
    ASSERT_TRUE(uninstallAndWait(a.model()));
    EXPECT_TRUE(exists(library));
    EXPECT_FALSE(exists(a.support));
    a.model().toast()->action->perform();
    EXPECT_EQ(a.model().message(), QString("\u2068Caches\u2069: protected location"));
}

TEST(UninstallSelectedApplication, RefusedWhileTheApplicationRuns)
{
    App a;
    const QString program = a.bundle + "/Contents/MacOS/example";
    struct Case {
        const char *name;
        quint32 uid;
        QString executable;
        bool running;
    } cases[] = {
        {"inside the bundle", 1000, program, true},
        {"a helper deeper inside", 1000, a.bundle + "/Contents/Helpers/Helper.app/Contents/MacOS/helper", true},
        {"another user's", 0, program, false},
        {"a bundle whose name only starts the same", 1000, a.bundle + ".old/Contents/MacOS/example", false},
        {"the bundle folder itself", 1000, a.bundle, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        a.r.processes = {RunningProcess{{4242, 77}, c.uid, c.executable}};
        EXPECT_EQ(a.model().isApplicationRunning(a.app), c.running);
    }

    // An application listed through a link to its bundle: the table names the real program.
    const InstalledApplication linked{"Example", "com.example.app", a.r.t.symlink("Links/Example.app", a.bundle)};
    a.r.processes = {RunningProcess{{4242, 77}, 1000, program}};
    EXPECT_TRUE(a.model().isApplicationRunning(linked));

    a.r.processes = {RunningProcess{{4242, 77}, 1000, program}};
    a.model().setUninstallSelection({a.bundle, a.caches});
    a.model().setShowUninstall(true);
    ASSERT_TRUE(uninstallAndWait(a.model()));
    EXPECT_EQ(a.model().message(), QString("Quit \u2068Example\u2069 before uninstalling it."));
    EXPECT_EQ(a.model().uninstallSelection(), (QSet<QString>{a.bundle, a.caches}));
    EXPECT_TRUE(a.model().showUninstall());
    EXPECT_TRUE(a.r.calls.isEmpty());
    EXPECT_TRUE(exists(a.bundle));
}

// The uninstall goes on a worker: the model shows its progress, refuses a second uninstall or a
// removal meanwhile, and stops after the area under way when cancelled or when the model goes
// (as at quitting); a cancelled run is reported as usual.
TEST(UninstallSelectedApplication, RunsOffTheGuiThreadAndStopsBetweenAreas)
{
    for (const bool modelGoes : {false, true}) {
        SCOPED_TRACE(modelGoes ? "the model goes" : "cancelled");
        App a;
        const QString elsewhere = a.r.t.file("home/work/keep.txt", 10);
        QThread *const gui = QThread::currentThread();
        auto onGui = std::make_shared<std::atomic<int>>(0);
        auto gate = std::make_shared<Gate>();
        // Never held on the GUI thread: there it would never be opened.
        a.r.moveOp = [&a, gui, onGui, gate](const QString &p) {
            if (QThread::currentThread() == gui)
                ++*onGui;
            else if (p == a.bundle)
                gate->pass();
            Trash(a.r.homeTrash).moveToTrash(p);
        };
        a.model().setUninstallSelection({a.support, a.bundle, a.caches});
        a.model().setShowUninstall(true);
        QSignalSpy removing(&a.model(), &AppModel::removingChanged);

        a.model().uninstallSelectedApplication();
        EXPECT_TRUE(a.model().removing());
        EXPECT_EQ(a.model().removalProgress(), (AppModel::RemovalProgress{0, 3}));
        ASSERT_TRUE(waitUntil([&] { return a.model().removalProgress().done == 1; }, 30000)) << "progress follows the run";
        EXPECT_EQ(gate->entered, 1);
        EXPECT_TRUE(a.model().showUninstall()) << "the sheet stays while the areas go";
        a.model().uninstallSelectedApplication();
        a.model().setPending({scanned(elsewhere)});
        a.model().removePending();

        if (modelGoes)
            a.r.model.reset();
        else
            a.model().cancelRemoval();
        gate->open = true;
        if (modelGoes)
            Tasks::workPool().waitForDone();
        else
            ASSERT_TRUE(waitUntil([&] { return !a.model().removing(); }, 30000));

        EXPECT_EQ(*onGui, 0);
        EXPECT_EQ(a.r.calls, (QStringList{"trash " + a.support, "trash " + a.bundle}));
        EXPECT_FALSE(exists(a.bundle)) << "the area under way finished";
        EXPECT_TRUE(exists(a.caches));
        EXPECT_TRUE(exists(elsewhere));
        if (modelGoes)
            continue;
        EXPECT_FALSE(a.model().showUninstall());
        EXPECT_EQ(removing.count(), 2);

        // Stopped: said so, with what stayed; the application stays listed with what is left
        // of it, as read again, so that another uninstall reaches it.
        EXPECT_TRUE(a.model().status().startsWith("Stopped uninstalling \u2068Example\u2069. Moved 2 items to Trash"))
            << a.model().status().toStdString();
        ASSERT_TRUE(a.model().toast());
        EXPECT_EQ(a.model().toast()->kind, Toast::Kind::warning);
        EXPECT_EQ(a.model().toast()->title, "Stopped uninstalling \u2068Example\u2069");
        EXPECT_TRUE(a.model().toast()->detail.contains("1 item stayed · " + ByteCountFormatter::file(a.report.areas[2].tree.bytes())))
            << a.model().toast()->detail.toStdString();
        EXPECT_EQ(a.model().applications().size(), 2);
        EXPECT_EQ(a.model().applicationID(), a.app.path);
        QSet<QString> left;
        for (const ApplicationArea &area : a.model().applicationReports()[a.app.path].areas)
            left.insert(area.tree.path());
        EXPECT_EQ(left, (QSet<QString>{a.caches, a.logs, a.prefs}));

        a.model().reviewUninstall();
        EXPECT_EQ(a.model().uninstallSelection(), (QSet<QString>{a.caches, a.prefs}));
        ASSERT_TRUE(uninstallAndWait(a.model()));
        EXPECT_FALSE(exists(a.caches));
        EXPECT_EQ(a.model().applications().size(), 1) << "its bundle went before: the application is gone";
        EXPECT_EQ(a.model().status(), "Moved \u2068Example\u2069 and 2 related item(s) to Trash.");
    }
}

// One uninstall at a time, and the run is its application's: the status line tells of it on
// every page until it ends; asked for again, its sheet opens again; another application's
// uninstall is refused with the reason; the application chosen meanwhile stays chosen.
TEST(UninstallSelectedApplication, OneRunAtATimeShownInTheStatusLine)
{
    App a;
    auto gate = std::make_shared<Gate>();
    a.r.moveOp = [&a, gate](AppModel::RemovalRequest &r) {
        if (r.path == a.bundle)
            gate->pass();
        Trash(a.r.homeTrash).moveToTrash(r.path, r.parent, &r.removedBytes);
    };
    a.model().setUninstallSelection({a.support, a.bundle, a.caches});
    a.model().setShowUninstall(true);
    a.model().uninstallSelectedApplication();
    ASSERT_TRUE(waitUntil([&] { return gate->entered == 1; }, 30000));
    EXPECT_EQ(a.model().status(), "Uninstalling \u2068Example\u2069…");
    a.model().setPage(Page::overview);
    EXPECT_EQ(a.model().status(), "Uninstalling \u2068Example\u2069…");
    a.model().setPage(Page::applications);

    a.model().setShowUninstall(false); // the running sheet closed
    a.model().setApplicationID(a.other.path);
    a.model().reviewUninstall();
    EXPECT_FALSE(a.model().showUninstall());
    EXPECT_EQ(a.model().message(), QString("\u2068Example\u2069 is being uninstalled. Uninstall \u2068Other\u2069 once that has ended."));
    a.model().setMessage(std::nullopt);

    a.model().setApplicationID(a.app.path);
    a.model().reviewUninstall();
    EXPECT_TRUE(a.model().showUninstall()) << "the running sheet opens again";
    EXPECT_EQ(a.model().uninstallSelection(), (QSet<QString>{a.support, a.bundle, a.caches}));
    EXPECT_EQ(a.model().uninstalling()->path, a.app.path);

    a.model().setApplicationID(a.other.path);
    gate->open = true;
    ASSERT_TRUE(waitUntil([&] { return !a.model().removing(); }, 30000));
    EXPECT_FALSE(a.model().uninstalling());
    EXPECT_EQ(a.model().status(), "Moved \u2068Example\u2069 and 2 related item(s) to Trash.");
    EXPECT_EQ(a.model().applicationID(), a.other.path);
    EXPECT_EQ(a.model().applications().size(), 1);
}

// A link put in place of the bundle after it was listed: only the link goes, and the toast says
// so instead of telling of freed space.
TEST(UninstallSelectedApplication, ASwappedBundleIsToldAsOnlyALink)
{
    for (const bool toTrash : {true, false}) {
        SCOPED_TRACE(toTrash);
        App a;
        const QString real = a.r.path("elsewhere/Example.app");
        a.r.t.mkdir("elsewhere");
        ASSERT_EQ(::rename(QFile::encodeName(a.bundle).constData(), QFile::encodeName(real).constData()), 0);
        a.r.t.symlink("Applications/Example.app", real);
        const auto before = snapshot(real);
        a.model().setRemovalMovesToTrash(toTrash);
        a.model().setUninstallSelection({a.bundle, a.caches});
        ASSERT_TRUE(uninstallAndWait(a.model()));

        EXPECT_FALSE(QFileInfo(a.bundle).isSymLink());
        EXPECT_EQ(snapshot(real), before) << "what the link pointed to is untouched";
        ASSERT_TRUE(a.model().toast());
        EXPECT_EQ(a.model().toast()->kind, Toast::Kind::warning);
        EXPECT_EQ(a.model().toast()->title, "Only a link to \u2068Example\u2069 went");
        EXPECT_FALSE(a.model().toast()->detail.contains("space is free"));
        EXPECT_TRUE(a.r.uninstalled.isEmpty());
        EXPECT_TRUE(a.model().status().startsWith("Only a link to \u2068Example\u2069 went.")) << a.model().status().toStdString();
    }
}

// The user's own bundle holding a folder the user cannot read: what could go went, the reason
// names the part that stayed (no talk of another owner), and the page shows the bundle as it
// now is.
TEST(UninstallSelectedApplicationUnprivileged, AnUnreadableFolderInTheUsersOwnBundle)
{
    App a(false);
    for (int i = 0; i < 20; ++i)
        a.r.t.file("Applications/Example.app/Contents/Resources/r" + QString::number(i), 4096);
    a.r.t.file("Applications/Example.app/Contents/Locked/secret", 4096);
    a.r.t.chmod("Applications/Example.app/Contents/Locked", 0);
    const auto restore = qScopeGuard([&a] { a.r.t.chmod("Applications/Example.app/Contents/Locked", 0755); });
    ASSERT_NE(::access(QFile::encodeName(a.bundle + "/Contents/Locked").constData(), R_OK), 0)
        << "fixture stays readable: run without the DAC capabilities";
    ApplicationReport report = a.report;
    report.areas[1].tree = scanned(a.bundle);
    a.model().setApplicationReports({{a.app.path, report}});
    const qint64 listed = report.areas[1].tree.bytes();
    a.model().setRemovalMovesToTrash(false);
    a.model().setUninstallSelection({a.bundle});
    ASSERT_TRUE(uninstallAndWait(a.model()));

    EXPECT_FALSE(exists(a.bundle + "/Contents/Resources"));
    EXPECT_TRUE(exists(a.bundle + "/Contents/Locked"));
    ASSERT_TRUE(a.model().toast());
    EXPECT_EQ(a.model().toast()->title, "\u2068Example\u2069 isn’t fully uninstalled");
    EXPECT_TRUE(a.model().toast()->detail.contains("Part of \u2068Example\u2069 went")) << a.model().toast()->detail.toStdString();
    ASSERT_TRUE(a.model().toast()->action);
    a.model().toast()->action->perform();
    const QString line = a.model().message().value_or(QString());
    EXPECT_TRUE(line.startsWith("\u2068Example.app\u2069: Contents/Locked")) << line.toStdString();
    EXPECT_TRUE(line.contains(RemovalError::describe(EACCES))) << line.toStdString();
    EXPECT_FALSE(line.contains("owned by")) << line.toStdString();

    ASSERT_EQ(a.model().applications().size(), 2);
    const ApplicationReport now = a.model().applicationReports()[a.app.path];
    const std::optional<ApplicationArea> bundle = now.areaContaining(a.bundle);
    ASSERT_TRUE(bundle);
    EXPECT_LT(bundle->tree.bytes(), listed) << "the page shows the bundle as it now is";
}

// A bundle deleted for good stops between its files, when cancelled as when the model goes (as
// at quitting): the rest of the bundle and the areas after it stay, and a cancelled run's
// summary names the bundle as partly deleted rather than as one the user cannot delete.
TEST(UninstallSelectedApplication, ADeletionStopsInsideTheBundle)
{
    for (const bool modelGoes : {false, true}) {
        SCOPED_TRACE(modelGoes ? "the model goes" : "cancelled");
        App a;
        constexpr int kFiles = 20'000;
        a.r.t.manyFiles("Applications/Example.app/Contents/Resources", kFiles);
        a.report.areas[1].tree = scanned(a.bundle);
        a.model().setApplicationReports({{a.app.path, a.report}});
        a.model().setRemovalMovesToTrash(false);
        auto seen = std::make_shared<std::atomic<qint64>>(0);
        a.r.deleteOp = [seen](AppModel::RemovalRequest &request) {
            request.filesDone = seen.get();
            AppModel::defaultDeletePermanently(request);
        };
        a.model().setUninstallSelection({a.support, a.bundle, a.caches});
        a.model().setShowUninstall(true);

        a.model().uninstallSelectedApplication();
        ASSERT_TRUE(waitUntil([&] { return *seen >= 50; }, 30000));
        if (modelGoes) {
            a.r.model.reset();
            Tasks::workPool().waitForDone();
        } else {
            a.model().cancelRemoval();
            ASSERT_TRUE(waitUntil([&] { return !a.model().removing(); }, 30000));
        }

        const qint64 left = FixtureTree::fileCount(a.bundle);
        EXPECT_GT(left, 0) << "the deletion went on to the end";
        EXPECT_EQ(left + *seen, kFiles + 2) << "the support file and the program count too";
        EXPECT_FALSE(exists(a.support));
        EXPECT_TRUE(exists(a.caches));
        EXPECT_EQ(a.r.calls, (QStringList{"delete " + a.support, "delete " + a.bundle}));
        if (modelGoes)
            continue;
        // The line is the run's, among its failures, whatever the end of the uninstall makes of it.
        QString told = a.model().message().value_or(QString());
        if (a.model().toast() && a.model().toast()->action) {
            a.model().toast()->action->perform();
            told = a.model().message().value_or(QString());
        }
        EXPECT_TRUE(told.startsWith("\u2068Example.app\u2069: partly deleted when stopped (")) << told.toStdString();
        EXPECT_FALSE(told.contains("owned by the system")) << told.toStdString();
    }
}

TEST(RemovalServices, StandardGuardRefusesSystemApplications)
{
    const RemovalServices standard = RemovalServices::standard();
    EXPECT_EQ(standard.uninstallRefusal({"Mail", "com.apple.mail", "/System/Applications/Mail.app"}),
              QString("Mail is part of macOS and can't be removed."));
    EXPECT_EQ(standard.uninstallRefusal({"Editor", "org.example.editor", "/Applications/Editor.app"}), std::nullopt);
    EXPECT_EQ(standard.uid, ::geteuid());
}

TEST(QuitSelectedApplication, AsksEveryInstanceInListOrder)
{
    App a;
    const QString program = a.bundle + "/Contents/MacOS/example";
    a.r.processes = {RunningProcess{{30, 5}, 1000, program}, RunningProcess{{31, 6}, 1000, "/usr/bin/other"},
                     RunningProcess{{12, 7}, 1000, program}, RunningProcess{{40, 8}, 0, program}};
    // The table is read and the processes asked on a worker.
    a.model().quitSelectedApplication();
    Tasks::workPool().waitForDone();
    ASSERT_EQ(a.r.terminated.size(), 1);
    EXPECT_EQ(a.r.terminated[0], (QList<ProcessIdentity>{{30, 5}, {12, 7}}));

    // Helpers the application started are left to it: only the processes whose parent is not
    // inside the bundle are asked. A program started by a helper of another bundle counts as top.
    const QString helper = a.bundle + "/Contents/Frameworks/Helper.app/Contents/MacOS/helper";
    a.r.processes = {RunningProcess{{5, 1}, 1000, helper, 30},    RunningProcess{{30, 5}, 1000, program, 1},
                     RunningProcess{{31, 6}, 1000, helper, 30},   RunningProcess{{33, 9}, 1000, helper, 31},
                     RunningProcess{{35, 2}, 1000, "/usr/bin/other", 30}, RunningProcess{{36, 3}, 1000, helper, 35},
                     RunningProcess{{50, 4}, 1000, program, 1},   RunningProcess{{51, 8}, 1000, helper, 50}};
    a.model().quitSelectedApplication();
    Tasks::workPool().waitForDone();
    ASSERT_EQ(a.r.terminated.size(), 2);
    EXPECT_EQ(a.r.terminated[1], (QList<ProcessIdentity>{{30, 5}, {36, 3}, {50, 4}}));
    a.r.terminated.removeLast();
    // Helpers that outlive their application get the same signal once it has gone.
    Tasks::workPool().waitForDone();
    {
        std::lock_guard guard(*a.r.leftoversLock);
        ASSERT_EQ(a.r.leftovers->size(), 1); // the first quit had no helpers
        EXPECT_EQ(a.r.leftovers->at(0).first, (QList<ProcessIdentity>{{30, 5}, {36, 3}, {50, 4}}));
        EXPECT_EQ(a.r.leftovers->at(0).second, (QList<ProcessIdentity>{{5, 1}, {31, 6}, {33, 9}, {51, 8}}));
    }

    // No selected application: nothing is asked.
    a.model().setApplicationID(QString());
    a.model().quitSelectedApplication();
    Tasks::workPool().waitForDone();
    EXPECT_EQ(a.r.terminated.size(), 1);
}

// Real processes: two instances of a program inside a fixture bundle, found through the
// process table and asked to quit with SIGTERM. Only the processes this test starts match.
TEST(QuitSelectedApplication, TwoRunningInstancesBothGetSigterm)
{
    App a(false);
    const QString program = a.bundle + "/Contents/MacOS/example";
    ASSERT_TRUE(QFile::remove(program));
    ASSERT_TRUE(QFile::copy("/bin/sleep", program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray rawProgram = QFile::encodeName(program);

    QList<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        char *argv[] = {const_cast<char *>(rawProgram.constData()), const_cast<char *>("60"), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, rawProgram.constData(), nullptr, nullptr, argv, environ), 0);
        children.append(pid);
    }
    const auto reap = [&](pid_t pid, int &status) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return true;
            QTest::qSleep(10);
        }
        return false;
    };

    ASSERT_TRUE(waitUntil([&] { return a.model().isApplicationRunning(a.app); }));
    a.model().setUninstallSelection({a.bundle});
    ASSERT_TRUE(uninstallAndWait(a.model()));
    EXPECT_EQ(a.model().message(), QString("Quit \u2068Example\u2069 before uninstalling it."));
    EXPECT_TRUE(exists(a.bundle));

    a.model().quitSelectedApplication();
    for (const pid_t pid : children) {
        int status = 0;
        const bool ended = reap(pid, status);
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << "instance " << pid << " was not asked to quit";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    }

    EXPECT_FALSE(a.model().isApplicationRunning(a.app));
    a.model().setMessage(std::nullopt);
    ASSERT_TRUE(uninstallAndWait(a.model()));
    EXPECT_FALSE(exists(a.bundle));
    EXPECT_EQ(a.model().status(), "Moved \u2068Example\u2069 and 0 related item(s) to Trash.");
}

} // namespace

// ---- names that are not UTF-8 ----

// In one folder, each chosen item beside another whose name reads the same once repaired:
// "caf\xe9.txt" and "caf\xef\xbf\xbd.txt", "Fotos M\xe4rz" and "Fotos M\xef\xbf\xbdrz" (with photos).
struct TwoSpellings {
    QByteArray folder;
    QByteArray chosenFile, otherFile, chosenFolder, otherFolder;
    explicit TwoSpellings(const QString &in)
        : folder(Paths::encoded(in)), chosenFile(folder + "/caf\xe9.txt"), otherFile(folder + "/caf\xef\xbf\xbd.txt"),
          chosenFolder(folder + "/Fotos M\xe4rz"), otherFolder(folder + "/Fotos M\xef\xbf\xbdrz")
    {
        write(chosenFile, 5000);
        write(otherFile, 9000);
        EXPECT_EQ(::mkdir(chosenFolder.constData(), 0755), 0);
        EXPECT_EQ(::mkdir(otherFolder.constData(), 0755), 0);
        write(chosenFolder + "/IMG_1.jpg", 20000);
        write(otherFolder + "/IMG_2.jpg", 40000);
    }
    static void write(const QByteArray &path, int size)
    {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << path.toStdString();
        EXPECT_EQ(::write(fd, QByteArray(size, 'x').constData(), size_t(size)), size);
        ::close(fd);
    }
    QSet<QByteArray> chosen() const { return {chosenFile, chosenFolder}; }
    // Every item still there, byte for byte.
    QSet<QByteArray> remaining() const
    {
        QSet<QByteArray> out;
        for (const QByteArray &p : {chosenFile, otherFile, chosenFolder, otherFolder, chosenFolder + "/IMG_1.jpg",
                                    otherFolder + "/IMG_2.jpg"})
            if (existsRaw(p))
                out.insert(p);
        return out;
    }
    QSet<QByteArray> others() const { return {otherFile, otherFolder, otherFolder + "/IMG_2.jpg"}; }
};

QSet<QString> idsOf(const QList<DiskEntry> &entries, const QSet<QByteArray> &paths)
{
    QSet<QString> ids;
    for (const DiskEntry &e : entries)
        if (paths.contains(e.pathBytes()))
            ids.insert(e.id());
    return ids;
}

qint64 bytesOf(const QList<DiskEntry> &entries, const QSet<QByteArray> &paths)
{
    qint64 total = 0;
    for (const DiskEntry &e : entries)
        if (paths.contains(e.pathBytes()))
            total += e.bytes();
    return total;
}

TEST(NamesThatAreNotUtf8, OnlyTheChosenSpellingIsRemovedFromEveryList)
{
    for (const bool toTrash : {true, false}) {
        for (const Page page : {Page::explorer, Page::find}) {
            SCOPED_TRACE(std::string(toTrash ? "to the Trash, " : "permanently, ") + (page == Page::find ? "find" : "explorer"));
            Removal r;
            const TwoSpellings s(r.t.mkdir("home/work"));
            r.model->setRemovalMovesToTrash(toTrash);
            r.model->setPage(page);
            if (page == Page::explorer) {
                r.model->setRoot(scanned(r.path("home/work")));
            } else {
                QList<DiskEntry> found;
                NameSearch::fullWalkSearch("f", r.path("home/work"), {}, 100, nullptr,
                                           [&](QList<DiskEntry> batch) { found += batch; });
                r.model->setFindResults(found);
            }
            const QList<DiskEntry> rows = r.model->visibleEntries();
            ASSERT_EQ(rows.size(), 4);
            // Four rows, four keys; ticking the chosen two reviews those two.
            QSet<QString> keys;
            for (const DiskEntry &e : rows)
                keys.insert(e.id());
            EXPECT_EQ(keys.size(), 4);
            r.model->setSelected(idsOf(rows, s.chosen()));
            ASSERT_TRUE(reviewAndWait(*r.model));
            QSet<QByteArray> pending;
            for (const DiskEntry &e : r.model->pending())
                pending.insert(e.pathBytes());
            EXPECT_EQ(pending, s.chosen());

            ASSERT_TRUE(removeAndWait(*r.model));

            EXPECT_EQ(s.remaining(), s.others());
            ASSERT_TRUE(r.model->toast());
            EXPECT_EQ(r.model->toast()->kind, Toast::Kind::success);
            EXPECT_EQ(r.model->toast()->title, AppModel::removalSummaryTitle(2, bytesOf(rows, s.chosen()), toTrash));
            QSet<QByteArray> left;
            for (const DiskEntry &e : r.model->visibleEntries())
                left.insert(e.pathBytes());
            EXPECT_EQ(left, (QSet<QByteArray>{s.otherFile, s.otherFolder}));
            if (toTrash) {
                // The Trash holds the chosen bytes, and each info file leads back to them.
                EXPECT_TRUE(existsRaw(Paths::encoded(r.homeTrash) + "/files/caf\xe9.txt"));
                EXPECT_TRUE(existsRaw(Paths::encoded(r.homeTrash) + "/files/Fotos M\xe4rz/IMG_1.jpg"));
                QByteArray info(4096, 0);
                const int fd = ::open((Paths::encoded(r.homeTrash) + "/info/caf\xe9.txt.trashinfo").constData(), O_RDONLY);
                info.resize(std::max<ssize_t>(::read(fd, info.data(), size_t(info.size())), 0));
                ::close(fd);
                EXPECT_TRUE(info.contains("\nPath=" + s.chosenFile.toPercentEncoding("/") + "\n")) << info.toStdString();
            }
            // Names that are not UTF-8 are beyond the temporary folder's own clean-up.
            EXPECT_TRUE(Remover::remove(r.home).ok());
        }
    }
}

TEST(NamesThatAreNotUtf8, OperationsOnAnEntryNameItsOwnBytes)
{
    FixtureTree t;
    const TwoSpellings s(t.mkdir("work"));
    const DiskEntry tree = scanned(t.path("work"));
    const auto entryOf = [&](const QByteArray &path) {
        for (const DiskEntry &e : tree.children())
            if (e.pathBytes() == path)
                return e;
        return DiskEntry();
    };
    const DiskEntry chosenFolder = entryOf(s.chosenFolder);
    ASSERT_FALSE(chosenFolder.isNull());
    // Opening and revealing go by URL; copying a path by its text.
    EXPECT_EQ(QByteArray::fromPercentEncoding(chosenFolder.url().toEncoded().mid(7)), s.chosenFolder);
    EXPECT_EQ(Paths::encoded(chosenFolder.path()), s.chosenFolder);
    EXPECT_EQ(chosenFolder.displayName(), QStringLiteral("Fotos M\uFFFDrz"));
    // Measuring a found folder again measures that folder.
    const DiskEntry found = DiskEntry::make(chosenFolder.parentPath(), chosenFolder.name(), 0, true, false, false, 0, {}, false);
    EXPECT_EQ(NameSearch::sized(found).bytes(), chosenFolder.bytes());
    EXPECT_EQ(NameSearch::sized(found).pathBytes(), s.chosenFolder);
    EXPECT_LT(chosenFolder.bytes(), entryOf(s.otherFolder).bytes());
    // The Trash and the remover act on exactly the given bytes.
    EXPECT_TRUE(Remover::remove(chosenFolder.path()).ok());
    Trash(t.path("Trash")).moveToTrash(entryOf(s.chosenFile).path());
    EXPECT_EQ(s.remaining(), s.others());
    EXPECT_TRUE(Remover::remove(t.root()).ok());
}

TEST(NamesThatAreNotUtf8, UninstallRemovesOnlyTheTickedArea)
{
    App a;
    const TwoSpellings s(a.r.t.mkdir("home/Library/Caches/spellings"));
    const DiskEntry chosen = scanned(Paths::decoded(s.chosenFolder));
    const DiskEntry other = scanned(Paths::decoded(s.otherFolder));
    ApplicationReport report = a.report;
    report.areas = {{{chosen.path(), "Caches", ApplicationDataKind::cache, false}, chosen},
                    {{other.path(), "Caches", ApplicationDataKind::cache, false}, other}};
    a.model().setApplicationReports({{a.app.path, report}});
    a.model().setUninstallSelection({chosen.id()});
    ASSERT_TRUE(uninstallAndWait(a.model()));
    EXPECT_EQ(s.remaining(), (s.others() | QSet<QByteArray>{s.chosenFile, s.otherFile}));
    EXPECT_TRUE(Remover::remove(a.r.home).ok());
}

// ---- the folder an item is removed from ----

namespace {

// Moves the folder at path aside and puts a link to target in its place.
void swapForLink(const QString &path, const QString &target)
{
    ASSERT_EQ(::rename(Paths::encoded(path).constData(), Paths::encoded(path + ".moved").constData()), 0);
    ASSERT_EQ(::symlink(Paths::encoded(target).constData(), Paths::encoded(path).constData()), 0);
}

QString changedLine(const QString &name)
{
    return "\u2068" + name + "\u2069: " + RemovalError::changedSinceReview().description();
}

} // namespace

// A folder above a reviewed item swapped for a link between the review and the confirm would
// lead the removal outside the home: the item is refused as changed, nothing outside is
// touched, the reviewed file stays, and the run goes on with the other items. On every page
// whose ticked rows are reviewed, with the identity its lister recorded (a scan) or, for found
// items, the one the review took.
TEST(RemovalFromTheReviewedFolder, AFolderSwappedForALinkAfterTheReviewIsRefusedOnEveryPage)
{
    for (const Page page : {Page::explorer, Page::large, Page::cleanup, Page::find}) {
        for (const bool toTrash : {true, false}) {
            SCOPED_TRACE(Pages::title(page).toStdString() + (toTrash ? ", to the Trash" : ", for good"));
            Removal r;
            r.largeThreshold = 10000;
            const QString item = r.t.file("home/Race/dir3/log.bin", 40000);
            const QString other = r.t.file("home/Race/dir3/other.bin", 20000);
            const QString kept = r.t.file("home/Race/kept.bin", 30000);
            r.t.file("elsewhere/log.bin", QByteArray(40000, 'o'));
            r.t.file("elsewhere/other.bin", QByteArray(20000, 'o'));
            r.model->setRemovalMovesToTrash(toTrash);
            r.model->setPage(page);
            switch (page) {
            case Page::explorer:
                r.model->setRoot(scanned(r.path("home/Race")));
                r.model->setTrail({r.model->root()->children().at(0)}); // dir3, the largest
                ASSERT_EQ(r.model->trail().at(0).name(), "dir3");
                break;
            case Page::large:
                r.model->setRoot(scanned(r.home));
                break;
            case Page::cleanup: {
                const DiskEntry dir3 = scanned(r.path("home/Race/dir3"));
                r.model->setGroups({JunkGroup{r.model->groupID(), "folder", QString(), dir3.children()}});
                break;
            }
            default:
                // As the name search lists them: with the folder each was found in.
                r.model->setFindResults({fileEntry(item, 40000), fileEntry(other, 20000), fileEntry(kept, 30000)});
                break;
            }
            r.model->setSelected({item, other});
            ASSERT_TRUE(reviewAndWait(*r.model));
            ASSERT_EQ(r.model->pending().size(), 2);

            swapForLink(r.path("home/Race/dir3"), r.path("elsewhere"));
            const Snapshot outside = snapshot(r.path("elsewhere"));
            ASSERT_TRUE(removeAndWait(*r.model));

            EXPECT_EQ(snapshot(r.path("elsewhere")), outside);
            EXPECT_TRUE(exists(r.path("home/Race/dir3.moved/log.bin")));
            EXPECT_TRUE(exists(r.path("home/Race/dir3.moved/other.bin")));
            EXPECT_TRUE(exists(kept));
            EXPECT_FALSE(exists(r.homeTrash + "/files/log.bin"));
            EXPECT_FALSE(r.model->toast());
            EXPECT_EQ(r.model->message(), changedLine("log.bin") + "\n" + changedLine("other.bin"));
            EXPECT_TRUE(r.cleanedUp.isEmpty());
        }
    }
}

// An item listed without the folder it lies in (nothing read it) is never taken: nothing can
// tell that folder is still the one the review showed.
TEST(RemovalFromTheListedFolder, AnItemListedWithoutItsFolderIsRefused)
{
    for (const bool toTrash : {true, false}) {
        SCOPED_TRACE(toTrash ? "to the Trash" : "for good");
        Removal r;
        const QString item = r.t.file("home/Race/dir3/log.bin", 40000);
        const QString kept = r.t.file("home/Race/kept.bin", 30000);
        r.model->setRemovalMovesToTrash(toTrash);
        r.model->setPage(Page::find);
        r.model->setFindResults({DiskEntry(item, 40000, false, false, std::nullopt, {}, false), fileEntry(kept, 30000)});
        r.model->setSelected({item, kept});
        ASSERT_TRUE(reviewAndWait(*r.model));
        ASSERT_EQ(r.model->pending().size(), 2);
        ASSERT_TRUE(removeAndWait(*r.model));

        EXPECT_TRUE(exists(item));
        EXPECT_FALSE(exists(kept));
        EXPECT_FALSE(exists(r.homeTrash + "/files/log.bin"));
        ASSERT_TRUE(r.model->toast());
        r.model->toast()->action->perform();
        EXPECT_EQ(r.model->message(), "\u2068log.bin\u2069: " + RemovalError::folderNotRead().description());
    }
}

// A found item goes only from the folder it was listed in: that folder swapped for a link
// between the listing and the review is refused at the removal, and nothing outside is
// touched, whichever way the search found it.
TEST(RemovalFromTheReviewedFolder, AFolderSwappedForALinkBeforeTheReviewIsRefusedForFoundItems)
{
    Spotlight::setToolPathForTesting(qEnvironmentVariable("VELLUMO_TOOLS_DIR") + "/vellumo-mdfind");
    const auto restore = qScopeGuard([] { Spotlight::setToolPathForTesting(QString()); });
    const EnvironmentScope mode("VELLUMO_MDFIND_MODE", "walk");
    for (const bool walk : {false, true}) {
        for (const bool toTrash : {true, false}) {
            SCOPED_TRACE(std::string(walk ? "every folder" : "the index tool") + (toTrash ? ", to the Trash" : ", for good"));
            Removal r;
            const QString item = r.t.file("home/Documents/proj/proj-notes.txt", 4000);
            r.t.file("elsewhere/proj-notes.txt", QByteArray(4000, 'o'));
            QList<DiskEntry> found;
            if (walk)
                NameSearch::fullWalkSearch("proj-notes", r.home, {}, 2000, nullptr, [&](QList<DiskEntry> b) { found += b; });
            else
                found = NameSearch::spotlightSearch("proj-notes", r.home, {}, 2000).entries;
            ASSERT_EQ(found.size(), 1);
            r.model->setRemovalMovesToTrash(toTrash);
            r.model->setPage(Page::find);
            r.model->setFindResults(found);

            swapForLink(r.path("home/Documents/proj"), r.path("elsewhere"));
            const Snapshot outside = snapshot(r.path("elsewhere"));
            r.model->setSelected({item});
            ASSERT_TRUE(reviewAndWait(*r.model));
            ASSERT_EQ(r.model->pending().size(), 1);
            ASSERT_TRUE(removeAndWait(*r.model));

            EXPECT_EQ(snapshot(r.path("elsewhere")), outside);
            EXPECT_TRUE(exists(r.path("home/Documents/proj.moved/proj-notes.txt")));
            EXPECT_FALSE(exists(r.homeTrash + "/files/proj-notes.txt"));
            EXPECT_EQ(r.model->message(), changedLine("proj-notes.txt"));
        }
    }
}

// Only the item whose folder changed is refused: the others of the run go, and a folder
// reached through a link that was there at the listing serves as it did.
TEST(RemovalFromTheReviewedFolder, TheRunGoesOnAndLinksThatWereThereServe)
{
    Removal r;
    r.t.file("home/dotfiles/config/app/cache.bin", 8192);
    r.t.symlink("home/.cfg", r.path("home/dotfiles/config"));
    const QString linked = r.path("home/.cfg/app/cache.bin");
    r.t.file("home/Race/dir3/log.bin", 4096);
    r.t.file("elsewhere/log.bin", QByteArray(4096, 'o'));
    const DiskEntry linkedEntry = scanned(r.path("home/.cfg/app")).children().at(0);
    r.review({scanned(r.path("home/Race/dir3")).children().at(0), linkedEntry});

    swapForLink(r.path("home/Race/dir3"), r.path("elsewhere"));
    ASSERT_TRUE(removeAndWait(*r.model));

    EXPECT_FALSE(exists(r.path("home/dotfiles/config/app/cache.bin")));
    EXPECT_TRUE(exists(r.homeTrash + "/files/cache.bin"));
    EXPECT_TRUE(exists(r.path("home/Race/dir3.moved/log.bin")));
    EXPECT_EQ(readAll(r.path("elsewhere/log.bin")), QString(4096, 'o'));
    ASSERT_TRUE(r.model->toast());
    EXPECT_EQ(r.model->toast()->title, "Moved 1 item to Trash · " + ByteCountFormatter::file(linkedEntry.bytes()));
    r.model->toast()->action->perform();
    EXPECT_EQ(r.model->message(), changedLine("log.bin"));
}

// The application's folder and a leftover's folder swapped for links between the review and
// the confirm: the outside bundle and cache stay, the uninstall names both as changed, and the
// other leftovers in the home go.
TEST(RemovalFromTheReviewedFolder, UninstallRefusesWhatLiesInASwappedFolder)
{
    for (const bool toTrash : {true, false}) {
        SCOPED_TRACE(toTrash ? "to the Trash" : "for good");
        App a;
        a.r.t.file("elsewhere/Example.app/Contents/MacOS/example", QByteArray(8192, 'x'));
        a.r.t.file("cachesElsewhere/com.example.app/cache.bin", QByteArray(4096, 'x'));
        a.model().setRemovalMovesToTrash(toTrash);
        a.model().reviewUninstall();
        ASSERT_TRUE(a.model().uninstallSelection().contains(a.bundle));
        ASSERT_TRUE(a.model().uninstallSelection().contains(a.caches));

        swapForLink(a.r.path("Applications"), a.r.path("elsewhere"));
        swapForLink(a.r.path("home/Library/Caches"), a.r.path("cachesElsewhere"));
        const Snapshot outside = snapshot(a.r.path("elsewhere"));
        const Snapshot outsideCaches = snapshot(a.r.path("cachesElsewhere"));
        ASSERT_TRUE(uninstallAndWait(a.model()));

        EXPECT_EQ(snapshot(a.r.path("elsewhere")), outside);
        EXPECT_EQ(snapshot(a.r.path("cachesElsewhere")), outsideCaches);
        EXPECT_TRUE(exists(a.r.path("Applications.moved/Example.app/Contents/MacOS/example")));
        EXPECT_TRUE(exists(a.r.path("home/Library/Caches.moved/com.example.app/cache.bin")));
        EXPECT_FALSE(exists(a.support));
        EXPECT_EQ(a.model().applicationID(), a.app.path); // not uninstalled
        ASSERT_TRUE(a.model().toast());
        EXPECT_EQ(a.model().toast()->kind, Toast::Kind::warning);
        a.model().toast()->action->perform();
        EXPECT_EQ(a.model().message(), changedLine("Example.app") + "\n" + changedLine("com.example.app"));
    }
}

// What a removal tells counts what went: a reviewed file that became a link before the confirm
// goes as the link (its target stays), and the toast and usage figures count the link's size.
TEST(RemovalFigures, CountWhatWentNotWhatWasReviewed)
{
    for (const bool toTrash : {true, false}) {
        SCOPED_TRACE(toTrash ? "to the Trash" : "for good");
        Removal r;
        const QString big = r.t.file("home/work/big.bin", 200000);
        const QString small = r.t.file("home/work/small.bin", 20000);
        const DiskEntry bigEntry = scanned(big);
        const DiskEntry smallEntry = scanned(small);
        r.model->setRemovalMovesToTrash(toTrash);
        r.review({bigEntry, smallEntry});

        const QString target = r.t.file("outside/big.bin", 200000);
        ASSERT_EQ(::unlink(Paths::encoded(big).constData()), 0);
        r.t.symlink("home/work/big.bin", target);
        const qint64 linkBytes = FixtureTree::allocated(big);
        ASSERT_LT(linkBytes, bigEntry.bytes());
        ASSERT_TRUE(removeAndWait(*r.model));

        EXPECT_FALSE(exists(big));
        EXPECT_EQ(QFileInfo(target).size(), 200000);
        const qint64 went = linkBytes + smallEntry.bytes();
        ASSERT_TRUE(r.model->toast());
        EXPECT_EQ(r.model->toast()->title, AppModel::removalSummaryTitle(2, went, toTrash));
        ASSERT_EQ(r.cleanedUp.size(), 1);
        EXPECT_EQ(r.cleanedUp[0].bytes, went);
    }
}
