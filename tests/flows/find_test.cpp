/*
 * Drives the model's name search against fake search functions, so that a test decides what a
 * search finds, how slowly it answers and whether it fails. A test sets the query and the deep
 * switch, calls find, and waits until the model's rows and status text have arrived. The index
 * fake returns one list, while the walk fake hands over batches through a callback and reports at
 * its end whether it saw everything. Gates and atomic counters shared with the fakes fix the order
 * of events between the worker and the GUI thread, which is what the tests on cancelled and
 * superseded searches depend on.
 */
#include "FlowSupport.h"

#include "DisplayText.h"
#include "NameSearch.h"
#include "TextOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// What the fake searches were asked.
struct SearchCall {
    QString query;
    QString root;
    QSet<QString> excluded;
    qint64 limit = 0;
};

// The fakes append from worker threads while the test reads from its own, so the methods take the
// mutex before they touch the list.
struct Calls {
    std::mutex mutex;
    QList<SearchCall> list;
    void add(SearchCall c)
    {
        std::lock_guard lock(mutex);
        list.append(std::move(c));
    }
    qsizetype size()
    {
        std::lock_guard lock(mutex);
        return list.size();
    }
    // Returns a copy, so the caller can keep it after the lock is released. With no call recorded,
    // value(0) gives a default SearchCall with empty strings and limit 0 instead of reading past
    // the end.
    SearchCall first()
    {
        std::lock_guard lock(mutex);
        return list.value(0);
    }
};

// Gives paths from folder/match-0 up to folder/match-(count - 1), each with the same size, and an
// empty list for a count of 0.
QList<DiskEntry> numberedFiles(const QString &folder, int count, qint64 bytes = 1)
{
    QList<DiskEntry> files;
    for (int i = 0; i < count; ++i)
        files.append(fileEntry(folder + QStringLiteral("/match-") + QString::number(i), bytes));
    return files;
}

// The model with fake searches: Spotlight answers `spotlight` (cut to the limit), the walk
// delivers `walkBatches` one by one (cut to the limit), found folders measure as 1000 bytes.
struct FindFixture : ModelFixture {
    // The fakes hold the same object through their captures, so it stays valid for a search that
    // is still running when the test looks at it.
    std::shared_ptr<Calls> calls;

    // Static because the environment must exist before the ModelFixture base is built. Other tests
    // also call it directly and replace single functions in the result before they create their
    // model.
    static AppModel::Environment make(const std::shared_ptr<Calls> &calls, QList<DiskEntry> spotlight,
                                      QList<QList<DiskEntry>> walkBatches, bool walkComplete = true,
                                      bool spotlightComplete = true)
    {
        AppModel::Environment env = fakeEnvironment();
        // Captures by value, so the environment does not depend on the arguments of make once it
        // has returned. The stop token is left unnamed: this fake answers at once.
        env.spotlightSearch = [calls, spotlight, spotlightComplete](const QString &query, const QString &root,
                                                                    const QSet<QString> &excluded, qint64 limit,
                                                                    std::stop_token) {
            calls->add({query, root, excluded, limit});
            return NameSearch::Found(spotlight.mid(0, limit), spotlightComplete);
        };
        env.fullWalkSearch = [calls, walkBatches, walkComplete](const QString &query, const QString &root, const QSet<QString> &excluded,
                                                  qint64 limit, ScanProgress *progress, const AppModel::Environment::FoundBatch &onBatch,
                                                  std::stop_token stop) {
            calls->add({query, root, excluded, limit});
            qint64 found = 0;
            // Taken by value because the batch is shortened below, while the captured list must
            // stay whole for a second search with the same fixture.
            for (QList<DiskEntry> batch : walkBatches) {
                // Checked before a batch is handed over, so a stop requested during one batch ends
                // the walk at the next one.
                throwIfStopped(stop);
                progress->add(500, 0);
                // limit - found is the room that is left. With batches of 300 and a limit of 2000,
                // six batches make 1800, the seventh is cut to 200, and the walk then returns
                // without touching the rest.
                batch = batch.mid(0, limit - found);
                found += batch.size();
                if (!batch.isEmpty())
                    onBatch(batch);
                if (found >= limit)
                    return walkComplete;
            }
            return walkComplete;
        };
        // Keeps path and date but replaces the size, so a folder that went through measuring can
        // be told from one that did not by its 1000 bytes.
        env.sizeFoundFolder = [](const DiskEntry &e, std::stop_token) {
            return DiskEntry(e.path(), 1000, true, false, e.modified(), {}, false);
        };
        return env;
    }

    // The base is initialised before the member, so make still sees a valid c, and c is moved into
    // calls afterwards. The two flags say whether the walk and the index search report a complete
    // answer.
    explicit FindFixture(QList<DiskEntry> spotlight = {}, QList<QList<DiskEntry>> walkBatches = {},
                         std::shared_ptr<Calls> c = std::make_shared<Calls>(), bool walkComplete = true,
                         bool spotlightComplete = true)
        : ModelFixture(make(c, std::move(spotlight), std::move(walkBatches), walkComplete, spotlightComplete)),
          calls(std::move(c))
    {
    }

