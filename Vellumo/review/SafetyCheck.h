#pragma once

#include "DetailedExplanations.h"
#include "SafeToDelete.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

// The "Safe to delete?" check of a review: a verdict for every item, computed off the GUI
// thread from facts read on the disk and from the installed and running applications, stored
// as one map by path. Owns the review's explanations. Made by each review sheet, which owns it
// (Qt parent) and deletes it with itself; a check still running then ends unseen.
class SafetyCheck final : public QObject
{
    Q_OBJECT
public:
    struct Environment {
        // The verdicts of the paths, in a worker thread (the default reads the disk, the
        // installed applications and the process table).
        std::function<QHash<QString, SafeToDelete::Verdict>(const QStringList &paths)> computeVerdicts;
        // The usage event of a finished check: item count and overall level text.
        std::function<void(qint64 items, const QString &level)> trackChecked;
        DetailedExplanations::Environment explanations;

        static Environment standard(const QString &home);
    };

    explicit SafetyCheck(Environment environment, QObject *parent = nullptr);

    const std::optional<QHash<QString, SafeToDelete::Verdict>> &verdicts() const { return m_verdicts; }
    bool running() const { return m_running; }
    DetailedExplanations &explanations() const { return *m_explanations; }
    const DetailedExplanations::Availability &explainAvailability() const { return m_explainAvailability; }

    // Starts a check of the paths (the review's items, in order) and returns at once. When the
    // explanations are not available, their availability is asked again in the background.
    void check(const QStringList &paths);
    // Asks again whether explanations are available, when they are not and a check has
    // started (the reason given for them may have passed); explainAvailability follows.
    void recheckAvailability();

    // The app's computation: every verdict, for the given home folder.
    static QHash<QString, SafeToDelete::Verdict> standardVerdicts(const QStringList &paths, const QString &home);

signals:
    void verdictsChanged();
    void runningChanged();
    void explainAvailabilityChanged();

private:
    void setRunning(bool running);
    void setExplainAvailability(const DetailedExplanations::Availability &availability);

    Environment m_env;
    std::optional<QHash<QString, SafeToDelete::Verdict>> m_verdicts;
    bool m_running = false;
    bool m_started = false; // a check has started: explainAvailability is read from the model
    DetailedExplanations *m_explanations = nullptr;
    DetailedExplanations::Availability m_explainAvailability;
};
