#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <vector>

// The files the user's running processes hold open or mapped, read once from a proc folder
// (/proc/<pid>/fd and /proc/<pid>/maps), kept as the file system's bytes: the kernel gives
// real paths (links resolved), so callers ask with real paths too. Answers whether any of
// them lies at or under a path, comparing bytes. A value; copies are cheap enough to hand to a
// worker.
class HeldFiles
{
public:
    HeldFiles() = default;
    // Absolute paths (as lossless text, or as bytes), in any order.
    explicit HeldFiles(const QStringList &paths);
    explicit HeldFiles(std::vector<QByteArray> paths);

    // The files held by the processes of uid, all but exceptPid (the caller itself, whose
    // libraries and fonts say nothing about what the user is running). Processes that are gone
    // or unreadable are skipped; sockets, pipes and anonymous mappings are not paths and are
    // left out; a deleted file's " (deleted)" mark is dropped. Never fails.
    static HeldFiles read(const QString &procRoot, uid_t uid, pid_t exceptPid);

    // Some held file is path (lossless text) itself or lies below it.
    bool holdsAnyUnder(const QString &path) const;
    // The same question for every item of one folder at once: the names n (as bytes) for which
    // some held file is folder/n itself or lies below it.
    QSet<QByteArray> namesHeldIn(const QString &folder) const;
    bool isEmpty() const { return m_paths.empty(); }
    qsizetype size() const { return qsizetype(m_paths.size()); }

private:
    std::vector<QByteArray> m_paths; // sorted, unique
};
