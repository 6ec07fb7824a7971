#pragma once

#include <QtGlobal>

#include <memory>
#include <mutex>

// How far a running scan has come: items and bytes seen, under one lock. Shared between the
// scan's threads (writers) and the progress ticker (reader); a new scan gets a new object.
class ScanProgress final
{
public:
    qint64 items() const
    {
        std::lock_guard lock(m_mutex);
        return m_items;
    }
    qint64 bytes() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    // Both counters in one critical section.
    void add(qint64 items, qint64 bytes)
    {
        std::lock_guard lock(m_mutex);
        m_items += items;
        m_bytes += bytes;
    }

private:
    mutable std::mutex m_mutex;
    qint64 m_items = 0;
    qint64 m_bytes = 0;
};

using ScanProgressPtr = std::shared_ptr<ScanProgress>;
