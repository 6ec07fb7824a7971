#pragma once

#include "LanguageModel.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A language model served on this computer by a local model server that speaks the
// OpenAI-compatible chat-completions protocol with streaming (server-sent events). Only
// loopback addresses are accepted (127.0.0.0/8, ::1, localhost), so nothing leaves the
// computer; plain HTTP only, as a loopback server serves it. Every exchange is bounded in time
// and size. Thread-safe: availability is a cached value refreshed in the background.
class LocalModelServer final : public LanguageModel
{
public:
    struct Endpoint {
        QString host; // a loopback address literal
        quint16 port = 80;
        QString basePath; // "/v1"
        bool operator==(const Endpoint &) const = default;
    };

    struct Limits {
        std::chrono::milliseconds connect{3000};
        std::chrono::milliseconds idle{30000};  // no byte for this long ends the exchange
        std::chrono::milliseconds total{180000};
        qint64 responseBytes = 4 * 1024 * 1024;
        qint64 answerChars = 64 * 1024;
    };

    // The endpoint of a URL when it is http:// on a loopback host; none for anything else.
    static std::optional<Endpoint> loopbackEndpoint(const QString &url);
    // The provider named by VELLUMO_LANGUAGE_MODEL_URL (and VELLUMO_LANGUAGE_MODEL_NAME), or
    // NoLanguageModel when the variable is unset or names a host that is not loopback.
    static std::shared_ptr<LanguageModel> fromEnvironment();

    // Starts unavailable until the first probe; call refreshAvailability() to probe. One probe
    // runs at a time, bounded in time; a refresh asked for during a probe takes its answer.
    LocalModelServer(Endpoint endpoint, QString modelName);
    LocalModelServer(Endpoint endpoint, QString modelName, Limits limits);

    Availability availability() const override { return Availability(m_state->availability.load()); }
    void refreshAvailability(std::function<void()> done = {}) override;
    QString respond(const Request &request, const std::function<void(const QString &)> &onPartial,
                    std::stop_token stop) override;

    // Probes once, blocking (tests; refreshAvailability runs it in the background).
    Availability probe() const;

private:
    struct State {
        std::atomic<int> availability{int(Availability::unavailable)};
        std::mutex mutex; // guards probing and waiting
        bool probing = false;
        std::vector<std::function<void()>> waiting; // told when the running probe ends
    };
    Endpoint m_endpoint;
    QString m_model;
    Limits m_limits;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