    // Runs one find with the query and waits until it has written its last text.
    void find(const QString &query, bool deep = false, TaskHandle task = TaskHandle())
    {
        // Query and switch come before find, since changing either one can drop the listed answer
        // and find takes its search from them.
        model->setFindQuery(query);
        model->setFindDeep(deep);
        model->find(task);
    }
    // Looks at the text as well as the flag, because a find passes through “Found … Measuring
    // folders…” before it writes its last text. The result is false when the wait runs out, so
    // callers assert it.
    bool waitForFinalText() { return waitUntil([&] { return !model->finding() && !model->status().endsWith(QStringLiteral("Measuring folders…")); }); }
};

// Leaves traces of an older search first, to show that a blank query clears the rows, the answered
// name and the finding flag but does not touch the status line.
TEST(Find, QueryOfBlanksStartsNothing)
{
    // The last query is a no-break space, which has to count as blank just like spaces and tabs.
    for (const QString &query : {QString(), QStringLiteral("   "), QStringLiteral(" \t "), QStringLiteral("\u00A0")}) {
        FindFixture f({fileEntry(QStringLiteral("/x/a"), 1)});
        f.model->setFindResults({fileEntry(QStringLiteral("/old"), 1)});
        f.model->setFoundQuery(QStringLiteral("old"));
        f.model->setFinding(true);
        f.model->setStatus(QStringLiteral("Before"));
        f.find(query);
        // Gives a search that was started by mistake the time to record its call, otherwise the
        // count of 0 below would prove little.
        settle();
        EXPECT_TRUE(f.model->findResults().isEmpty());
        EXPECT_TRUE(f.model->foundQuery().isEmpty());
        EXPECT_FALSE(f.model->finding());
        EXPECT_EQ(f.model->status(), QStringLiteral("Before"));
        EXPECT_EQ(f.calls->size(), 0);
    }
}

TEST(Find, SpotlightFindingOneFile)
{
    FindFixture f({fileEntry(QStringLiteral("/home/test/notes.txt"), 4096)});
    f.model->setSelected({QStringLiteral("/old")});
    // Collects each status text as it is set, so a text that shows up for a moment and is replaced
    // is still checked.
    QStringList texts;
    QObject::connect(f.model.get(), &AppModel::statusChanged, [&] { texts << f.model->status(); });
    f.find(QStringLiteral("  notes\t"));
    // Checked before the event loop runs again: find itself raises the flag and clears the
    // selection, without waiting for the answer.
    EXPECT_TRUE(f.model->finding());
    EXPECT_TRUE(f.model->selected().isEmpty());
    ASSERT_TRUE(f.waitForFinalText());

    // The whole list is compared, so an extra or a repeated text fails too. U+2068 and U+2069 are
    // Unicode's isolate marks, which keep a right-to-left name from reordering the text around it.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Found 1 item named “\u2068notes\u2069”. Measuring folders…"),
                                  QStringLiteral("Found 1 item named “\u2068notes\u2069”.")}));
    EXPECT_EQ(f.model->foundQuery(), QStringLiteral("notes"));
    EXPECT_EQ(paths(f.model->findResults()), QStringList{QStringLiteral("/home/test/notes.txt")});
    const SearchCall call = f.calls->first();
    // The blank and the tab around the typed name are gone before the search function sees it, and
    // foundQuery holds the same trimmed form.
    EXPECT_EQ(call.query, QStringLiteral("notes"));
    EXPECT_EQ(call.root, QStringLiteral("/home/test"));
    EXPECT_EQ(call.limit, 2000);
    EXPECT_TRUE(call.excluded.isEmpty());
}

TEST(Find, ScopeAndAccessChooseRootAndExclusions)
{
    // Finds nothing on purpose: the test looks at the arguments handed to the search, not at its
    // answer.
    FindFixture f;
    f.model->setFindScope(NameSearch::Scope::mac);
    f.model->setHasFullDiskAccess(false);
    f.find(QStringLiteral("x"));
    ASSERT_TRUE(f.waitForFinalText());
    const SearchCall call = f.calls->first();
    // The search starts at the top of the disk, yet the folders left out for lack of access are
    // given as full paths inside the home folder.
    EXPECT_EQ(call.root, QStringLiteral("/"));
    EXPECT_EQ(call.excluded, (QSet<QString>{QStringLiteral("/home/test/Library/Containers"),
                                            QStringLiteral("/home/test/Library/Group Containers")}));
}

