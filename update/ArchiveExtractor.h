#pragma once

#include "update/UpdaterError.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace tavrel {

// Unpacks a gzip-compressed tar archive held in memory into a folder, dropping the first component of every
// path, so that the archive's one top-level folder becomes the folder's contents. Permission bits and
// modification times are kept (without set-user-id, set-group-id or sticky bits); owners and extended
// attributes are not. An entry with an absolute path, a ".." component, or one that would be written through
// a symbolic link fails the whole extraction with FileSystem.
UpdateResult<void> extractUpdateArchive(std::span<const std::uint8_t> archive, const std::filesystem::path& folder);

} // namespace tavrel
