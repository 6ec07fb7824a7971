#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A folder as it was when its items were listed. A removal compares the folder it opens with
// it, so a folder swapped for a link (or another folder) since is noticed. Inode numbers are
// reused, so a new folder can take a removed one's device and inode: its birth time and inode
// generation tell it apart where the file system gives them (0 where it gives none).
struct FolderIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bornNs = 0;      // birth time, nanoseconds since the epoch
    quint32 generation = 0; // the inode generation

    bool operator==(const FolderIdentity &) const = default;

    // Whether this reading and the recorded one are one folder: the same device and inode, and
    // the same birth time and generation wherever both readings have them.
    bool sameFolder(const FolderIdentity &recorded) const
    {
        const auto agree = [](auto a, auto b) { return a == 0 || b == 0 || a == b; };
        return device == recorded.device && inode == recorded.inode && agree(bornNs, recorded.bornNs)
            && agree(generation, recorded.generation);
    }

    // The folder open as fd (a descriptor that can be read, not O_PATH): one statx and, where
    // the file system has one, its generation. None when fd cannot be read or is no folder.
    static std::optional<FolderIdentity> ofOpen(int fd);
    // Whether the folder open as fd is the one recorded.
    static bool isOpen(int fd, const FolderIdentity &recorded)
    {
        const std::optional<FolderIdentity> now = ofOpen(fd);
        return now && now->sameFolder(recorded);
    }
    // The folder at path as a removal opens it (links on the way followed); none when it cannot
    // be read or is not a folder.
    static std::optional<FolderIdentity> at(const QString &path);
};
