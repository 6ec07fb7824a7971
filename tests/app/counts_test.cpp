// Counted texts read in the right number in the app's language, the Linux wording installed as
// at start: "1 item", "2 items", never "1 items".
#include "AppTestSupport.h"
#include "WordingCheck.h"
#include "../menubar/MenubarFixture.h"
#include "ActivityModel.h"
#include "ActivityView.h"
#include "BrowserRules.h"
#include "ModelTasks.h"
#include "OverviewCards.h"
#include "OverviewView.h"
#include "SmartCleanReview.h"
#include "StatCard.h"
#include "Wording.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <array>

namespace {

// A plain function, so that its address can be handed to the overview page as the source of the
// rule.
StorageAlertRule alertRule() { return StorageAlertRule::defaultRule(); }

// Files come first, then folders, with distinct paths; the third argument of the entry is what
// marks a folder. found(2, 1) gives f0, f1 and d0, and found(0, 0) an empty list.
QList<DiskEntry> found(int files, int folders)
{
    QList<DiskEntry> results;
    for (int i = 0; i < files; ++i)
        results.append(DiskEntry(QStringLiteral("/home/test/f%1").arg(i), 1, false, false, std::nullopt, {}, false));
    for (int i = 0; i < folders; ++i)
        results.append(DiskEntry(QStringLiteral("/home/test/d%1").arg(i), 0, true, false, std::nullopt, {}, false));
    return results;
}

// Names and paths are numbered from 0, so no two applications coincide and the list's length is
// the count under test.
QList<InstalledApplication> applications(int count)
{
    QList<InstalledApplication> apps;
    for (int i = 0; i < count; ++i)
        apps.append(InstalledApplication{QStringLiteral("App %1").arg(i), QString(), QStringLiteral("/Applications/App%1.app").arg(i)});
    return apps;
}

QString applicationsFound(int count)
{
    AppModel::Environment env = fakeEnvironment();
    // The list is built once, when the lambda is created, and the lambda owns it, so it does not
    // depend on this function's locals. The environment has to be complete before the fixture is
    // built from it.
    env.installedApplications = [apps = applications(count)](std::stop_token) { return apps; };
    ModelFixture f(env);
    f.model->discoverApplications();
    // The status is read once the model is no longer busy; sooner, it could still be the text
    // shown during the search. If the wait times out the test is marked failed, and the status is
    // returned as it stands.
    EXPECT_TRUE(waitUntil([&] { return !f.model->busy(); }));
    return f.model->status();
}

// The overview page's cards over a model that found count applications, whose clean-up scan
// found count items and whose analysed folder holds count files and count folders: the
// clean-up footer, the explorer's footer and middle, the applications' middle.
std::array<QString, 4> overviewTexts(int count)
{
    // Both fixtures are declared before the page, so they are destroyed after it. The page works
    // on the model by reference and gets the status as a raw pointer, so this order must stay.
    ModelFixture f;
    StatusFixture status;
    OverviewView::Sources sources;
    sources.status = status.status.get();
    sources.alertRule = &alertRule;
    // Accepts the observer and drops it: the rule does not change during the test, so there is
    // nothing to report.
    sources.observeAlertRule = [](QObject *, std::function<void()>) {};
    sources.revealFile = [](const QString &) {};
    OverviewView page(*f.model, sources);
    f.model->setGroups({JunkGroup{QStringLiteral("Caches"), QStringLiteral("archivebox"), QString(), found(count, 0)}});
    f.model->setJunkScanned(true);
    // The counts given beside the root agree with its children, count files and count folders, so
    // the texts come out the same whichever of the two they are taken from.
    f.model->setRoot(DiskEntry(QStringLiteral("/home/test/Projects"), 0, true, false, std::nullopt, found(count, count), false),
                     AppModel::RootCounts{count, count});
    f.model->setApplications(applications(count));
    f.model->setApplicationsLoaded(true);
    // Flushed after the last setter and before the first text is read, so the cards are not read
    // while an update is still waiting.
    page.flush();
    // The number and its noun may sit in separate labels, so they are joined with a space and
    // checked as one phrase, such as "2 files". The order of the returned array matters: the table
    // in the test picks the texts by index.
    const auto middle = [](const ChartCardContent *card) { return card->centreText() + QLatin1Char(' ') + card->captionText(); };
    return {page.cleanupCard()->footerText(), page.explorerCard()->footerText(), middle(page.explorerCard()),
            middle(page.applicationsCard())};
}

// The activity page after one reading of count processes, with count more unreadable.
std::pair<QString, QString> activityLines(int count)
{
    ResourceSample sample;
    // Process ids start at 100 and differ, so no two readings can be taken for the same process.
    for (int i = 0; i < count; ++i)
        sample.processes.append(ProcessReading{qint32(100 + i), 1, QStringLiteral("/usr/bin/p%1").arg(i), 0, 1000, 1, 501});
    sample.unreadable = count;
    // Shared with the sleep function below, which holds its own reference, so the flag stays valid
    // even if that function outlives this call. It is atomic so that it may be set from another
    // thread.
    auto read = std::make_shared<std::atomic<bool>>(false);
    ActivityModel::Services s;
    s.sample = [sample](std::stop_token) { return sample; };
    // Being asked to sleep is taken as the sign that a reading is done. The callback is dropped,
    // so this wait never ends and does not lead to another reading.
    s.sleep = [read](std::chrono::milliseconds, QObject *, std::function<void()>) { *read = true; };
    s.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(9, 41)); };
    s.frontmostPid = [] { return std::optional<qint32>(); };
    ActivityView::Environment env;
    env.accent = [] { return QColor(Qt::green); };
    ActivityView view(new ActivityModel(s), env);
    view.show();
    // The order matters: wait for the reading, let queued events deliver it, then refresh the
    // view, and only then read the labels.
    EXPECT_TRUE(waitUntil([&] { return read->load(); }));
    QCoreApplication::processEvents();
    view.refreshNow();
    return {view.physicalMemoryCard()->caption(), view.footerUnreadable()->text()};
}

} // namespace