TEST(Find, ResultsAreCappedAtTwoThousand)
{
    // The index fake gets the matches as one list and the walk fake as batches, so the same limit
    // is tried in both modes.
    for (bool deep : {false, true}) {
        const QList<DiskEntry> matches = numberedFiles(QStringLiteral("/m"), 2500);
        QList<QList<DiskEntry>> batches;
        // 2500 matches in steps of 300 give eight full batches and a last one of 100, because mid
        // stops at the end of the list. The limit of 2000 falls inside the seventh batch, so a
        // batch has to be cut and not just dropped.
        for (qsizetype i = 0; i < matches.size(); i += 300)
            batches.append(matches.mid(i, 300));
        FindFixture f(matches, batches);
        f.find(QStringLiteral("match"), deep);
        ASSERT_TRUE(f.waitForFinalText()) << deep;
        EXPECT_EQ(f.model->findResults().size(), 2000) << deep;
        // The count in the text is that of the listed rows, 2,000 with a thousands separator, not
        // the 2500 that matched.
        EXPECT_EQ(f.model->status(), QStringLiteral("Found 2,000 items named “\u2068match\u2069”.")) << deep;
    }
}

TEST(Find, NothingFoundTextStays)
{
    for (bool deep : {false, true}) {
        FindFixture f;
        f.find(QStringLiteral("zebra"), deep);
        ASSERT_TRUE(f.waitForFinalText());
        // Waits on after the final text, so that a late write which replaced it would be noticed.
        settle();
        EXPECT_EQ(f.model->status(), QStringLiteral("Nothing named “\u2068zebra\u2069” found."));
        EXPECT_TRUE(f.model->findResults().isEmpty());
        // The name is kept even with no rows. That is how an answered search without matches
        // differs from no search, where foundQuery is empty.
        EXPECT_EQ(f.model->foundQuery(), QStringLiteral("zebra"));
    }
}

// A search that could not open some folder (or read some result) says so instead of
// "Nothing named…", with or without results, in either mode; the next search starts complete
// again.
TEST(Find, AnIncompleteSearchSaysSo)
{
    const QString incomplete =
        QStringLiteral("Search incomplete: some folders could not be opened, so “\u2068zebra\u2069” may be in one of them.");
    // The cases pair the batches to deliver with the expected text. The first has none and expects
    // the text that replaces “Nothing named…”, the second has one file and expects a sentence
    // added after the count.
    const struct {
        QList<QList<DiskEntry>> batches;
        QString status;
    } cases[] = {
        {{}, incomplete},
        {{{fileEntry(QStringLiteral("/home/test/zebra"), 1)}},
         QStringLiteral("Found 1 item named “\u2068zebra\u2069”. Some folders could not be opened.")},
    };
    for (const bool deep : {true, false}) {
        // In the fixture's last two arguments, deep gives walkComplete false and spotlightComplete
        // true, and not deep gives the reverse. batches.value(0) hands the index fake the same
        // file as the walk, or an empty list in the first case.
        for (const auto &c : cases) {
            // Only the mode searched first is incomplete.
            FindFixture f(c.batches.value(0), c.batches, std::make_shared<Calls>(), !deep, deep);
            f.find(QStringLiteral("zebra"), deep);
            ASSERT_TRUE(f.waitForFinalText());
            settle();
            EXPECT_EQ(f.model->status(), c.status) << (deep ? "walk" : "index");
            EXPECT_TRUE(f.model->findIncomplete());
            // Another search: the mark goes with the answer it belonged to.
            f.model->setFindDeep(!deep);
            // The switch alone takes the mark away, before a new search has started.
            EXPECT_FALSE(f.model->findIncomplete());
            // Runs in the other mode, whose fake reports a complete answer. find raises the
            // finding flag before it returns, so the wait below cannot be satisfied by the earlier
            // search.
            f.model->find();
            ASSERT_TRUE(f.waitForFinalText());
            EXPECT_FALSE(f.model->findIncomplete());
        }
    }
}

TEST(Find, FailureIsReportedAndEarlierResultsStay)
{
    AppModel::Environment env = fakeEnvironment();
    // The return type is spelled out because the body only throws: without it the lambda would
    // return void and would not fit the function it is assigned to.
    env.spotlightSearch = [](const QString &, const QString &, const QSet<QString> &, qint64, std::stop_token) -> QList<DiskEntry> {
        throw std::system_error(ENOENT, std::generic_category());
    };
    ModelFixture f(env);
    // The same search again, so the listed answer still answers it.
    f.model->setFindQuery(QStringLiteral("again"));
    // Set after the query, since a changed query drops the listed rows and these are meant to
    // survive until the search fails.
    f.model->setFindResults({fileEntry(QStringLiteral("/again"), 1)});
    f.model->setFoundQuery(QStringLiteral("again"));
    f.model->find();
    ASSERT_TRUE(waitUntil([&] { return !f.model->finding(); }));
    // The part after the colon is the message that the generic category gives for ENOENT.
    EXPECT_EQ(f.model->status(), QStringLiteral("Search failed: No such file or directory"));
    EXPECT_EQ(paths(f.model->findResults()), QStringList{QStringLiteral("/again")});
    EXPECT_EQ(f.model->foundQuery(), QStringLiteral("again"));
}

