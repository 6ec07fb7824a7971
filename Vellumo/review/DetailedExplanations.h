#pragma once

#include "DiskEntry.h"
#include "LanguageModel.h"
#include "RunningSystem.h"
#include "SafeToDelete.h"
#include "Tasks.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The on-device explanation of items under review: what an item is, what it is for, and what
// happens if it is deleted, written by the language model while the user watches. One state
// per item (keyed by the item's path); a finished explanation is kept for the life of the
// object and never asked for again. Model output is text to show, never acted on.
// Owned by its SafetyCheck; lives as long as the review sheet that made the check. GUI
// thread only.
class DetailedExplanations final : public QObject
{
    Q_OBJECT
public:
    struct Parts {
        std::optional<QString> whatItIs;
        std::optional<QString> whatItsFor;
        std::optional<QString> ifDeleted;
        bool operator==(const Parts &) const = default;
        // The fields of a JSON answer so far (absent until begun).
        static Parts fromAnswer(const QString &answer);
    };
    // The parts of a finished answer: all three fields, or none for an empty answer; nothing
    // for an answer that is not the expected object (prose, a missing field).
    static std::optional<Parts> completeParts(const QString &answer);

    struct State {
        enum class Kind { writing, done, failed };
        Kind kind = Kind::writing;
        Parts parts;
        QString message; // failed only
        bool operator==(const State &) const = default;
    };

    struct Availability {
        enum class Kind { notReady, available, unsupported };
        Kind kind = Kind::unsupported;
        QString message; // notReady only
        bool operator==(const Availability &) const = default;
    };

    // What the explanations use from outside; standard() is the app's, tests replace members.
    struct Environment {
        std::shared_ptr<LanguageModel> model;
        std::function<QStringList()> preferredLanguages;
        // The facts text of one item; runs off the GUI thread.
        std::function<QString(const DiskEntry &entry, const SafeToDelete::Verdict &verdict)> buildPrompt;
        // The usage event of a finished explanation, with the level's text.
        std::function<void(const QString &level)> trackExplained;
        // Where the files are, as the prompts name it.
        RunningSystem where = RunningSystem::current();

        static Environment standard();
    };

    explicit DetailedExplanations(Environment environment = Environment::standard(), QObject *parent = nullptr);
    ~DetailedExplanations() override;

    const QHash<QString, State> &states() const { return m_states; }
    std::optional<State> state(const QString &key) const;
    qsizetype runningCount() const { return m_tasks.size(); }

    // Starts explaining unless a state other than failed is stored for the item; returns at once.
    void explain(const DiskEntry &entry, const SafeToDelete::Verdict &verdict);
    // Cancels every running explanation; each cancelled item loses its state when its task
    // notices.
    void cancelAll();

    Availability availability() const;
    // Asks the model again in the background (bounded by the model); availabilityRefreshed
    // follows on the GUI thread once the answer is in.
    void refreshAvailability();
    // The settings page that turns the model on.
    static QUrl settingsURL();

    static QString failureMessage(LanguageModelError::Kind kind, const QString &description = {});
    static QString levelText(SafeToDelete::Level level);
    // The facts text of an item as the app builds it (reads the file system).
    static QString standardPrompt(const DiskEntry &entry, const SafeToDelete::Verdict &verdict, const QString &home);
    static LanguageModel::Request request(const QString &prompt, const RunningSystem &where);
    // The provider named by the environment, created on first use.
    static std::shared_ptr<LanguageModel> sharedModel();

signals:
    // One item's state changed (streaming updates one row, not the list).
    void stateChanged(const QString &key);
    void statesChanged();
    void tasksChanged();
    void availabilityRefreshed();

private:
    void store(const QString &key, std::optional<State> state);
    void finishTask(const QString &key, const TaskHandle &handle);

    Environment m_env;
    QHash<QString, State> m_states;
    QHash<QString, TaskHandle> m_tasks;
};
