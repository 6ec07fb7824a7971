/*
 * Has a language model explain items in three parts and keeps one state per path: writing, done or
 * failed. explain() stores the writing state, registers a handle in m_tasks and starts a worker
 * that builds the prompt and calls the model. Snapshots and the final result come back as new
 * states, announced by signals. The handle in m_tasks marks the current attempt for a path, so
 * late snapshots of an older one are recognised and dropped. Around this sit the texts for
 * availability and failures.
 */
#include "DetailedExplanations.h"

#include "ExplanationFacts.h"
#include "ItemMetadata.h"
#include "LanguageAdvice.h"
#include "LocalModelServer.h"
#include "PartialJson.h"
#include "Telemetry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QPointer>

namespace {

// These names go out in the request and are looked up again in the answer, so both sides must use
// the same constants.
const QString kWhatItIs = QStringLiteral("whatItIs");
const QString kWhatItsFor = QStringLiteral("whatItsFor");
const QString kIfDeleted = QStringLiteral("ifDeleted");

// Keeps a missing field apart from an empty one. completeParts() asks just for presence, so a
// field holding an empty string still counts as complete.
std::optional<QString> field(const QHash<QString, QString> &fields, const QString &name)
{
    const auto it = fields.constFind(name);
    return it == fields.cend() ? std::nullopt : std::optional<QString>(*it);
}

// What a worker hands back.
struct Outcome {
    QString answer;
    std::optional<LanguageModelError::Kind> error;
    QString description;
};

} // namespace

DetailedExplanations::Parts DetailedExplanations::Parts::fromAnswer(const QString &answer)
{
    const QHash<QString, QString> fields = PartialJson::stringFields(answer);
    return {field(fields, kWhatItIs), field(fields, kWhatItsFor), field(fields, kIfDeleted)};
}

std::optional<DetailedExplanations::Parts> DetailedExplanations::completeParts(const QString &answer)
{
    // An answer of nothing but white space gives three unset parts, which explain() stores as
    // done. An object with two of the three fields gives nullopt, which it stores as failed.
    const Parts parts = Parts::fromAnswer(answer);
    if (answer.trimmed().isEmpty())
        return parts; // a stream that ended before anything arrived
    if (!parts.whatItIs || !parts.whatItsFor || !parts.ifDeleted)
        return std::nullopt;
    return parts;
}

DetailedExplanations::Environment DetailedExplanations::Environment::standard()
{
    Environment env;
    env.model = sharedModel();
    env.preferredLanguages = [] { return QLocale::system().uiLanguages(); };
    // The home folder is looked up once, when the environment is made. The function itself runs on
    // a worker, so it mustn't touch GUI objects.
    env.buildPrompt = [home = QDir::homePath()](const DiskEntry &entry, const SafeToDelete::Verdict &verdict) {
        return standardPrompt(entry, verdict, home);
    };
    env.trackExplained = [](const QString &level) { Telemetry::shared().track(TelemetryEvent::safeToDeleteExplained(level)); };
    return env;
}

std::shared_ptr<LanguageModel> DetailedExplanations::sharedModel()
{
    static const std::shared_ptr<LanguageModel> model = LocalModelServer::fromEnvironment();
    return model;
}

DetailedExplanations::DetailedExplanations(Environment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment))
{
}

// Cancels without waiting. Workers may still be running afterwards, so they hold copies and a
// QPointer rather than this.
DetailedExplanations::~DetailedExplanations()
{
    for (const TaskHandle &task : std::as_const(m_tasks))
        task.cancel();
}

std::optional<DetailedExplanations::State> DetailedExplanations::state(const QString &key) const
{
    const auto it = m_states.constFind(key);
    return it == m_states.cend() ? std::nullopt : std::optional<State>(*it);
}

// An empty state removes the entry. Both signals follow each insertion, but a removal that found
// nothing stays silent.
void DetailedExplanations::store(const QString &key, std::optional<State> state)
{
    if (state)
        m_states.insert(key, *state);
    else if (!m_states.remove(key))
        return;
    emit stateChanged(key);
    emit statesChanged();
}

// The entry goes only if it's still this task's. store() emits before this is called, so a slot
// hearing of a failure could already have started a new attempt under the same key, whose handle
// must stay.
void DetailedExplanations::finishTask(const QString &key, const TaskHandle &handle)
{
    const auto it = m_tasks.constFind(key);
    if (it != m_tasks.cend() && *it == handle) {
        m_tasks.remove(key);
        emit tasksChanged();
    }
}