// Rows of an older search, with their trash buttons, must not stay listed under a newer one
// while that one waits for its turn or for a slow answer.
TEST(Find, ANewSearchDropsTheOlderAnswerAtOnce)
{
    struct Case {
        const char *name;
        std::function<void(AppModel &)> change;
        // Whether the change makes it a different search. Blanks around the name do not, because
        // the trimmed name stays the same.
        bool drops;
    };
    const Case cases[] = {
        {"another name", [](AppModel &m) { m.setFindQuery(QStringLiteral("debian")); }, true},
        {"a longer name", [](AppModel &m) { m.setFindQuery(QStringLiteral("lreleased")); }, true},
        {"another scope", [](AppModel &m) { m.setFindScope(NameSearch::Scope::mac); }, true},
        {"the deep switch", [](AppModel &m) { m.setFindDeep(true); }, true},
        {"spaces around the same name", [](AppModel &m) { m.setFindQuery(QStringLiteral(" lrelease ")); }, false},
    };
    for (const Case &c : cases) {
        // Gate and counter are new for each case, so that one case's opened gate or earlier
        // answers do not carry over into the next.
        auto gate = std::make_shared<Gate>();
        auto answered = std::make_shared<std::atomic<int>>(0);
        AppModel::Environment env = fakeEnvironment();
        // Both modes go through this one function and share its counter. The first search gets 1
        // and answers at once, the next gets 2 and waits at the gate, even if it runs in the other
        // mode.
        auto search = [gate, answered](const QString &query) {
            if (++*answered > 1)
                gate->wait(); // every later answer is slow
            return QList<DiskEntry>{fileEntry(QStringLiteral("/found/") + query.trimmed(), 1)};
        };
        env.spotlightSearch = [search](const QString &query, const QString &, const QSet<QString> &, qint64, std::stop_token) {
            return search(query);
        };
        env.fullWalkSearch = [search](const QString &query, const QString &, const QSet<QString> &, qint64, ScanProgress *,
                                      const AppModel::Environment::FoundBatch &onBatch, std::stop_token) {
            onBatch(search(query));
            return true;
        };
        ModelFixture f(env);
        AppModel &m = *f.model;
        m.setPage(Page::find);
        m.setFindQuery(QStringLiteral("lrelease"));
        // Kept by the test so that it can see further down that the model cancelled this handle
        // when the search changed.
        const TaskHandle older;
        m.find(older);
        ASSERT_TRUE(waitUntil([&] { return m.status() == QStringLiteral("Found 1 item named “\u2068lrelease\u2069”."); })) << c.name;
        const QString old = QStringLiteral("/found/lrelease");
        // One ticked path is a row of the answer and the other is not. Dropping the answer has to
        // untick the first and leave the second.
        m.setSelected({old, QStringLiteral("/elsewhere")});

        // No find follows yet: the checks after this line hold because of the setter alone.
        c.change(m);
        if (!c.drops) {
            EXPECT_EQ(paths(m.findResults()), QStringList{old}) << c.name;
            EXPECT_TRUE(m.selected().contains(old)) << c.name;
            // Opened before the case is left, so that nothing can stay stuck at the gate while the
            // fixture is taken down.
            gate->open();
            continue;
        }
        EXPECT_TRUE(m.findResults().isEmpty()) << c.name;
        EXPECT_TRUE(m.foundQuery().isEmpty()) << c.name;
        EXPECT_EQ(m.selected(), QSet<QString>{QStringLiteral("/elsewhere")}) << c.name;
        EXPECT_TRUE(older.isCancelled()) << c.name;

        // The newer search runs and is slow: nothing of the older one is listed, ticked or
        // reviewed meanwhile.
        const TaskHandle newer;
        m.find(newer);
        // Ticks the old path again although its row is gone. The review must come out empty,
        // because the path no longer belongs to a listed result.
        m.setSelected({old});
        m.reviewSelection();
        ASSERT_TRUE(waitUntil([&] { return !m.preparingReview(); })) << c.name;
        EXPECT_FALSE(m.showReview()) << c.name;
        EXPECT_TRUE(m.pending().isEmpty()) << c.name;
        EXPECT_TRUE(m.findResults().isEmpty()) << c.name;

        gate->open();
        // Built from the query as it stands after the change. For another scope or the deep switch
        // that is still lrelease, so the same path comes back, this time from the newer search.
        const QString expected = QStringLiteral("/found/") + TextOrder::trimmedWhitespace(m.findQuery());
        ASSERT_TRUE(waitUntil([&] { return paths(m.findResults()) == QStringList{expected}; })) << c.name;
        settle();
    }
}

