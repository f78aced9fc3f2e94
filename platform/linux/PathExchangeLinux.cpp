#include "platform/PathExchange.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrel::platform {

std::error_code exchangePaths(const std::filesystem::path& first, const std::filesystem::path& second)
{
    // glibc 2.36 has renameat2, but calling the system directly keeps this working on older libraries.
    if (syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0)
        return {};
    return {errno, std::generic_category()};
}

} // namespace tavrel::platform