LanguageModel::Request DetailedExplanations::request(const QString &prompt, const RunningSystem &where)
{
    LanguageModel::Request r;
    r.instructions = SafeToDelete::explanationInstructions(where);
    r.prompt = prompt;
    r.fields = {
        {kWhatItIs, QStringLiteral("What the item is, in two or three plain sentences. Name the app or part of %1 it belongs to when you know it.").arg(where.system)},
        {kWhatItsFor, QStringLiteral("What it does or what it's used for, in two or three sentences.")},
        {kIfDeleted, QStringLiteral("What happens if it's deleted, in two or three sentences: what resets or is lost, and what is rebuilt automatically. Follow the safety rating's reasons.")},
    };
    return r;
}

void DetailedExplanations::explain(const DiskEntry &entry, const SafeToDelete::Verdict &verdict)
{
    const QString key = entry.path();
    // A writing or finished item is left alone, so a second click starts no second request; a
    // failed one may be tried again.
    if (const auto it = m_states.constFind(key); it != m_states.cend() && it->kind != State::Kind::failed)
        return;
    if (!m_env.model)
        return; // no model on this system
    store(key, State{State::Kind::writing, {}, {}});
    const TaskHandle handle;
    m_tasks.insert(key, handle); // an earlier handle is replaced, not cancelled
    emit tasksChanged();

    const std::shared_ptr<LanguageModel> model = m_env.model;
    const auto buildPrompt = m_env.buildPrompt;
    const SafeToDelete::Level level = verdict.level;
    QPointer<DetailedExplanations> self(this);
    // Snapshots come back through queued calls; one arriving after the task was cancelled is dropped.
    const auto onPartial = [self, key, handle](const QString &answer) {
        // Each snapshot replaces the earlier parts entirely, so answer has to be the whole text so
        // far, not just the newest piece.
        const Parts parts = Parts::fromAnswer(answer);
        // The application object outlives every sheet; self is checked on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, key, handle, parts] {
                // Without this test a snapshot still queued when the task ends could turn a
                // finished card back to writing.
                if (!self || handle.isCancelled() || self->m_tasks.value(key) != handle)
                    return;
                self->store(key, State{State::Kind::writing, parts, {}});
            },
            Qt::QueuedConnection);
    };
    Tasks::runDetached<Outcome>(
        this, handle,
        [model, buildPrompt, where = m_env.where, entry, verdict, onPartial](std::stop_token stop) {
            Outcome out;
            // The prompt is built on the worker because gathering its facts may touch the disk.
            // The stop check after it keeps the model from being called for a cancelled item.
            const QString prompt = buildPrompt ? buildPrompt(entry, verdict) : QString();
            throwIfStopped(stop);
            try {
                out.answer = model->respond(request(prompt, where), onPartial, stop);
            } catch (const LanguageModelError &e) {
                // Caught here so that the error's kind survives to choose the message. Other
                // exceptions leave the worker and are handled below as a result without a value.
                out.error = e.kind;
                out.description = e.description;
            }
            return out;
        },
        [this, key, handle, level](TaskResult<Outcome> result) {
            // After cancelAll() the map has no entry for the key, so the writing state is removed
            // and the item is back to having none. If a newer attempt is registered, its handle
            // differs and nothing is touched.
            if (result.cancelled) {
                // Only this task's own state goes; a newer attempt keeps its own.
                if (m_tasks.value(key) == handle || !m_tasks.contains(key))
                    store(key, std::nullopt);
            } else if (!result.value) {
                store(key, State{State::Kind::failed, {}, failureMessage(LanguageModelError::Kind::notGeneration, result.error)});
            } else if (result.value->error) {
                store(key, State{State::Kind::failed, {}, failureMessage(*result.value->error, result.value->description)});
            } else if (const std::optional<Parts> parts = completeParts(result.value->answer); !parts) {
                // Prose, or an object short of a field: nothing to show, so a failure to retry.
                store(key, State{State::Kind::failed, {}, failureMessage(LanguageModelError::Kind::otherGeneration)});
            } else {
                store(key, State{State::Kind::done, *parts, {}});
                // Reached for finished explanations only, and passes on the level as it was when
                // explain() was called, without the path.
                if (m_env.trackExplained)
                    m_env.trackExplained(levelText(level));
            }
            finishTask(key, handle);
        });
}

void DetailedExplanations::cancelAll()
{
    if (m_tasks.isEmpty())
        return;
    for (const TaskHandle &task : std::as_const(m_tasks))
        task.cancel();
    // The states stay as they are here. A writing one goes when its task reports the cancellation,
    // and until then explain() ignores that item.
    m_tasks.clear();
    emit tasksChanged();
}

