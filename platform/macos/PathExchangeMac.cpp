/*
 * Swaps two paths atomically with renamex_np and RENAME_SWAP. A failed swap returns its errno.
 */
#include "platform/PathExchange.h"

#include <cerrno>
#include <stdio.h>

namespace tavrel::platform {

std::error_code exchangePaths(const std::filesystem::path& first, const std::filesystem::path& second)
{
    if (renamex_np(first.c_str(), second.c_str(), RENAME_SWAP) == 0)
        return {};
    return {errno, std::generic_category()};
}

} // namespace tavrel::platform
