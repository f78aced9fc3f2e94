#include "platform/FileSync.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavrel::platform {
namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

} // namespace

std::error_code syncTree(const std::filesystem::path& folder)
{
    // One syncfs of the folder's volume writes out every file and folder just unpacked there in one go;
    // syncing each of hundreds of files in turn costs a journal commit apiece.
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return lastError();
    std::error_code error;
    if (syncfs(descriptor) != 0)
        error = lastError();
    close(descriptor);
    return error;
}

std::error_code syncFolder(const std::filesystem::path& folder)
{
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return lastError();
    std::error_code error;
    if (fsync(descriptor) != 0)
        error = lastError();
    close(descriptor);
    return error;
}

} // namespace tavrel::platform
