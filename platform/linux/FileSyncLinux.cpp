#include "platform/FileSync.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavrel::platform {
namespace {

// Opens the folder and applies the sync to it.
std::error_code syncOpenedFolder(const std::filesystem::path& folder, int (*sync)(int))
{
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return {errno, std::generic_category()};
    std::error_code error;
    if (sync(descriptor) != 0)
        error = {errno, std::generic_category()};
    close(descriptor);
    return error;
}

} // namespace

std::error_code syncTree(const std::filesystem::path& folder)
{
    // One syncfs of the folder's volume writes out every file and folder just unpacked there in one go;
    // syncing each of hundreds of files in turn costs a journal commit apiece.
    return syncOpenedFolder(folder, syncfs);
}

std::error_code syncFolder(const std::filesystem::path& folder)
{
    return syncOpenedFolder(folder, fsync);
}

} // namespace tavrel::platform
