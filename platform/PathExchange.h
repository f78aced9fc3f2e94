#pragma once

#include <filesystem>
#include <system_error>

namespace tavrel::platform {

// Exchanges two existing paths in one atomic step: afterwards each name refers to what the other did. Fails
// (without changing anything) where the file system cannot do it.
std::error_code exchangePaths(const std::filesystem::path& first, const std::filesystem::path& second);

} // namespace tavrel::platform
