// Any bytes as a release manifest: read or refused, never a crash.

#include "update/ReleaseManifest.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    if (auto manifest = tavrel::ReleaseManifest::read(json)) {
        // What was read can be written again.
        (void)manifest->version.toString();
        if (manifest->publishedAt)
            (void)manifest->publishedAt->formatRfc3339();
    }
    return 0;
}