TEST(Find, WalkAppendsBatchesInWalkOrderThenSortsMeasuredResults)
{
    // The folder has no contents, so it gets its 1000 bytes from measuring alone. This puts it
    // between the files of 5000 and 10 bytes in the final order.
    const QList<DiskEntry> first = {fileEntry(QStringLiteral("/w/a-small"), 10), folderEntry(QStringLiteral("/w/a-folder"), {})};
    const QList<DiskEntry> second = {fileEntry(QStringLiteral("/w/b-big"), 5000)};
    FindFixture f({}, {first, second});
    // An earlier answer to the same search: the walk starts from an empty list all the same.
    f.model->setFindQuery(QStringLiteral("a"));
    f.model->setFindDeep(true);
    f.model->setFindResults({fileEntry(QStringLiteral("/old"), 1)});
    QList<QStringList> seen;
    // Copies the paths at each change, so the lists in between can be compared after the walk is
    // over.
    QObject::connect(f.model.get(), &AppModel::findResultsChanged, [&] { seen << paths(f.model->findResults()); });
    f.find(QStringLiteral("a"), true);
    // find empties the list and writes its first text before it returns, ahead of the first batch.
    EXPECT_TRUE(f.model->findResults().isEmpty());
    EXPECT_EQ(f.model->foundQuery(), QStringLiteral("a"));
    EXPECT_EQ(f.model->status(), QStringLiteral("Searching every folder for “\u2068a\u2069”…"));
    ASSERT_TRUE(f.waitForFinalText());

    // The expected lists are the emptied one, the first batch, both batches, and at least one more
    // for the measured and sorted result. How many changes measuring takes is left open.
    ASSERT_GE(seen.size(), 4);
    EXPECT_EQ(seen[1], (QStringList{QStringLiteral("/w/a-small"), QStringLiteral("/w/a-folder")}));
    EXPECT_EQ(seen[2], (QStringList{QStringLiteral("/w/a-small"), QStringLiteral("/w/a-folder"), QStringLiteral("/w/b-big")}));
    // Measured (1000 bytes) and sorted at the end.
    EXPECT_EQ(paths(f.model->findResults()),
              (QStringList{QStringLiteral("/w/b-big"), QStringLiteral("/w/a-folder"), QStringLiteral("/w/a-small")}));
    EXPECT_EQ(f.model->findResults()[1].bytes(), 1000);
    EXPECT_EQ(f.model->status(), QStringLiteral("Found 3 items named “\u2068a\u2069”."));
    EXPECT_FALSE(f.model->progressTicker());
}

// A walk that delivers one batch, then waits (ignoring stop when told to) and delivers a late one.
struct SlowWalk {
    // These are shared pointers because the walk runs on a worker and keeps its own copies, apart
    // from the SlowWalk object.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<std::atomic<int>> ended = std::make_shared<std::atomic<int>>(0); // walks that returned
    std::shared_ptr<std::atomic<bool>> firstDelivered = std::make_shared<std::atomic<bool>>(false);

    // With deliverLate false, a walk that was stopped while it waited throws after the gate and
    // its second batch is not offered. With true it skips that check and offers the batch even
    // though it was stopped.
    AppModel::Environment environment(bool deliverLate) const
    {
        AppModel::Environment env = fakeEnvironment();
        // Local copies for the lambda: inside a member function, [=] would capture the this
        // pointer and not the members, so the walk would depend on this object's lifetime.
        auto gate = this->gate;
        auto ended = this->ended;
        auto firstDelivered = this->firstDelivered;
        env.fullWalkSearch = [=](const QString &query, const QString &, const QSet<QString> &, qint64, ScanProgress *progress,
                                 const AppModel::Environment::FoundBatch &onBatch, std::stop_token stop) {
            // Counts in its destructor, so a walk that leaves through an exception is counted as
            // ended just like one that returns.
            struct End {
                std::shared_ptr<std::atomic<int>> count;
                ~End() { ++*count; }
            } end{ended};
            // Reports 500 items and no bytes, which the status line shows as “500 items · Zero
            // KB”.
            progress->add(500, 0);
            onBatch({fileEntry(QStringLiteral("/walk/") + query + QStringLiteral("-1"), 1)});
            *firstDelivered = true;
            gate->wait();
            if (!deliverLate)
                throwIfStopped(stop);
            onBatch({fileEntry(QStringLiteral("/walk/") + query + QStringLiteral("-2"), 1)});
            return true;
        };
        // Answers under /spot/ and without the gate, so its rows can be told from those of a walk
        // and arrive while a walk is still held.
        env.spotlightSearch = [](const QString &query, const QString &, const QSet<QString> &, qint64, std::stop_token) {
            return QList<DiskEntry>{fileEntry(QStringLiteral("/spot/") + query, 7)};
        };
        return env;
    }
};

