#pragma once

#include "base/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavrel::release {

// Packs an installed app folder (the executable "tavrel-desktop" and the marker ".tavrel-desktop-app" among
// its files) into a gzip-compressed tar archive under one top-level folder of the same name. The archive is
// reproducible: entries in byte order of their names, owner and group 0, modes as on disk, and every time
// set to `fixedTime` when given (SOURCE_DATE_EPOCH), else the file's own.
Result<void> packAppFolder(const std::filesystem::path& folder, const std::filesystem::path& archive,
                           std::optional<std::int64_t> fixedTime);

} // namespace tavrel::release
