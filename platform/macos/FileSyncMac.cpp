/*
 * Makes written files durable on macOS by opening each one and asking the drive for a full flush.
 * It falls back to a plain fsync where F_FULLFSYNC is refused.
 */
#include "platform/FileSync.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavrel::platform {
namespace {

// fsync on macOS leaves data in the drive's cache; F_FULLFSYNC asks the drive to write it out.
std::error_code fullSync(const std::filesystem::path& path, int flags)
{
    int descriptor = open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0)
        return {errno, std::generic_category()};
    std::error_code error;
    // fsync runs only when F_FULLFSYNC fails, and the error reported is fsync's.
    if (fcntl(descriptor, F_FULLFSYNC) != 0 && fsync(descriptor) != 0)
        error = {errno, std::generic_category()};
    close(descriptor);
    return error;
}

} // namespace

std::error_code syncTree(const std::filesystem::path& folder)
{
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Symbolic links are skipped, because opening one would flush its target instead, which
        // may lie outside the folder.
        if (it->is_symlink(error))
            continue;
        if (auto synced = fullSync(it->path(), it->is_directory(error) ? O_RDONLY | O_DIRECTORY : O_RDONLY))
            return synced;
    }
    // The folder itself is synced last, after every entry under it.
    return error ? error : fullSync(folder, O_RDONLY | O_DIRECTORY);
}

std::error_code syncFolder(const std::filesystem::path& folder)
{
    return fullSync(folder, O_RDONLY | O_DIRECTORY);
}

} // namespace tavrel::platform