TEST(Find, WalkWaitsUntilItsBatchIsAppended)
{
    AppModel::Environment env = fakeEnvironment();
    auto handedOver = std::make_shared<std::atomic<int>>(0);
    env.fullWalkSearch = [handedOver](const QString &, const QString &, const QSet<QString> &, qint64, ScanProgress *,
                                      const AppModel::Environment::FoundBatch &onBatch, std::stop_token) {
        onBatch({fileEntry(QStringLiteral("/w/one"), 1)});
        // Reached when onBatch has returned, so the counter stays 0 for as long as the GUI thread
        // has not taken the batch.
        ++*handedOver;
        return true;
    };
    ModelFixture f(env);
    f.model->setFindQuery(QStringLiteral("one"));
    f.model->setFindDeep(true);
    f.model->find();
    // The GUI thread is busy: the walk holds on to its batch.
    QTest::qSleep(300);
    // qSleep blocks without handling events. The batch can be taken once waitUntil below lets the
    // event loop run, and by then the row is in the list.
    EXPECT_EQ(handedOver->load(), 0);
    ASSERT_TRUE(waitUntil([&] { return handedOver->load() == 1; }));
    EXPECT_EQ(paths(f.model->findResults()), QStringList{QStringLiteral("/w/one")});
}

TEST(Find, CancelledWalkKeepsWhatWasAppended)
{
    SlowWalk walk;
    ModelFixture f(walk.environment(false));
    f.model->setFindQuery(QStringLiteral("q"));
    f.model->setFindDeep(true);
    const TaskHandle task;
    f.model->find(task);
    ASSERT_TRUE(waitUntil([&] { return f.model->findResults().size() == 1; }));
    // Waits for the ticker's text as well as the row, so that the exact line the cancelled find
    // must leave behind is known.
    ASSERT_TRUE(waitUntil([&] { return f.model->status() == QStringLiteral("Searching every folder for “\u2068q\u2069” · 500 items · Zero KB"); }));

    task.cancel();
    walk.gate->open();
    // Needs both conditions: the walk has unwound after its stop check, and the ticker no longer
    // rewrites the status line.
    ASSERT_TRUE(waitUntil([&] { return walk.ended->load() == 1 && !f.model->progressTicker(); }));
    settle();
    EXPECT_EQ(paths(f.model->findResults()), QStringList{QStringLiteral("/walk/q-1")});
    // A find cancelled through its task writes nothing more, so the flag, the answered name and
    // the text stay as they were at that moment.
    EXPECT_TRUE(f.model->finding());
    EXPECT_EQ(f.model->foundQuery(), QStringLiteral("q"));
    EXPECT_EQ(f.model->status(), QStringLiteral("Searching every folder for “\u2068q\u2069” · 500 items · Zero KB"));
}

// What is searched for changes (typed over, cleared, another scope, the deep switch): the
// status line drops the older search's text at once, whether it was still walking or done,
// and nothing of it comes back; the find's texts stay on the find page only.
TEST(Find, StatusLineDropsASearchNoLongerAskedFor)
{
    // The text the status line falls back to when it has no find to report.
    const QString hint = QStringLiteral("Choose a folder to see what’s taking up space.");
    struct Case {
        const char *name;
        std::function<void(AppModel &)> change;
    };
    // The deep switch is flipped and not set to a fixed value, because the first half of the loop
    // searches with it on and the second with it off.
    const Case cases[] = {
        {"typed over", [](AppModel &m) { m.setFindQuery(QStringLiteral("repo")); }},
        {"cleared", [](AppModel &m) { m.setFindQuery(QString()); }},
        {"another scope", [](AppModel &m) { m.setFindScope(NameSearch::Scope::mac); }},
        {"the deep switch", [](AppModel &m) { m.setFindDeep(!m.findDeep()); }},
    };
    for (const Case &c : cases) {
        // Still walking.
        SlowWalk walk;
        ModelFixture f(walk.environment(false));
        f.model->setPage(Page::find);
        f.model->setFindQuery(QStringLiteral("report"));
        f.model->setFindDeep(true);
        f.model->find();
        ASSERT_TRUE(waitUntil([&] {
            return f.model->status() == QStringLiteral("Searching every folder for “\u2068report\u2069” · 500 items · Zero KB");
        })) << c.name;
        c.change(*f.model);
        EXPECT_EQ(f.model->status(), hint) << c.name;
        EXPECT_FALSE(f.model->progressTicker()) << c.name;
        // qWait handles events, unlike qSleep, so a ticker that was still alive would have written
        // its text again by now.
        QTest::qWait(600); // past the ticker's next ticks
        walk.gate->open();
        ASSERT_TRUE(waitUntil([&] { return walk.ended->load() == 1; })) << c.name;
        settle();
        EXPECT_EQ(f.model->status(), hint) << c.name;

        // Done, from the file index.
        ModelFixture g(walk.environment(false));
        g.model->setPage(Page::find);
        g.model->setFindQuery(QStringLiteral("report_0000"));
        g.model->find();
        ASSERT_TRUE(waitUntil([&] { return g.model->status() == QStringLiteral("Found 1 item named “\u2068report_0000\u2069”."); }))
            << c.name;
        // Leaving the page hides the text without discarding it: the next lines go back and find
        // it unchanged. The change of search afterwards is what drops it for good.
        g.model->setPage(Page::applications);
        EXPECT_EQ(g.model->status(), hint) << c.name;
        g.model->setPage(Page::find);
        EXPECT_EQ(g.model->status(), QStringLiteral("Found 1 item named “\u2068report_0000\u2069”.")) << c.name;
        c.change(*g.model);
        EXPECT_EQ(g.model->status(), hint) << c.name;
    }
}

