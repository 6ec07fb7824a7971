#pragma once

#include "DiskEntry.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>

#include <sys/stat.h>

// The Spotlight queries: the system's index is asked through the mdfind tool, run as a child
// process with an argument list (never through a shell). On Linux the app ships its own
// vellumo-mdfind, which answers the same arguments.
namespace Spotlight {

// A search tool that ran but failed in a way the caller must hear about (it crashed, or
// printed far more than any answer could hold). what() is the text shown to the user.
class ToolError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// /usr/bin/mdfind where it exists, else vellumo-mdfind beside the app's executable.
QString toolPath();
// Tests point the queries at a stub or at the built tool; an empty path restores the default.
void setToolPathForTesting(const QString &path);

// Running a child process ---------------------------------------------------------------

struct RunOptions {
    // When stop is requested the child's process group gets SIGTERM, then SIGKILL after
    // grace; the child is reaped and run() throws Cancelled.
    std::stop_token stop;
    std::chrono::milliseconds grace{1000};
    // Collected into RunResult::standardError (at most 64 KiB); otherwise the null device.
    bool captureStandardError = false;
    // "NAME=value" entries set for the child on top of this process's environment.
    QByteArrayList environment;
    // A child that prints more than this is stopped and run() throws ToolError.
    qint64 outputLimit = qint64(1) << 30;
    // The child leads a process group of its own, which termination reaches as a whole. A
    // tool that runs helpers itself keeps them in its own group instead, so that whoever
    // terminates the tool ends them too.
    bool newProcessGroup = true;
};

struct RunResult {
    int exitCode = -1;       // when the child exited normally
    int signal = 0;          // when a signal ended it
    bool stoppedEarly = false; // the output handler asked to stop
    bool terminated = false;   // we ended it (stopped early, or it lingered after its output)
    QByteArray standardError;

    // A signal that we did not send ended it.
    bool crashed() const { return signal != 0 && !terminated; }
};

// Runs program (an absolute path) with arguments; standard input is the null device. Standard
// output goes to onOutput as it arrives, read to its end; onOutput returns false when it has
// all it needs, and the child is then terminated. The child is always reaped before run()
// returns or throws, and nothing it leaves behind can keep the read open for long.
// Throws std::system_error when the child cannot be started, Cancelled on stop.
RunResult run(const QByteArray &program, const QByteArrayList &arguments,
              const std::function<bool(QByteArrayView chunk)> &onOutput, const RunOptions &options = {});

// Kills every child that run() has running, with its group: for a process that ends without
// waiting for its workers, so that no search goes on after it.
void killRunning();

// Throws ToolError when the search tool crashed.
void throwIfCrashed(const RunResult &result, const QByteArray &program);

// Cuts NUL-separated output into pieces as it arrives; empty pieces are dropped, and a piece
// that grows past maxPiece bytes (no path is that long) is dropped whole.
class NulSplitter
{
public:
    static constexpr qsizetype maxPiece = 64 * 1024;
    // Calls onPiece for every complete piece in chunk; stops and returns false as soon as
    // onPiece does.
    bool feed(QByteArrayView chunk, const std::function<bool(QByteArrayView piece)> &onPiece);
    // The last piece when the output did not end with a NUL.
    bool finish(const std::function<bool(QByteArrayView piece)> &onPiece);

private:
    QByteArray m_partial;
    bool m_overlong = false;
};

// A path printed by the tool, as a path under root: valid UTF-8, absolute, in standard form,
// and at or under root (or root with its links resolved, as an index reports). Anything
// else is not a found item and is dropped.
std::optional<QString> foundPath(QByteArrayView piece, const QString &root, const QString &resolvedRoot);

// The exit status with which our search tool says it printed all it found, but some folder
// could not be walked: the answer may miss items.
inline constexpr int kIncompleteExit = 3;

// The entry of a found item from its lstat (links not followed): a folder with 0 bytes,
// anything else with its allocated size, the modification time in whole seconds.
DiskEntry entryFromStat(const QString &parentPath, const QString &name, const struct stat &st);
// The same in a folder that entries found in it share (and with its identity, if it has one).
DiskEntry entryFromStat(const DiskEntry::ParentPath &parent, QByteArrayView name, const struct stat &st);
// The same for a path the tool printed, read in its folder: the folder is opened as a removal
// opens it (by its path, links on the way followed; a path longer than PATH_MAX a stretch at a
// time, each stretch resolved the same way), its identity recorded in the entry, and the item
// examined by name without following it. None when it cannot be read; mode receives the
// item's mode, error the errno (ENOENT or ENOTDIR: it is gone).
std::optional<DiskEntry> entryAtPath(const QString &path, unsigned *mode = nullptr, int *error = nullptr);
// Whether an error of entryAtPath says only that the item is gone (it hides nothing).
inline bool isGone(int error) { return error == ENOENT || error == ENOTDIR; }

// The large-file query ------------------------------------------------------------------

// The regular files under folder whose size the index reports above minimum, largest
// allocated size first, at most limit. Runs to its end (it is not cancellable) and blocks:
// call it on a worker thread. Throws std::system_error when the tool cannot be started and
// ToolError when it crashes; a tool that fails otherwise yields an empty list.
QList<DiskEntry> spotlightLargeFiles(const QString &folder, qint64 minimum, qint64 limit);

} // namespace Spotlight
