#pragma once

#include "update/UpdateChecker.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrel {

// Called for every chunk of the body as it arrives, with its length and the announced total, if any.
using DownloadChunkHandler = std::function<void(std::size_t chunkLength, std::optional<std::uint64_t> total)>;
using DownloadFinishedHandler = std::function<void()>;

// Downloads the update's archive into memory and verifies its signature before handing it over.
UpdateResult<std::vector<std::uint8_t>> downloadUpdate(const AvailableUpdate& update, const DownloadChunkHandler& onChunk,
                                                       const DownloadFinishedHandler& onFinished);

// Verifies an archive against the update's key, signature and announced version.
UpdateResult<void> verifyUpdate(const AvailableUpdate& update, std::span<const std::uint8_t> archive);

// The total a Content-Length value announces: printable ASCII (or tabs) only, an optional single leading
// "+", then decimal digits that fit in 64 bits. Anything else announces nothing.
std::optional<std::uint64_t> parseContentLength(std::string_view value);

} // namespace tavrel
