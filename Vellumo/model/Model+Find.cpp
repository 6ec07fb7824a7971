// The name-search flow of the find page: Spotlight or a full walk, results appended in walk
// order, then the found folders measured four at a time. Only the latest find writes: a
// batch or a result of a cancelled or superseded find is dropped.
#include "Model.h"

#include "DisplayText.h"
#include "ModelTasks.h"
#include "NameSearch.h"
#include "TextOrder.h"

#include <QCoreApplication>
#include <QPointer>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

constexpr qint64 kFindLimit = 2000;
constexpr qsizetype kMeasuredAtOnce = 4;

QString quoted(const QString &query) { return QStringLiteral("“") + DisplayText::isolated(query) + QStringLiteral("”"); }

QString foundText(qsizetype count, const QString &query)
{
    return QCoreApplication::translate("AppModel", "Found ") + ModelTasks::itemCount(count) + QCoreApplication::translate("AppModel", " named ") + quoted(query);
}

QString nothingFoundText(const QString &query)
{
    return QCoreApplication::translate("AppModel", "Nothing named ") + quoted(query) + QCoreApplication::translate("AppModel", " found.");
}

// Hands a batch from the walk's thread to the GUI thread and waits until it has been taken
// (or dropped), or until the find is stopped, so the walk never runs ahead of the list.
class BatchHandoff
{
public:
    void waitFor(quint64 ticket, std::stop_token stop)
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, stop, [&] { return m_taken >= ticket; });
    }
    void taken(quint64 ticket)
    {
        {
            std::lock_guard lock(m_mutex);
            m_taken = qMax(m_taken, ticket);
        }
        m_done.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_done;
    quint64 m_taken = 0;
};

// Marks its batch taken when destroyed: after it was applied, or when the event carrying it
// was discarded without running.
class BatchTicket
{
public:
    BatchTicket(std::shared_ptr<BatchHandoff> handoff, quint64 ticket) : m_handoff(std::move(handoff)), m_ticket(ticket) {}
    BatchTicket(const BatchTicket &) = delete;
    BatchTicket &operator=(const BatchTicket &) = delete;
    ~BatchTicket() { m_handoff->taken(m_ticket); }

private:
    std::shared_ptr<BatchHandoff> m_handoff;
    quint64 m_ticket;
};

} // namespace

QString AppModel::incompleteFindText(const QString &query)
{
    return tr("Search incomplete: some folders could not be opened, so %1 may be in one of them.").arg(quoted(query));
}

bool AppModel::isCurrentFind(const TaskHandle &task) const
{
    return m_currentFind && *m_currentFind == task && !task.isCancelled();
}

void AppModel::setFindQuery(const QString &v)
{
    const bool sameSearch = TextOrder::trimmedWhitespace(v) == TextOrder::trimmedWhitespace(m_findQuery);
    assign(m_findQuery, v, &AppModel::findQueryChanged);
    if (!sameSearch)
        abandonFind();
}

void AppModel::setFindScope(NameSearch::Scope v)
{
    if (v == m_findScope)
        return;
    assign(m_findScope, v, &AppModel::findScopeChanged);
    abandonFind();
}

void AppModel::setFindDeep(bool v)
{
    if (v == m_findDeep)
        return;
    assign(m_findDeep, v, &AppModel::findDeepChanged);
    abandonFind();
}

void AppModel::abandonFind()
{
    // The listed answer belongs to a search no longer asked for: its rows (and the trash
    // buttons on them) must not stay under the new one while that search waits or runs.
    if (m_currentFind)
        m_currentFind->cancel();
    if (!m_findResults.isEmpty()) {
        QSet<QString> selected = m_selected;
        for (const DiskEntry &e : std::as_const(m_findResults))
            selected.remove(e.id());
        setSelected(selected);
        setFindResults({});
    }
    setFoundQuery(QString());
    setFindIncomplete(false);
    // Nor does its text stay on the status line: the walk's ticker stops at once (the walk
    // itself may take a while to notice), and the page shows its start hint until the next
    // search says something.
    if (m_findTicker)
        ModelTasks::stopTicker(*this, *std::exchange(m_findTicker, std::nullopt));
    for (Page page : std::as_const(m_findPages)) {
        const auto text = m_pageStatus.constFind(page);
        if (text != m_pageStatus.constEnd() && *text == m_findStatus)
            m_pageStatus.erase(text);
    }
    showStatus();
}

