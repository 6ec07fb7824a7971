#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

// One refresh per burst of changes: schedule() asks for it on the next turn of the event loop,
// however often it is called before then. A member of the view it refreshes; the queued call
// is dropped with the view.
class CoalescedRefresh final
{
public:
    CoalescedRefresh(QObject *context, std::function<void()> run) : m_context(context), m_run(std::move(run)) {}
    CoalescedRefresh(const CoalescedRefresh &) = delete;
    CoalescedRefresh &operator=(const CoalescedRefresh &) = delete;

    void schedule()
    {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, m_context, [this] { flush(); });
    }
    // Runs a pending refresh now; nothing when none is pending.
    void flush()
    {
        if (!m_pending)
            return;
        m_pending = false;
        m_run();
    }
    // A refresh made directly answers the pending one too.
    void cancel() { m_pending = false; }
    bool pending() const { return m_pending; }

private:
    QObject *m_context;
    std::function<void()> m_run;
    bool m_pending = false;
};
