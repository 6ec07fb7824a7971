#include "FolderIdentity.h"

#include "FileSystem.h"
#include "Paths.h"

std::optional<FolderIdentity> FolderIdentity::at(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || FileSystem::stat(Paths::encoded(path), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return of(st);
}