TEST(Find, LateBatchOfAnOlderFindIsDropped)
{
    // The older walk passed its check and delivers a batch after the newer find reset the list.
    struct Case {
        const char *name;
        bool pageCancelsFirst; // the page cancels the older task itself
        bool newerDeep;
    };
    const Case cases[] = {
        {"superseded by a Spotlight find", false, false},
        {"cancelled, then a Spotlight find", true, false},
        {"superseded by a walk", false, true},
    };
    for (const Case &c : cases) {
        SlowWalk walk;
        // Late delivery is switched on, so the older walk offers its second batch although its
        // task has been cancelled.
        ModelFixture f(walk.environment(true));
        f.model->setFindQuery(QStringLiteral("old"));
        f.model->setFindDeep(true);
        const TaskHandle older;
        f.model->find(older);
        ASSERT_TRUE(waitUntil([&] { return f.model->findResults().size() == 1; })) << c.name;

        if (c.pageCancelsFirst)
            older.cancel();
        f.model->setFindQuery(QStringLiteral("new"));
        f.model->setFindDeep(c.newerDeep);
        const TaskHandle newer;
        f.model->find(newer);
        EXPECT_TRUE(older.isCancelled()) << c.name;
        // The newer find's answer must be there before the gate opens. Otherwise the late batch
        // could arrive before the list was reset, and its absence would show nothing.
        if (c.newerDeep) {
            // Both walks share the gate: let the newer one deliver its first batch too.
            ASSERT_TRUE(waitUntil([&] { return paths(f.model->findResults()).contains(QStringLiteral("/walk/new-1")); })) << c.name;
        } else {
            ASSERT_TRUE(waitUntil([&] { return !f.model->finding() && f.model->foundQuery() == QStringLiteral("new"); })) << c.name;
        }
        walk.gate->open();
        // With a newer walk, two walks wait at the gate and both must end. With a Spotlight find
        // there is just the older one.
        ASSERT_TRUE(waitUntil([&] { return walk.ended->load() == (c.newerDeep ? 2 : 1); })) << c.name;
        ASSERT_TRUE(waitUntil([&] { return !f.model->finding(); })) << c.name;
        settle();

        for (const QString &path : paths(f.model->findResults()))
            EXPECT_FALSE(path.contains(QStringLiteral("old"))) << c.name << ": " << qPrintable(path);
        EXPECT_EQ(f.model->foundQuery(), QStringLiteral("new")) << c.name;
        EXPECT_TRUE(f.model->status().contains(QStringLiteral("“\u2068new\u2069”"))) << c.name << ": " << qPrintable(f.model->status());
        EXPECT_FALSE(f.model->progressTicker()) << c.name;
    }
}

TEST(Find, SpotlightAnswerOfACancelledFindIsDropped)
{
    AppModel::Environment env = fakeEnvironment();
    auto gate = std::make_shared<Gate>();
    auto sawStop = std::make_shared<std::atomic<bool>>(false);
    env.spotlightSearch = [gate, sawStop](const QString &, const QString &, const QSet<QString> &, qint64, std::stop_token stop) {
        gate->wait();
        *sawStop = stop.stop_requested();
        return QList<DiskEntry>{fileEntry(QStringLiteral("/late"), 1)};
    };
    ModelFixture f(env);
    f.model->setStatus(QStringLiteral("Before"));
    f.model->setFindQuery(QStringLiteral("late"));
    const TaskHandle task;
    f.model->find(task);
    // Cancelled while the search still waits at the gate, so its answer is certain to come after
    // the cancellation.
    task.cancel();
    gate->open();
    settle();
    EXPECT_FALSE(sawStop->load()); // the search itself runs to its end
    EXPECT_TRUE(f.model->findResults().isEmpty());
    // An index search writes no text when it starts, so “Before” is still there. The dropped
    // answer adds none either, and finding is left as it was.
    EXPECT_EQ(f.model->status(), QStringLiteral("Before"));
    EXPECT_TRUE(f.model->finding());
}

