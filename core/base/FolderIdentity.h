#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

#include <sys/stat.h>

// A folder as it was when its items were listed: its device and inode. A removal compares the
// folder it opens with it, so a folder swapped for a link (or another folder) since is noticed.
struct FolderIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FolderIdentity &) const = default;

    static FolderIdentity of(const struct stat &st) { return {quint64(st.st_dev), quint64(st.st_ino)}; }
    // The folder at path as a removal opens it (links on the way followed); none when it cannot
    // be read or is not a folder.
    static std::optional<FolderIdentity> at(const QString &path);
};