void AppModel::find(TaskHandle task)
{
    // A newer find replaces the older one: the older one is stopped and writes nothing more.
    if (m_currentFind && !(*m_currentFind == task))
        m_currentFind->cancel();
    m_currentFind = task;

    const QString query = TextOrder::trimmedWhitespace(m_findQuery);
    setFindIncomplete(false);
    if (query.isEmpty()) {
        setFindResults({});
        setFoundQuery(QString());
        setFinding(false);
        return;
    }
    const QString root = m_findScope == NameSearch::Scope::home ? m_env.home : NameSearch::root(m_findScope);
    const QSet<QString> excluded = m_hasFullDiskAccess ? QSet<QString>() : NameSearch::containerPaths(m_env.home);
    setFinding(true);
    setSelected({});
    m_findPages = {Page::find, m_page};
    if (m_findDeep)
        findByWalking(task, query, root, excluded);
    else
        findWithSpotlight(task, query, root, excluded);
}

void AppModel::findByWalking(const TaskHandle &task, const QString &query, const QString &root,
                             const QSet<QString> &excluded)
{
    setFindResults({});
    setFoundQuery(query);
    auto progress = std::make_shared<ScanProgress>();
    startProgressTicker(progress, tr("Searching every folder for ") + quoted(query), StatusOf::find);
    const TaskHandle ticker = ModelTasks::currentTicker(*this);
    m_findTicker = ticker;

    auto walk = m_env.fullWalkSearch;
    auto handoff = std::make_shared<BatchHandoff>();
    QPointer<AppModel> model(this);
    auto deliver = [model, task, handoff](QList<DiskEntry> batch, quint64 ticket) {
        auto ticketHolder = std::make_shared<BatchTicket>(handoff, ticket);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, task, batch = std::move(batch), ticketHolder] {
                if (model && model->isCurrentFind(task))
                    model->appendFindBatch(batch);
            },
            Qt::QueuedConnection);
    };
    auto *guard = new ModelTasks::Guard(this, {task});
    Tasks::runDetached<bool>(
        this, task,
        [walk, query, root, excluded, progress, deliver, handoff](std::stop_token stop) {
            quint64 tickets = 0;
            const AppModel::Environment::FoundBatch onBatch = [&](QList<DiskEntry> batch) {
                deliver(std::move(batch), ++tickets);
                handoff->waitFor(tickets, stop);
            };
            return walk ? walk(query, root, excluded, kFindLimit, progress.get(), onBatch, stop)
                        : NameSearch::fullWalkSearch(query, root, excluded, kFindLimit, progress.get(), onBatch, stop);
        },
        [this, task, ticker, query, guard](TaskResult<bool> r) {
            guard->release();
            ModelTasks::stopTicker(*this, ticker);
            if (!isCurrentFind(task))
                return;
            if (r.cancelled)
                return;
            if (!r.value) {
                setFinding(false);
                setStatus(StatusOf::find, tr("Search failed: ") + r.error);
                return;
            }
            setFindIncomplete(!*r.value);
            setStatus(StatusOf::find, !m_findResults.isEmpty() ? foundText(m_findResults.size(), query) + tr(". Measuring folders…")
                                      : m_findIncomplete   ? incompleteFindText(query)
                                                           : nothingFoundText(query));
            setFinding(false);
            measureFoundFolders(task);
        });
}