DetailedExplanations::Availability DetailedExplanations::availability() const
{
    if (!m_env.model)
        return {};
    switch (m_env.model->availability()) {
    case LanguageModel::Availability::available:
        return {Availability::Kind::available, {}};
    case LanguageModel::Availability::notReady:
        return {Availability::Kind::notReady,
                tr("Apple Intelligence is still downloading its model. Detailed explanations will work once it’s ready.")};
    case LanguageModel::Availability::notEnabled: {
        const std::optional<LanguageAdvice::Advice> advice = LanguageAdvice::advice(
            m_env.preferredLanguages ? m_env.preferredLanguages() : QStringList(), m_env.model->supportedLanguages());
        // Without advice, turning the feature on is enough; with it, the text below names the
        // language to switch to first.
        if (!advice)
            return {Availability::Kind::notReady,
                    tr("Turn on Apple Intelligence in System Settings › Apple Intelligence & Siri to get detailed explanations, written on this Mac.")};
        return {Availability::Kind::notReady,
                tr("Apple Intelligence isn’t available in %1. To get detailed explanations, set your Mac’s language to %2 in General › Language & Region, set Siri to the same language, then turn on Apple Intelligence.")
                    .arg(advice->language, advice->supported)};
    }
    case LanguageModel::Availability::unavailable:
        break;
    }
    return {};
}

void DetailedExplanations::refreshAvailability()
{
    if (!m_env.model)
        return;
    // The callback may come on another thread or after this object is gone. It's therefore posted
    // to the application object, and self is tested there before the signal.
    QPointer<DetailedExplanations> self(this);
    m_env.model->refreshAvailability([self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    emit self->availabilityRefreshed();
            },
            Qt::QueuedConnection);
    });
}

QUrl DetailedExplanations::settingsURL()
{
    static const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.Siri-Settings.extension"));
    return url;
}

QString DetailedExplanations::failureMessage(LanguageModelError::Kind kind, const QString &description)
{
    using Kind = LanguageModelError::Kind;
    switch (kind) {
    case Kind::assetsUnavailable:
        return tr("Apple Intelligence isn’t available right now. Check that it’s turned on in System Settings.");
    case Kind::guardrailViolation:
    case Kind::refusal:
        return tr("Apple Intelligence declined to explain this item. The safety rating above still applies.");
    case Kind::unsupportedLanguageOrLocale:
        return tr("Apple Intelligence doesn’t support your Mac’s language yet.");
    case Kind::rateLimited:
        return tr("Apple Intelligence is busy. Try again in a moment.");
    case Kind::otherGeneration:
        return tr("Couldn’t write an explanation. Try again.");
    case Kind::notGeneration:
        break;
    }
    return tr("Couldn’t write an explanation: %1").arg(description);
}

// Fixed words without tr(), so that tracking gets the same values in each interface language. The
// last one also serves as the fallback.
QString DetailedExplanations::levelText(SafeToDelete::Level level)
{
    switch (level) {
    case SafeToDelete::Level::safe:
        return QStringLiteral("safe");
    case SafeToDelete::Level::likelySafe:
        return QStringLiteral("likely_safe");
    case SafeToDelete::Level::review:
        return QStringLiteral("review");
    case SafeToDelete::Level::keep:
        break;
    }
    return QStringLiteral("keep");
}

QString DetailedExplanations::standardPrompt(const DiskEntry &entry, const SafeToDelete::Verdict &verdict, const QString &home)
{
    const SafeToDelete::Facts facts = SafeToDelete::gatherFacts(entry.path(), ItemMetadata());
    QList<SafeToDelete::ContentItem> contents;
    if (!entry.children().isEmpty()) {
        // Sorted as a copy, because the sort works in place and entry is const.
        QList<DiskEntry> children = entry.children();
        DiskEntry::sortBySizeThenName(children);
        for (const DiskEntry &child : children)
            contents.append({child.name(), child.bytes()});
    } else if (facts.isDirectory) {
        // A folder whose entry has no children is listed by its path instead; a plain file leaves
        // contents empty.
        contents = SafeToDelete::childNames(entry.path());
    }
    // Sizes below 1 count as unknown, so 0 is passed as nullopt rather than as a size of zero.
    const std::optional<qint64> size = entry.bytes() >= 1 ? std::optional<qint64>(entry.bytes()) : std::nullopt;
    return SafeToDelete::explanationFacts(entry.path(), verdict.level, verdict.summary, verdict.reasons, facts, size, contents,
                                          home, QDateTime::currentDateTime());
}
