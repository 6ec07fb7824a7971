#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <stop_token>

#include <sys/stat.h>

// Visits every item below a folder on all usable cores, the way the disk scanner walks: each
// folder opened relative to its parent's open descriptor (never through a link), its names read
// in one pass, its subfolders queued for whichever thread is free. Items come in no particular
// order. Links are never followed; unreadable folders are skipped.
namespace ParallelWalk {

struct Item {
    int folderFd;              // the open folder holding the item
    const QByteArray &folder;  // its path
    const char *name;          // NUL-terminated
    qsizetype nameLength;
    unsigned char type;        // DT_DIR, DT_REG, DT_LNK... (looked up when the listing had none)

    QByteArrayView nameView() const { return QByteArrayView(name, nameLength); }
    QByteArray path() const;
    // lstat of the item relative to its open folder.
    bool stat(struct stat *st) const;
};

// Called from several threads at once; for a folder, true descends into it.
using Visitor = std::function<bool(const Item &item)>;

// Walks below root (followed when root itself is a link). False when root cannot be opened.
// Returns early, without error, when stop is requested.
bool run(const QByteArray &root, const Visitor &visit, std::stop_token stop = {});

} // namespace ParallelWalk
