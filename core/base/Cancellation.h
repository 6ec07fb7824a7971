#pragma once

#include <exception>
#include <stop_token>

// The one cancellation error of the engine: long operations throw it when their stop token
// is triggered. Cancellation is not a failure; callers keep their previous results.
struct Cancelled final : std::exception {
    const char *what() const noexcept override { return "cancelled"; }
};

inline void throwIfStopped(const std::stop_token &token)
{
    if (token.stop_requested())
        throw Cancelled{};
}
