#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

// A language model that writes on this computer. One interface, several providers: none (the
// default: this system has no model) and a local model server on a loopback address.
// Providers are shared between threads: availability() never blocks; respond() blocks its
// caller (a worker thread) until the answer is complete.

// Why a request failed. The generation kinds are the model's own; notGeneration is anything
// else (the description then says what).
struct LanguageModelError final : std::exception {
    enum class Kind { assetsUnavailable, guardrailViolation, refusal, unsupportedLanguageOrLocale, rateLimited, otherGeneration, notGeneration };

    LanguageModelError(Kind kind, QString description = {}) : kind(kind), description(std::move(description)) {}
    const char *what() const noexcept override { return "language model error"; }

    Kind kind;
    QString description;
};

class LanguageModel
{
public:
    enum class Availability {
        available,
        notEnabled,  // could be used once the user turns it on
        notReady,    // still loading or downloading its model
        unavailable, // nothing here to use
    };

    struct Request {
        QString instructions;
        QString prompt;
        // The answer is a JSON object with these string fields, in this order; each is described
        // to the model by its guide text.
        QList<std::pair<QString, QString>> fields;
    };

    virtual ~LanguageModel() = default;

    // The last known availability; never waits.
    virtual Availability availability() const = 0;
    // The languages the model writes, as BCP 47 tags ("en-US"); empty when unknown.
    virtual QStringList supportedLanguages() const { return {}; }
    // Asks again in the background; availability() follows when the answer is in, and then done
    // runs (on any thread). A provider that has nothing to ask runs done at once.
    virtual void refreshAvailability(std::function<void()> done = {})
    {
        if (done)
            done();
    }
    // Streams the answer: onPartial gets the whole answer so far each time it grows (on the
    // calling thread); returns the complete answer. Throws Cancelled when stop is requested and
    // LanguageModelError for every other failure. Bounded in time and size.
    virtual QString respond(const Request &request, const std::function<void(const QString &answerSoFar)> &onPartial,
                            std::stop_token stop) = 0;
};

// The default: no model on this system.
class NoLanguageModel final : public LanguageModel
{
public:
    Availability availability() const override { return Availability::unavailable; }
    QString respond(const Request &, const std::function<void(const QString &)> &, std::stop_token) override
    {
        throw LanguageModelError(LanguageModelError::Kind::assetsUnavailable);
    }
};
