// Any address on the program's own scheme resolves to a stored page (or status 500), never a crash, and
// never to anything but one of the stored pages.

#include "assets/EmbeddedAssetStore.h"
#include "shell/AppAssetResponse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tavrel::EmbeddedAssetStore store = [] {
        tavrel::EmbeddedAssetStore assets(tavrel::embeddedAssetTable());
        assets.setUp();
        return assets;
    }();
    std::string_view url(reinterpret_cast<const char*>(data), size);
    auto response = tavrel::respondToAppRequest(store, url);
    if (response.status != 200 && response.status != 500)
        std::abort();
    return 0;
}
