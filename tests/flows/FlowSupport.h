#pragma once

#include "../app/AppTestSupport.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <mutex>

// A door a fake worker waits at until the test opens it (at most 10 s, so a broken test
// fails instead of hanging). Shared by pointer: the worker may outlive the test's scope.
class Gate
{
public:
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Waits until opened; false on time-out.
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

inline InstalledApplication application(const QString &name, const QString &bundleID, const QString &path)
{
    return InstalledApplication{name, bundleID, path};
}

inline ApplicationArea area(const QString &path, ApplicationDataKind kind, const QString &title, QList<DiskEntry> children,
                            bool inferred = false, bool incomplete = false)
{
    return ApplicationArea{ApplicationLocation{path, title, kind, inferred}, folderEntry(path, std::move(children), incomplete)};
}

// The names, or the paths, of a list of entries, in order.
inline QStringList names(const QList<DiskEntry> &entries, bool fullPaths = false)
{
    QStringList list;
    for (const DiskEntry &e : entries)
        list << (fullPaths ? e.path() : e.name());
    return list;
}
inline QStringList paths(const QList<DiskEntry> &entries) { return names(entries, true); }