void AppModel::findWithSpotlight(const TaskHandle &task, const QString &query, const QString &root,
                                 const QSet<QString> &excluded)
{
    auto search = m_env.spotlightSearch;
    // Nothing in the flow cancels the search itself: a superseded one runs to its end and is
    // dropped. Only the model's end stops it.
    const TaskHandle detached;
    auto *guard = new ModelTasks::Guard(this, {detached});
    Tasks::runDetached<NameSearch::Found>(
        this, detached,
        [search, query, root, excluded](std::stop_token stop) {
            return search ? search(query, root, excluded, kFindLimit, stop)
                          : NameSearch::spotlightSearch(query, root, excluded, kFindLimit, stop);
        },
        [this, task, query, guard](TaskResult<NameSearch::Found> r) {
            guard->release();
            if (!isCurrentFind(task))
                return;
            if (!r.value) {
                setFinding(false);
                setStatus(StatusOf::find, tr("Search failed: ") + r.error);
                return;
            }
            QList<DiskEntry> found = std::move(r.value->entries);
            DiskEntry::sortBySizeThenName(found);
            const qsizetype count = found.size();
            setFindResults(std::move(found));
            setFoundQuery(query);
            // What the search missed is told as the walk tells it, never as "nothing there".
            setFindIncomplete(!r.value->complete);
            setStatus(StatusOf::find, count != 0        ? foundText(count, query) + tr(". Measuring folders…")
                                      : m_findIncomplete ? incompleteFindText(query)
                                                         : nothingFoundText(query));
            setFinding(false);
            measureFoundFolders(task);
        });
}

void AppModel::appendFindBatch(const QList<DiskEntry> &batch)
{
    if (batch.isEmpty())
        return;
    QList<DiskEntry> results = m_findResults;
    results.append(batch);
    setFindResults(std::move(results));
}

void AppModel::measureFoundFolders(TaskHandle task)
{
    QList<DiskEntry> folders;
    for (const DiskEntry &e : std::as_const(m_findResults))
        if (e.isDirectory() && !e.isSymbolicLink())
            folders.append(e);
    measureFoundGroup(task, std::move(folders), 0);
}

void AppModel::measureFoundGroup(const TaskHandle &task, QList<DiskEntry> folders, qsizetype first)
{
    if (!isCurrentFind(task))
        return;
    if (first >= folders.size()) {
        QList<DiskEntry> results = m_findResults;
        DiskEntry::sortBySizeThenName(results);
        setFindResults(std::move(results));
        if (!m_findResults.isEmpty())
            setStatus(StatusOf::find, foundText(m_findResults.size(), m_foundQuery) + QStringLiteral(".")
                                          + (m_findIncomplete ? QLatin1Char(' ') + tr("Some folders could not be opened.") : QString()));
        return;
    }

    // The group's folders are measured side by side; the group is applied once all are done.
    struct Group {
        qsizetype remaining = 0;
        QHash<QString, DiskEntry> measured;
    };
    const QList<DiskEntry> group = folders.mid(first, kMeasuredAtOnce);
    auto state = std::make_shared<Group>();
    state->remaining = group.size();
    auto size = m_env.sizeFoundFolder;
    auto *guard = new ModelTasks::Guard(this, {task});
    for (const DiskEntry &folder : group) {
        Tasks::runDetached<DiskEntry>(
            this, task,
            [size, folder](std::stop_token stop) { return size ? size(folder, stop) : NameSearch::sized(folder, stop); },
            [this, task, folders, first, state, guard](TaskResult<DiskEntry> r) {
                if (r.value)
                    state->measured.insert(r.value->path(), *r.value);
                if (--state->remaining > 0)
                    return;
                guard->release();
                if (!isCurrentFind(task))
                    return;
                // Only entries still listed are replaced: a removed one stays removed.
                QList<DiskEntry> results = m_findResults;
                for (DiskEntry &e : results) {
                    const auto it = state->measured.constFind(e.path());
                    if (it != state->measured.constEnd())
                        e = *it;
                }
                setFindResults(std::move(results));
                measureFoundGroup(task, folders, first + kMeasuredAtOnce);
            });
    }
}
