#pragma once

#include "assets/AssetStore.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel {

// The answer to one request on the program's own URL scheme.
struct AppAssetResponse {
    int status = 200;
    // In the order they are sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;

    std::string_view header(std::string_view name) const;
};

// Resolves a request address on the program's own scheme to a stored page and builds its response. Every
// address yields a page (unknown ones fall back to the index page); only a store that can produce nothing at
// all gives status 500.
AppAssetResponse respondToAppRequest(const AssetStore& assets, std::string_view url);

} // namespace tavrel
