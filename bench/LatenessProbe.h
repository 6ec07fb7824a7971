#pragma once

// How late the GUI thread's event loop runs: a 4 ms timer records how late each tick comes,
// with the thread's own processor time inside the worst stall. Shared by the offscreen
// latency benchmarks.
//
// A stall cannot slip past it: start() returns only once the timer has ticked, so whatever
// runs after it (an action called directly, or posted with act()) lies between two recorded
// ticks, and stop() counts the time since the last tick as one more. A click that blocks the
// thread for a second reads as a stall of a second.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

inline constexpr int kTickMs = 4;

// Runs the event loop until done() or the limit, sleeping between events rather than spinning
// (processEvents with a time limit ignores WaitForMoreEvents and polls), so that waiting takes
// no core from the work measured. A 20 ms timer wakes the loop when nothing else does.
inline void settle(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(20);
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs the event loop for ms milliseconds.
inline void pause(int ms)
{
    settle([] { return false; }, ms);
}

// Records the lateness of every tick of a fast timer.
class LatenessProbe
{
public:
    LatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    // Starts the timer and returns after its first tick: from here on every stall is seen.
    void start()
    {
        m_clock.start();
        m_last = -1;
        m_worst = 0;
        m_worstCpu = 0;
        m_timer.start();
        settle([this] { return m_last >= 0; }, 10'000);
    }
    // Posts an action to the event loop, as a click or a key would come: it runs between two
    // ticks and its own time is part of the stall it causes.
    void act(std::function<void()> action)
    {
        QTimer::singleShot(0, qApp, std::move(action));
    }
    std::vector<double> stop()
    {
        // The time since the last tick counts too: a stall just before the end is not lost.
        tick();
        m_timer.stop();
        return std::exchange(m_stalls, {});
    }
    // The GUI thread's own processor time within the worst stall since start(): near the stall's
    // length when our code ran, near zero when the thread was waiting for a core.
    double worstStallCpuMs() const { return m_worstCpu; }

private:
    void tick()
    {
        const double now = m_clock.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        if (m_last >= 0) {
            const double stall = std::max(0.0, now - m_last - kTickMs);
            m_stalls.push_back(stall);
            if (stall > m_worst) {
                m_worst = stall;
                m_worstCpu = cpu - m_lastCpu;
            }
        }
        m_last = now;
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    static double threadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    }
    double m_last = -1;
    double m_lastCpu = 0;
    double m_worst = 0;
    double m_worstCpu = 0;
    std::vector<double> m_stalls;
};

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

inline void report(const char *phase, const std::vector<double> &stalls, double worstCpu)
{
    const double worst = stalls.empty() ? 0 : *std::max_element(stalls.begin(), stalls.end());
    std::printf("%s: ticks=%zu max_stall_ms=%.1f (gui_cpu_ms=%.1f) p99_ms=%.1f\n", phase, stalls.size(), worst, worstCpu,
                percentile(stalls, 0.99));
}

// One phase of a benchmark that acts as the user would.
struct Phase {
    std::vector<double> stalls;
    double worst = 0;
};

// Measures one phase: the probe ticks first, then the action is posted to the event loop (as a
// click comes) and the loop runs until it has run and done() holds, and a little longer for
// what follows. Prints the phase's line.
inline Phase measureAction(LatenessProbe &probe, const char *name, const std::function<void()> &action,
                           const std::function<bool()> &done, int limitMs, int afterMs = 300)
{
    probe.start();
    bool ran = false;
    probe.act([&] {
        action();
        ran = true;
    });
    settle([&] { return ran && done(); }, limitMs);
    pause(afterMs);
    Phase phase{probe.stop(), 0};
    for (double s : phase.stalls)
        phase.worst = std::max(phase.worst, s);
    report(name, phase.stalls, probe.worstStallCpuMs());
    return phase;
}
