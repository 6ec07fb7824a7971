#pragma once

#include "UpdateFeed.h"
#include "Updater.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class SettingsStore;

// This build's update controller. It cannot replace the app, so it only announces: it reads
// the feed over https (bounded, with a time limit), compares the latest version with the
// running one and shows the outcome; nothing is downloaded or run. After start it checks by
// itself at most once a day while automatic checks are on. GUI thread only; owned by Updater.
class FeedUpdateController final : public QObject, public UpdateController
{
    Q_OBJECT
public:
    static inline const QString automaticKey = QStringLiteral("updateChecksAutomatically");
    static inline const QString lastCheckKey = QStringLiteral("updateLastCheck");

    struct Outcome {
        enum class Kind { newer, upToDate, failed };
        Kind kind = Kind::failed;
        UpdateFeedEntry latest;
        QString error;
        bool userInitiated = false;
    };

    struct Options {
        std::optional<QUrl> feed; // none: checks cannot run
        QString currentVersion;
        SettingsStore *settings = nullptr;
        // Shows an outcome; automatic checks present only a newer version.
        std::function<void(const Outcome &)> present;
        std::function<QDateTime()> clock;
        int timeoutMs = 30000;
        // The app's: the information list's feed and version, the standard settings, a dialog.
        static Options forApp(const QJsonObject &information);
    };

    explicit FeedUpdateController(Options options, QObject *parent = nullptr);

    void start() override;
    bool canCheckForUpdates() const override;
    bool automaticallyChecks() const override;
    void setAutomaticallyChecks(bool on) override;
    void checkForUpdates() override { check(true); }
    void setCanCheckObserver(std::function<void()> observer) override { m_observer = std::move(observer); }

    bool isChecking() const { return m_checking; }

private:
    void check(bool userInitiated);
    void finish(Outcome outcome);
    void setChecking(bool checking);

    Options m_options;
    bool m_started = false;
    bool m_checking = false;
    std::function<void()> m_observer;
};

// The outcome as a small window of its own; the release notes are plain text.
namespace UpdateDialog {
void present(const FeedUpdateController::Outcome &outcome, const QString &currentVersion);
}
