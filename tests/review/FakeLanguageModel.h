/*
 * Lets a test decide what each request streams, how it ends and when it may go on. The test queues
 * scripts and sets the atomics from its own thread, while respond() may run on others: it takes
 * one script per call, records the request, waits while held is set, then plays the script. A
 * mutex guards the script queue and the last request; supported has no such guard, so set it while
 * no other thread can read it.
 */
#pragma once

#include "Cancellation.h"
#include "LanguageModel.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

// A scripted model: each request sends the partial answers of the script, then ends with the
// script's error or its last partial. While held, a request waits (watching its stop token)
// before it answers.
class FakeLanguageModel final : public LanguageModel
{
public:
    struct Script {
        Script(QStringList partials = {}, std::optional<LanguageModelError::Kind> error = std::nullopt, QString description = {})
            : partials(std::move(partials)), error(error), description(std::move(description))
        {
        }
        QStringList partials;
        std::optional<LanguageModelError::Kind> error;
        QString description;
    };

    std::atomic<int> availabilityValue{int(Availability::available)};
    // What asking again finds (-1: the same answer), and how often it was asked.
    std::atomic<int> refreshedValue{-1};
    std::atomic<int> refreshes{0};
    std::atomic<int> calls{0};
    std::atomic<bool> held{false};
    std::atomic<bool> sawStop{false};
    QStringList supported;

    void setScripts(QList<Script> scripts)
    {
        std::lock_guard lock(m_mutex);
        m_scripts = std::move(scripts);
    }
    QString lastPrompt() { return lastRequest().prompt; }
    Request lastRequest()
    {
        std::lock_guard lock(m_mutex);
        return m_lastRequest;
    }

    Availability availability() const override { return Availability(availabilityValue.load()); }
    QStringList supportedLanguages() const override { return supported; }
    void refreshAvailability(std::function<void()> done) override
    {
        ++refreshes;
        if (refreshedValue >= 0)
            availabilityValue = refreshedValue.load();
        // Runs before this call returns, on the caller's thread, so a refresh is over as soon as
        // it is asked for.
        if (done)
            done();
    }

    QString respond(const Request &request, const std::function<void(const QString &)> &onPartial, std::stop_token stop) override
    {
        ++calls;
        Script script;
        {
            // The lock ends before the wait and the callbacks, so two held requests can wait side
            // by side and setScripts() isn't blocked. With the queue empty, the default script
            // gives no partial and an empty answer.
            std::lock_guard lock(m_mutex);
            m_lastRequest = request;
            if (!m_scripts.isEmpty())
                script = m_scripts.takeFirst();
        }
        const auto checkStop = [&] {
            if (stop.stop_requested()) {
                sawStop = true;
                throw Cancelled{};
            }
        };
        while (held) {
            checkStop();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (const QString &p : script.partials) {
            checkStop();
            onPartial(p);
        }
        // A stop that came during the last partial still ends as Cancelled, ahead of the script's
        // error or answer.
        checkStop();
        if (script.error)
            throw LanguageModelError(*script.error, script.description);
        return script.partials.isEmpty() ? QString() : script.partials.last();
    }

private:
    std::mutex m_mutex;
    QList<Script> m_scripts;
    Request m_lastRequest;
};
