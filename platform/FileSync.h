#pragma once

#include <filesystem>
#include <system_error>

namespace tavrel::platform {

// Makes everything written under the folder durable: its files' contents and its folders' entries reach
// the disk before this returns, so that a power loss after a later rename cannot leave them empty or partial.
std::error_code syncTree(const std::filesystem::path& folder);

// Makes the folder's own entries durable (after a rename inside it).
std::error_code syncFolder(const std::filesystem::path& folder);

} // namespace tavrel::platform