TEST(Counts, ReadInTheRightNumber)
{
    // The plural forms and the catalogue have to be in place before the first text is made. These
    // checks stop the test, since without them the rows below would fail for a reason unrelated to
    // their wording.
    ASSERT_TRUE(Wording::installPluralForms());
    const WordingCheck::Catalogue catalogue;
    ASSERT_TRUE(catalogue.installed());
    // In English 1 takes the singular, while 0 and 2 take the plural. 21 also takes the plural
    // though it ends in 1, which catches a rule that looks at the last digit.
    constexpr std::array counts{0, 1, 2, 21};
    // One row per text: the function that produces it for a count, and the wording expected at the
    // same index as in counts. A row needs all four strings, as a missing one would be a null
    // pointer in the comparison. The rows for find vary one number and hold the other at 1, so the
    // two nouns are tested apart.
    const struct {
        const char *where;
        std::function<QString(int)> shown;
        std::array<const char *, counts.size()> expected;
    } cases[] = {
        {"applications found", applicationsFound,
         {"Found 0 apps. Choose one and analyze its storage.", "Found 1 app. Choose one and analyze its storage.",
          "Found 2 apps. Choose one and analyze its storage.", "Found 21 apps. Choose one and analyze its storage."}},
        {"find's files", [](int n) { return BrowserRules::findCounts(found(n, 1)); },
         {"0 files · 1 folder", "1 file · 1 folder", "2 files · 1 folder", "21 files · 1 folder"}},
        {"find's folders", [](int n) { return BrowserRules::findCounts(found(1, n)); },
         {"1 file · 0 folders", "1 file · 1 folder", "1 file · 2 folders", "1 file · 21 folders"}},
        {"overview's clean-up card", [](int n) { return overviewTexts(n)[0]; },
         {"0 items found", "1 item found", "2 items found", "21 items found"}},
        {"overview's explorer card", [](int n) { return overviewTexts(n)[1]; },
         {"0 folders", "1 folder", "2 folders", "21 folders"}},
        {"overview's explorer chart", [](int n) { return overviewTexts(n)[2]; }, {"0 files", "1 file", "2 files", "21 files"}},
        {"overview's applications chart", [](int n) { return overviewTexts(n)[3]; }, {"0 apps", "1 app", "2 apps", "21 apps"}},
        {"activity's memory card", [](int n) { return activityLines(n).first; },
         {"0 readable processes", "1 readable process", "2 readable processes", "21 readable processes"}},
        {"activity's footer", [](int n) { return activityLines(n).second; },
         {"", "1 protected or exited process unavailable", "2 protected or exited processes unavailable",
          "21 protected or exited processes unavailable"}},
        // Texts that chose their number by hand before, word for word as then.
        {"scan and find count", [](int n) { return ModelTasks::itemCount(n); }, {"0 items", "1 item", "2 items", "21 items"}},
        {"removal toast", [](int n) { return AppModel::removalSummaryTitle(n, 2000, true); },
         {"Moved 0 items to Trash · 2 KB", "Moved 1 item to Trash · 2 KB", "Moved 2 items to Trash · 2 KB",
          "Moved 21 items to Trash · 2 KB"}},
        {"removal failures", [](int n) { return AppModel::notRemovedText(n, false); },
         {"0 items couldn’t be deleted.", "1 item couldn’t be deleted.", "2 items couldn’t be deleted.",
          "21 items couldn’t be deleted."}},
        {"Smart Clean's count", [](int n) { return SmartCleanReview::countPhrase(n); },
         {"0 items", "1 item", "2 items", "21 items"}},
    };
    // Each call builds its text afresh, so no count sees what an earlier one left behind; the four
    // overview rows alone build 16 pages. Comparing as UTF-8 lets the middle dot and the curly
    // apostrophe be written directly in the table.
    for (const auto &c : cases)
        for (size_t i = 0; i < counts.size(); ++i)
            EXPECT_EQ(c.shown(counts[i]).toStdString(), c.expected[i]) << c.where << ", " << counts[i];
    // Counts grouped as the locale groups them where the text says so.
    EXPECT_EQ(ModelTasks::itemCount(1234).toStdString(), "1,234 items");
    // One text with two numbers: the file stays singular while the folders are plural and grouped,
    // so each noun has to follow its own count.
    EXPECT_EQ(BrowserRules::findCounts(found(1, 1204)).toStdString(), "1 file · 1,204 folders");
}