TEST(Find, FoldersAreMeasuredFourAtATime)
{
    QList<DiskEntry> found;
    // Nine folders are more than two rounds of four, so measuring has to start new ones as earlier
    // ones finish.
    for (int i = 0; i < 9; ++i)
        found.append(folderEntry(QStringLiteral("/f/folder-") + QString::number(i), {}));
    found.append(fileEntry(QStringLiteral("/f/file"), 1500));
    // A link with no size. It is listed and counted, but not measured: eleven items are found and
    // nine are measured.
    found.append(DiskEntry(QStringLiteral("/f/link"), 0, false, true, std::nullopt, {}, false));
    AppModel::Environment env = FindFixture::make(std::make_shared<Calls>(), found, {});
    auto running = std::make_shared<std::atomic<int>>(0);
    auto most = std::make_shared<std::atomic<int>>(0);
    auto measured = std::make_shared<std::atomic<int>>(0);
    env.sizeFoundFolder = [running, most, measured](const DiskEntry &e, std::stop_token) {
        // Keeps the highest number of folders measured at the same time. When the exchange fails
        // it reloads seen, so the loop ends as soon as this thread has stored its number or
        // another has stored one at least as high.
        const int now = ++*running;
        int seen = most->load();
        while (now > seen && !most->compare_exchange_weak(seen, now)) {
        }
        // Long enough for the measurements to overlap. Without it they might run one after
        // another, and more than four at once would go unnoticed.
        QTest::qSleep(30);
        --*running;
        ++*measured;
        // The last digit sets the size: folder-0 gets 100 bytes and folder-8 gets 108. By size the
        // 1500-byte file therefore comes first, folder-8 second and the empty link last.
        return DiskEntry(e.path(), 100 + e.name().back().digitValue(), true, false, std::nullopt, {}, false);
    };
    ModelFixture f(env);
    f.model->setFindQuery(QStringLiteral("f"));
    f.model->find();
    ASSERT_TRUE(waitUntil([&] { return f.model->status() == QStringLiteral("Found 11 items named “\u2068f\u2069”."); }));
    EXPECT_EQ(measured->load(), 9);
    // An upper bound and not an exact number, since a slow machine may run fewer at once.
    EXPECT_LE(most->load(), 4);
    const QList<DiskEntry> results = f.model->findResults();
    EXPECT_EQ(results.first().path(), QStringLiteral("/f/file"));
    EXPECT_EQ(results[1].path(), QStringLiteral("/f/folder-8"));
    EXPECT_EQ(results.last().path(), QStringLiteral("/f/link"));
}

TEST(Find, EntryRemovedWhileMeasuredDoesNotComeBack)
{
    const QList<DiskEntry> found = {folderEntry(QStringLiteral("/r/a"), {}), folderEntry(QStringLiteral("/r/b"), {})};
    AppModel::Environment env = FindFixture::make(std::make_shared<Calls>(), found, {});
    auto gate = std::make_shared<Gate>();
    env.sizeFoundFolder = [gate](const DiskEntry &e, std::stop_token) {
        // Holds the measuring back, so that the list can be changed while both folders are already
        // shown with their sizes pending.
        gate->wait();
        return DiskEntry(e.path(), 50, true, false, std::nullopt, {}, false);
    };
    ModelFixture f(env);
    f.model->setFindQuery(QStringLiteral("r"));
    f.model->find();
    ASSERT_TRUE(waitUntil([&] { return f.model->findResults().size() == 2; }));
    f.model->setFindResults({f.model->findResults().last()}); // removed by the user
    gate->open();
    // The final count is that of the rows still listed, 1 and not the 2 that were found. The row
    // that stayed still gets its measured size of 50.
    ASSERT_TRUE(waitUntil([&] { return f.model->status() == QStringLiteral("Found 1 item named “\u2068r\u2069”."); }));
    EXPECT_EQ(paths(f.model->findResults()), QStringList{QStringLiteral("/r/b")});
    EXPECT_EQ(f.model->findResults().first().bytes(), 50);
}

TEST(Find, AwkwardQueriesAreSearchedAsTyped)
{
    const QString longQuery(10000, QLatin1Char('x'));
    // Quotes, a backslash and wildcards could be taken for search syntax. The last two are a
    // combining accent on its own and an e followed by one, which must not be merged into a single
    // character.
    const QString cases[] = {QStringLiteral("\"quoted\" 'single' \\*?"), longQuery, QStringLiteral("\u0301"),
                             QStringLiteral("e\u0301")};
    for (const QString &query : cases) {
        for (bool deep : {false, true}) {
            FindFixture f;
            f.find(query, deep);
            ASSERT_TRUE(f.waitForFinalText());
            // QString compares code units, so a query that was shortened, escaped or normalised on
            // its way to the search would fail here.
            EXPECT_EQ(f.calls->first().query, query);
            // The expected text goes through DisplayText::isolated as well, so the test does not
            // depend on how that function prepares a very long name for display.
            EXPECT_EQ(f.model->status(), QStringLiteral("Nothing named “") + DisplayText::isolated(query) + QStringLiteral("” found."));
        }
    }
}

} // namespace
