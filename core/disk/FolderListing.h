#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <vector>

#include <fcntl.h>

// What the parallel walks share: opening a folder without following a link (also by a path
// longer than the kernel takes in one call), reading its names in one pass, and how many
// threads and held folders a walk may use.
namespace FolderListing {

inline constexpr size_t kBufferBytes = 64 * 1024;
inline constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names of one folder, as one pass of reading gave them, with the types the listing gave
// (DT_UNKNOWN when it gave none).
struct Names {
    std::vector<char> bytes; // each name followed by a NUL
    std::vector<quint32> starts;
    std::vector<unsigned char> types;
    qsizetype size() const { return qsizetype(starts.size()); }
    const char *at(qsizetype i) const { return bytes.data() + starts[size_t(i)]; }
    unsigned char typeAt(qsizetype i) const { return types[size_t(i)]; }
    void clear()
    {
        bytes.clear();
        starts.clear();
        types.clear();
    }
};

// Opens the folder at path for listing, never through a link at its end; a path longer than
// PATH_MAX is opened a stretch at a time, each stretch resolved as open() resolves a path.
// flags open the last stretch (without O_NOFOLLOW a link at the end is followed, as a
// removal's open by path follows it). -1 with errno on failure.
int openPath(const QByteArray &path, int flags = kFolderFlags);
// Reads every name of the open folder but "." and ".." into names (appended), using buffer
// (kBufferBytes). False when reading broke off.
bool readNames(int fd, char *buffer, Names &names);
// The cores this process may run on (a CPU set or container may allow fewer than the machine has).
int usableCores();
// How many folders one walk may hold open for their subfolders, from the descriptor limit.
int folderBudget(int most);

} // namespace FolderListing
