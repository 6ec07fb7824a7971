#pragma once

// A folder that hangs: a FUSE file system served by this process, mounted on an empty folder,
// whose files each take delay to look up (each lookup waits that long, or until release()).
// Listing it is quick; its files' types come with the listing. Lookups are never cached, so
// every walk meets the delay again. Like a network file system that is well made, a lookup is
// given up at once when the process waiting on it is being killed (the kernel waits out one
// already handed to a file system that ignores that, so nothing can end such a process sooner). For the tests of work that meets a slow or stalled mount.
// Mounting needs /dev/fuse and the right to mount (root here); mounted() tells whether it
// worked. Unmounted, every wait ended, when destroyed.
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class SlowFolder
{
public:
    SlowFolder(const QString &mountPoint, const QStringList &fileNames, std::chrono::milliseconds delay);
    ~SlowFolder();
    SlowFolder(const SlowFolder &) = delete;
    SlowFolder &operator=(const SlowFolder &) = delete;

    bool mounted() const;
    // What went wrong when it is not mounted.
    QString error() const;
    QString path() const;
    // Lookups begun so far, the one waiting now included.
    int lookupsBegun() const;
    // Ends every wait at once, and every later lookup is quick.
    void release();

    struct State;

private:
    std::unique_ptr<State> m_state;
};
