#pragma once

#include "ApplicationTypes.h"
#include "CleanupTypes.h"
#include "HeldFiles.h"
#include "Model.h"
#include "PlatformProfile.h"
#include "RemovalError.h"
#include "SmartClean.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
class SettingsStore;

// The Smart Clean state machine behind every Smart Clean button: one tap scans the six
// categories off the GUI thread, builds a plan, shows it for review, removes what the user
// keeps ticked (one item at a time, off the GUI thread, each re-checked against the Trash
// policy first), reports the result through its state, a toast and a usage event, and goes
// back to idle 30 s after a result (a failure stays until the next tap). One instance (shared()) lives for the whole process and
// is used on the GUI thread only; tests make their own with fake services.
class SmartCleaner final : public QObject
{
    Q_OBJECT
public:
    struct State {
        // In declaration order.
        enum class Kind { done, failed, idle, scanning, reviewing, cleaning, nothing };
        Kind kind = Kind::idle;
        qint64 bytes = 0;   // done
        qint64 items = 0;   // done
        bool trashed = false; // done
        QString message;    // failed: the scan could not run, or no ticked item went

        static State done(qint64 bytes, qint64 items, bool trashed) { return {Kind::done, bytes, items, trashed, {}}; }
        static State failed(const QString &message) { return {Kind::failed, 0, 0, false, message}; }
        static State of(Kind kind) { return {kind, 0, 0, false, {}}; }
        // The button is disabled and its ring spins.
        bool isBusy() const { return kind == Kind::scanning || kind == Kind::cleaning; }
        bool operator==(const State &) const = default;
    };

    // A plan waiting for the user's decision; every review has a new id.
    struct Review {
        QUuid id;
        SmartClean::Plan plan;
    };

    // A deletion that removed some of the item and not the rest: error names what stayed.
    struct PartlyRemoved {
        RemovalError error;
    };

    // Shows the review (the review window); the default one is the app's floating window.
    class Presenter
    {
    public:
        virtual ~Presenter() = default;
        // Shows the review with fresh content (every item ticked), centred, in front, focused.
        virtual void show(const Review &review, SmartCleaner &cleaner) = 0;
        // Hides the window; it stays for the next review.
        virtual void hide() = 0;
        virtual bool isVisible() const = 0;
    };

    // Everything the controller reads, waits on or acts through; standard() is the app's.
    // The worker members run on a pool thread and must not touch the GUI.
    struct Services {
        QString home;
        PlatformProfile profile;
        // The app's own bundle identifier: its cache is never offered.
        std::optional<QString> ownBundleID;
        // Worker: the clean-up scan; throws when it cannot run.
        std::function<CleanupResult(const QString &home, const QList<CleanupCategory> &categories,
                                    const QDateTime &now)>
            scan;
        // Worker: the installed applications; a throw counts as none.
        std::function<QList<InstalledApplication>()> installedApplications;
        // Worker: bundle identifiers of the running applications, read once per scan.
        std::function<QSet<QString>()> runningBundleIDs;
        // Worker: the files the user's processes hold open, read once per scan.
        std::function<HeldFiles()> heldFiles;
        // Worker: moves the item to the Trash or deletes it for good, from the folder it was
        // listed in only; throws on failure, and PartlyRemoved when a deletion went part way.
        // A deletion stops between files at request.stop, and then says so in request.stopped.
        std::function<void(AppModel::RemovalRequest &request, bool toTrash)> remove;
        // GUI thread: calls then() after the delay unless context is gone by then.
        std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> then)> sleep;
        // GUI thread: the usage event of a clean step that removed something.
        std::function<void(qint64 bytes, qint64 items)> trackCleanedUp;
        // GUI thread: re-reads the volume for the status surfaces.
        std::function<void()> refreshStorage;
        // Where "smartCleanMovesToTrash" is read for the status text; must outlive the cleaner.
        SettingsStore *settings = nullptr;
        std::shared_ptr<Presenter> presenter;
        QThreadPool *pool = nullptr; // the global pool when null

        static Services standard();
    };

    explicit SmartCleaner(Services services, QObject *parent = nullptr);
    ~SmartCleaner() override;

    // The app's instance, created on first use with the standard services.
    static SmartCleaner &shared();

    const State &state() const { return m_state; }
    const std::optional<Review> &review() const { return m_review; }
    AppModel *model() const { return m_model; }
    // A weak reference: the clean step prunes and toasts through the model while it exists.
    void setModel(AppModel *model);

    // The button's action.
    void start();
    // Shows the pending review, if any, with fresh content.
    void showReviewWindow();
    // Drops the pending review (Cancel, Escape, closing the window).
    void cancel();
    // Removes the entries in the given order, to the Trash or for good; outside reviewing, or
    // with no entries, the same as cancel().
    void confirm(QList<DiskEntry> entries, bool toTrash);
    // One line for the current state.
    QString statusText() const;

    // The message of a scan that could not run.
    static QString scanFailedText();
    // The standard services' removal: moves the item to the Trash, or deletes it for good with
    // the app's remover. Throws RemovalError, or PartlyRemoved when a deletion went part way.
    static void removeItem(AppModel::RemovalRequest &request, bool toTrash);

signals:
    void stateChanged();
    void reviewChanged();
    void modelChanged();

private:
    void setState(const State &state);
    void setReview(std::optional<Review> review);
    void finishScan(std::optional<SmartClean::Plan> plan);
    struct CleanRun;
    void removeNext(std::shared_ptr<CleanRun> run);
    void finishClean(const CleanRun &run);
    void scheduleReset();

    Services m_services;
    // The clean step under way: stopped when the application quits.
    TaskHandle m_cleaning;
    State m_state;
    std::optional<Review> m_review;
    QPointer<AppModel> m_model;
};
