#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>

// When a window that can remove, uninstall or quit something lets its keys and clicks act: once
// it has been shown and active for kDelay without a break. A key or click that comes sooner was
// most likely meant for the window the user was looking at (typed ahead, or on its way as this
// one appeared). Counting starts again whenever the window is shown or activated again; a
// destructive button shown or enabled later counts on its own. A plain value, owned by a
// SafeFocus (one for its window, one for each destructive button).
class ConfirmArming final
{
public:
    static constexpr std::chrono::milliseconds kDelay{1000};

    // Milliseconds of a monotonic clock: the steady clock, unless a test set its own.
    using Clock = std::function<qint64()>;
    static qint64 now();
    // Replaces the clock of every arming in the process; an empty one restores the steady clock.
    static void setClock(Clock clock);

    // The window is shown and active from now on.
    void restart();
    // The window was hidden or lost activation: nothing counts until the next restart.
    void stop();
    // Shown and active for at least kDelay.
    bool armed() const;
    // Milliseconds until armed: 0 once armed, none while stopped.
    std::optional<qint64> remaining() const;

private:
    std::optional<qint64> m_since;
};
